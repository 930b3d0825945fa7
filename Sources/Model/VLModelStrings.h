#pragma once
#include <string>

/// The text for `key` in the program's string table "translate" (English as the fallback; the key itself when
/// no table has it).
std::string VLLocalizedString(const std::string& key);
/// The same text with its "%@" placeholder filled with `argument` (the table's texts take one argument).
std::string VLLocalizedStringWith(const std::string& key, const std::string& argument);
