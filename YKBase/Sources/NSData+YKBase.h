#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Byte-buffer helpers of the base library: the password cipher, COBS framing, gzip, the vCard fix.

/// AES-256-CBC with PKCS#7 padding; key and IV from the password's UTF-8 bytes by EVP_BytesToKey (MD5, no salt,
/// one iteration), so the output equals `openssl enc -aes-256-cbc -nosalt -md md5 -pass pass:<password>`.
/// Absent, with the OpenSSL error logged, when a step fails (for decryption: a wrong password or damaged data).
std::optional<std::vector<std::uint8_t>> yk_encryptedDataWithPassword(std::span<const std::uint8_t> data,
                                                                      std::string_view password);
std::optional<std::vector<std::uint8_t>> yk_decryptedDataWithPassword(std::span<const std::uint8_t> data,
                                                                      std::string_view password);

/// COBS framing: the output holds no zero byte except the one that ends it. Empty data stays empty.
std::vector<std::uint8_t> yk_encodeCOBS(std::span<const std::uint8_t> data);
/// The exact inverse of yk_encodeCOBS. The closing zero may be missing (a frame whose delimiter the reader
/// already took off). Absent for a malformed frame: a code byte claiming more bytes than remain, or a zero
/// byte anywhere but at the end. Empty data stays empty.
std::optional<std::vector<std::uint8_t>> yk_decodeCOBS(std::span<const std::uint8_t> data);

/// gzip compression (zlib, default level). Empty data stays empty. Raises NSInternalInconsistencyException
/// (reason "1") when zlib cannot be set up.
std::vector<std::uint8_t> yk_gzipDeflate(std::span<const std::uint8_t> data);
/// Decompresses a gzip or zlib stream. Empty data stays empty; absent for data that is not such a stream,
/// a damaged or truncated one, and for one that inflates to more than `outputLimit` bytes (0: the process's
/// decoded-size limit, 1 GiB unless the program set another). Callers that know the size to expect pass it.
/// When absent, `error` (if given) says why.
std::optional<std::vector<std::uint8_t>> yk_gzipInflate(std::span<const std::uint8_t> data,
                                                        std::size_t outputLimit = 0, std::string* error = nullptr);

/// A vCard whose TITLE, ORG, N and FN lines are marked ";CHARSET=utf-8" so readers take them as UTF-8.
/// Data that is not UTF-8 text is returned unchanged.
std::vector<std::uint8_t> yk_vCardDataWithFullySpecifiedUTF8Encoding(std::span<const std::uint8_t> data);
