/*
 * Does arithmetic, ordering, hashing and byte conversion on times that are either a 64-bit count
 * over a 32-bit scale or a special kind. Binary operations first try the case of two ordinary
 * operands, computed in 128 bits, and then work through zeros, infinities and undefined in a fixed
 * order that decides which operand wins. Results are narrowed by YKTimeValueFromWide or
 * YKTimeValueFromDoubleUnits, which turn overflow into an infinity. Comparison and hash both treat
 * equal fractions as one value, which containers keyed by time depend on, so the two must change
 * together.
 */
#include "YKTimeValue.h"
#include "YKTimeValueSaturation.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

namespace {

using Wide = __int128;

constexpr Wide kInt64Max = std::numeric_limits<int64_t>::max();
constexpr Wide kInt64Min = std::numeric_limits<int64_t>::min();

bool isOrdinary(_YKTimeValue a) {
    return a.special == YKTimeSpecialNone;
}

/// Comparison, minimum, maximum and ratio treat every zero as the ordinary zero in milliseconds.
_YKTimeValue normalizedZero(_YKTimeValue a) {
    // The zero constant has kind Zero and scale 0, so without this it would miss the ordinary
    // branches of the callers. Max and Min can therefore return 0/1000 in place of the zero they
    // were given.
    return YKTimeValueIsZero(a) ? _YKTimeValue{0, 1000, YKTimeSpecialNone} : a;
}

/// b's value in a scale, truncated toward zero; false when b's scale is 0 (outside the model: no division).
bool valueInScale(int32_t scale, _YKTimeValue b, Wide& out) {
    // Equal scales need no division, so this test comes before the one for scale 0. Otherwise 1/3
    // in scale 1000 becomes 1000 * 1 / 3 = 333, and -1/3 becomes -333.
    if (b.timeScale == scale) {
        out = b.timeValue;
        return true;
    }
    if (b.timeScale == 0)
        return false;
    // The product stays below 2^95, so it fits in Wide. The quotient may still exceed 64 bits,
    // which is why callers finish with YKTimeValueFromWide.
    out = Wide(scale) * Wide(b.timeValue) / Wide(b.timeScale);
    return true;
}

_YKTimeValue negateInfinity(_YKTimeValue a) {
    if (a.special == YKTimeSpecialPositiveInfinity)
        return YKTimeValueNegativeInfinity;
    if (a.special == YKTimeSpecialNegativeInfinity)
        return YKTimeValuePositiveInfinity;
    // Callers deal with zeros before coming here, so what remains is undefined or, from Subtract,
    // an ordinary value paired with an undefined one.
    return YKTimeValueUndefined;
}

} // namespace

_YKTimeValue YKTimeValueFromWide(Wide value, int32_t scale) {
    if (value > kInt64Max)
        return YKTimeValuePositiveInfinity;
    if (value < kInt64Min)
        return YKTimeValueNegativeInfinity;
    return {static_cast<int64_t>(value), scale, YKTimeSpecialNone};
}

_YKTimeValue YKTimeValueFromDoubleUnits(double units, int32_t scale) {
    // NaN must be caught first: it fails both range tests below and would reach the integer cast,
    // which is undefined for it.
    if (std::isnan(units))
        return YKTimeValueUndefined;
    constexpr double limit = 9223372036854775808.0; // 2^63
    // The limits are uneven because -2^63 fits in int64_t and 2^63 does not. The largest int64_t
    // has no exact double, so the test is made against 2^63 itself.
    if (units >= limit)
        return YKTimeValuePositiveInfinity;
    if (units < -limit)
        return YKTimeValueNegativeInfinity;
    return {static_cast<int64_t>(std::trunc(units)), scale, YKTimeSpecialNone};
}

_YKTimeValue YKTimeValueMake(int32_t timeScale, int64_t timeValue) {
    return {timeValue, timeScale, 0};
}

_YKTimeValue YKTimeValueMakeWithSeconds(int32_t timeScale, double seconds) {
    return YKTimeValueFromDoubleUnits(double(timeScale) * seconds, timeScale);
}

_YKTimeValue YKTimeValueZeroWithScale(int32_t timeScale) {
    return {0, timeScale, 0};
}

bool YKTimeValueIsZero(_YKTimeValue a) {
    // timeValue counts only for the ordinary kind; the infinities and the undefined constant also
    // store 0 there.
    return a.special == YKTimeSpecialZero || (a.special == YKTimeSpecialNone && a.timeValue == 0);
}

bool YKTimeValueIsInfinite(_YKTimeValue a) {
    return a.special == YKTimeSpecialNegativeInfinity || a.special == YKTimeSpecialPositiveInfinity;
}

