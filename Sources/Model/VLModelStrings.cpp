#include "VLModelStrings.h"

#include "NSBundle.h"
#include "NSString+PaxBaseLocalization.h"

std::string VLLocalizedString(const std::string& key) {
    return yk_localizedStringFrom(key, NSBundle::mainBundle(), "translate", "en");
}
