#include "YKChannelsLocalization.h"

#include <map>

// English texts of the channel keys until the base library's string tables are reachable from here.
std::string YKChannelsLocalizedString(const std::string& key) {
    static const std::map<std::string, std::string> english{
        {"meter-unit", "m"},         {"meter-long-unit", "meter"},
        {"decimeter-unit", "dm"},    {"decimeter-long-unit", "decimeter"},
        {"centimeter-unit", "cm"},   {"centimeter-long-unit", "centimeter"},
        {"millimeter-unit", "mm"},   {"millimeter-long-unit", "millimeter"},
        {"inch-unit", "in"},         {"inch-long-unit", "inch"},
        {"foot-unit", "ft"},         {"foot-long-unit", "foot"},
        {"mile-unit", "mi"},         {"mile-long-unit", "mile"},
        {"pixel-unit", "px"},        {"pixel-long-unit", "pixel"},
        {"point-unit", "pt"},        {"point-long-unit", "point"},
        {"radian-unit", "rad"},      {"radian-long-unit", "radian"},
        {"degree-unit", "°"},        {"degree-long-unit", "degree"},
        {"grade-unit", "gon"},       {"grade-long-unit", "grade"},
    };
    const auto found = english.find(key);
    return found == english.end() ? key : found->second;
}
