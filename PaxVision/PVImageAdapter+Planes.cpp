// Resampling, planes and luma/chroma joins between existing adapters.
#include "NSException.h"
#include "PVImageAdapter.h"
#include "PVYCCConversion.h"
#include "YKDebug.h"

#include <climits>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

/// The adapter's bytes as an 8-bit matrix of its components (shared, not copied).
cv::Mat matOf8Bit(const PVImageAdapter& a) {
    // The matrix header takes int sizes, so a larger width or height would wrap in the casts
    // below: 2^31 would arrive as a negative number. This is tested before any matrix is made.
    if (a.width() > uint64_t(INT_MAX) || a.height() > uint64_t(INT_MAX))
        NSException::raise(NSInvalidArgumentException, "width or height above INT_MAX");
    // Passing bytesPerRow as the step makes padded rows and views of a larger image line up. The
    // sample size is taken as 8 bits without looking, so callers check bitsPerComponent first. The
    // matrix does not own the bytes and must not outlive the adapter's data, and writing to it
    // writes the adapter's pixels even though the adapter is const.
    return cv::Mat(int(a.height()), int(a.width()), CV_8UC(int(a.componentsPerPixel())), a.imageData(),
                   size_t(a.bytesPerRow()));
}

/// The transform, given between the two extents (y up, pixel corners on integers), as the map between pixel
/// centres of the two grids stored top row first.
cv::Matx23d centreMap(const CGAffineTransform& t, double srcHeight, double dstHeight) {
    // Rounds the six coefficients to single precision before they are composed, so a scale of 0.1
    // takes part as about 0.100000001.
    const CGAffineTransform narrowed{float(t.a), float(t.b), float(t.c), float(t.d), float(t.tx), float(t.ty)};
    // Concat applies its left operand first, so the steps read in order: index to centre, flip to
    // y up, transform, flip back to rows, centre to index. With heights 4 and 2 and a scale of
    // 0.5, source pixel (0, 0) becomes (0.5, 0.5), (0.5, 3.5), (0.25, 1.75), (0.25, 0.25) and
    // finally (-0.25, -0.25). Without the half-pixel shifts it would stay at (0, 0) and the
    // picture would sit a quarter pixel off.
    CGAffineTransform m = CGAffineTransformMakeTranslation(0.5, 0.5);
    m = CGAffineTransformConcat(m, CGAffineTransformMake(1, 0, 0, -1, 0, srcHeight));
    m = CGAffineTransformConcat(m, narrowed);
    m = CGAffineTransformConcat(m, CGAffineTransformMake(1, 0, 0, -1, 0, dstHeight));
    m = CGAffineTransformConcat(m, CGAffineTransformMakeTranslation(-0.5, -0.5));
    // The transform computes x' = a·x + c·y + tx and y' = b·x + d·y + ty, so b and c change places
    // when written as matrix rows.
    return cv::Matx23d(m.a, m.c, m.tx, m.b, m.d, m.ty);
}

// Shared by both directions: `chunky` is the interleaved side, and `extracting` only selects the
// wording of the reason. Callers have already required 8 bits of the chunky side, so equal bits
// here make the plane 8-bit too, as matOf8Bit() needs.
void checkPlane(const PVImageAdapter& chunky, const PVImageAdapter& plane, bool extracting) {
    if (plane.componentsPerPixel() != 1 || chunky.bitsPerComponent() != plane.bitsPerComponent())
        NSException::raise(NSInvalidArgumentException,
                           extracting ? "dest.componentsPerPixel != 1 || dest.bitsPerComponent != src.bitsPerComponent"
                                      : "src.componentsPerPixel != 1 || dest.bitsPerComponent != src.bitsPerComponent");
    // Equal sizes also let the callers test just the chunky side for emptiness before they touch
    // any bytes.
    if (chunky.width() != plane.width() || chunky.height() != plane.height())
        NSException::raise(NSInvalidArgumentException, "src.width != dest.width || src.height != dest.height");
}

