#include "YKChannelViewGrid.h"

#include "YKChannelViewGeometry.h"

#include <cmath>

namespace {
/// The integer part of a float, saturated to a range no grid loop can overflow.
int64_t integerPart(float value) {
    if (!(std::fabs(value) < 1e15f))
        return value > 0 ? int64_t(1e15) : int64_t(-1e15);
    return static_cast<int64_t>(value);
}
} // namespace

std::vector<YKChannelViewGridLine> YKChannelViewAutomaticGridLines(int32_t stepMode, uint32_t wanted, float lo,
                                                                   float hi, bool firstIsPlain) {
    std::vector<YKChannelViewGridLine> lines;
    const float step = YKChannelViewGridStep(stepMode, wanted, lo, hi);
    if (!(step > 0) || !std::isfinite(step))
        return lines;
    float m = std::ceil(lo / step) * step;
    if (!(hi > m))
        return lines;
    // Fewer than five steps in the window would make the period 0: label every line then.
    int64_t period = integerPart((hi - lo) / step / 5);
    if (period < 1)
        period = 1;
    int64_t k = integerPart(m / step);
    while (m < hi && int64_t(lines.size()) < YKChannelViewMaxGridLines) {
        const bool main = k % period == 0 && !(firstIsPlain && lines.empty());
        lines.push_back({m, main, std::fabs(m) < step * 1e-3f ? 0.0f : m});
        const float next = m + step;
        if (!(next > m)) // the step is below the float resolution at m: no further line can be placed
            break;
        m = next;
        ++k;
    }
    return lines;
}

std::vector<YKChannelViewGridLine> YKChannelViewFixedGridLines(float lo, float hi, float step, uint32_t subCount,
                                                               float gridMin, float gridMax, bool includeLast) {
    std::vector<YKChannelViewGridLine> lines;
    if (!(step > 0) || !std::isfinite(step))
        return lines;
    const int64_t a = subCount > 1 ? subCount : 1;
    const float a_f = static_cast<float>(a);
    const int64_t first = integerPart(std::floor(lo / step) * a_f);
    const int64_t last = integerPart(std::ceil(hi / step) * a_f);
    if (last - first > YKChannelViewMaxGridLines)
        return lines;
    const float spacing = step / a_f;
    const int64_t end = includeLast ? last : last - 1;
    for (int64_t i = first; i <= end; ++i) {
        const bool isLast = includeLast && i == last;
        const float position = isLast ? gridMax : static_cast<float>(i) * spacing;
        if (position < gridMin || position > gridMax)
            continue;
        lines.push_back({position, isLast || i % a == 0, position});
    }
    return lines;
}
