#pragma once
#include <string>

/// The text for `key` in the program's string table "translate" (English as the fallback; the key itself when
/// no table has it).
std::string VLLocalizedString(const std::string& key);
