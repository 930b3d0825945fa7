/*
 * Renders an image region to working-space floats and encodes them into caller memory or a bitmap.
 * Both render calls round the bounds outwards to whole pixels first, and a colour space passed
 * with the call takes precedence over the context's own. createCGImage allocates a matching bitmap
 * and hands it to the bitmap overload.
 */
#include "CIContext.h"

#include "NSException.h"
#include "YKWorkingPixels.h"

// A null argument falls back to generic RGB, so the render calls can dereference output_ when they
// get no colour space.
CIContext::CIContext(CGColorSpaceRef outputColorSpace)
    : output_(outputColorSpace ? std::move(outputColorSpace) : CGColorSpace::create(CGColorSpace::Kind::GenericRGB)) {}

void CIContext::render(const CIImage& image, void* data, size_t rowBytes, const CGRect& bounds, CIFormat format,
                       const CGColorSpaceRef& colorSpace) const {
    const CGRect r = CGRectIntegral(bounds);
    YK_PARAMETER_ASSERT(data != nullptr && !CGRectIsInfinite(r));
    // Checked against the rounded width: bounds from x = 0.5 to 10.5 cover 11 pixels, which take
    // 44 bytes a row at 4 bytes a pixel.
    if (rowBytes < size_t(r.size.width) * CIFormatBytesPerPixel(format))
        NSException::raise(NSInvalidArgumentException, "rowBytes too small for the bounds");
    const cv::Mat pixels = image.renderRegion(r);
    YKEncodeFromWorking(pixels, YKPixelLayoutForFormat(format), colorSpace ? *colorSpace : *output_,
                        static_cast<uint8_t*>(data), rowBytes);
}

void CIContext::render(const CIImage& image, NSBitmapImageRep& bitmap, const CGRect& bounds,
                       const CGColorSpaceRef& colorSpace) const {
    const CGRect r = CGRectIntegral(bounds);
    // The bitmap must match the rounded size exactly; nothing is scaled or cropped to fit.
    if (r.size.width != bitmap.pixelsWide() || r.size.height != bitmap.pixelsHigh())
        NSException::raise(NSInvalidArgumentException, "bitmap size differs from the rendered bounds");
    const cv::Mat pixels = image.renderRegion(r);
    YKEncodeFromWorking(pixels, YKPixelLayoutForBitmap(bitmap), colorSpace ? *colorSpace : *output_,
                        bitmap.bitmapData(), bitmap.bytesPerRow());
}

std::shared_ptr<NSBitmapImageRep> CIContext::createCGImage(const CIImage& image, const CGRect& bounds, CIFormat format,
                                                           const CGColorSpaceRef& colorSpace) const {
    const CGRect r = CGRectIntegral(bounds);
    YK_PARAMETER_ASSERT(!CGRectIsInfinite(r));
    const YKPixelLayout layout = YKPixelLayoutForFormat(format);
    const uint32_t flags = (format == CIFormat::ARGB8 ? NSAlphaFirstBitmapFormat : 0u) |
                           (format == CIFormat::RGBAf ? NSFloatingPointSamplesBitmapFormat : 0u);
    if (format == CIFormat::BGRA8)
        NSException::raise(NSInvalidArgumentException, "BGRA bitmaps are not a bitmap layout");
    auto bitmap = std::make_shared<NSBitmapImageRep>(int(r.size.width), int(r.size.height), layout.depth, 4, true,
                                                     false, NSCalibratedRGBColorSpace, flags);
    // `r` is already integral, so rounding it again changes nothing and the size check matches the
    // new bitmap.
    render(image, *bitmap, r, colorSpace);
    return bitmap;
}
