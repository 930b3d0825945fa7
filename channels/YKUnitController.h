#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// Unit codes. Length: 0 metre (internal), 1 decimetre, 2 centimetre, 3 millimetre, 32 inch, 33 foot (0.304801 m),
/// 34 mile (1609 m), 64 pixel (at a dpi), 65 point (1/72 inch). Angle: 128 radian (internal), 129 degree, 130 grade.
enum : int32_t {
    YKUnitMeter = 0,
    YKUnitDecimeter = 1,
    YKUnitCentimeter = 2,
    YKUnitMillimeter = 3,
    YKUnitInch = 32,
    YKUnitFoot = 33,
    YKUnitMile = 34,
    YKUnitPixel = 64,
    YKUnitPoint = 65,
    YKUnitRadian = 128,
    YKUnitDegree = 129,
    YKUnitGrade = 130,
};

/// Converts lengths and angles between units (in double precision) and names the units in the user's language.
/// One shared instance; its default units say what the user sees. Main thread only.
class YKUnitController {
public:
    static YKUnitController& sharedUnitController();

    /// Unknown units (either side) give 0. Pixels are converted at `dpi`.
    double convertLength(double value, int32_t fromUnit, int32_t toUnit, double dpi) const;
    /// At 72 dpi.
    double convertLength(double value, int32_t fromUnit, int32_t toUnit) const;
    /// Unknown units (either side) give 0.
    double convertAngle(double value, int32_t fromUnit, int32_t toUnit) const;

    /// From the default length unit to `unit`.
    double convertLengthToUnit(double value, int32_t unit) const;
    /// From `unit` to the default length unit.
    double convertLengthFromUnit(double value, int32_t unit) const;
    double convertAngleToUnit(double value, int32_t unit) const;
    double convertAngleFromUnit(double value, int32_t unit) const;
    /// Default length unit to metres, and back.
    double convertLengthToInternalUnit(double value) const;
    double convertLengthFromInternalUnit(double value) const;
    /// Default angle unit to radians, and back.
    double convertAngleToInternalUnit(double value) const;
    double convertAngleFromInternalUnit(double value) const;

    /// The localized long name; for an unknown code the localized "m".
    std::string longUnitRepresentation(int32_t unit) const;
    /// The localized short name; for an unknown code the empty string.
    std::string shortUnitRepresentation(int32_t unit) const;
    /// The first length unit (0, 1, 2, 3, 32, 33, 34, 64, 65) one of whose names equals `name`; else the default.
    int32_t lengthUnitFromString(const std::string& name) const;
    /// The same over 128, 129, 130.
    int32_t angleUnitFromString(const std::string& name) const;

    int32_t defaultLengthUnit() const { return defaultLengthUnit_; }
    void setDefaultLengthUnit(int32_t unit) { defaultLengthUnit_ = unit; }
    int32_t defaultAngleUnit() const { return defaultAngleUnit_; }
    void setDefaultAngleUnit(int32_t unit) { defaultAngleUnit_ = unit; }

private:
    YKUnitController();
    const std::pair<std::string, std::string>* namesOf(int32_t unit) const;
    int32_t unitFromString(const std::string& name, const std::vector<int32_t>& candidates, int32_t fallback) const;

    int32_t defaultLengthUnit_ = YKUnitMeter;
    int32_t defaultAngleUnit_ = YKUnitDegree;
    /// (short, long) localized names, one pair per unit, made once.
    std::vector<std::pair<int32_t, std::pair<std::string, std::string>>> names_;
};
