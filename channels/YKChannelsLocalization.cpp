/*
 * Looks up user-visible text by key in one fixed bundle and table.
 */
#include "YKChannelsLocalization.h"

#include "NSBundle+PaxBase.h"
#include "NSString+PaxBaseLocalization.h"

std::string YKChannelsLocalizedString(const std::string& key) {
    return yk_localizedStringFrom(key, yk_bundleNamed("YKBaseResources"), "translate", "en");
}
