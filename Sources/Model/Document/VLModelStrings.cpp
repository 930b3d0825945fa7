/*
 * Looks a key up in the main bundle's "translate" table and fills the "%@" placeholders of the
 * text found, either all with one argument or in turn from a list.
 */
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
    // The search resumes behind the inserted argument, so a "%@" inside the argument stays as text
    // and cannot make the loop endless.
    for (size_t at = text.find("%@"); at != std::string::npos; at = text.find("%@", at + argument.size()))
        text.replace(at, 2, argument);
    return text;
}

std::string VLLocalizedStringWithArguments(const std::string& key, std::initializer_list<std::string> arguments) {
    std::string text = VLLocalizedString(key);
    size_t at = 0;
    for (const std::string& argument : arguments) {
        at = text.find("%@", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, argument);
        at += argument.size();
    }
    return text;
}
