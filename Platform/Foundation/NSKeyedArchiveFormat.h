#pragma once
#include <cstdint>
#include <string>

/// Constants and key rules shared by the keyed archiver and unarchiver.
namespace NSKeyedArchiveFormat {
inline constexpr const char* archiverName = "NSKeyedArchiver";
inline constexpr unsigned version = 100000;

/// Keys beginning with '$' belong to the archive's own structure ("$class"); a coder's key that begins with
/// '$' is stored with one more '$' in front, and read back the same way.
inline std::string escapedKey(const std::string& key) { return !key.empty() && key[0] == '$' ? "$" + key : key; }

/// True when the text can be stored in a property list unchanged: well-formed UTF-8 (no overlong forms, no
/// surrogates, nothing above U+10FFFF) without NUL bytes. The property-list library cuts a string at a NUL and
/// mangles malformed UTF-8, so the archiver refuses such text rather than lose it silently.
inline bool isStorableText(const std::string& text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const uint8_t lead = *p;
        if (lead == 0)
            return false;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        uint32_t code = 0, minimum = 0;
        if ((lead & 0xe0) == 0xc0)
            length = 2, code = lead & 0x1f, minimum = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            length = 3, code = lead & 0x0f, minimum = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            length = 4, code = lead & 0x07, minimum = 0x10000;
        else
            return false;
        if (end - p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3f);
        }
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        p += length;
    }
    return true;
}
} // namespace NSKeyedArchiveFormat
