/*
 * Converts images, bitmaps, picture files and picture bytes into the alpha-first bitmaps used
 * elsewhere, and makes grey copies. The image and bitmap conversions all end in
 * YKDrawImageAlphaFirst with the unpremultiplying pass; bitmaps get there by being wrapped in an
 * image first. Files and bytes try a decoder that can shrink while reading, and otherwise the
 * picture is read whole and then fitted. Both routes take their target size from sizeForMaxSize,
 * so the limits agree.
 */
#include "YKImageTool.h"

#include "NSException.h"
#include "NSImage+YKBaseSizes.h"
#include "YKImageDrawing.h"
#include "YKJpegDecoder.h"
#include "YKPictureFile.h"

#include <algorithm>
#include <cstring>

std::shared_ptr<NSBitmapImageRep> YKImageTool::repFromImage(const NSImage& image) {
    // A bitmap image is converted at its pixel count, which can differ from its nominal size; any
    // other image has only the nominal size to go by.
    const CGSize size = yk_isBitmap(image) ? yk_pixelsSize(image) : image.size();
    return repFromImage(image, size, YKImageScalingStretch);
}

// Never enlarges. With a limit of 1000, 4000 × 3000 becomes 1000 × 750, and 10000 × 3 becomes 1000
// × 1 instead of 1000 × 0.3. Results may be fractional; the drawing truncates them to whole
// pixels.
CGSize YKImageTool::sizeForMaxSize(double pixelsWide, double pixelsHigh, unsigned maxSize) {
    if (pixelsWide <= maxSize && pixelsHigh <= maxSize)
        return {pixelsWide, pixelsHigh};
    const float m = float(std::max(pixelsWide, pixelsHigh));
    // A very thin picture keeps one pixel across rather than scaling to nothing, which no bitmap can hold.
    return {std::max(pixelsWide / m * maxSize, 1.0), std::max(pixelsHigh / m * maxSize, 1.0)};
}

std::shared_ptr<NSBitmapImageRep> YKImageTool::repFromImage(const NSImage& image, unsigned maxSize) {
    const CGSize pixels = yk_pixelsSize(image);
    return repFromImage(image, sizeForMaxSize(pixels.width, pixels.height, maxSize), YKImageScalingStretch);
}

std::shared_ptr<NSBitmapImageRep> YKImageTool::repFromImage(const NSImage& image, CGSize dstSize, int operation) {
    return YKDrawImageAlphaFirst(image, dstSize.width, dstSize.height, operation, YKAlphaFirstPass::Unpremultiply);
}

std::shared_ptr<NSBitmapImageRep> YKImageTool::repFromImage(const NSImage& image, CGSize dstSize, int operation,
                                                            std::shared_ptr<NSBitmapImageRep> reuse) {
    return YKDrawImageAlphaFirst(image, dstSize.width, dstSize.height, operation, YKAlphaFirstPass::Unpremultiply,
                                 std::move(reuse));
}

namespace {
// The image size is set to the pixel size, so proportions and target sizes are computed from real
// pixels. A null bitmap trips the assertion.
NSImage wrap(const std::shared_ptr<NSBitmapImageRep>& rep) {
    YK_PARAMETER_ASSERT(rep != nullptr);
    NSImage image(CGSize{double(rep->pixelsWide()), double(rep->pixelsHigh())});
    image.addRepresentation(rep);
    return image;
}
} // namespace

std::shared_ptr<NSBitmapImageRep> YKImageTool::repFromRep(const std::shared_ptr<NSBitmapImageRep>& rep) {
    return repFromImage(wrap(rep));
}

std::shared_ptr<NSBitmapImageRep> YKImageTool::repFromRep(const std::shared_ptr<NSBitmapImageRep>& rep,
                                                          unsigned maxSize) {
    return repFromImage(wrap(rep), maxSize);
}

std::shared_ptr<NSBitmapImageRep> YKImageTool::repFromRep(const std::shared_ptr<NSBitmapImageRep>& rep,
                                                          CGSize dstSize) {
    return repFromImage(wrap(rep), dstSize, YKImageScalingStretch);
}

namespace {
// The size comes from the full picture, as for any other file. A JPEG is decoded straight to it: its decoder's
// scaling leaves a factor between 1/2 and 1, where bilinear weights (each output pixel from the two nearest on
// each axis) come close to area averaging at a fraction of its cost. A PNG reduced as it is read asks the same.
YKJpegFit jpegFitWithin(unsigned maxSize, CGSize* fullSize) {
    // The callback also reports: when the reader calls it with the full dimensions, it stores them
    // through fullSize. That pointer is captured as it is, so it must stay valid until the read
    // has finished; null is allowed.
    return [maxSize, fullSize](CGSize full) {
        if (fullSize)
            *fullSize = full;
        return YKImageTool::sizeForMaxSize(full.width, full.height, maxSize);
    };
}

/// A picture read whole, brought within maxSize.
std::shared_ptr<NSBitmapImageRep> fittedRep(const std::shared_ptr<NSBitmapImageRep>& rep, unsigned maxSize,
                                            CGSize* fullSize) {
    // A failed read passes through as null, leaving the reason the reader gave in the caller's
    // error string.
    if (!rep)
        return nullptr;
    if (fullSize)
        *fullSize = CGSize{double(rep->pixelsWide()), double(rep->pixelsHigh())};
    // A picture already within the limit is converted too, since callers expect the alpha-first
    // layout whatever the reader returned.
    return YKImageTool::repFromRep(rep, maxSize);
}
} // namespace