// Repeated indexes pass: {0, 0} extracts the first component into two planes.
void checkIndexes(const std::vector<int>& indexes, uint64_t components) {
    // Out-of-range indices would read or write beyond each pixel.
    for (int index : indexes)
        if (index < 0 || uint64_t(index) >= components)
            NSException::raise(NSInvalidArgumentException, "index >= componentsPerPixel");
}

} // namespace

// For two extents, as resample() passes them, both origins are 0 and the result is a pure scale: a
// width of 100 into 50 gives sx = 0.5 and no translation. The source size must not be zero, since
// it is the divisor.
CGAffineTransform PVImageAdapter::transformForResamplingSourceRect(const CGRect& s, const CGRect& d) {
    const double sx = d.size.width / s.size.width, sy = d.size.height / s.size.height;
    return CGAffineTransformMake(sx, 0, 0, sy, s.origin.x * sx + d.origin.x, s.origin.y * sy + d.origin.y);
}

// Both adapters are wrapped as matrices over their own bytes and OpenCV warps one into the other.
void PVImageAdapter::resample(const PVImageAdapter& src, const PVImageAdapter& dst, const PVImageOptions& options) {
    // This compares bits per pixel only, so 4 × 8 against 2 × 16 gets through here and is stopped
    // by the next test. After both tests the two component counts are equal.
    if (src.componentsPerPixel() * src.bitsPerComponent() != dst.componentsPerPixel() * dst.bitsPerComponent())
        NSException::raise(NSInvalidArgumentException,
                           "src.componentsPerPixel * src.bitsPerComponent != dst.componentsPerPixel * "
                           "dst.bitsPerComponent");
    const uint64_t components = src.componentsPerPixel();
    if (src.bitsPerComponent() != 8 || dst.bitsPerComponent() != 8 || components == 3)
        NSException::raise(NSGenericException, "1");
    // This comes before the transform because value_or() evaluates its argument even when the
    // options hold a transform, and the default one divides by the source size.
    if (src.width() == 0 || src.height() == 0 || dst.width() == 0 || dst.height() == 0)
        return;
    const CGAffineTransform t =
        options.transform.value_or(transformForResamplingSourceRect(src.extent(), dst.extent()));
    const int interpolation = options.highQualityResampling.value_or(false) ? cv::INTER_LANCZOS4 : cv::INTER_LINEAR;
    // `to` already has the size and type of the result, so warpAffine keeps its buffer and the
    // pixels land in dst. With another size or type OpenCV would allocate a new matrix and dst
    // would stay as it was.
    cv::Mat from = matOf8Bit(src), to = matOf8Bit(dst);
    try {
        // No inverse flag is given, so the matrix runs from source to destination and OpenCV
        // inverts it itself.
        cv::warpAffine(from, to, centreMap(t, double(src.height()), double(dst.height())), to.size(), interpolation,
                       cv::BORDER_REPLICATE);
    } catch (const cv::Exception& e) {
        // A failure inside OpenCV is only logged, so the call then returns normally.
        YKLogError("Resampling error: {}", e.what());
    }
}

