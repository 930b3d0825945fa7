#pragma once
#include <cstdint>
#include <string>

#include "NSUTF8Decoding.h"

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
    while (p < end)
        if (*p == 0 || NSDecodeUTF8CodePoint(p, end) < 0)
            return false;
    return true;
}
} // namespace NSKeyedArchiveFormat
