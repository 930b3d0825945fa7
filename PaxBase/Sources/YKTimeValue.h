#pragma once
#include <cstddef>
#include <cstdint>

/// An exact rational number of seconds (`timeValue` / `timeScale`) or one of four special values.
/// 16 bytes, handed around by value. An ordinary value (kind `YKTimeSpecialNone`) has a positive scale; the
/// special constants carry scale 0 and their meaning lives in `special` alone.
struct _YKTimeValue {
    int64_t timeValue;
    int32_t timeScale;
    uint32_t special;
};
static_assert(sizeof(_YKTimeValue) == 16);

/// Kinds of the `special` field. Any other number behaves like `YKTimeSpecialUndefined`.
enum : uint32_t {
    YKTimeSpecialNone = 0,
    YKTimeSpecialZero = 1,
    YKTimeSpecialUndefined = 2,
    YKTimeSpecialNegativeInfinity = 3,
    YKTimeSpecialPositiveInfinity = 4,
};

inline constexpr _YKTimeValue YKTimeValueZero{0, 0, YKTimeSpecialZero};
inline constexpr _YKTimeValue YKTimeValueUndefined{0, 0, YKTimeSpecialUndefined};
inline constexpr _YKTimeValue YKTimeValueNegativeInfinity{0, 0, YKTimeSpecialNegativeInfinity};
inline constexpr _YKTimeValue YKTimeValuePositiveInfinity{0, 0, YKTimeSpecialPositiveInfinity};

/// Seconds reported for the two infinities: the largest single-precision float.
inline constexpr double YKTimeValueInfinitySeconds = 3.4028234663852886e38;

/// The stored form inside archives: the same three fields, each little-endian, in bytes 0..7, 8..11, 12..15.
struct _YKSwappedTimeValue {
    uint8_t bytes[16];
};

/// Scale first, then value: {timeValue, timeScale, ordinary}.
_YKTimeValue YKTimeValueMake(int32_t timeScale, int64_t timeValue);
/// trunc(timeScale x seconds) at that scale. NaN gives the undefined value; a product beyond the 64-bit range
/// (infinities included) gives the infinity of its sign.
_YKTimeValue YKTimeValueMakeWithSeconds(int32_t timeScale, double seconds);
/// An ordinary zero at the given scale (not the zero constant).
_YKTimeValue YKTimeValueZeroWithScale(int32_t timeScale);

/// Whether the value is zero: the zero constant, or an ordinary value with `timeValue` 0 at any scale.
bool YKTimeValueIsZero(_YKTimeValue a);
/// Whether the value is the plus or minus infinity.
bool YKTimeValueIsInfinite(_YKTimeValue a);

/// a + b; the result carries a's scale (b is converted by truncation toward zero).
_YKTimeValue YKTimeValueAdd(_YKTimeValue a, _YKTimeValue b);
/// a - b; the result carries a's scale.
_YKTimeValue YKTimeValueSubtract(_YKTimeValue a, _YKTimeValue b);
_YKTimeValue YKTimeValueNegate(_YKTimeValue a);
/// trunc(timeValue x factor) in double precision, same scale.
_YKTimeValue YKTimeValueMultiply(_YKTimeValue a, double factor);
/// The larger (smaller) of two values, after zero normalisation; ties give the second operand.
_YKTimeValue YKTimeValueMax(_YKTimeValue a, _YKTimeValue b);
_YKTimeValue YKTimeValueMin(_YKTimeValue a, _YKTimeValue b);

/// -1 (a < b), 0 (equal), 1 (a > b) or 2 (unordered: undefined against an ordinary value).
int32_t YKTimeValueCompare(_YKTimeValue a, _YKTimeValue b);
inline bool YKT_LT(_YKTimeValue a, _YKTimeValue b) {
    return YKTimeValueCompare(a, b) == -1;
}
inline bool YKT_LTE(_YKTimeValue a, _YKTimeValue b) {
    int32_t c = YKTimeValueCompare(a, b);
    return c == -1 || c == 0;
}
inline bool YKT_EQ(_YKTimeValue a, _YKTimeValue b) {
    return YKTimeValueCompare(a, b) == 0;
}
inline bool YKT_NE(_YKTimeValue a, _YKTimeValue b) {
    return YKTimeValueCompare(a, b) != 0;
}
inline bool YKT_GT(_YKTimeValue a, _YKTimeValue b) {
    return YKTimeValueCompare(a, b) == 1;
}
inline bool YKT_GTE(_YKTimeValue a, _YKTimeValue b) {
    int32_t c = YKTimeValueCompare(a, b);
    return c == 0 || c == 1;
}

/// Double seconds; NaN for undefined, +-3.4028234663852886e38 for the infinities.
double YKTimeValueGetSeconds(_YKTimeValue a);
/// Where t lies in [start, end] as (t - start) / (end - start) in seconds, unclamped; 0.0 when any operand is
/// special.
double YKTimeValueRatio(_YKTimeValue start, _YKTimeValue end, _YKTimeValue t);
/// A hash that agrees with `YKT_EQ`: equal times at any scales hash alike.
uint32_t YKTimeValueHash(_YKTimeValue a);
/// Writes "Time= (scale: .. val: .. special: ..), or <seconds>" to standard output.
void YKTimeValuePrint(_YKTimeValue a);

_YKSwappedTimeValue YKTimeValueToSwapped(_YKTimeValue a);
_YKTimeValue YKTimeValueFromSwapped(const _YKSwappedTimeValue& s);

/// Hash and equality functors for containers keyed by time (equal times at other scales are the same key).
struct hashtv {
    size_t operator()(const _YKTimeValue& a) const { return YKTimeValueHash(a); }
};
struct eqtv {
    bool operator()(const _YKTimeValue& a, const _YKTimeValue& b) const { return YKT_EQ(a, b); }
};
