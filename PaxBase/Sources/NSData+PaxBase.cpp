/*
 * Turns byte buffers into text, MD5 digests or scrambled copies, and can write a buffer to disk
 * and map it back. The digest texts are made by passing the result of yk_MD5 to the hexadecimal
 * and base-32 encoders. The scrambling functions share one layout, data first and key byte last,
 * so the reader needs nothing but the buffer itself.
 */
#include "NSData+PaxBase.h"

#include "NSString+PaxBase.h"

#include <openssl/evp.h>
#include "YKDebug.h"

#include "NSException.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

std::string yk_hexString(std::span<const std::uint8_t> data) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (std::uint8_t b : data) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

std::optional<std::string> yk_base32String(std::span<const std::uint8_t> data) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    if (data.empty())
        return std::nullopt;
    if (data.size() > 268'435'456)
        return std::string();
    std::string out;
    // Rounds up to whole characters: a 16-byte digest needs (128 + 4) / 5 = 26.
    out.reserve((data.size() * 8 + 4) / 5);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::uint8_t b : data) {
        // At most 4 bits wait from earlier bytes, so 12 are live after this. Older bits stay above
        // them until they shift out, and the 0x1F mask keeps them from the output.
        buffer = (buffer << 8) | b;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out.push_back(alphabet[(buffer >> bits) & 0x1F]);
        }
    }
    // The last 1 to 4 bits are filled up with zeros on the right. The single byte FF gives 11111
    // ("7") and then 111, widened to 11100 ("4"): "74".
    if (bits > 0)
        out.push_back(alphabet[(buffer << (5 - bits)) & 0x1F]);
    return out;
}

std::string yk_base64String(std::span<const std::uint8_t> data) {
    // EVP_EncodeBlock takes an int length: encode in slices that are whole multiples of 3 bytes.
    constexpr std::size_t slice = 3 * (1u << 20);
    std::string out;
    out.resize((data.size() + 2) / 3 * 4);
    std::size_t written = 0;
    for (std::size_t at = 0; at < data.size(); at += slice) {
        const std::size_t n = std::min(slice, data.size() - at);
        // EVP_EncodeBlock also writes a NUL after its text but leaves it out of the count, so the
        // next slice overwrites it and the last one falls on the string's own terminator.
        written += static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                                            data.data() + at, static_cast<int>(n)));
    }
    out.resize(written);
    return out;
}

std::vector<std::uint8_t> yk_MD5(std::span<const std::uint8_t> data) {
    // Sized for the largest digest OpenSSL can produce, then cut to the length it reports.
    std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr) != 1)
        NSException::raise(NSInternalInconsistencyException, "MD5 digest failed");
    digest.resize(length);
    return digest;
}

std::string yk_hexMD5(std::span<const std::uint8_t> data) { return yk_hexString(yk_MD5(data)); }

// The dereference relies on the digest never being empty, the one case where yk_base32String
// returns nothing.
std::string yk_base32MD5(std::span<const std::uint8_t> data) { return *yk_base32String(yk_MD5(data)); }

std::shared_ptr<const YKMappedData> yk_mappedDataByWritingToDirectoryAtPath(std::span<const std::uint8_t> data,
                                                                            const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / yk_stringWithNewUUID();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        // Closing flushes the buffered bytes, so a write that fails only at that point is still
        // seen by the test below, and the mapping finds the whole file.
        file.close();
        if (!file) {
            YKLogError("Could not write mapped data at path: {}", path.string());
            return nullptr;
        }
    }
    auto mapped = YKMappedData::mapFile(path);
    if (!mapped)
        YKLogError("Could not read back mapped data at path: {}, error: {}", path.string(), std::strerror(errno));
    return mapped;
}

namespace {
// Its own inverse, so scrambling and unscrambling both use it.
std::uint8_t swapNibbles(std::uint8_t b) { return static_cast<std::uint8_t>((b << 4) | (b >> 4)); }
} // namespace

// Swaps first and XORs second: with key 27, the byte 1A becomes A1 and then 86 (all hexadecimal),
// and 27 is added at the end.
std::vector<std::uint8_t> yk_encryptedDataWithKey(std::span<const std::uint8_t> data, std::uint8_t key) {
    std::vector<std::uint8_t> out;
    out.reserve(data.size() + 1);
    for (std::uint8_t b : data)
        out.push_back(swapNibbles(b) ^ key);
    out.push_back(key);
    return out;
}

std::vector<std::uint8_t> yk_encryptedData(std::span<const std::uint8_t> data) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The sum is at most 23 + 59 + 60 = 142, so the cast to a byte loses nothing; 14:03:22 gives
    // 39.
    return yk_encryptedDataWithKey(data, static_cast<std::uint8_t>(local.tm_hour + local.tm_min + local.tm_sec));
}

std::optional<std::vector<std::uint8_t>> yk_decryptedData(std::span<const std::uint8_t> data) {
    // One byte is the key alone: the scrambled form of empty data.
    if (data.empty())
        return std::nullopt;
    const std::uint8_t key = data.back();
    std::vector<std::uint8_t> out;
    out.reserve(data.size() - 1);
    // Undoes the steps in reverse order, XOR before swap: 86 with key 27 gives A1 and then 1A. The
    // last byte is left out because it is the key.
    for (std::uint8_t b : data.first(data.size() - 1))
        out.push_back(swapNibbles(b ^ key));
    return out;
}
