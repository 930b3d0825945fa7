#pragma once
#include <cmath>

/// The whole pixel nearest to `v`, halves away from zero, computed in single precision: the time rulers round
/// their positions so, and a double rounding would move some ticks by a pixel.
inline int YKRoundPixel(float v) {
    return static_cast<int>(std::lround(v));
}
