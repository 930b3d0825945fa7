/*
 * Converts lengths and angles in two steps through an internal unit, metres or radians, so that a
 * unit needs one factor in each direction instead of one for each pair of units. The helpers
 * report an unknown unit as an empty optional, which the public conversions turn into 0. The
 * wrappers that name no second unit read the controller's default units at each call. Localized
 * names are looked up once, in the constructor, and both naming a unit and reading a typed name
 * search that table.
 */
#include "YKUnitController.h"

#include "YKChannelsLocalization.h"

#include <optional>

namespace {
constexpr double pi = 3.141592653589793;

// The factors are the program's own: a foot of 0.304801 m and a mile of 1609 m are what stored values assume.
std::optional<double> lengthToMeters(double x, int32_t unit, double dpi) {
    switch (unit) {
    case YKUnitMeter:
        return x;
    case YKUnitDecimeter:
        return x / 10;
    case YKUnitCentimeter:
        return x / 100;
    case YKUnitMillimeter:
        return x / 1000;
    case YKUnitInch:
        return x * 0.0254;
    case YKUnitFoot:
        return x * 0.304801;
    case YKUnitMile:
        return x * 1609;
    // Pixels go through inches: 144 pixels at 72 dpi are 2 inches, or 0.0508 m. No other case
    // reads `dpi`.
    case YKUnitPixel:
        return x / dpi * 0.0254;
    // A point is 1/72 inch whatever `dpi` is, so points and pixels agree only at 72 dpi.
    case YKUnitPoint:
        return x / 72 * 0.0254;
    default:
        return std::nullopt;
    }
}

// Each case must use the same factor as its counterpart in lengthToMeters, or a value converted
// there and back would drift: 10 feet are 3.04801 m and come back as 10, up to rounding.
std::optional<double> metersToLength(double m, int32_t unit, double dpi) {
    switch (unit) {
    case YKUnitMeter:
        return m;
    case YKUnitDecimeter:
        return m * 10;
    case YKUnitCentimeter:
        return m * 100;
    case YKUnitMillimeter:
        return m * 1000;
    case YKUnitInch:
        return m / 0.0254;
    case YKUnitFoot:
        return m / 0.304801;
    case YKUnitMile:
        return m / 1609;
    case YKUnitPixel:
        return m / 0.0254 * dpi;
    case YKUnitPoint:
        return m / 0.0254 * 72;
    default:
        return std::nullopt;
    }
}

// Half a turn is 180 degrees or 200 grades, so 90 degrees and 100 grades both give about 1.5708.
std::optional<double> angleToRadians(double x, int32_t unit) {
    switch (unit) {
    case YKUnitRadian:
        return x;
    case YKUnitDegree:
        return x * pi / 180;
    case YKUnitGrade:
        return x * pi / 200;
    default:
        return std::nullopt;
    }
}

std::optional<double> radiansToAngle(double r, int32_t unit) {
    switch (unit) {
    case YKUnitRadian:
        return r;
    case YKUnitDegree:
        return r * 180 / pi;
    case YKUnitGrade:
        return r * 200 / pi;
    default:
        return std::nullopt;
    }
}

// The order counts: unitFromString answers the first match, so if two units had the same localized
// name, the earlier one here would win.
const std::vector<int32_t>& lengthUnits() {
    static const std::vector<int32_t> units{YKUnitMeter,      YKUnitDecimeter, YKUnitCentimeter,
                                            YKUnitMillimeter, YKUnitInch,      YKUnitFoot,
                                            YKUnitMile,       YKUnitPixel,     YKUnitPoint};
    return units;
}

const std::vector<int32_t>& angleUnits() {
    static const std::vector<int32_t> units{YKUnitRadian, YKUnitDegree, YKUnitGrade};
    return units;
}

// The constructor appends "-unit" and "-long-unit" to the stem to form the localization keys, such
// as "meter-unit" and "meter-long-unit". A unit added to the lists above needs a case here too, or
// its keys would have no stem.
const char* nameKeyStem(int32_t unit) {
    switch (unit) {
    case YKUnitMeter:
        return "meter";
    case YKUnitDecimeter:
        return "decimeter";
    case YKUnitCentimeter:
        return "centimeter";
    case YKUnitMillimeter:
        return "millimeter";
    case YKUnitInch:
        return "inch";
    case YKUnitFoot:
        return "foot";
    case YKUnitMile:
        return "mile";
    case YKUnitPixel:
        return "pixel";
    case YKUnitPoint:
        return "point";
    case YKUnitRadian:
        return "radian";
    case YKUnitDegree:
        return "degree";
    case YKUnitGrade:
        return "grade";
    default:
        return "";
    }
}
} // namespace

