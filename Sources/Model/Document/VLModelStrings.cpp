#include "VLModelStrings.h"

#include "NSBundle.h"
#include "NSString+PaxBaseLocalization.h"

std::string VLLocalizedString(const std::string& key) {
    return yk_localizedStringFrom(key, NSBundle::mainBundle(), "translate", "en");
}

std::string VLLocalizedString(const std::string& key, const std::string& argument) {
    std::string text = VLLocalizedString(key);
    if (text.find("%@") == std::string::npos)
        return text + " " + argument;
    for (size_t at = text.find("%@"); at != std::string::npos; at = text.find("%@", at + argument.size()))
        text.replace(at, 2, argument);
    return text;
}