_YKTimeValue YKTimeValueAdd(_YKTimeValue a, _YKTimeValue b) {
    if (isOrdinary(a) && isOrdinary(b)) {
        Wide converted;
        if (!valueInScale(a.timeScale, b, converted))
            return YKTimeValueUndefined;
        // Operand order affects the result: 1/2 + 1/3 converts 1/3 to 0 halves and gives 1/2,
        // while 1/3 + 1/2 converts 1/2 to 1 third and gives 2/3.
        return YKTimeValueFromWide(Wide(a.timeValue) + converted, a.timeScale);
    }
    if (YKTimeValueIsZero(a))
        return b;
    if (YKTimeValueIsZero(b))
        return a;
    // An infinity outranks undefined, and of two opposite infinities the first operand wins.
    if (YKTimeValueIsInfinite(a))
        return a;
    if (YKTimeValueIsInfinite(b))
        return b;
    return YKTimeValueUndefined;
}

_YKTimeValue YKTimeValueSubtract(_YKTimeValue a, _YKTimeValue b) {
    if (isOrdinary(a) && isOrdinary(b)) {
        Wide converted;
        if (!valueInScale(a.timeScale, b, converted))
            return YKTimeValueUndefined;
        return YKTimeValueFromWide(Wide(a.timeValue) - converted, a.timeScale);
    }
    if (YKTimeValueIsZero(a)) {
        // With an ordinary b, a must be the zero constant here, whose scale of 0 is unusable, so
        // the result takes b's scale. Negating in 128 bits turns -2^63 into +infinity instead of
        // overflowing.
        if (isOrdinary(b))
            return YKTimeValueFromWide(-Wide(b.timeValue), b.timeScale);
        if (b.special == YKTimeSpecialZero)
            return b;
        return negateInfinity(b);
    }
    if (YKTimeValueIsZero(b))
        return a;
    if (YKTimeValueIsInfinite(a))
        return a;
    // Here a is undefined or a non-zero ordinary value. Subtracting +infinity gives -infinity, and
    // anything but an infinity in b gives undefined.
    return negateInfinity(b);
}

_YKTimeValue YKTimeValueNegate(_YKTimeValue a) {
    if (isOrdinary(a))
        return YKTimeValueFromWide(-Wide(a.timeValue), a.timeScale);
    if (a.special == YKTimeSpecialZero)
        return a;
    return negateInfinity(a);
}

_YKTimeValue YKTimeValueMultiply(_YKTimeValue a, double factor) {
    // The count passes through double, so counts beyond 2^53 can lose their low bits even with a
    // factor of 1.
    if (isOrdinary(a))
        return YKTimeValueFromDoubleUnits(double(a.timeValue) * factor, a.timeScale);
    if (factor >= 0)
        return a;
    if (a.special == YKTimeSpecialZero)
        return a;
    return negateInfinity(a);
}

int32_t YKTimeValueCompare(_YKTimeValue a, _YKTimeValue b) {
    a = normalizedZero(a);
    b = normalizedZero(b);
    if (isOrdinary(a) && isOrdinary(b)) {
        // Cross-multiplying compares the fractions without rounding: 1/2 and 2/4 give 1 * 4 and 2
        // * 2, hence equal. This relies on positive scales, since a negative one would reverse the
        // order.
        Wide left = Wide(a.timeValue) * b.timeScale;
        Wide right = Wide(b.timeValue) * a.timeScale;
        return left < right ? -1 : (left > right ? 1 : 0);
    }
    // Two undefined values of the same kind count as equal, so they also match as container keys.
    if (a.special == b.special)
        return 0;
    if (a.special == YKTimeSpecialNegativeInfinity)
        return -1;
    if (a.special == YKTimeSpecialPositiveInfinity)
        return 1;
    if (b.special == YKTimeSpecialNegativeInfinity)
        return 1;
    if (b.special == YKTimeSpecialPositiveInfinity)
        return -1;
    return 2;
}

_YKTimeValue YKTimeValueMax(_YKTimeValue a, _YKTimeValue b) {
    a = normalizedZero(a);
    b = normalizedZero(b);
    if (isOrdinary(a) && isOrdinary(b))
        return YKTimeValueCompare(a, b) == 1 ? a : b;
    // Negative infinity never wins a maximum, so the other operand is returned even if it is
    // undefined.
    if (a.special == YKTimeSpecialNegativeInfinity)
        return b;
    if (a.special == YKTimeSpecialPositiveInfinity)
        return a;
    if (b.special == YKTimeSpecialNegativeInfinity)
        return a;
    if (b.special == YKTimeSpecialPositiveInfinity)
        return b;
    return YKTimeValueUndefined;
}

_YKTimeValue YKTimeValueMin(_YKTimeValue a, _YKTimeValue b) {
    a = normalizedZero(a);
    b = normalizedZero(b);
    if (isOrdinary(a) && isOrdinary(b))
        return YKTimeValueCompare(a, b) == -1 ? a : b;
    // Mirror of the maximum: here positive infinity is the one that yields to any other operand.
    if (a.special == YKTimeSpecialPositiveInfinity)
        return b;
    if (a.special == YKTimeSpecialNegativeInfinity)
        return a;
    if (b.special == YKTimeSpecialPositiveInfinity)
        return a;
    if (b.special == YKTimeSpecialNegativeInfinity)
        return b;
    return YKTimeValueUndefined;
}

