/*
 * Turns lazily described images into pixel memory, and reads that memory back as images, bitmaps
 * or single colours. The buffer route goes through yk_bakedData, which fixes the size, checks it
 * and renders; plane extraction and the baked-image variants build on its result. The bitmap route
 * renders straight into a bitmap object and truncates the extent to whole pixels instead of
 * rounding it outward. Colour sampling renders one pixel, and the maximum and minimum reduce the
 * image with an area filter before sampling it.
 */
#include "CIImage+PaxBaseBaking.h"

#include "CIImage+PaxBase.h"
#include "NSException.h"
#include "YKColorSpace.h"

#include <cstring>
#include <opencv2/core.hpp>

namespace {

std::shared_ptr<CIContext> contextOr(const std::shared_ptr<CIContext>& context) {
    return context ? context : CIContext::context();
}

// Alpha kinds that store no alpha: the baked colour is read back as opaque.
bool skipsAlpha(uint32_t bitmapInfo) {
    const uint32_t alpha = bitmapInfo & 31;
    return alpha == kCGImageAlphaNoneSkipLast || alpha == kCGImageAlphaNoneSkipFirst || alpha == 0;
}

// Names other than the gray ones and device RGB, calibrated RGB among them, fall through to
// generic RGB.
CGColorSpaceRef spaceForName(const std::string& name) {
    if (name == NSDeviceWhiteColorSpace || name == NSCalibratedWhiteColorSpace)
        return YKColorSpaceGenericGray();
    if (name == NSDeviceRGBColorSpace)
        return YKColorSpace::deviceRGBColorSpace();
    return YKColorSpaceGenericRGB();
}

} // namespace

// Rounding goes outward, so partly covered border pixels are kept: x from 0.5 to 10.2 becomes 0 to
// 11.
CGRect yk_bakingExtent(const CIImageRef& image) {
    return image ? CGRectIntegral(image->extent()) : CGRectZero;
}

CGSize yk_bakingSize(const CIImageRef& image) {
    return yk_bakingExtent(image).size;
}

// The bitmap info is not used here; the byte layout comes from the format alone. A nullptr image
// has the zero extent and raises at the size test, so the image is not dereferenced further down.
YKMutableData yk_bakedData(const CIImageRef& image, uint32_t, CIFormat format, int bitsPerComponent, int bitsPerPixel,
                           const CGColorSpaceRef& bakingColorSpace, const std::shared_ptr<CIContext>& processingContext,
                           YKMutableData destination, size_t* pixelsWide, size_t* pixelsHigh, size_t* bytesPerRow) {
    const CGRect extent = yk_bakingExtent(image);
    const bool infinite = CGRectIsInfinite(extent);
    // An infinite extent is treated as empty, which avoids converting its huge sides to integers
    // and makes it raise below.
    const size_t w = infinite ? 0 : size_t(extent.size.width), h = infinite ? 0 : size_t(extent.size.height);
    const size_t rowBytes = w * size_t(std::max(bitsPerPixel, 0) / 8);
    // The sizes are written before the checks, so a caller that catches the exception still finds
    // them filled in.
    if (pixelsWide)
        *pixelsWide = w;
    if (pixelsHigh)
        *pixelsHigh = h;
    if (bytesPerRow)
        *bytesPerRow = rowBytes;
    if (w == 0 || h == 0)
        NSException::raise(NSInvalidArgumentException, "w == 0 || h == 0");
    // The rendering must fit the pixel size given, or it would write past each row.
    const bool componentsOk = bitsPerComponent == 8 || bitsPerComponent == 16 || bitsPerComponent == 32;
    // The side limit of 131072 also bounds the buffer length computed next.
    if (!componentsOk || size_t(bitsPerPixel / 8) < CIFormatBytesPerPixel(format) || w > (1u << 17) || h > (1u << 17))
        NSException::raise(NSInternalInconsistencyException, "context == nil");
    const size_t length = rowBytes * h;
    // A destination that is large enough is used without resizing or clearing, so bytes past the
    // needed length keep their old contents. One that is too small is left alone and a new buffer
    // is returned: callers must use the return value.
    if (!destination || destination->size() < length)
        destination = std::make_shared<std::vector<uint8_t>>(length, 0);
    const CGColorSpaceRef space = bakingColorSpace ? bakingColorSpace : YKColorSpaceGenericRGB();
    if (size_t(bitsPerPixel / 8) == CIFormatBytesPerPixel(format)) {
        contextOr(processingContext)->render(*image, destination->data(), rowBytes, extent, format, space);
    } else {
        // Wider pixels than the format: render packed, then spread into the wider rows.
        const size_t packedRow = w * CIFormatBytesPerPixel(format);
        // With a 4-byte format in 64-bit pixels, each sample group fills the first 4 bytes of an
        // 8-byte pixel. The other 4 are not written: zero in a new buffer, their former contents
        // in a reused one.
        std::vector<uint8_t> packed(packedRow * h);
        contextOr(processingContext)->render(*image, packed.data(), packedRow, extent, format, space);
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x)
                std::memcpy(destination->data() + y * rowBytes + x * size_t(bitsPerPixel / 8),
                            packed.data() + y * packedRow + x * CIFormatBytesPerPixel(format),
                            CIFormatBytesPerPixel(format));
    }
    return destination;
}

