/*
 * Moves pictures between OpenGL, pixel buffers, bitmaps and filter images. Framebuffer read-back
 * and the luminance copy each fill a bitmap of their own with tightly packed 32-bit rows, so the
 * result no longer depends on the context or the pixel buffer. Scaling and grey conversion are
 * handed to YKImageTool, and the luminance path ends in the same grey conversion as an ordinary
 * bitmap. No state is kept between calls.
 */
#include "NSBitmapImageRep+YKBase.h"
#include "CVPixelBuffer.h"
#include "YKDebug.h"
#include "GLContext.h"
#include "GLContextGuard.h"
#include "GLReadBack.h"
#include "NSException.h"
#include "YKImageTool.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<NSBitmapImageRep> yk_bitmapImageRepWithOpenGLContext(GLContext* context, bool flip, int format) {
    if (!context)
        return nullptr;
    if (format != YKReadBackFormatRGBA && format != YKReadBackFormatARGB)
        NSException::raise("Bitmap format not supported");
    // Made before the viewport is queried: the size and the pixels below are read from whichever
    // context is current.
    GLContextGuard guard(*context);
    const GLViewportSize size = GLCurrentViewportSize();
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    auto rep = std::make_shared<NSBitmapImageRep>(size.width, size.height, 8, 4, true, false,
                                                  NSCalibratedRGBColorSpace,
                                                  format == YKReadBackFormatARGB ? NSAlphaFirstBitmapFormat : 0u,
                                                  4 * static_cast<std::size_t>(size.width), 32);
    if (!rep->bitmapData())
        NSException::raise("Bitmap data not allocated");
    GLReadPixelsPremultiplied(format, size.width, size.height, flip, rep->bitmapData());
    return rep;
}

CGSize yk_pixelsSize(const NSBitmapImageRep& rep) { return CGSizeMake(rep.pixelsWide(), rep.pixelsHigh()); }

CGRect yk_pixelsExtent(const NSBitmapImageRep& rep) { return CGRectMake(0, 0, rep.pixelsWide(), rep.pixelsHigh()); }

std::shared_ptr<NSBitmapImageRep> yk_bitmapImageRepWithMaxSize(const std::shared_ptr<NSBitmapImageRep>& rep,
                                                               unsigned maxSize) {
    return YKImageTool::repFromRep(rep, maxSize);
}

std::shared_ptr<NSBitmapImageRep> yk_grayBitmapImageRep(const NSBitmapImageRep& rep) {
    return YKImageTool::bwRepFromRep(rep);
}

CIImageRef yk_getCIImageByCopying(const NSBitmapImageRep& rep, bool /*copy*/) {
    // Tightly packed rows pass only when the width is a multiple of 4 pixels: 4 pixels make 16
    // bytes and are accepted, 5 make 20 and raise.
    if (rep.isPlanar() || rep.bitsPerPixel() != 32 || rep.bytesPerRow() % 16 != 0)
        NSException::raise("Bad NSBitmapImageRep format, cannot init  CIImage");
    // A point size larger than the pixels would read past the bitmap's rows.
    const CGSize size{std::min(std::trunc(rep.size().width), double(rep.pixelsWide())),
                      std::min(std::trunc(rep.size().height), double(rep.pixelsHigh()))};
    return CIImage::imageWithBitmapData(rep.bitmapData(), rep.bytesPerRow(), size, CIFormat::ARGB8,
                                        CGColorSpace::create(CGColorSpace::Kind::GenericRGB));
}

std::shared_ptr<NSBitmapImageRep> yk_luminanceFromPixelBuffer(CVPixelBuffer& buffer) {
    if (buffer.pixelFormatType() != kCVPixelFormatType_32ARGB)
        YKLogError("PixelBuffer format not supported");
    if (buffer.isPlanar())
        return nullptr;
    // The base address is read only between lock and unlock, so the rows are copied out before the
    // grey conversion starts.
    buffer.lockBaseAddress();
    const int w = int(buffer.width()), h = int(buffer.height());
    NSBitmapImageRep argb(w, h, 8, 4, true, false, NSCalibratedRGBColorSpace, NSAlphaFirstBitmapFormat, 4 * size_t(w), 32);
    const auto* base = static_cast<const uint8_t*>(buffer.baseAddress());
    // Copied row by row because the buffer's rows may carry padding after their 4 × w bytes, while
    // the bitmap's rows have none.
    for (int y = 0; y < h; ++y)
        std::copy_n(base + buffer.bytesPerRow() * size_t(y), 4 * size_t(w), argb.rowAt(y));
    buffer.unlockBaseAddress();
    return yk_grayBitmapImageRep(argb);
}