// Built on the first call, which is also when the names are localized; a later change of language
// leaves them as they are.
YKUnitController& YKUnitController::sharedUnitController() {
    static YKUnitController shared;
    return shared;
}

YKUnitController::YKUnitController() {
    // A copy, because the angle units are appended to it while the list of length units must stay
    // free of them for parsing.
    std::vector<int32_t> all = lengthUnits();
    all.insert(all.end(), angleUnits().begin(), angleUnits().end());
    for (int32_t unit : all) {
        const std::string stem = nameKeyStem(unit);
        names_.push_back(
            {unit, {YKChannelsLocalizedString(stem + "-unit"), YKChannelsLocalizedString(stem + "-long-unit")}});
    }
}

double YKUnitController::convertLength(double value, int32_t fromUnit, int32_t toUnit, double dpi) const {
    // Equal units take the same way through metres, so an unknown code gives 0 even when both
    // sides are the same. For 2 inches to centimetres the steps are 0.0508 m, then 5.08.
    const std::optional<double> meters = lengthToMeters(value, fromUnit, dpi);
    if (!meters)
        return 0;
    return metersToLength(*meters, toUnit, dpi).value_or(0);
}

double YKUnitController::convertLength(double value, int32_t fromUnit, int32_t toUnit) const {
    return convertLength(value, fromUnit, toUnit, 72);
}

double YKUnitController::convertAngle(double value, int32_t fromUnit, int32_t toUnit) const {
    // Length codes count as unknown here, so passing one gives 0 and not a mixed result.
    const std::optional<double> radians = angleToRadians(value, fromUnit);
    if (!radians)
        return 0;
    return radiansToAngle(*radians, toUnit).value_or(0);
}

// The default has to be a length code, which the setter does not check; with any other code the
// result is 0.
double YKUnitController::convertLengthToUnit(double value, int32_t unit) const {
    return convertLength(value, defaultLengthUnit_, unit);
}
double YKUnitController::convertLengthFromUnit(double value, int32_t unit) const {
    return convertLength(value, unit, defaultLengthUnit_);
}
double YKUnitController::convertAngleToUnit(double value, int32_t unit) const {
    return convertAngle(value, defaultAngleUnit_, unit);
}
double YKUnitController::convertAngleFromUnit(double value, int32_t unit) const {
    return convertAngle(value, unit, defaultAngleUnit_);
}
double YKUnitController::convertLengthToInternalUnit(double value) const {
    return convertLength(value, defaultLengthUnit_, YKUnitMeter);
}
double YKUnitController::convertLengthFromInternalUnit(double value) const {
    return convertLength(value, YKUnitMeter, defaultLengthUnit_);
}
double YKUnitController::convertAngleToInternalUnit(double value) const {
    return convertAngle(value, defaultAngleUnit_, YKUnitRadian);
}
double YKUnitController::convertAngleFromInternalUnit(double value) const {
    return convertAngle(value, YKUnitRadian, defaultAngleUnit_);
}

// The pointer refers into `names_`, which nothing changes after construction, so it stays valid as
// long as the controller does. Callers must handle null for an unknown code.
const std::pair<std::string, std::string>* YKUnitController::namesOf(int32_t unit) const {
    for (const auto& entry : names_)
        if (entry.first == unit)
            return &entry.second;
    return nullptr;
}

std::string YKUnitController::longUnitRepresentation(int32_t unit) const {
    const auto* names = namesOf(unit);
    return names ? names->second : YKChannelsLocalizedString("m");
}

std::string YKUnitController::shortUnitRepresentation(int32_t unit) const {
    const auto* names = namesOf(unit);
    return names ? names->first : std::string();
}

int32_t YKUnitController::unitFromString(const std::string& name, const std::vector<int32_t>& candidates,
                                         int32_t fallback) const {
    // The comparison is exact, including case, and accepts the short or the long name. Searching
    // only the candidates keeps an angle's name from being taken for a length.
    for (int32_t unit : candidates) {
        const auto* names = namesOf(unit);
        if (names && (names->first == name || names->second == name))
            return unit;
    }
    // An unrecognized name is not reported: the caller gets the default unit, just as if that unit
    // had been named.
    return fallback;
}

int32_t YKUnitController::lengthUnitFromString(const std::string& name) const {
    return unitFromString(name, lengthUnits(), defaultLengthUnit_);
}

int32_t YKUnitController::angleUnitFromString(const std::string& name) const {
    return unitFromString(name, angleUnits(), defaultAngleUnit_);
}