YKMutableData yk_bakedPlaneData(const CIImageRef& image, uint32_t bitmapInfo, CIFormat format, int bitsPerComponent,
                                int bitsPerPixel, size_t rowByteAlignment, const CGColorSpaceRef& bakingColorSpace,
                                const std::shared_ptr<CIContext>& processingContext, int planeIndex, size_t* pixelsWide,
                                size_t* pixelsHigh, size_t* bytesPerRow) {
    if (bitsPerComponent != 8 || bitsPerPixel != 32)
        NSException::raise(NSInvalidArgumentException, "bpc != 8 || bpp != 32");
    YK_PARAMETER_ASSERT(planeIndex >= 0 && planeIndex < 4 && rowByteAlignment > 0);
    size_t w = 0, h = 0;
    // Passing no destination gives a fresh buffer with rows of exactly w × 4 bytes, the step the
    // source matrix below is told to use.
    const YKMutableData baked =
        yk_bakedData(image, bitmapInfo, format, 8, 32, bakingColorSpace, processingContext, nullptr, &w, &h, nullptr);
    // Rounds the width up to the next multiple of the alignment: with 16, a width of 10 gives 25 /
    // 16 × 16 = 16, and 17 gives 32. A width already on a multiple stays as it is.
    const size_t planeRow = (rowByteAlignment + w - 1) / rowByteAlignment * rowByteAlignment;
    auto plane = std::make_shared<std::vector<uint8_t>>(planeRow * h, 0);
    const cv::Mat source(int(h), int(w), CV_8UC4, baked->data(), w * 4);
    // This matrix only wraps the plane's memory. Its size and type must match what extractChannel
    // produces, or OpenCV would allocate other storage and the plane would stay zero. The padding
    // at the row ends is not touched.
    cv::Mat destination(int(h), int(w), CV_8UC1, plane->data(), planeRow);
    cv::extractChannel(source, destination, planeIndex);
    if (pixelsWide)
        *pixelsWide = w;
    if (pixelsHigh)
        *pixelsHigh = h;
    if (bytesPerRow)
        *bytesPerRow = planeRow;
    return plane;
}

CIImageRef yk_bakedImage(const CIImageRef& image, uint32_t bitmapInfo, CIFormat format, int bitsPerComponent,
                         int bitsPerPixel, const CGColorSpaceRef& bakingColorSpace,
                         const CGColorSpaceRef& outputColorSpace, const std::shared_ptr<CIContext>& processingContext) {
    size_t w = 0, h = 0, rowBytes = 0;
    const YKMutableData baked = yk_bakedData(image, bitmapInfo, format, bitsPerComponent, bitsPerPixel,
                                             bakingColorSpace, processingContext, nullptr, &w, &h, &rowBytes);
    // yk_bakedData accepts pixels wider than the format and spreads them out, but reading back
    // expects packed pixels, so only an exact match may go on.
    if (size_t(bitsPerPixel / 8) != CIFormatBytesPerPixel(format))
        NSException::raise(NSInvalidArgumentException, "pixel size does not match the format");
    CIImageRef result = CIImage::imageWithBitmapData(baked->data(), rowBytes, {double(w), double(h)}, format,
                                                     outputColorSpace ? outputColorSpace : YKColorSpaceGenericRGB());
    if (!skipsAlpha(bitmapInfo))
        return result;
    // The clone keeps the result's own pixels untouched. Only the fourth channel is replaced with
    // 1; the colour samples stay as rendered and are not divided by the old alpha.
    cv::Mat pixels = result->pixels().clone();
    std::vector<cv::Mat> channels;
    cv::split(pixels, channels);
    channels[3].setTo(1.0f);
    cv::merge(channels, pixels);
    return CIImage::imageWithPixels(pixels);
}

