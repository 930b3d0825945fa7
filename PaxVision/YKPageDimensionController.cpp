/*
 * Builds a table of paper and card formats once, then answers lookups by identifier from it and
 * picks a default format from the user's first preferred language. The names and units in the
 * table are frozen at first use, while the default functions ask for the language again on each
 * call. A language change while the program runs can therefore move the default without renaming
 * any format.
 */
#include "YKPageDimensionController.h"

#include "NSBundle+PaxBase.h"
#include "NSException.h"
#include "NSString+PaxBaseLocalization.h"

#include <fmt/format.h>

std::string PVLocalizedString(const std::string& key) {
    return yk_localizedStringFrom(key, yk_bundleNamed("PaxVisionResources"), "translate", "en");
}

namespace YKPageDimensionController {

namespace {

struct Format {
    const char* identifier;
    double width, height;
};

// The order is part of the contract: defaultPageIndexForCurrentLocale returns positions in this
// array, so A4 must stay at 1 and USLetter at 4.
constexpr Format kFormats[] = {{"A3", 297, 420},       {"A4", 210, 297},       {"A5", 148, 210},
                               {"JB5", 182, 257},      {"USLetter", 216, 279}, {"USLegal", 216, 356},
                               {"Photo4x6", 101.6, 152.4}, {"BCard", 85, 55}};

} // namespace

bool prefersEnglish() {
    const auto languages = NSBundle::preferredLanguages();
    if (languages.empty())
        return false;
    // Only the language code counts: "en_US" and "en" both prefer letter paper and inches.
    const std::string& first = languages.front();
    // Without a separator, find_first_of gives npos and substr keeps the whole text. "en-GB" is
    // cut to "en" and matches; "eng" stays whole and does not.
    return first.substr(0, first.find_first_of("_-")) == "en";
}

const std::vector<YKPageDefinition>& pageDefinitions() {
    // The list is filled on the first call and is const afterwards, so the pointers
    // pageDefinitionForIdentifier hands out stay valid while the program runs.
    static const std::vector<YKPageDefinition> definitions = [] {
        const bool imperial = prefersEnglish();
        std::vector<YKPageDefinition> list;
        for (const auto& format : kFormats) {
            YKPageDefinition page;
            page.identifier = format.identifier;
            page.width = format.width;
            page.height = format.height;
            page.localizedName = PVLocalizedString(std::string("page-") + format.identifier);
            page.localizedShortName = PVLocalizedString(std::string("page-short-") + format.identifier);
            // The name is formatted from the page at hand, because a lookup by identifier would
            // re-enter pageDefinitions while its static is still being built.
            page.localizedDescriptiveName =
                localizedDescriptiveNameFromLocalizedName(page.localizedName, page.width, page.height, imperial);
            list.push_back(std::move(page));
        }
        return list;
    }();
    return definitions;
}

std::vector<std::string> pageDefinitionIdentifiers() {
    std::vector<std::string> identifiers;
    for (const auto& page : pageDefinitions())
        identifiers.push_back(page.identifier);
    return identifiers;
}

int defaultPageIndexForCurrentLocale() { return prefersEnglish() ? 4 : 1; }

std::string defaultPageIdentifierForCurrentLocale() { return prefersEnglish() ? "USLetter" : "A4"; }

const YKPageDefinition* pageDefinitionForIdentifier(const std::string& identifier) {
    for (const auto& page : pageDefinitions())
        if (page.identifier == identifier)
            return &page;
    return nullptr;
}

CGSize pageSizeForIdentifier(const std::string& identifier) {
    const auto* page = pageDefinitionForIdentifier(identifier);
    if (!page)
        NSException::raise(NSInvalidArgumentException, "1");
    // Passing through float rounds sizes that float cannot hold: 101.6 comes back as about
    // 101.5999985, so do not compare the result exactly with the table's width. Whole millimetres
    // are unchanged.
    return CGSize{double(float(page->width)), double(float(page->height))};
}

std::optional<std::string> localizedDescriptiveNameForIdentifier(const std::string& identifier) {
    const auto* page = pageDefinitionForIdentifier(identifier);
    if (!page)
        return std::nullopt;
    return page->localizedDescriptiveName;
}

std::string localizedDescriptiveNameFromLocalizedName(const std::string& name, double width, double height,
                                                      bool imperial) {
    const std::string combiner = PVLocalizedString("page_description_combiner");
    const std::string unit = PVLocalizedString(imperial ? "page_description_inch" : "page_description_cm");
    // Converts millimetres to inches (1 / 25.4) or centimetres. USLetter, 216 by 279, reads 8.5
    // and 11.0 in inches; A4, 210 by 297, reads 21.0 and 29.7 in centimetres.
    const double scale = imperial ? 0.03937007874015748 : 0.1;
    // fmt writes '.' in every locale, so a saved or compared name does not change with the user's settings.
    const std::string size = fmt::format("{:1.1f} {} {:1.1f} {}", width * scale, combiner, height * scale, unit);
    return fmt::format("{} ({})", name, size);
}

} // namespace YKPageDimensionController
