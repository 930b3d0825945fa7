#pragma once
#include "CGGeometry.h"

#include <optional>
#include <string>
#include <vector>

/// One standard paper or card format: sizes in millimetres, names in the user's language.
struct YKPageDefinition {
    std::string identifier;
    std::string localizedName;
    std::string localizedShortName;
    std::string localizedDescriptiveName;
    double width = 0;
    double height = 0;
};

/// The catalogue of paper formats: A3, A4, A5, JB5, USLetter, USLegal, Photo4x6, BCard, in this order. Names
/// and the units of the descriptive names (inches when the user's first language is English, else centimetres)
/// are fixed when the catalogue is first used.
namespace YKPageDimensionController {

const std::vector<YKPageDefinition>& pageDefinitions();
std::vector<std::string> pageDefinitionIdentifiers();
/// 4 (USLetter) when the user's first preferred language is English, else 1 (A4); asked anew on every call.
int defaultPageIndexForCurrentLocale();
std::string defaultPageIdentifierForCurrentLocale();
/// nullptr for an identifier not in the catalogue.
const YKPageDefinition* pageDefinitionForIdentifier(const std::string& identifier);
/// Width and height in millimetres; raises NSInvalidArgumentException "1" for an unknown identifier.
CGSize pageSizeForIdentifier(const std::string& identifier);
std::optional<std::string> localizedDescriptiveNameForIdentifier(const std::string& identifier);
/// "<name> (<w> <combiner> <h> <unit>)" with one decimal, written with a '.' whatever the locale.
std::string localizedDescriptiveNameFromLocalizedName(const std::string& name, double width, double height,
                                                      bool imperial);
/// Whether the user's first preferred language is English ("en", "en_US"...).
bool prefersEnglish();

} // namespace YKPageDimensionController

/// A text of the vision library's "translate" table, falling back to English.
std::string PVLocalizedString(const std::string& key);
