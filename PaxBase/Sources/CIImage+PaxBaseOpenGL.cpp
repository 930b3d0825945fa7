/*
 * Reads the pixels of a GL context's current viewport into memory and wraps them as a filter-layer
 * image.
 */
#include "CIImage+PaxBaseOpenGL.h"
#include "GLContextGuard.h"
#include "GLReadBack.h"
#include "NSException.h"
#include <vector>

CIImageRef yk_imageFromGLContext(GLContext* context, const CGColorSpaceRef& colorSpace) {
    if (!context)
        return nullptr;
    // Must precede the viewport query and stay alive through the read, as both act on the current
    // context.
    GLContextGuard guard(*context);
    const GLViewportSize size = GLCurrentViewportSize();
    if (size.width <= 0 || size.height <= 0)
        NSException::raise("Invalid GL context (size = 0)");
    // Four bytes per pixel with no row padding; widening first keeps the products out of int
    // arithmetic.
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(size.width);
    std::vector<std::uint8_t> pixels(rowBytes * static_cast<std::size_t>(size.height));
    // Flipped: filter-layer images, like bitmaps, keep their top row first.
    GLReadPixelsPremultiplied(GLReadBackFormatARGB, size.width, size.height, true, pixels.data());
    return CIImage::imageWithBitmapData(pixels.data(), rowBytes, CGSizeMake(size.width, size.height), CIFormat::ARGB8,
                                        colorSpace);
}