// Every destination is checked before the first byte is written, so a refused argument leaves all
// of them unchanged.
void PVImageAdapter::extractPlanes(const std::vector<int>& indexes, const PVImageAdapter& src,
                                   const std::vector<PVImageAdapterRef>& destinations) {
    if (indexes.empty() || indexes.size() > src.componentsPerPixel())
        NSException::raise(NSInvalidArgumentException, "indexes.count <= 0 || indexes.count > src.componentsPerPixel");
    if (indexes.size() != destinations.size())
        NSException::raise(NSInvalidArgumentException, "indexes.count != dstAdapters.count");
    if (src.bitsPerComponent() != 8)
        NSException::raise(NSInvalidArgumentException, "src.bitsPerComponent != 8");
    checkIndexes(indexes, src.componentsPerPixel());
    std::vector<cv::Mat> planes;
    std::vector<int> pairs;
    for (size_t k = 0; k < destinations.size(); ++k) {
        YK_PARAMETER_ASSERT(destinations[k] != nullptr);
        checkPlane(src, *destinations[k], true);
        planes.push_back(matOf8Bit(*destinations[k]));
        // OpenCV numbers channels across all output matrices in turn, and each plane has one, so
        // output channel k is destination k. Indexes {2, 0} give the pairs 2→0 and 0→1.
        pairs.insert(pairs.end(), {indexes[k], int(k)});
    }
    // An empty adapter may have null data. Returning only now means that wrong arguments raise for
    // empty images as well.
    if (src.width() == 0 || src.height() == 0)
        return;
    const cv::Mat from = matOf8Bit(src);
    // The last argument counts pairs, not ints, so it is half of pairs.size().
    cv::mixChannels(&from, 1, planes.data(), planes.size(), pairs.data(), destinations.size());
}

// The mirror of extractPlanes(): many one-channel inputs, one interleaved output.
void PVImageAdapter::combinePlanes(const std::vector<int>& indexes, const std::vector<PVImageAdapterRef>& sources,
                                   const PVImageAdapter& dst) {
    if (indexes.empty() || indexes.size() > dst.componentsPerPixel())
        NSException::raise(NSInvalidArgumentException, "indexes.count <= 0 || indexes.count > dest.componentsPerPixel");
    if (indexes.size() != sources.size())
        NSException::raise(NSInvalidArgumentException, "indexes.count != srcAdapters.count");
    if (dst.bitsPerComponent() != 8)
        NSException::raise(NSInvalidArgumentException, "dest.bitsPerComponent != 8");
    checkIndexes(indexes, dst.componentsPerPixel());
    std::vector<cv::Mat> planes;
    std::vector<int> pairs;
    for (size_t k = 0; k < sources.size(); ++k) {
        YK_PARAMETER_ASSERT(sources[k] != nullptr);
        checkPlane(dst, *sources[k], false);
        planes.push_back(matOf8Bit(*sources[k]));
        // The pair is input channel first, so its two numbers are swapped against extractPlanes().
        // Indexes {1, 2} give 0→1 and 1→2, and component 0 is not named, so mixChannels leaves it
        // alone.
        pairs.insert(pairs.end(), {int(k), indexes[k]});
    }
    if (dst.width() == 0 || dst.height() == 0)
        return;
    cv::Mat to = matOf8Bit(dst);
    cv::mixChannels(planes.data(), planes.size(), &to, 1, pairs.data(), sources.size());
}

void PVImageAdapter::extractPlane(int index, const PVImageAdapterRef& dst) const {
    extractPlanes({index}, *this, {dst});
}

