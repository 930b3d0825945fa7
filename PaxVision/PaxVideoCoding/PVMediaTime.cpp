/*
 * Adds and compares media times in integer ticks; only the conversion to seconds uses floating
 * point.
 */
#include "PVMediaTime.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <numeric>

double PVMediaTimeGetSeconds(PVMediaTime t) {
    return PVMediaTimeIsValid(t) ? double(t.value) / t.timescale : 0.0;
}

PVMediaTime PVMediaTimeAdd(PVMediaTime a, PVMediaTime b) {
    if (!PVMediaTimeIsValid(a) || !PVMediaTimeIsValid(b))
        return {};
    if (a.timescale == b.timescale)
        return {a.value + b.value, a.timescale};
    // Computed in 64 bits, where two 32-bit scales cannot overflow: 1/24 + 1/30 meet at 120, as 5
    // + 4 ticks.
    const int64_t common = std::lcm(int64_t(a.timescale), int64_t(b.timescale));
    const int32_t scale = common <= INT32_MAX ? int32_t(common) : std::max(a.timescale, b.timescale);
    const AVRational to{1, scale};
    // On the fallback scale one operand is already in its own ticks, so only the other can round.
    return {av_rescale_q(a.value, AVRational{1, a.timescale}, to) + av_rescale_q(b.value, AVRational{1, b.timescale}, to),
            scale};
}

int PVMediaTimeCompare(PVMediaTime a, PVMediaTime b) {
    return av_compare_ts(a.value, AVRational{1, a.timescale}, b.value, AVRational{1, b.timescale});
}
