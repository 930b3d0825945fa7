/*
 * Converts between UTF-8 bytes and code points. Decoding and validation share decodeOne, so they
 * agree on what is malformed, and encoding goes through YKUTF8Append one code point at a time.
 */
#include "YKUTF8.h"

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Decodes the sequence at `i`; advances `i` past it. Overlong forms and surrogates are invalid.
bool decodeOne(std::string_view s, size_t& i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    }
    int extra;
    char32_t minimum;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return false;
    }
    // The last byte needed is at i + extra. A lone 0xC3 at the end of the text needs index 1 of
    // size 1 and fails here, before any read past the end.
    if (i + extra >= s.size()) {
        ++i;
        return false;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Skips only the lead byte, so the next call retries at the following one: C3 41
            // decodes to U+FFFD and then "A".
            ++i;
            return false;
        }
        // E2 82 AC builds up 0x2, 0x82, then 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += extra + 1;
    return true;
}
} // namespace

std::u32string YKUTF8Decode(std::string_view utf8) {
    std::u32string out;
    // Each pass consumes at least one byte, so the byte count bounds the output length.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp;
        out.push_back(decodeOne(utf8, i, cp) ? cp : kReplacement);
    }
    return out;
}

void YKUTF8Append(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string YKUTF8Encode(std::u32string_view codePoints) {
    std::string out;
    out.reserve(codePoints.size());
    for (char32_t cp : codePoints)
        YKUTF8Append(out, cp);
    return out;
}

// An encoded U+FFFD is valid here, so finding U+FFFD in decoded text does not prove bad input.
bool YKUTF8IsValid(std::string_view utf8) {
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp;
        if (!decodeOne(utf8, i, cp))
            return false;
    }
    return true;
}