double YKTimeValueGetSeconds(_YKTimeValue a) {
    switch (a.special) {
    case YKTimeSpecialNone:
        return double(a.timeValue) / double(a.timeScale);
    case YKTimeSpecialZero:
        return 0.0;
    case YKTimeSpecialNegativeInfinity:
        return -YKTimeValueInfinitySeconds;
    case YKTimeSpecialPositiveInfinity:
        return YKTimeValueInfinitySeconds;
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

double YKTimeValueRatio(_YKTimeValue start, _YKTimeValue end, _YKTimeValue t) {
    start = normalizedZero(start);
    end = normalizedZero(end);
    t = normalizedZero(t);
    if (!isOrdinary(start) || !isOrdinary(end) || !isOrdinary(t))
        return 0.0;
    double s = YKTimeValueGetSeconds(start);
    double e = YKTimeValueGetSeconds(end);
    double x = YKTimeValueGetSeconds(t);
    // With start 1 s and end 3 s, a t of 2 s gives 0.5 and a t of 5 s gives 2.
    return (x - s) / (e - s);
}

uint32_t YKTimeValueHash(_YKTimeValue a) {
    if (YKTimeValueIsZero(a))
        return 0;
    if (!isOrdinary(a))
        return a.special;
    // Equality is equality of fractions, so the hash is taken from the reduced fraction: equal times at other
    // scales then hash alike however large they are. (Hashing the raw low bits agreed only while no product
    // wrapped.) The mixing formula itself is kept, so small times hash as they always did.
    if (a.timeScale == 0)
        return 0x7fffffffu; // outside the model; all such values compare equal to one another
    // The fraction's sign and magnitudes, in 64 unsigned bits (the magnitudes are at most 2^63 and 2^31).
    const bool negative = (a.timeValue < 0) != (a.timeScale < 0);
    // Subtracting from 0 in unsigned arithmetic also handles -2^63, whose signed negation would
    // overflow.
    uint64_t magnitude = a.timeValue < 0 ? 0 - static_cast<uint64_t>(a.timeValue) : static_cast<uint64_t>(a.timeValue);
    uint64_t scale =
        a.timeScale < 0 ? 0 - static_cast<uint64_t>(int64_t(a.timeScale)) : static_cast<uint64_t>(a.timeScale);
    // Zero values and scale 0 have already returned, so the divisor is at least 1. 500/1000
    // reduces to 1/2.
    const uint64_t divisor = std::gcd(magnitude, scale);
    magnitude /= divisor;
    scale /= divisor;
    // The low 32 bits of the reduced value, two's complement.
    uint32_t v = static_cast<uint32_t>(negative ? 0 - magnitude : magnitude);
    uint32_t s = static_cast<uint32_t>(scale);
    // s lies between 1 and 2^31, and 9 and 99 are odd, so 9 * s and 99 * s may wrap but never to
    // 0. For 1/2 the sum is 499 + 49 + 4 = 552.
    return v * 999u / s + v * 99u / s + 9u * v / s + v / s + v / (9u * s) + v / (99u * s);
}

void YKTimeValuePrint(_YKTimeValue a) {
    std::printf("Time= (scale: %d val: %lld special: %d), or %f\n", a.timeScale, static_cast<long long>(a.timeValue),
                static_cast<int>(a.special), YKTimeValueGetSeconds(a));
}

_YKSwappedTimeValue YKTimeValueToSwapped(_YKTimeValue a) {
    _YKSwappedTimeValue s{};
    uint64_t value = static_cast<uint64_t>(a.timeValue);
    uint32_t scale = static_cast<uint32_t>(a.timeScale);
    // Shifting makes the layout independent of the host's byte order. A scale of 1000 is stored as
    // E8 03 00 00.
    for (int i = 0; i < 8; ++i)
        s.bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    for (int i = 0; i < 4; ++i) {
        s.bytes[8 + i] = static_cast<uint8_t>(scale >> (8 * i));
        s.bytes[12 + i] = static_cast<uint8_t>(a.special >> (8 * i));
    }
    return s;
}

_YKTimeValue YKTimeValueFromSwapped(const _YKSwappedTimeValue& s) {
    uint64_t value = 0;
    uint32_t scale = 0;
    uint32_t special = 0;
    // Each byte is widened before the shift, because a byte promoted to int cannot be shifted by
    // 32 or more.
    for (int i = 0; i < 8; ++i)
        value |= uint64_t(s.bytes[i]) << (8 * i);
    for (int i = 0; i < 4; ++i) {
        scale |= uint32_t(s.bytes[8 + i]) << (8 * i);
        special |= uint32_t(s.bytes[12 + i]) << (8 * i);
    }
    return {static_cast<int64_t>(value), static_cast<int32_t>(scale), special};
}
