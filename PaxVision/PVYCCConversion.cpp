#include "PVYCCConversion.h"

#include "NSException.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core/utility.hpp>

namespace {

struct PixelRange {
    double yBias, cbcrBias, yRangeMax, cbcrRangeMax, yMax, yMin, cbcrMax, cbcrMin;
};

constexpr PixelRange kFullRange{0, 128, 255, 255, 255, 1, 255, 0};
constexpr PixelRange kVideoRange{16, 128, 235, 240, 235, 16, 240, 16};

int32_t fixed(double v) {
    return int32_t(std::lround(v * 255.0 * (1 << PVYCCConversion::kShift)));
}

} // namespace

PVYCCConversion PVPrepareYCCConversion(int32_t destinationFormat, const PVImageOptions& options) {
    PVYCCConversion c;
    switch (destinationFormat) {
    case kPVImageFormat_32RGBA: c.permute = {1, 2, 3, 0}; break;
    case kPVImageFormat_32BGRA: c.permute = {3, 2, 1, 0}; break;
    case kPVImageFormat_32ARGB: c.permute = {0, 1, 2, 3}; break;
    default: NSException::raise("Not implemented", "1");
    }
    const PixelRange& r = options.yuvRange.value_or(0) == 1 ? kVideoRange : kFullRange;
    const bool bt709 = options.yuvColorspace.value_or(0) == 1;
    const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
    for (int v = 0; v < 256; ++v) {
        const double y = (std::clamp(double(v), r.yMin, r.yMax) - r.yBias) / (r.yRangeMax - r.yBias);
        const double chroma =
            (std::clamp(double(v), r.cbcrMin, r.cbcrMax) - r.cbcrBias) / (r.cbcrRangeMax - r.cbcrBias) / 2;
        c.luma[v] = fixed(y);
        c.crToRed[v] = fixed(2 * (1 - kr) * chroma);
        c.cbToBlue[v] = fixed(2 * (1 - kb) * chroma);
        c.crToGreen[v] = fixed(-2 * kr * (1 - kr) / kg * chroma);
        c.cbToGreen[v] = fixed(-2 * kb * (1 - kb) / kg * chroma);
    }
    return c;
}

void PVConvert420BiPlanar(const PVYCCConversion& c, const PVImageBuffer& luma, const PVImageBuffer& chroma,
                          const PVImageBuffer& destination) {
    const uint64_t w = luma.width, h = luma.height;
    // Row pairs share one chroma row; a stripe covers whole pairs.
    const int pairs = int((h + 1) / 2);
    cv::parallel_for_(cv::Range(0, pairs), [&](const cv::Range& range) {
        for (int pair = range.start; pair < range.end; ++pair) {
            const auto* cbcr = static_cast<const uint8_t*>(chroma.data) + uint64_t(pair) * chroma.rowBytes;
            for (uint64_t y = 2 * uint64_t(pair); y < std::min<uint64_t>(h, 2 * uint64_t(pair) + 2); ++y) {
                const auto* lum = static_cast<const uint8_t*>(luma.data) + y * luma.rowBytes;
                auto* out = static_cast<uint8_t*>(destination.data) + y * destination.rowBytes;
                for (uint64_t x = 0; x < w; ++x)
                    PVYCCConvertPixel(c, lum[x], cbcr[2 * (x / 2)], cbcr[2 * (x / 2) + 1], out + 4 * x);
            }
        }
    });
}

void PVConvert444CrYCb(const PVYCCConversion& c, const PVImageBuffer& source, const PVImageBuffer& destination) {
    for (uint64_t y = 0; y < source.height; ++y) {
        const auto* in = static_cast<const uint8_t*>(source.data) + y * source.rowBytes;
        auto* out = static_cast<uint8_t*>(destination.data) + y * destination.rowBytes;
        for (uint64_t x = 0; x < source.width; ++x)
            PVYCCConvertPixel(c, in[3 * x + 1], in[3 * x + 2], in[3 * x], out + 4 * x);
    }
}