// Interleaves bytes without any colour arithmetic. The options are unnamed because nothing here
// depends on them.
void PVImageAdapter::combineLuma(const PVImageAdapter& luma, const PVImageAdapter& chroma, const PVImageAdapter& dst,
                                 const PVImageOptions&) {
    if (dst.format() != kPVImageFormat_24YBR && dst.format() != kPVImageFormat_24RYB)
        NSException::raise(NSInvalidArgumentException,
                           "dst.format != kPVImageFormat_24YBR && dst.format != kPVImageFormat_24RYB");
    if (chroma.format() != kPVImageFormat_16BR)
        NSException::raise(NSInvalidArgumentException, "srcChroma.format != kPVImageFormat_16BR");
    if (luma.format() != kPVImageFormat_8LUM)
        NSException::raise(NSInvalidArgumentException, "srcLuma.format != kPVImageFormat_8LUM");
    // Chroma must have the full size of the luma here, as each pixel reads its own Cb and Cr;
    // subsampled chroma goes through convertLuma().
    if (luma.width() != chroma.width() || luma.height() != chroma.height())
        NSException::raise(NSInvalidArgumentException,
                           "srcLuma.width != srcChroma.width || srcLuma.height != srcChroma.height");
    if (luma.width() != dst.width() || luma.height() != dst.height())
        NSException::raise(NSInvalidArgumentException, "srcLuma.width != dst.width || srcLuma.height != dst.height");
    // The formats name the layouts; the loop below walks them, so they must hold.
    if (luma.bitsPerComponent() != 8 || luma.componentsPerPixel() != 1 || chroma.bitsPerComponent() != 8 ||
        chroma.componentsPerPixel() != 2 || dst.bitsPerComponent() != 8 || dst.componentsPerPixel() != 3)
        NSException::raise("Not implemented", "1");
    const bool ybr = dst.format() == kPVImageFormat_24YBR;
    for (uint64_t y = 0; y < luma.height(); ++y) {
        // Each image advances by its own row length, so the three may be padded differently.
        const auto* l = static_cast<const uint8_t*>(luma.imageData()) + y * luma.bytesPerRow();
        const auto* c = static_cast<const uint8_t*>(chroma.imageData()) + y * chroma.bytesPerRow();
        auto* out = static_cast<uint8_t*>(dst.imageData()) + y * dst.bytesPerRow();
        for (uint64_t x = 0; x < luma.width(); ++x) {
            const uint8_t Y = l[x], cb = c[2 * x], cr = c[2 * x + 1];
            // With Y 100, Cb 120 and Cr 130 the pixel becomes 100, 120, 130 in the YBR order and
            // 130, 100, 120 in the RYB order.
            out[3 * x] = ybr ? Y : cr;
            out[3 * x + 1] = ybr ? cb : Y;
            out[3 * x + 2] = ybr ? cr : cb;
        }
    }
}

// Luma and chroma are judged by layout alone, their format codes are not looked at. Chroma sizes
// round up so that an odd last column or row still has a sample: 5 × 3 luma needs at least 3 × 2
// chroma.
void PVImageAdapter::convertLuma(const PVImageAdapter& luma, const PVImageAdapter& chroma, const PVImageAdapter& dst,
                                 const PVImageOptions& options) {
    if (luma.componentsPerPixel() != 1)
        NSException::raise(NSInvalidArgumentException, "srcLumaA.componentsPerPixel != 1");
    if (luma.bitsPerComponent() != 8)
        NSException::raise(NSInvalidArgumentException, "srcLumaA.bitsPerComponent != 8");
    if (chroma.componentsPerPixel() != 2)
        NSException::raise(NSInvalidArgumentException, "srcChromaA.componentsPerPixel != 2");
    if (chroma.bitsPerComponent() != 8)
        NSException::raise(NSInvalidArgumentException, "srcChromaA.bitsPerComponent != 8");
    if (dst.componentsPerPixel() != 4)
        NSException::raise(NSInvalidArgumentException, "dstA.componentsPerPixel != 4");
    if (dst.bitsPerComponent() != 8)
        NSException::raise(NSInvalidArgumentException, "dstA.bitsPerComponent != 8");
    // Every pair of luma rows and columns reads one chroma sample, and every luma pixel writes one pixel.
    if (chroma.width() < (luma.width() + 1) / 2 || chroma.height() < (luma.height() + 1) / 2)
        NSException::raise(NSInvalidArgumentException,
                           "srcChromaA.width < (srcLumaA.width + 1) / 2 || srcChromaA.height < (srcLumaA.height + "
                           "1) / 2");
    if (dst.width() != luma.width() || dst.height() != luma.height())
        NSException::raise(NSInvalidArgumentException, "dstA.width != srcLumaA.width || dstA.height != srcLumaA.height");
    // The buffers passed below carry no format code, so the destination's channel order has to
    // enter through this preparation.
    const PVYCCConversion conversion = PVPrepareYCCConversion(dst.format(), options);
    PVConvert420BiPlanar(conversion, luma.vImageBuffer(), chroma.vImageBuffer(), dst.vImageBuffer());
}
