#pragma once
#include "NSBundle.h"

#include <memory>
#include <string>

/// The text for `key` in the table `table` ("translate" when empty) of `bundle`, in the user's language.
/// When that language lacks the key, a warning is logged and the table of `fallbackLanguage` ("en" when
/// empty) answers; when English is the user's language, or for the keys "OK", "On", "Off" and "Auto", the
/// key itself is the answer, silently. Gives the key when nothing has it, or when `bundle` is null.
std::string yk_localizedStringFrom(const std::string& key, const std::shared_ptr<NSBundle>& bundle,
                                   const std::string& table = {}, const std::string& fallbackLanguage = {});