// The alpha kind in 8453 stores no alpha, so the result is opaque. 128 bits are four 32-bit
// floats, matching the format as yk_bakedImage requires.
CIImageRef yk_bakedLinearFloatImage(const CIImageRef& image, const YKBakingOptions& options) {
    return yk_bakedImage(image, 8453, CIFormat::RGBAf, 32, 128, YKColorSpaceLinearRGB(), YKColorSpaceLinearRGB(),
                         options.bakingContext);
}

CIImageRef yk_bakedGenericFloatImage(const CIImageRef& image, const YKBakingOptions& options) {
    return yk_bakedImage(image, 8453, CIFormat::RGBAf, 32, 128, YKColorSpaceGenericRGB(), YKColorSpaceGenericRGB(),
                         options.bakingContext);
}

CIImageRef yk_baked16bitImage(const CIImageRef& image, const YKBakingOptions& options) {
    return yk_bakedImage(image, 4101, CIFormat::RGBA16, 16, 64, YKColorSpaceGenericRGB(), YKColorSpaceGenericRGB(),
                         options.bakingContext);
}

// Unlike the float and 16-bit variants, this alpha kind keeps the image's transparency. It takes
// no options, so it renders with the default context.
CIImageRef yk_baked8bitImage(const CIImageRef& image) {
    return yk_bakedImage(image, kCGImageAlphaPremultipliedFirst, CIFormat::ARGB8, 8, 32, YKColorSpaceGenericRGB(),
                         YKColorSpaceGenericRGB());
}

// The two colour spaces differ on purpose: a stored generic value of 0.5 is read back as linear
// 0.5, with no conversion in between.
CIImageRef yk_bakedImageByInterpretingGenericAsLinear(const CIImageRef& image) {
    return yk_bakedImage(image, 8453, CIFormat::RGBAf, 32, 128, YKColorSpaceGenericRGB(), YKColorSpaceLinearRGB());
}

std::shared_ptr<NSBitmapImageRep> yk_bakedImageRep(const CIImageRef& image, const std::string& colorSpaceName,
                                                   int componentsPerPixel, int bitsPerComponent, bool hasAlpha,
                                                   bool floatingPoint) {
    const CGRect extent = image ? image->extent() : CGRectZero;
    // This must come before the conversion to int, which is undefined for values too large to fit.
    if (CGRectIsInfinite(extent))
        NSException::raise(NSInvalidArgumentException, "CGRectIsInfinite(extent)");
    if (floatingPoint && bitsPerComponent != 32)
        NSException::raise(NSInvalidArgumentException, "floating && bpc != 32");
    // Fractions are cut off, not rounded outward as in yk_bakingExtent: a width of 10.7 gives 10
    // pixels. Rendering still starts at the extent's own origin.
    const int w = int(extent.size.width), h = int(extent.size.height);
    const int n = componentsPerPixel, b = bitsPerComponent;
    auto rep = std::make_shared<NSBitmapImageRep>(w, h, b, n, hasAlpha, false, colorSpaceName,
                                                  floatingPoint ? NSFloatingPointSamplesBitmapFormat : 0u,
                                                  size_t(w) * size_t(n) * size_t(b) / 8, n * b);
    // A nullptr image has zero size, so this test also guards the dereference; the caller then
    // gets an empty bitmap.
    if (w > 0 && h > 0)
        CIContext().render(*image, *rep, CGRectMake(extent.origin.x, extent.origin.y, w, h),
                           spaceForName(colorSpaceName));
    return rep;
}

std::shared_ptr<NSBitmapImageRep> yk_bakedGrayImageRep(const CIImageRef& image) {
    return yk_bakedImageRep(image, NSDeviceWhiteColorSpace, 1, 8, false, false);
}

std::shared_ptr<NSBitmapImageRep> yk_bakedRGBImageRep(const CIImageRef& image) {
    return yk_bakedImageRep(image, NSDeviceRGBColorSpace, 3, 8, false, false);
}

std::shared_ptr<NSBitmapImageRep> yk_bakedRGBAImageRep(const CIImageRef& image) {
    return yk_bakedImageRep(image, NSDeviceRGBColorSpace, 4, 8, true, false);
}

