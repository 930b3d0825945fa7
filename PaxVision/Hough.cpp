/*
 * Finds straight lines in an edge mask by voting and then picking peaks. The vote stage turns each
 * sampled edge pixel into counts for the whole-degree lines through it. The peak stage repeatedly
 * scans the counters for the largest, converts it to a segment between image borders and wipes its
 * surroundings. Both stages share the accumulator and the angle tables, and voting must come first
 * because it sizes and zeroes the counters.
 */
#include "Hough.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct AngleTables {
    int32_t cosFixed[360], sinFixed[360]; // scaled by 2^20, rounded
    float cosFloat[360], sinFloat[360];   // six decimals
    AngleTables() {
        for (int i = 0; i < 360; ++i) {
            const double radians = i * M_PI / 180.0;
            cosFixed[i] = int32_t(std::lround(std::cos(radians) * 1048576.0));
            sinFixed[i] = int32_t(std::lround(std::sin(radians) * 1048576.0));
            cosFloat[i] = float(std::round(std::cos(radians) * 1e6) / 1e6);
            sinFloat[i] = float(std::round(std::sin(radians) * 1e6) / 1e6);
        }
    }
};

const AngleTables& tables() {
    static const AngleTables t;
    return t;
}

/// Truncation toward zero that stays defined for values beyond int's range.
int32_t truncated(double value) {
    // The negated comparison is also true for NaN, so NaN ends up at the minimum and never reaches
    // the cast.
    if (!(value > -2147483648.0))
        return std::numeric_limits<int32_t>::min();
    if (!(value < 2147483647.0))
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

struct EndPoint {
    int32_t x, y;
};

/// Where the line ρ = x·c + y·s meets the row `rowY`, or the left or right column when that falls outside.
EndPoint endPoint(double r, double c, double s, double rowY, int32_t width) {
    // The tables give cos 90° as exactly 0, so the 0.0001 keeps the division finite. For r = 50, c
    // = 0, s = 1 and row 0, x becomes 500000, which falls to the right column with y = 49; a lower
    // row past 50 gives a negative x and the left column, so the line spans the width.
    const double x = std::trunc((r - rowY * s) / (c + 0.0001));
    if (x < 0)
        return {0, truncated(r / (s + 0.0001))};
    if (x >= width)
        return {width - 1, truncated((r - (width - 1) * c) / (s + 0.0001))};
    return {int32_t(x), int32_t(rowY)};
}

} // namespace

void Hough::run(const uint8_t* mask, int32_t width, int32_t height, size_t rowBytes) {
    // Cleared before the guard, so rejected input leaves no lines from an earlier run.
    lines.clear();
    if (width <= 0 || height <= 0 || !mask)
        return;
    vote(mask, width, height, rowBytes);
    extractPeaks(width, height);
}

void Hough::vote(const uint8_t* mask, int32_t width, int32_t height, size_t rowBytes) {
    const auto& t = tables();
    distanceCount = int32_t(std::sqrt(double(width) * width + double(height) * height));
    angleCount = 360;
    accumulator.assign(size_t(distanceCount) * 360, 0);
    // A step of 0 or less would keep the theta loops from ending.
    const int32_t step = std::max(angleStep, 1);
    int32_t* acc = accumulator.data();
    const uint32_t rows = uint32_t(distanceCount);
    // A border of five pixels casts no votes, so a mask under 11 pixels on either side adds
    // nothing.
    for (int32_t y = 5; y <= height - 6; ++y) {
        const uint8_t* row = mask + size_t(y) * rowBytes;
        for (int32_t x = 5; x <= width - 6;) {
            if (!row[x]) {
                x += 2; // empty stretches are sampled every other pixel
                continue;
            }
            // This is the angle at which the pixel's distance x·cos + y·sin is zero; the distance
            // is negative for the half turn after it. For x = y = 100, phi is -45 + 180 = 135, so
            // votes go to 0-134 and from 316 on.
            float phi = std::atan2(float(-x), float(y)) * 57.29578f;
            if (phi < 0)
                phi += 180;
            const int32_t l = int32_t(std::lround(phi));
            const int64_t px = x, py = y;
            // Only the angles with a non-negative distance are voted; the range check guards the rounding.
            auto voteAt = [&](int32_t theta) {
                // The products need 64 bits: 2048 × 2^20 already exceeds int32. A negative rho
                // turns into a huge unsigned number, so one comparison rejects both ends.
                const int64_t rho = (px * t.cosFixed[theta] + py * t.sinFixed[theta]) >> 20;
                if (uint64_t(rho) < rows)
                    ++acc[size_t(rho) * 360 + size_t(theta)];
            };
            for (int32_t theta = 0; theta < l && theta < 360; theta += step)
                voteAt(theta);
            for (int32_t theta = l + 181; theta < 360; theta += step)
                voteAt(theta);
            x += 1;
        }
    }
}

void Hough::extractPeaks(int32_t width, int32_t height) {
    const auto& t = tables();
    if (distanceCount <= 0)
        return;
    int32_t threshold = -1;
    // The member peakCount is itself the loop counter and stands at 0 afterwards, so it has to be
    // set again before another extraction.
    for (; peakCount > 0; --peakCount) {
        int32_t best = -1, bestRho = 0, bestTheta = 0;
        for (int32_t rho = distanceCount - 1; rho >= 0; --rho) {
            const int32_t* row = &accumulator[size_t(rho) * 360];
            for (int32_t theta = 359; theta >= 0; --theta)
                if (row[theta] > best) {
                    best = row[theta];
                    bestRho = rho;
                    bestTheta = theta;
                }
        }

        const double c = t.cosFloat[bestTheta], s = t.sinFloat[bestTheta], r = bestRho;
        const EndPoint first = endPoint(r, c, s, 0, width);
        const EndPoint second = endPoint(r, c, s, height - 1, width);
        Line line;
        const bool firstLeft = first.x < second.x;
        line.x1 = firstLeft ? first.x : second.x;
        line.y1 = firstLeft ? first.y : second.y;
        line.x2 = firstLeft ? second.x : first.x;
        line.y2 = firstLeft ? second.y : first.y;

        const size_t accepted = lines.size();
        // The threshold is frozen by the third line: with 400 votes there, it stays at 400 / 2 -
        // 100 = 100 for the peaks that follow.
        if (accepted <= 2)
            threshold = best / 2 - 100;
        if (best > threshold || accepted <= 3)
            lines.push_back(line);

        // Clear the peak and its window; rows beyond the accumulator are clipped, angles wrap around.
        accumulator[size_t(bestRho) * 360 + size_t(bestTheta)] = 0;
        // With the default 55, the window covers 55 rows below the peak and 54 above it. An angle
        // of -25 wraps to 335.
        const int32_t rho0 = std::max(bestRho - distanceSuppression, 0);
        const int32_t rho1 = std::min(bestRho + distanceSuppression - 1, distanceCount - 1);
        for (int32_t rho = rho0; rho <= rho1; ++rho)
            for (int32_t theta = bestTheta - angleSuppression; theta <= bestTheta + angleSuppression; ++theta)
                accumulator[size_t(rho) * 360 + size_t(((theta % 360) + 360) % 360)] = 0;
    }
}
