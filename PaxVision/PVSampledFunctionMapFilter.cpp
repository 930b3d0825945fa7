/*
 * Passes each channel of the input's pixels through the matching component of a sampled function,
 * interpolating between samples, and returns an image with the input's geometry.
 */
#include "PVSampledFunctionMapFilter.h"

#include <algorithm>
#include <cmath>

namespace {

/// Component k of the function at x: linear between samples, the end samples outside 0…1.
float mapValue(const float* samples, uint64_t n, uint64_t c, uint64_t k, float x) {
    if (n == 1 || !(x > 0))
        return samples[k];
    const float t = float(n - 1) * x;
    if (t >= float(n - 1))
        return samples[(n - 1) * c + k];
    // For n = 5 and x = 0.6, t is 2.4, so the result lies 0.4 of the way from sample 2 to sample
    // 3.
    const uint64_t a = uint64_t(t);
    const float f = t - float(a);
    return samples[a * c + k] + (samples[(a + 1) * c + k] - samples[a * c + k]) * f;
}

} // namespace

// Any pixel value may look up any sample, so input 1 is needed as the whole n × 1 strip whatever
// the destination.
CGRect PVSampledFunctionMapFilter::regionOf(int index, const CGRect& destRect, const PVSampledFunction& map) {
    return index == 1 ? CGRectMake(0, 0, double(map.sampleCount()), 1) : destRect;
}

CIImageRef PVSampledFunctionMapFilter::outputImage() const {
    const CIImageRef input = inputImage();
    const PVSampledFunctionRef map = mappingFunction_;
    if (!input || !map || map->sampleCount() == 0)
        return nullptr;
    const uint64_t n = map->sampleCount(), c = map->componentCount();
    const float* samples = map->sampleValues();
    // Working on a clone leaves the input intact; channels beyond the function's components keep
    // their values.
    cv::Mat out = input->pixels().clone();
    for (int y = 0; y < out.rows; ++y) {
        auto* row = out.ptr<cv::Vec4f>(y);
        for (int x = 0; x < out.cols; ++x)
            for (uint64_t k = 0; k < std::min<uint64_t>(c, 4); ++k)
                row[x][int(k)] = mapValue(samples, n, c, k, row[x][int(k)]);
    }
    return input->imageWithSameGeometry(out);
}
