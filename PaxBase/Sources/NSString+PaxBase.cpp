/*
 * Free functions that take UTF-8 text and return a new string, with no state kept between calls.
 * Searching, prefix and suffix removal, and URL escaping work on the bytes directly, while
 * trimming, white-space collapsing and reversal decode to code points first and encode again at
 * the end. The UUID and four-byte-code functions build their text from raw bytes, and the MD5
 * functions hand a byte view of the text to the overloads that take bytes.
 */
#include "NSString+PaxBase.h"

#include "NSData+PaxBase.h"
#include "NSException.h"
#include "YKUTF8.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {
// Horizontal space only. This set and the one in isLineBreak do not overlap: trimming tests this
// one alone, so a line break at the edge of a text stops the trim, while collapsing tests both.
bool isWhiteSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == 0x0B || c == 0x0C || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The span borrows the buffer of `text` and copies nothing, so it must not outlive that text.
std::span<const std::uint8_t> utf8Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Mac OS Roman, bytes 0x80 to 0xFF; the lower half is ASCII.
constexpr std::array<char16_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};
} // namespace

bool yk_containsString(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string yk_stringByRemovingPrefix(std::string_view text, std::string_view prefix) {
    // One occurrence is removed at most: "aab" without "a" gives "ab". An empty prefix matches and
    // removes nothing.
    return std::string(text.starts_with(prefix) ? text.substr(prefix.size()) : text);
}

std::string yk_stringByRemovingSuffix(std::string_view text, std::string_view suffix) {
    return std::string(text.ends_with(suffix) ? text.substr(0, text.size() - suffix.size()) : text);
}

std::string yk_stringByRemovingWhiteSpaceAndNewLines(std::string_view text) {
    std::string out;
    bool inPiece = false;
    for (char32_t c : YKUTF8Decode(text)) {
        if (isWhiteSpace(c) || isLineBreak(c)) {
            inPiece = false;
            continue;
        }
        // The joining space is written only when a later piece begins, so separators at either end
        // leave no trace: " a \n b " gives "a b", and a text of nothing but separators gives "".
        if (!inPiece && !out.empty())
            out.push_back(' ');
        inPiece = true;
        YKUTF8Append(out, c);
    }
    return out;
}

std::string yk_trimWhiteSpace(std::string_view text) {
    const std::u32string chars = YKUTF8Decode(text);
    std::size_t first = 0, last = chars.size();
    // The kept text is the half-open range from `first` to `last`. Both loops stop when the two
    // meet, so an all-blank text gives an empty result.
    while (first < last && isWhiteSpace(chars[first]))
        ++first;
    while (last > first && isWhiteSpace(chars[last - 1]))
        --last;
    return YKUTF8Encode(std::u32string_view(chars).substr(first, last - first));
}

std::string yk_reversedString(std::string_view text) {
    // Whole characters are reversed: reversing UTF-16 units would split surrogate pairs into invalid text.
    std::u32string chars = YKUTF8Decode(text);
    std::reverse(chars.begin(), chars.end());
    return YKUTF8Encode(chars);
}

std::string yk_urlEncodedValue(std::string_view text) {
    static constexpr std::string_view kept = "-._~!$'()*,;:@/";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // `char` may be signed. Without this cast a byte such as 0xC3 could be negative and `b >>
        // 4` would index outside `hex`.
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            kept.find(ch) != std::string_view::npos) {
            out.push_back(ch);
        } else {
            // Escaping goes byte by byte, so a two-byte character gives two escapes: "é" (C3 A9)
            // becomes "%C3%A9". "%" is not in `kept`, so text that is already escaped is escaped
            // again, "%20" turning into "%2520".
            out.push_back('%');
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 0x0F]);
        }
    }
    return out;
}

std::string yk_stringWithNewUUID() {
    std::array<unsigned char, 16> bytes{};
    // RAND_bytes reports success with 1 only. The buffer starts as zeros, so the result must be
    // checked before the bytes are used as an identifier.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        NSException::raise(NSInternalInconsistencyException, "no random bytes for a UUID");
    // The low four bits stay random, for example 0xAB becomes 0x4B, so the 13th hexadecimal digit
    // is 4.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    // 32 digits, 4 dashes and the closing NUL.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

// The span argument selects the byte overload; passing `text` itself would call this function
// again without end.
std::string yk_hexMD5(std::string_view text) { return yk_hexMD5(utf8Bytes(text)); }

std::string yk_base32MD5(std::string_view text) { return yk_base32MD5(utf8Bytes(text)); }

std::string yk_stringWithOSType(std::uint32_t code) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // The cast keeps the low eight bits of the shifted value, so 0x54455854 yields 0x54, 0x45,
        // 0x58, 0x54, which is "TEXT".
        const auto b = static_cast<std::uint8_t>(code >> shift);
        // Bytes from 0x80 up index the table from its start, 0x80 being entry 0. Such characters
        // take more than one byte in UTF-8, so the result can be longer than four bytes.
        YKUTF8Append(out, b < 0x80 ? char32_t(b) : char32_t(kMacRomanHigh[b - 0x80]));
    }
    return out;
}
