#pragma once
// What the curve benchmarks draw on: two 640 x 480 pictures, and the places a user clicks tracing outlines round
// shapes on them.
#include "NSBitmapImageRep.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

/// A 640 x 480 picture of its own shading.
inline std::shared_ptr<NSBitmapImageRep> tracedCurvesPicture(int seed) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = 255, p[1] = uint8_t(x * seed), p[2] = uint8_t(y), p[3] = uint8_t(x + y);
        }
    return rep;
}

/// Where the k-th click of an outline traced round a shape falls (the same place for any length of outline);
/// the outline of curve c lies in its own cell of a 5 x 2 grid.
inline std::array<float, 2> outlinePoint(int k, int curve = 0) {
    const float a = 6.2f * float(k) / 300.0f;
    const float r = 0.08f + 0.02f * std::sin(9.0f * a);
    return {0.12f + 0.19f * float(curve % 5) + r * std::cos(a), 0.2f + 0.4f * float(curve / 5) + r * std::sin(a)};
}
