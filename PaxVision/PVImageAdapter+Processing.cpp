// Copies and format conversions of regions between existing adapters.
#include "NSException.h"
#include "PVImageAdapter.h"
#include "PVPixelRows.h"
#include "PVYCCConversion.h"
#include "YKDebug.h"

#include <cmath>
#include <opencv2/core.hpp>

namespace {

// Rounds the edges and derives the size from them, so rectangles that share an edge still share it
// afterwards. From x 0.4 and width 2.2 the edges 0.4 and 2.6 become 0 and 3, a width of 3, where
// rounding the width alone would give 2.
CGRect roundedEdges(const CGRect& r) {
    const double x0 = std::round(r.minX()), y0 = std::round(r.minY());
    const double x1 = std::round(r.maxX()), y1 = std::round(r.maxY());
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// Both buffers have the same width and height in pixels once regionsOf() has made them, which is
// why the row loops below take their limits from `src` alone.
struct Regions {
    PVImageBuffer src, dst;
};

// Rounding comes before the checks, so an edge at -0.4 becomes 0 and is accepted, and sizes are
// compared as whole pixels. The edges are then whole numbers, so vImageBufferForRect(), which
// widens fractional ones, does not enlarge the regions.
Regions regionsOf(const PVImageAdapter& src, const PVImageAdapter& dst, const PVImageOptions& options) {
    const CGRect srcRect = roundedEdges(options.sourceRect.value_or(src.bounds()));
    const CGRect dstRect = roundedEdges(options.destinationRect.value_or(dst.bounds()));
    if (!PVRectContainsRect(dst.bounds(), dstRect))
        NSException::raise(NSInvalidArgumentException, "!CGRectContainsRect(dst.bounds, dstRect)");
    if (!PVRectContainsRect(src.bounds(), srcRect))
        NSException::raise(NSInvalidArgumentException, "!CGRectContainsRect(src.bounds, srcRect)");
    if (srcRect.size.width != dstRect.size.width)
        NSException::raise(NSInvalidArgumentException, "srcRect.size.width != dstRect.size.width");
    if (srcRect.size.height != dstRect.size.height)
        NSException::raise(NSInvalidArgumentException, "srcRect.size.height != dstRect.size.height");
    return {src.vImageBufferForRect(srcRect), dst.vImageBufferForRect(dstRect)};
}

// Equal format codes do not prove equal layouts, because an adapter may be created with any code.
// Bits and components are therefore compared as well before one pixel size is used for both sides.
void copyRegions(const PVImageAdapter& src, const PVImageAdapter& dst, const Regions& r) {
    if (dst.format() != src.format())
        NSException::raise(NSInvalidArgumentException, "1");
    if (dst.bitsPerComponent() != src.bitsPerComponent())
        NSException::raise(NSInvalidArgumentException, "dst.bitsPerComponent != src.bitsPerComponent");
    if (dst.componentsPerPixel() != src.componentsPerPixel())
        NSException::raise(NSInvalidArgumentException, "dst.componentsPerPixel != src.componentsPerPixel");
    if (src.bytesPerPixel() == 0)
        NSException::raise(NSInvalidArgumentException, "bytespp == 0");
    // The length of a row is the region's width in bytes, not rowBytes: 10 pixels of 4 bytes make
    // 40, whatever the distance between rows.
    PVCopyPixelRows(r.src.data, r.src.rowBytes, r.dst.data, r.dst.rowBytes, r.src.width * src.bytesPerPixel(),
                    r.src.height);
}

/// Row by row, so rows whose length is no multiple of the sample size need no special case.
void floatTo8(const Regions& r, float minFloat, float maxFloat) {
    // Maps minFloat to 0 and maxFloat to 255. For -1…1 alpha and beta are both 127.5, so -1 gives
    // 0 and 1 gives 255; for the reversed range 1…0 they are -255 and 255. Widening to double
    // before subtracting keeps a range as large as ±FLT_MAX from overflowing.
    const double alpha = 255.0 / (double(maxFloat) - double(minFloat));
    const double beta = -double(minFloat) * alpha;
    for (uint64_t y = 0; y < r.src.height; ++y) {
        cv::Mat from(1, int(r.src.width), CV_32F, static_cast<uint8_t*>(r.src.data) + y * r.src.rowBytes);
        cv::Mat to(1, int(r.dst.width), CV_8U, static_cast<uint8_t*>(r.dst.data) + y * r.dst.rowBytes);
        // `to` already has this size and type, so convertTo writes into the adapter's row instead
        // of allocating a new matrix.
        from.convertTo(to, CV_8U, alpha, beta);
    }
}

// Components are treated as separate samples, so a row of 10 pixels with 2 components is converted
// as 20 values. Results saturate: 1.0 gives 255, 2.0 also 255, and negative values 0.
void halfTo8(const Regions& r, uint64_t components) {
    for (uint64_t y = 0; y < r.src.height; ++y) {
        cv::Mat from(1, int(r.src.width * components), CV_16F, static_cast<uint8_t*>(r.src.data) + y * r.src.rowBytes);
        cv::Mat to(1, int(r.dst.width * components), CV_8U, static_cast<uint8_t*>(r.dst.data) + y * r.dst.rowBytes);
        from.convertTo(to, CV_8U, 255.0);
    }
}

void chromaToRGBA(const Regions& r) {
    for (uint64_t y = 0; y < r.src.height; ++y) {
        const auto* in = static_cast<const uint8_t*>(r.src.data) + y * r.src.rowBytes;
        auto* out = static_cast<uint8_t*>(r.dst.data) + y * r.dst.rowBytes;
        for (uint64_t x = 0; x < r.src.width; ++x) {
            out[4 * x] = in[2 * x];
            out[4 * x + 1] = in[2 * x + 1];
            out[4 * x + 2] = 0;
            out[4 * x + 3] = 255;
        }
    }
}

// Bits per pixel would not do as a test, since 32BRHalf and 32LUMFloat have 32 bits too.
bool isRGB32(int32_t format) {
    return format == kPVImageFormat_32RGBA || format == kPVImageFormat_32BGRA || format == kPVImageFormat_32ARGB;
}

/// The layouts the conversions read and write, checked so that rows are never walked with the wrong pixel size.
void requireLayout(const PVImageAdapter& a, uint64_t bitsPerComponent, uint64_t components) {
    if (a.bitsPerComponent() != bitsPerComponent || a.componentsPerPixel() != components)
        NSException::raise("Not implemented", "1");
}

} // namespace

// The regions are worked out first, so a bad rectangle raises before a format mismatch does.
void PVImageAdapter::copy(const PVImageAdapter& src, const PVImageAdapter& dst, const PVImageOptions& options) {
    copyRegions(src, dst, regionsOf(src, dst, options));
}

// Both format codes select the branch, and requireLayout() then confirms the real sample size and
// component count before any row is walked.
void PVImageAdapter::convert(const PVImageAdapter& src, const PVImageAdapter& dst, const PVImageOptions& options) {
    const Regions r = regionsOf(src, dst, options);
    const int32_t from = src.format(), to = dst.format();
    if (from == to) {
        YKLogWarning("Source and destination have same formats. Use copy: instead.");
        copyRegions(src, dst, r);
        return;
    }
    if (from == kPVImageFormat_32LUMFloat && to == kPVImageFormat_8LUM) {
        requireLayout(src, 32, 1);
        requireLayout(dst, 8, 1);
        const float minFloat = options.minFloat.value_or(0.f), maxFloat = options.maxFloat.value_or(1.f);
        // An empty range would divide by zero; a reversed one is a reversed ramp and stays allowed.
        if (!std::isfinite(minFloat) || !std::isfinite(maxFloat) || minFloat == maxFloat)
            NSException::raise(NSInvalidArgumentException, "minFloat == maxFloat");
        floatTo8(r, minFloat, maxFloat);
    } else if (from == kPVImageFormat_32BRHalf && to == kPVImageFormat_16BR &&
               src.componentsPerPixel() == dst.componentsPerPixel()) {
        // The branch condition has already made the component counts equal, so these two calls
        // effectively test only the 16 and 8 bits.
        requireLayout(src, 16, dst.componentsPerPixel());
        requireLayout(dst, 8, src.componentsPerPixel());
        halfTo8(r, src.componentsPerPixel());
    } else if (from == kPVImageFormat_24RYB && isRGB32(to)) {
        requireLayout(src, 8, 3);
        requireLayout(dst, 8, 4);
        PVConvert444CrYCb(PVPrepareYCCConversion(to, options), r.src, r.dst);
    } else if (from == kPVImageFormat_16BR && to == kPVImageFormat_32RGBA) {
        requireLayout(src, 8, 2);
        requireLayout(dst, 8, 4);
        chromaToRGBA(r);
    } else {
        NSException::raise("Not implemented", "1");
    }
}

// Each rectangle is flipped with its own adapter's height, and vImageBufferForRect() flips it
// back. In an image of height 10, rows 0 to 2 become y 8 with height 2, which leads to the top row
// again.
void PVImageAdapter::copyRect(const CGRect& srcRect, const PVImageAdapter& src, const CGRect& dstRect) const {
    PVImageOptions options;
    options.sourceRect = src.flippedRect(srcRect);
    options.destinationRect = flippedRect(dstRect);
    copy(src, *this, options);
}

void PVImageAdapter::convertRect(const CGRect& srcRect, const PVImageAdapter& src, const CGRect& dstRect,
                                 const PVImageOptions& options) const {
    // Works on a copy so that the caller's options keep their own rectangles.
    PVImageOptions withRects = options;
    withRects.sourceRect = src.flippedRect(srcRect);
    withRects.destinationRect = flippedRect(dstRect);
    convert(src, *this, withRects);
}
