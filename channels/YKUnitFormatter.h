#pragma once
#include "YKUnitController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

/// Settings shared by the formatters of values with a unit: the unit values are stored in, the unit they are
/// shown in, and optional bounds on typed input.
class YKUnitFormatter {
public:
    virtual ~YKUnitFormatter() = default;

    bool showsUnit() const { return showsUnit_; }
    void setShowsUnit(bool shows) { showsUnit_ = shows; }
    bool clampsInput() const { return clampsInput_; }
    void setClampsInput(bool clamps) { clampsInput_ = clamps; }
    bool hasMinimum() const { return hasMinimum_; }
    void setHasMinimum(bool has) { hasMinimum_ = has; }
    bool hasMaximum() const { return hasMaximum_; }
    void setHasMaximum(bool has) { hasMaximum_ = has; }
    int32_t storedUnit() const { return storedUnit_; }
    void setStoredUnit(int32_t unit) { storedUnit_ = unit; }
    int32_t showedUnit() const { return showedUnit_; }
    void setShowedUnit(int32_t unit) { showedUnit_ = unit; }
    double minimumValue() const { return minimumValue_; }
    void setMinimumValue(double value) { minimumValue_ = value; }
    double maximumValue() const { return maximumValue_; }
    void setMaximumValue(double value) { maximumValue_ = value; }

private:
    bool showsUnit_ = false;
    bool hasMinimum_ = false;
    bool hasMaximum_ = false;
    bool clampsInput_ = false;
    int32_t storedUnit_ = YKUnitMeter;
    int32_t showedUnit_ = YKUnitMeter;
    double minimumValue_ = 0;
    double maximumValue_ = 0;
};

/// Lengths for text fields: shown in `showedUnit` ("%0.4g", with the unit's short name when `showsUnit`), typed
/// as a number and an optional unit name, stored in `storedUnit`.
class YKLengthFormatter : public YKUnitFormatter {
public:
    static YKLengthFormatter& defaultFormatter();

    double dpi() const { return dpi_; }
    void setDpi(double dpi) { dpi_ = dpi; }
    bool roundsPixels() const { return roundsPixels_; }
    void setRoundsPixels(bool rounds) { roundsPixels_ = rounds; }

    /// The text of a value in the stored unit; the empty string when there is no value.
    std::string stringForObjectValue(std::optional<double> value) const;
    /// Reads a typed text. Answers false with "No value provided" for an empty text (value none) and with
    /// "Out of bounds" for a value outside the bounds when clamping is off (the value is still given).
    bool getObjectValue(std::optional<double>& value, const std::string& text, std::string* errorDescription) const;

private:
    double dpi_ = 72;
    bool roundsPixels_ = false;
};

/// Angles for text fields: radians shown in the default angle unit ("%4.2f" and the unit's short name).
class YKAngleFormatter {
public:
    static YKAngleFormatter& defaultFormatter();

    std::string stringForObjectValue(std::optional<double> radians) const;
    /// Reads a number and an optional angle unit name (else the default unit) into radians. An empty text
    /// answers false with no value.
    bool getObjectValue(std::optional<double>& radians, const std::string& text, std::string* errorDescription) const;
};

/// Reads a decimal number (sign, digits, fraction, exponent) after optional blanks at `position`; on success
/// moves `position` past it. Shared by the formatters' text readers.
bool YKScanDouble(const std::string& text, size_t& position, double& value);
/// Skips blanks, then answers the characters up to the next blank (empty at the end of the text).
std::string YKScanWord(const std::string& text, size_t& position);

class YKTime;

/// Times for text fields: float seconds as "%5.3f"; typed text read as seconds.
class YKTimeFormatter {
public:
    /// The empty string for no time.
    std::string stringForObjectValue(const YKTime* time) const;
    /// Reads a number of seconds (0 when the text holds none) into a new time at millisecond resolution. An empty
    /// text answers false with no time.
    bool getObjectValue(std::shared_ptr<YKTime>& time, const std::string& text, std::string* errorDescription) const;
};
