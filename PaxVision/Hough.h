#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

/// A line found by the Hough transform: a segment across the mask, the endpoint with the smaller x first. The
/// direction and angle are left for the caller (the page detector) to fill.
struct Line {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float dx = 0, dy = 0, angle = 0;
};

/// Strongest straight lines of a binary edge mask: every edge pixel votes into a (distance, whole degree)
/// accumulator, then `peakCount` peaks are taken one after the other, each clearing a window of
/// ±distanceSuppression rows and ±angleSuppression degrees around it (the window is clipped at the first and
/// last distance, and wraps around in angle). The first four peaks are always kept; later ones need more than
/// half the third line's votes minus 100.
class Hough {
public:
    std::vector<Line> lines;
    int32_t peakCount = 11;
    int32_t distanceCount = 0;
    int32_t angleCount = 360;
    int32_t distanceSuppression = 55;
    int32_t angleSuppression = 35;
    int32_t angleStep = 2;
    /// distanceCount rows of angleCount counters, row-major.
    std::vector<int32_t> accumulator;

    /// Votes the mask (one byte a pixel, non-zero is an edge; rows `rowBytes` apart) and extracts the peaks into
    /// `lines`. An empty mask gives no lines.
    void run(const uint8_t* mask, int32_t width, int32_t height, size_t rowBytes);

    /// The two stages, public for tests and benchmarks.
    void vote(const uint8_t* mask, int32_t width, int32_t height, size_t rowBytes);
    void extractPeaks(int32_t width, int32_t height);
};