std::shared_ptr<NSBitmapImageRep> yk_copyAsBakedFloatImage(const CIImageRef& image) {
    const CGRect extent = image ? image->extent() : CGRectZero;
    if (CGRectIsInfinite(extent))
        NSException::raise("cannot bake CIImage with infinite extent");
    const int w = int(extent.size.width), h = int(extent.size.height);
    // Each row takes 16 bytes a pixel, four 4-byte floats, although the bitmap is declared to have
    // no alpha.
    auto rep = std::make_shared<NSBitmapImageRep>(w, h, 32, 4, false, false, NSCalibratedRGBColorSpace,
                                                  NSFloatingPointSamplesBitmapFormat, size_t(w) * 16, 128);
    if (w > 0 && h > 0)
        CIContext().render(*image, *rep, CGRectMake(extent.origin.x, extent.origin.y, w, h), YKColorSpaceLinearRGB());
    return rep;
}

// An infinite extent fails the assertion before its sides are converted to int.
std::shared_ptr<NSBitmapImageRep> yk_createCGImage(const CIImageRef& image) {
    const CGRect extent = image ? image->extent() : CGRectZero;
    YK_PARAMETER_ASSERT(!CGRectIsInfinite(extent));
    const int w = int(extent.size.width), h = int(extent.size.height);
    // No image, like an empty one, has the zero extent: an empty picture, with nothing to render.
    if (w <= 0 || h <= 0)
        return std::make_shared<NSBitmapImageRep>(0, 0, 8, 4, true, false, NSCalibratedRGBColorSpace,
                                                  NSAlphaFirstBitmapFormat);
    return CIContext().createCGImage(*image, CGRectMake(extent.origin.x, extent.origin.y, w, h), CIFormat::ARGB8,
                                     YKColorSpaceGenericRGB());
}

std::shared_ptr<NSImage> yk_getNSImage(const CIImageRef& image) {
    auto rep = yk_createCGImage(image);
    auto result = std::make_shared<NSImage>(image ? image->extent().size : CGSize{0, 0});
    result->addRepresentation(std::move(rep));
    return result;
}

void yk_getColorComps(const CIImageRef& image, double components[4], CGPoint point, double blurRadius,
                      const YKBakingOptions& options) {
    // Zeroing first means that the early returns below leave defined values in the caller's array.
    for (int i = 0; i < 4; ++i)
        components[i] = 0;
    if (!image)
        return;
    const CIImageRef sampled = blurRadius > 0 ? yk_blurredImageWithRadius(image, float(blurRadius)) : image;
    // The far edges do not belong to the rectangle, so on an extent from 0 to 10 the point x = 10
    // counts as outside.
    if (sampled->isInfinite() || !CGRectContainsPoint(sampled->extent(), point))
        return;
    // Moving the point to the origin lets the render use a fixed 1 × 1 rectangle, which covers the
    // unit square that starts at the point.
    const CIImageRef moved = sampled->imageByApplyingTransform(CGAffineTransformMakeTranslation(-point.x, -point.y));
    float rgba[4];
    contextOr(options.bakingContext)
        ->render(*moved, rgba, sizeof rgba, CGRectMake(0, 0, 1, 1), CIFormat::RGBAf, YKColorSpaceLinearRGB());
    // The rendered colour is premultiplied: (0.2, 0.1, 0, 0.5) becomes (0.4, 0.2, 0, 0.5). The
    // test avoids dividing by zero for a fully transparent pixel.
    if (rgba[3] > 0)
        for (int i = 0; i < 3; ++i)
            rgba[i] /= rgba[3];
    for (int i = 0; i < 4; ++i)
        components[i] = rgba[i];
}

CIColor yk_colorAtPoint(const CIImageRef& image, CGPoint point, double blurRadius, const YKBakingOptions& options) {
    double c[4];
    yk_getColorComps(image, c, point, blurRadius, options);
    return {c[0], c[1], c[2], c[3]};
}

// The area filter's result is read at (0, 0) without blur. The colours are divided by the alpha of
// that reduced pixel, after the maximum is taken, not pixel by pixel beforehand.
void yk_getMaximumColorComps(const CIImageRef& image, double components[4]) {
    yk_getColorComps(image ? CIAreaMaximum(image, image->extent()) : nullptr, components, {0, 0}, 0);
}

void yk_getMinimumColorComps(const CIImageRef& image, double components[4]) {
    yk_getColorComps(image ? CIAreaMinimum(image, image->extent()) : nullptr, components, {0, 0}, 0);
}