std::shared_ptr<NSBitmapImageRep> YKImageTool::repFromPictureFile(const std::filesystem::path& path, unsigned maxSize,
                                                                  std::string* error, std::string* warning,
                                                                  CGSize* fullSize, std::string* colourWarning) {
    if (YKIsJpegFile(path))
        return YKReadJpegFileFitted(path, jpegFitWithin(maxSize, fullSize), error, warning, colourWarning);
    // A picture that can be reduced as it is read never needs its full size in memory.
    bool reduced = false;
    auto rep = YKReadPictureFileReduced(path, jpegFitWithin(maxSize, fullSize), &reduced, error, colourWarning);
    // The flag decides, not the pointer: once set, the result is final even if null. When it is
    // clear, the first result is discarded and the file is read again in full.
    if (reduced)
        return rep;
    return fittedRep(YKReadPictureFile(path, error, colourWarning), maxSize, fullSize);
}

std::shared_ptr<NSBitmapImageRep> YKImageTool::repFromPictureData(const std::vector<uint8_t>& data,
                                                                  std::string_view typeHint, unsigned maxSize,
                                                                  std::string* error, std::string* warning,
                                                                  CGSize* fullSize, std::string* colourWarning) {
    // The content decides the route; the type hint is used only by the full reader, after a
    // reduced read has been declined.
    if (!YKIsJpegData(data.data(), data.size())) {
        bool reduced = false;
        auto rep = YKReadPictureDataReduced(data, jpegFitWithin(maxSize, fullSize), &reduced, error, colourWarning);
        if (reduced)
            return rep;
        return fittedRep(YKReadPictureData(data, typeHint, error, warning, colourWarning), maxSize, fullSize);
    }
    return YKDecodeJpegFitted(data.data(), data.size(), jpegFitWithin(maxSize, fullSize), error, warning,
                              colourWarning);
}

std::shared_ptr<NSImage> YKImageTool::imageFromImage(const NSImage& image, CGSize dstSize, int operation) {
    // The image keeps dstSize as given while its bitmap is truncated: a width of 99.5 holds 99
    // pixels.
    auto result = std::make_shared<NSImage>(dstSize);
    result->addRepresentation(repFromImage(image, dstSize, operation));
    return result;
}

std::shared_ptr<NSImage> YKImageTool::imageFromImage(const NSImage& image, unsigned maxSize) {
    auto rep = repFromImage(image, maxSize);
    // The size has to be read before the bitmap is moved into the image on the next line.
    auto result = std::make_shared<NSImage>(rep->size());
    result->addRepresentation(std::move(rep));
    return result;
}

// Weights the stored colour samples directly and ignores alpha, so in premultiplied bitmaps,
// half-transparent areas come out darker.
std::shared_ptr<NSBitmapImageRep> YKImageTool::bwRepFromRep(const NSBitmapImageRep& rep) {
    const int w = rep.pixelsWide(), h = rep.pixelsHigh();
    const bool bytes32 = rep.bitsPerPixel() == 32 && rep.bitsPerSample() == 8 && rep.samplesPerPixel() >= 3;
    // Float colour with straight alpha is refused; only premultiplied or alpha-free float data
    // gets through.
    const bool floats128 = rep.bitsPerPixel() == 128 && rep.isFloat() && rep.samplesPerPixel() >= 3 &&
                           !(rep.bitmapFormat() & NSAlphaNonpremultipliedBitmapFormat);
    if (!bytes32 && !floats128)
        NSException::raise("Unsupported format");
    auto grey =
        std::make_shared<NSBitmapImageRep>(w, h, 8, 1, false, false, NSCalibratedWhiteColorSpace, 0, size_t(w), 8);
    // Skips the leading alpha sample of A R G B, so that s[0] to s[2] are red, green and blue in
    // both orders.
    const int start = rep.hasAlpha() && rep.isAlphaFirst() ? 1 : 0;
    const int step = rep.samplesPerPixel();
    for (int y = 0; y < h; ++y) {
        uint8_t* d = grey->rowAt(y);
        if (bytes32) {
            const uint8_t* s = rep.rowAt(y) + start;
            // The weights add up to 100, so white stays 255; pure green gives 59 × 255 / 100 =
            // 150, truncated.
            for (int x = 0; x < w; ++x, s += step)
                d[x] = uint8_t((30u * s[0] + 59u * s[1] + 11u * s[2]) / 100u);
        } else {
            // Rows are read at bytesPerRow, and the value is clamped: float pictures hold values outside 0…1.
            const uint8_t* row = rep.rowAt(y);
            for (int x = 0; x < w; ++x) {
                float s[3];
                // Copied out because the row is a byte pointer; memcpy reads the floats without
                // relying on alignment or aliasing.
                std::memcpy(s, row + (size_t(x) * step + start) * sizeof(float), sizeof s);
                const float weighted = 30.0f * s[0] + 59.0f * s[1] + 11.0f * s[2];
                const double v = double(weighted) * 255.0 / 100.0;
                // Negative values and NaN fail the comparison and give 0, and values above 255 are
                // capped before the cast, which would be undefined for them. A grey of 0.5 gives
                // 127.5, stored as 127.
                d[x] = v > 0 ? uint8_t(std::min(v, 255.0)) : 0;
            }
        }
    }
    return grey;
}
