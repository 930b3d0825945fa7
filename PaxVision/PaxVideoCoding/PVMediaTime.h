#pragma once
#include <cstdint>

/// A media time: `value` ticks of 1/`timescale` second. A timescale of 0 or below marks an invalid time.
struct PVMediaTime {
    int64_t value = 0;
    int32_t timescale = 0;
};

inline PVMediaTime PVMediaTimeMake(int64_t value, int32_t timescale) {
    return {value, timescale};
}
inline bool PVMediaTimeIsValid(PVMediaTime t) {
    return t.timescale > 0;
}
double PVMediaTimeGetSeconds(PVMediaTime t);
/// The exact sum on the least common timescale; when that does not fit 32 bits, on the larger of the two
/// timescales, rounded to the nearest tick. An invalid operand gives an invalid result.
PVMediaTime PVMediaTimeAdd(PVMediaTime a, PVMediaTime b);
/// Negative, zero or positive as a is before, at or after b (both valid).
int PVMediaTimeCompare(PVMediaTime a, PVMediaTime b);
