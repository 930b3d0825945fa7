/*
 * Finds the text for a key by asking the bundle first and the fallback language's .lproj folder
 * second. The key is also passed as the default value, so getting it back serves as the sign that
 * nothing was found.
 */
#include "NSString+PaxBaseLocalization.h"

#include "YKDebug.h"

#include <array>
#include <string_view>

namespace {
// Texts that read the same in every language and need no translation.
bool isExemptKey(const std::string& key) {
    static constexpr std::array<std::string_view, 4> exempt{"OK", "On", "Off", "Auto"};
    for (auto entry : exempt) {
        if (key == entry)
            return true;
    }
    return false;
}
} // namespace

std::string yk_localizedStringFrom(const std::string& key, const std::shared_ptr<NSBundle>& bundle,
                                   const std::string& table, const std::string& fallbackLanguage) {
    if (!bundle)
        return key;
    const std::string tableName = table.empty() ? "translate" : table;
    std::string result = bundle->localizedStringForKey(key, key, tableName);
    // A translation identical to its key looks the same as a missing one, which is why English and
    // the exempt words are sorted out before the warning.
    if (result != key)
        return result;
    const auto preferred = bundle->preferredLocalizations();
    if (preferred.empty())
        return key;
    if (preferred.front() == "en" || isExemptKey(key))
        return key;
    YKLogWarning(R"(Missing translation for language "{}" for key "{}", fallback to "en")", preferred.front(), key);
    const std::string language = fallbackLanguage.empty() ? "en" : fallbackLanguage;
    auto folder = bundle->pathForResource(language, "lproj");
    auto languageBundle = folder ? NSBundle::bundleWithPath(*folder) : nullptr;
    // The key is the default here too, so a missing folder and a missing entry end alike.
    return languageBundle ? languageBundle->localizedStringForKey(key, key, tableName) : key;
}
