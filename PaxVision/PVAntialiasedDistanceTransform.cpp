#include "PVAntialiasedDistanceTransform.h"

#include "NSException.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPasses = 4;
/// Just above √2 / 2, the most the sub-pixel edge estimate subtracts from an offset's length.
constexpr double kLargestEdgeCorrection = 0.7072;

struct Transform {
    const uint8_t* image;
    int32_t w, h;
    int16_t* ox;
    int16_t* oy;
    float* distance;

    /// Distance from the pixel at offset (nx, ny) of edge pixel e, with the edge placed inside e along the
    /// offset's direction according to e's coverage.
    double edgeDistance(int64_t e, int nx, int ny) const {
        const double a = std::clamp(image[e] / 255.0, 0.0, 1.0);
        if (a == 0)
            return kPVAntialiasedDistanceFar;
        const double di = std::sqrt(double(nx) * nx + double(ny) * ny);
        double df;
        if (nx == 0 || ny == 0) {
            df = 0.5 - a;
        } else {
            const double gx = std::abs(nx) / di, gy = std::abs(ny) / di;
            const double g1 = std::max(gx, gy), g2 = std::min(gx, gy);
            const double r = g2 / g1;
            if (a < r)
                df = 0.5 * (g1 + g2) - std::sqrt(2 * a * g1 * g2);
            else if (a <= 1 - r)
                df = (0.5 - a) * g1;
            else
                df = -0.5 * (g1 + g2) + std::sqrt(2 * (1 - a) * g1 * g2);
        }
        return di + df;
    }

    /// Pixel (x, y) tries the closest edge of its neighbour at (x − dx, y − dy).
    void test(int32_t x, int32_t y, int dx, int dy) {
        const int64_t p = int64_t(y) * w + x;
        const float current = distance[p];
        if (!(current > 0))
            return;
        const int64_t q = int64_t(y - dy) * w + (x - dx);
        const int nx = ox[q] + dx, ny = oy[q] + dy;
        // The offset fixes the edge pixel (e = p − nx − w · ny), so the offset p already holds gives the distance
        // it already has: nothing to gain, and no reason to count the pixel as changed.
        if (nx == ox[p] && ny == oy[p])
            return;
        // The edge estimate never lowers the distance by more than (g1 + g2) / 2 ≤ √2 / 2: a candidate whose
        // offset is already that much longer cannot win, and needs no square root.
        const double reach = double(current) + kLargestEdgeCorrection;
        if (double(nx) * nx + double(ny) * ny >= reach * reach)
            return;
        const int64_t e = q - ox[q] - int64_t(w) * oy[q];
        const double candidate = edgeDistance(e, nx, ny);
        if (candidate < current) {
            distance[p] = float(candidate);
            ox[p] = int16_t(nx);
            oy[p] = int16_t(ny);
            changed = true;
        }
    }

    /// Whether a test has lowered a distance since the flag was last cleared.
    bool changed = false;

    void forwardRow(int32_t y) {
        for (int32_t x = 0; x < w; ++x) {
            if (x > 0) {
                test(x, y, 1, 0);  // left
                test(x, y, 1, 1);  // above-left
            }
            test(x, y, 0, 1);      // above
            if (x < w - 1)
                test(x, y, -1, 1); // above-right
        }
        for (int32_t x = w - 2; x >= 0; --x)
            test(x, y, -1, 0);     // right
    }

    /// A one-row image has no row sweeps to carry its horizontal scans: run them on their own.
    void singleRow() {
        for (int32_t x = 1; x < w; ++x)
            test(x, 0, 1, 0);
        for (int32_t x = w - 2; x >= 0; --x)
            test(x, 0, -1, 0);
    }

    void backwardRow(int32_t y) {
        for (int32_t x = w - 1; x >= 0; --x) {
            if (x < w - 1) {
                test(x, y, -1, 0);  // right
                test(x, y, -1, -1); // below-right
            }
            test(x, y, 0, -1);      // below
            if (x > 0)
                test(x, y, 1, -1);  // below-left
        }
        for (int32_t x = 1; x < w; ++x)
            test(x, y, 1, 0);       // left
    }
};

} // namespace

void PVAntialiasedDistanceTransform(const uint8_t* image, int32_t w, int32_t h, int16_t* offsetX, int16_t* offsetY,
                                    float* distance, float pixelLength) {
    if (w < 1 || h < 1)
        return;
    if (w >= 32768 || h >= 32768)
        NSException::raise(NSInvalidArgumentException, "w >= 32768 || h >= 32768");
    const int64_t n = int64_t(w) * h;
    for (int64_t p = 0; p < n; ++p) {
        const uint8_t v = image[p];
        offsetX[p] = offsetY[p] = 0;
        distance[p] = v == 255 ? 0.0f : v == 0 ? kPVAntialiasedDistanceFar : float(0.5 - v / 255.0);
    }
    Transform t{image, w, h, offsetX, offsetY, distance};
    // A pass that changes nothing leaves the next one the same state, so the remaining passes would change
    // nothing either.
    for (int pass = 0; pass < kPasses && (pass == 0 || t.changed); ++pass) {
        t.changed = false;
        if (h == 1)
            t.singleRow();
        for (int32_t y = 1; y < h; ++y)
            t.forwardRow(y);
        for (int32_t y = h - 2; y >= 0; --y)
            t.backwardRow(y);
    }
    if (pixelLength != 1)
        for (int64_t p = 0; p < n; ++p)
            distance[p] *= pixelLength;
}
