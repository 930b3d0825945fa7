#pragma once
// The curves the editor and export benchmarks draw on a target, as a user draws them around shapes.
#include "VLCurve.h"
#include "VLMorphTarget.h"

#include <cmath>
#include <cstdint>

/// `count` closed Bézier curves of 20 points with automatic handles, round a grid of five columns of slightly
/// wobbly circles. Sampled, they leave some mesh triangles about a hundredth of a pixel high between points on a
/// gentle bend.
inline void addBezierCurves(VLMorphTarget& target, int count) {
    constexpr int pointsPerCurve = 20;
    for (int c = 0; c < count; ++c) {
        const auto curve = target.curveAtIndex(static_cast<int64_t>(target.addBezierCurve()));
        const float cx = 0.12f + 0.19f * float(c % 5), cy = 0.15f + 0.23f * float(c / 5);
        for (int k = 0; k < pointsPerCurve; ++k) {
            const float a = 6.2831853f * float(k) / pointsPerCurve;
            const float r = 0.07f * (1 + 0.1f * std::sin(3 * a + float(c)));
            const float coords[2] = {cx + r * std::cos(a), cy + r * std::sin(a)};
            curve->addPointWithCoords(coords);
        }
        curve->setIsClosed(true);
        curve->setAutoBezierHandles();
    }
}
