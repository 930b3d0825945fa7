#pragma once
#include <string>

/// Constants and key rules shared by the keyed archiver and unarchiver.
namespace NSKeyedArchiveFormat {
inline constexpr const char* archiverName = "NSKeyedArchiver";
inline constexpr unsigned version = 100000;

/// Keys beginning with '$' belong to the archive's own structure ("$class"); a coder's key that begins with
/// '$' is stored with one more '$' in front, and read back the same way.
inline std::string escapedKey(const std::string& key) { return !key.empty() && key[0] == '$' ? "$" + key : key; }
} // namespace NSKeyedArchiveFormat
