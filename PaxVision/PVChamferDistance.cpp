/*
 * Computes a signed distance by running the same two-pass transform twice, once for each class of
 * the mask, and subtracting the results. Each plane starts at 0 on one class and infinity on the
 * other, and the passes spread the smallest sums of steps outwards. Since a pixel is 0 in one of
 * the two planes, the subtraction leaves a single distance with its sign.
 */
#include "PVChamferDistance.h"

#include "PVAntialiasedDistanceTransform.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

/// Two-pass chamfer transform of the non-zero pixels of `d` (0 on the other class, infinity elsewhere), over a
/// buffer padded by two infinite pixels on every side so that the 5 × 5 mask needs no bounds tests.
class ChamferPlane {
public:
    // The padding is never written, so it stays infinite and cannot win a minimum. It makes
    // row(-2) to row(h + 1) and columns -2 to w + 1 readable.
    ChamferPlane(int32_t w, int32_t h) : w_(w), h_(h), stride_(size_t(w) + 4), d_(stride_ * (size_t(h) + 4), kInf) {}

    float* row(int32_t y) { return d_.data() + stride_ * size_t(y + 2) + 2; }

    void transform(float a, float b, float c) {
        const ptrdiff_t s = ptrdiff_t(stride_);
        for (int32_t y = 0; y < h_; ++y) {
            float* r = row(y);
            // Terms from the rows above do not depend on this row: one vectorisable loop, then the scan along it.
            for (int32_t x = 0; x < w_; ++x) {
                const float* u = r + x - s;
                const float* uu = r + x - 2 * s;
                float v = std::min({r[x], u[-1] + b, u[0] + a, u[1] + b, u[-2] + c, u[2] + c});
                r[x] = std::min({v, uu[-1] + c, uu[1] + c});
            }
            // This scan must run left to right, because each pixel builds on the already final
            // value of its left neighbour.
            for (int32_t x = 0; x < w_; ++x)
                r[x] = std::min(r[x], r[x - 1] + a);
        }
        // The second pass mirrors the first, from the bottom row up and right to left, to bring in
        // distances from pixels below and to the right.
        for (int32_t y = h_ - 1; y >= 0; --y) {
            float* r = row(y);
            for (int32_t x = 0; x < w_; ++x) {
                const float* u = r + x + s;
                const float* uu = r + x + 2 * s;
                float v = std::min({r[x], u[-1] + b, u[0] + a, u[1] + b, u[-2] + c, u[2] + c});
                r[x] = std::min({v, uu[-1] + c, uu[1] + c});
            }
            for (int32_t x = w_ - 1; x >= 0; --x)
                r[x] = std::min(r[x], r[x + 1] + a);
        }
    }

    static constexpr float kInf = std::numeric_limits<float>::infinity();

private:
    int32_t w_, h_;
    size_t stride_;
    std::vector<float> d_;
};

} // namespace

void PVChamferDistanceMap(const uint8_t* mask, size_t maskRowBytes, int32_t w, int32_t h, float* output,
                          size_t outputRowBytes, float pl) {
    if (w < 1 || h < 1)
        return;
    const float a = pl, b = 1.4142135f * pl, c = 2.236068f * pl;
    ChamferPlane bright(w, h), dark(w, h);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* m = mask + maskRowBytes * size_t(y);
        float* pb = bright.row(y);
        float* pd = dark.row(y);
        for (int32_t x = 0; x < w; ++x) {
            const bool isBright = m[x] > 128;
            pb[x] = isBright ? ChamferPlane::kInf : 0.0f;
            pd[x] = isBright ? 0.0f : ChamferPlane::kInf;
        }
    }
    bright.transform(a, b, c);
    dark.transform(a, b, c);
    // The limit replaces the infinities left when a class is absent. For a row of 200, 0 with pl =
    // 1, bright is 1, 0 and dark is 0, 1, giving 1, -1.
    const float far = kPVAntialiasedDistanceFar * pl;
    for (int32_t y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(output) + outputRowBytes * size_t(y));
        const float* pb = bright.row(y);
        const float* pd = dark.row(y);
        for (int32_t x = 0; x < w; ++x)
            out[x] = std::min(pb[x], far) - std::min(pd[x], far);
    }
}
