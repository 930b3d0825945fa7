/*
 * Turns stored numbers into field text and typed text back into numbers. Reading uses two scanners
 * that share a position: YKScanDouble takes the number and moves the position past it, then
 * YKScanWord takes the next word as a unit name. The length and angle formatters hand both to the
 * shared unit controller, while the time formatter reads the number alone as seconds. Text that
 * holds no number counts as 0 and is not an error.
 */
#include "YKUnitFormatter.h"

#include "YKTime.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// snprintf cuts the text to the buffer size. A null `unitName` leaves out the separating space as
// well.
std::string formatted(const char* format, double value, const std::string* unitName) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, value);
    return unitName ? std::string(buffer) + " " + *unitName : std::string(buffer);
}
} // namespace

bool YKScanDouble(const std::string& text, size_t& position, double& value) {
    // Scanning moves a copy, so a failure leaves `position` and `value` untouched and the caller
    // can read a word from the same place.
    size_t p = position;
    while (p < text.size() && isBlank(text[p]))
        ++p;
    const size_t start = p;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        ++p;
    // Digits on both sides of the point are counted together, so "5." and ".5" are numbers while
    // "." or a lone sign is not.
    size_t digits = 0;
    while (p < text.size() && isDigit(text[p]))
        ++p, ++digits;
    if (p < text.size() && text[p] == '.') {
        ++p;
        while (p < text.size() && isDigit(text[p]))
            ++p, ++digits;
    }
    if (digits == 0)
        return false;
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
        // The exponent is tried with an index of its own and taken only if a digit follows: "2e3"
        // is 2000, but "3em" ends after the 3 and leaves "em" for the unit word.
        size_t q = p + 1;
        if (q < text.size() && (text[q] == '+' || text[q] == '-'))
            ++q;
        if (q < text.size() && isDigit(text[q])) {
            while (q < text.size() && isDigit(text[q]))
                ++q;
            p = q;
        }
    }
    // Only the span checked above reaches strtod, so other forms it knows, such as "inf" or
    // hexadecimal, are not accepted.
    value = std::strtod(text.substr(start, p - start).c_str(), nullptr);
    position = p;
    return true;
}

std::string YKScanWord(const std::string& text, size_t& position) {
    while (position < text.size() && isBlank(text[position]))
        ++position;
    const size_t start = position;
    while (position < text.size() && !isBlank(text[position]))
        ++position;
    return text.substr(start, position - start);
}

namespace {
// "12.5 cm": the number (0 when there is none) and the unit word after it (empty when there is none).
double scanNumberAndUnit(const std::string& text, std::string& word) {
    // The blank is optional: "12.5cm" reads the same. For "cm" alone the failed scan leaves the
    // position at 0, so the word is still found. Text after the word is ignored.
    size_t position = 0;
    double typed = 0;
    if (!YKScanDouble(text, position, typed))
        typed = 0;
    word = YKScanWord(text, position);
    return typed;
}
} // namespace

YKLengthFormatter& YKLengthFormatter::defaultFormatter() {
    static YKLengthFormatter shared;
    return shared;
}

std::string YKLengthFormatter::stringForObjectValue(std::optional<double> value) const {
    if (!value)
        return {};
    const YKUnitController& units = YKUnitController::sharedUnitController();
    double shown = units.convertLength(*value, storedUnit(), showedUnit(), dpi_);
    // Rounds up, not to the nearest: 10.2 pixels show as 11, and -10.2 as -10.
    if (showedUnit() == YKUnitPixel && roundsPixels_)
        shown = std::ceil(shown);
    // The format keeps four significant digits, so 0.123456 shows as 0.1235 and 12346 as
    // 1.235e+04.
    if (!showsUnit())
        return formatted("%0.4g", shown, nullptr);
    const std::string name = units.shortUnitRepresentation(showedUnit());
    return formatted("%0.4g", shown, &name);
}

bool YKLengthFormatter::getObjectValue(std::optional<double>& value, const std::string& text,
                                       std::string* errorDescription) const {
    if (text.empty()) {
        if (errorDescription)
            *errorDescription = "No value provided";
        value.reset();
        return false;
    }
    const YKUnitController& units = YKUnitController::sharedUnitController();
    std::string word;
    const double typed = scanNumberAndUnit(text, word);
    // A number without a word is read in the shown unit, but an unknown word falls back to the
    // controller's default length unit, which may be another one.
    const int32_t unit = word.empty() ? showedUnit() : units.lengthUnitFromString(word);
    double v = units.convertLength(typed, unit, storedUnit(), dpi_);
    bool outOfBounds = false;
    // Bounds are compared after conversion, so they are in the stored unit: with metres stored, a
    // maximum of 1 and clamping on, "150 cm" becomes 1.5 and is set to 1.
    if (hasMinimum() && v < minimumValue()) {
        if (clampsInput())
            v = minimumValue();
        else
            outOfBounds = true;
    }
    if (hasMaximum() && v > maximumValue()) {
        if (clampsInput())
            v = maximumValue();
        else
            outOfBounds = true;
    }
    value = v;
    if (outOfBounds) {
        if (errorDescription)
            *errorDescription = "Out of bounds";
        return false;
    }
    return true;
}

YKAngleFormatter& YKAngleFormatter::defaultFormatter() {
    static YKAngleFormatter shared;
    return shared;
}

std::string YKAngleFormatter::stringForObjectValue(std::optional<double> radians) const {
    if (!radians)
        return {};
    const YKUnitController& units = YKUnitController::sharedUnitController();
    const double shown = units.convertAngle(static_cast<float>(*radians), YKUnitRadian, units.defaultAngleUnit());
    const std::string name = units.shortUnitRepresentation(units.defaultAngleUnit());
    return formatted("%4.2f", shown, &name);
}

bool YKAngleFormatter::getObjectValue(std::optional<double>& radians, const std::string& text,
                                      std::string* /*errorDescription*/) const {
    if (text.empty()) {
        radians.reset();
        return false;
    }
    const YKUnitController& units = YKUnitController::sharedUnitController();
    std::string word;
    const double typed = scanNumberAndUnit(text, word);
    const int32_t unit = word.empty() ? units.defaultAngleUnit() : units.angleUnitFromString(word);
    // Narrowed to float before and after the conversion, so the double holds single precision, the
    // same that stringForObjectValue reduces it to for showing.
    radians = static_cast<float>(units.convertAngle(static_cast<float>(typed), unit, YKUnitRadian));
    return true;
}

std::string YKTimeFormatter::stringForObjectValue(const YKTime* time) const {
    return time ? formatted("%5.3f", time->time(), nullptr) : std::string();
}

bool YKTimeFormatter::getObjectValue(std::shared_ptr<YKTime>& time, const std::string& text,
                                     std::string* /*errorDescription*/) const {
    // Cleared first, so that an empty text cannot leave the caller with its previous time.
    time.reset();
    if (text.empty())
        return false;
    size_t position = 0;
    double seconds = 0;
    if (!YKScanDouble(text, position, seconds))
        seconds = 0;
    time = YKTime::timeWithSeconds(static_cast<float>(seconds));
    return true;
}
