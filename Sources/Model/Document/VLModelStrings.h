#pragma once
#include <initializer_list>
#include <string>

/// The text for `key` in the program's string table "translate" (English as the fallback; the key itself when
/// no table has it).
std::string VLLocalizedString(const std::string& key);
/// The same text with each "%@" placeholder filled with `argument` (appended after a space when the text has
/// none).
std::string VLLocalizedString(const std::string& key, const std::string& argument);
/// The text for `key` with its "%@" placeholders filled with `arguments` in order (a placeholder beyond the last
/// argument stays as it is; arguments beyond the last placeholder are left out).
std::string VLLocalizedStringWithArguments(const std::string& key, std::initializer_list<std::string> arguments);
