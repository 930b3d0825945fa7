/*
 * Looks up texts in the main bundle's table and fills in an argument.
 */
#include "VLModelStrings.h"

#include "NSBundle.h"
#include "NSString+PaxBaseLocalization.h"

std::string VLLocalizedString(const std::string& key) {
    return yk_localizedStringFrom(key, NSBundle::mainBundle(), "translate", "en");
}

std::string VLLocalizedString(const std::string& key, const std::string& argument) {
    std::string text = VLLocalizedString(key);
    // Only the first "%@" is replaced; without one, "Open" and "x" give "Open x".
    if (const auto at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, argument);
    else
        text += " " + argument;
    return text;
}
