#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "YKMappedData.h"

// Byte-buffer helpers of the base library: text forms, digests, the byte-scrambling pair.
// Buffers are passed as spans and returned as vectors; an absent result (std::nullopt) means "no data".

/// Lower-case hexadecimal, two digits per byte; empty input gives an empty text.
std::string yk_hexString(std::span<const std::uint8_t> data);

/// Base-32 (RFC 4648 alphabet, no padding): ceil(8n / 5) characters for n bytes.
/// Absent for empty data; an empty text above 268,435,456 bytes.
std::optional<std::string> yk_base32String(std::span<const std::uint8_t> data);

/// Base-64 (RFC 4648 alphabet, "=" padding, no line breaks); empty input gives an empty text.
std::string yk_base64String(std::span<const std::uint8_t> data);

/// The 16-byte MD5 digest.
std::vector<std::uint8_t> yk_MD5(std::span<const std::uint8_t> data);
/// The digest as 32 lower-case hexadecimal digits.
std::string yk_hexMD5(std::span<const std::uint8_t> data);
/// The digest in base-32: always 26 characters.
std::string yk_base32MD5(std::span<const std::uint8_t> data);

/// Writes the bytes to `folder`/<new UUID> (the file stays) and maps that file back read-only.
/// Absent, with an error logged, when the file cannot be written or mapped.
std::shared_ptr<const YKMappedData> yk_mappedDataByWritingToDirectoryAtPath(std::span<const std::uint8_t> data,
                                                                            const std::filesystem::path& folder);

/// Light obfuscation keyed on the wall-clock time: every byte gets its nibbles swapped and is XORed with
/// k = (hour + minute + second) of local time mod 256; k is appended as the last byte.
std::vector<std::uint8_t> yk_encryptedData(std::span<const std::uint8_t> data);
/// The same with an explicit key byte (what yk_encryptedData uses after reading the clock).
std::vector<std::uint8_t> yk_encryptedDataWithKey(std::span<const std::uint8_t> data, std::uint8_t key);
/// Exact inverse of yk_encryptedData (a lone key byte gives empty data); absent for empty input.
std::optional<std::vector<std::uint8_t>> yk_decryptedData(std::span<const std::uint8_t> data);
