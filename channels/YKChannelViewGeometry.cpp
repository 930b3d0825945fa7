/*
 * Computes grid spacing, snapping and key drag limits from plain numbers, with no state. For a
 * drag, YKKeyDragLimitsMake turns the move range into limits, which YKKeyDragClampShift and
 * YKKeyDragKeyTime then apply to a shift and to one key's time.
 */
#include "YKChannelViewGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace {
/// The integer part of a float, saturated so that no conversion leaves the integer range.
long long integerPart(float value) {
    // Negated so that NaN also lands here rather than in the cast below; it yields the negative
    // bound.
    if (!(std::fabs(value) < 1e18f))
        return value > 0 ? static_cast<long long>(1e18) : static_cast<long long>(-1e18);
    return static_cast<long long>(value);
}
} // namespace

float YKChannelViewGridStep(int32_t mode, uint32_t count, float lo, float hi) {
    const float range = hi - lo;
    if (count == 0 || !(range > 0) || !std::isfinite(range))
        return 1;
    // Smallest power of ten not below range / count. For 0..10 and count 8, 1.25 rounds up to r =
    // 10; the line counts 1, 2 and 5 miss 8 by 7, 6 and 3, so mode 3 answers r / 5 = 2.
    const float r = static_cast<float>(std::pow(10.0, std::ceil(std::log10(range / static_cast<float>(count)))));
    if (!(r > 0) || !std::isfinite(r))
        return 1;
    const float wanted = static_cast<float>(count);
    const long long d1 = std::llabs(integerPart(range / r - wanted));
    const long long d2 = std::llabs(integerPart(2 * range / r - wanted));
    const long long d5 = std::llabs(integerPart(5 * range / r - wanted));
    switch (mode) {
    case 1:
        return r;
    case 2:
        return d2 > d1 ? r : r / 2;
    case 3:
        if (d2 > d1)
            return d1 < d5 ? r : r / 5;
        return d2 < d5 ? r / 2 : r / 5;
    default:
        return 1;
    }
}

float YKChannelViewSnap(float value, float step, uint32_t subdivisions) {
    const float unit = step / static_cast<float>(subdivisions == 0 ? 1 : subdivisions);
    if (!(unit != 0) || !std::isfinite(unit))
        return value;
    return std::nearbyint(value / unit) * unit;
}

YKKeyDragLimits YKKeyDragLimitsMake(_TDKeyMoveRange range, bool clampsToGrid, float gridMin, float gridMax,
                                    float minSelected, float maxSelected, float pointWidth) {
    float lowest = range.lowest;
    float highest = range.highest;
    if (clampsToGrid) {
        // Selected keys at 2 to 5 on a grid of 0 to 10 may shift by -2 to 5 at most; a point width
        // of 0.5 then leaves -1.5 to 4.5.
        lowest = std::max(lowest, gridMin - minSelected);
        highest = std::min(highest, gridMax - maxSelected);
    }
    const float p = pointWidth;
    return {lowest < -p ? lowest + p : 0.0f, highest > p ? highest - p : 0.0f};
}

float YKKeyDragClampShift(float shift, YKKeyDragLimits limits) {
    if (shift < limits.lower)
        return limits.lower;
    return std::min(shift, limits.upper);
}

float YKKeyDragKeyTime(float startTime, float time, YKKeyDragLimits limits) {
    // A shift clamped onto a limit must keep the key there: allow the rounding of start + limit - start.
    const float slack = 4 * FLT_EPSILON * std::max({1.0f, std::fabs(startTime), std::fabs(time)});
    const float shift = time - startTime;
    // A NaN shift fails both comparisons and falls back to the start time.
    if (shift >= limits.lower - slack && shift <= limits.upper + slack)
        return time;
    return startTime;
}
