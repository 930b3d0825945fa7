#pragma once
// The landmark sets the engine benchmarks share: closed curves, as a user draws them around shapes.

#include "PMLandmark.h"

#include <algorithm>
#include <cmath>

constexpr int kPerCurve = 50;
constexpr int kRenderSize = 2000;

/// Closed, slightly wobbly circles laid out on a grid; every target is shifted by a smooth field.
inline void makeCurves(int landmarks, PMLandmarkList& sources, PMLandmarkList& targets) {
    const int curves = std::max(1, landmarks / kPerCurve);
    const int perCurve = landmarks / curves;
    const int columns = int(std::ceil(std::sqrt(double(curves))));
    const float cell = 1.0f / float(columns);
    for (int c = 0; c < curves; ++c) {
        const float cx = (float(c % columns) + 0.5f) * cell, cy = (float(c / columns) + 0.5f) * cell;
        for (int k = 0; k <= perCurve; ++k) {
            const bool closing = k == perCurve;
            const float a = 6.2831853f * float(closing ? 0 : k) / float(perCurve);
            const float r = 0.38f * cell * (1 + 0.1f * std::sin(5 * a + float(c)));
            const float s[3] = {cx + r * std::cos(a), cy + r * std::sin(a), 0};
            const float t[3] = {s[0] + 0.01f * std::sin(7 * s[1]), s[1] + 0.01f * std::cos(5 * s[0]), 0};
            sources.push_back(std::make_shared<PMLandmark>(s, k == 0, closing));
            targets.push_back(std::make_shared<PMLandmark>(t, k == 0, closing));
        }
    }
}
