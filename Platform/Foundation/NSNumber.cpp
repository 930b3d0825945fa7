/*
 * Boxes a value by storing it both as an integer and as a double when it is created, so accessors
 * read the form they need. The kind decides which form counts for truth and equality.
 */
#include "NSNumber.h"

#include "NSCoder.h"
#include "NSException.h"

#include <cmath>
#include <limits>

std::shared_ptr<NSNumber> NSNumber::numberWithBool(bool value) {
    auto number = std::make_shared<NSNumber>();
    number->kind_ = Kind::Bool;
    number->integer_ = value ? 1 : 0;
    number->real_ = number->integer_;
    return number;
}

std::shared_ptr<NSNumber> NSNumber::numberWithInt(int32_t value) { return numberWithLongLong(value); }

std::shared_ptr<NSNumber> NSNumber::numberWithLongLong(int64_t value) {
    auto number = std::make_shared<NSNumber>();
    number->kind_ = Kind::Integer;
    number->integer_ = value;
    // Integers beyond 2^53 may be rounded here; the exact value remains in the integer form.
    number->real_ = static_cast<double>(value);
    return number;
}

namespace {
// Truncation towards zero that stays defined for values outside the integer range (they saturate, NaN is 0).
int64_t truncated(double value) {
    if (std::isnan(value))
        return 0;
    // The literal rounds to 2^63 as a double, the first value too large for int64_t. Casting it
    // would be undefined, so it saturates.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}
} // namespace

std::shared_ptr<NSNumber> NSNumber::numberWithFloat(float value) {
    auto number = std::make_shared<NSNumber>();
    number->kind_ = Kind::Float;
    // Widening is exact but keeps the float's rounding: 0.1f does not equal a number made from the
    // double 0.1.
    number->real_ = value;
    number->integer_ = truncated(value);
    return number;
}

std::shared_ptr<NSNumber> NSNumber::numberWithDouble(double value) {
    auto number = std::make_shared<NSNumber>();
    number->kind_ = Kind::Double;
    number->real_ = value;
    number->integer_ = truncated(value);
    return number;
}

// Reals test the double because 0.5 truncates to 0 yet is true.
bool NSNumber::boolValue() const { return isReal() ? real_ != 0 : integer_ != 0; }
// Keeps the low 32 bits instead of saturating: 4294967297 gives 1.
int32_t NSNumber::intValue() const { return static_cast<int32_t>(static_cast<uint32_t>(integer_)); }
int64_t NSNumber::longLongValue() const { return integer_; }
float NSNumber::floatValue() const { return static_cast<float>(real_); }
double NSNumber::doubleValue() const { return real_; }

bool NSNumber::isEqualToNumber(const NSNumber& other) const {
    // With a real on either side both compare as doubles, so NaN is unequal even to itself. Two
    // integers or booleans compare exactly, without rounding.
    if (isReal() || other.isReal())
        return doubleValue() == other.doubleValue();
    return integer_ == other.integer_;
}

// Keyed archives store numbers inline, so there is nothing to write or read here.
void NSNumber::encodeWithCoder(NSCoder&) const {}
void NSNumber::initWithCoder(NSCoder&) {}
