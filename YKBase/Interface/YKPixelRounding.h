#pragma once
#include <cmath>

/// The whole pixel nearest to `v`, halves away from zero, computed in single precision: the time rulers round
/// their positions so, and a double rounding would move some ticks by a pixel.
inline int YKRoundPixel(float v) {
    return static_cast<int>(std::lround(v));
}

/// How many seconds apart the time rulers label their ticks at `pixelsPerSecond`: every second above 80 pixels per
/// second, every 10 below 6, else every 5.
inline int YKSecondLabelStep(float pixelsPerSecond) {
    return pixelsPerSecond > 80 ? 1 : (pixelsPerSecond < 6 ? 10 : 5);
}
