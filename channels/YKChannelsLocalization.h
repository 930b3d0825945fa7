#pragma once
#include <string>

/// The user-visible text for `key` from the base library's resource bundle (table "translate", English as the
/// fallback); the key itself when no table has it.
std::string YKChannelsLocalizedString(const std::string& key);
