/*
 * Draws a composition into an offscreen buffer and turns the pixels into a bitmap. The factory
 * builds the parts in order, context, pixel buffer, composition, then read-back memory, and
 * returns nullptr at the first failure. Inputs reach the composition through setValueForInputKey,
 * with pictures first converted to CIImage. Each frame is then drawn, read into the scratch buffer
 * and copied out upside down. Exceptions from picture inputs and frames are logged and become
 * false or nullptr.
 */
#include "YKCompositionRenderer.h"
#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "GLOffscreenBuffer.h"
#include "NSException.h"
#include "YKDebug.h"
#include <cstdlib>
#include <cstring>

namespace {
constexpr std::uint32_t kMinimumSide = 16;
constexpr std::size_t kPageSize = 4096;

std::shared_ptr<NSBitmapImageRep> firstBitmap(const std::shared_ptr<NSImage>& image) {
    // Both a null image and one without representations give nullptr, which the caller turns into
    // an empty picture. With several representations the first is used.
    if (!image || image->representations().empty())
        return nullptr;
    return image->representations().front();
}
} // namespace

std::shared_ptr<YKCompositionRenderer> YKCompositionRenderer::rendererWithCompositionPath(
    const std::filesystem::path& path, std::uint32_t pixelsWide, std::uint32_t pixelsHigh) {
    if (pixelsWide < kMinimumSide || pixelsHigh < kMinimumSide || path.empty())
        return nullptr;
    // The constructor is private, so make_shared cannot reach it. Holding the half-built object in
    // a shared_ptr means an early return below runs the destructor, which copes with parts not yet
    // made because freeing or resetting null does nothing.
    std::shared_ptr<YKCompositionRenderer> made(new YKCompositionRenderer());
    made->width_ = pixelsWide;
    made->height_ = pixelsHigh;
    try {
        made->openGLContext_ = EGLOffscreenContext::create();
    } catch (const std::exception& e) {
        YKLogError("Cannot create OpenGL context ({})", e.what());
        return nullptr;
    }
    try {
        made->pixelBuffer_ = std::make_unique<GLOffscreenBuffer>(made->openGLContext_, static_cast<int>(pixelsWide),
                                                                 static_cast<int>(pixelsHigh));
    } catch (const std::exception& e) {
        YKLogError("Cannot create OpenGL pixel buffer ({})", e.what());
        return nullptr;
    }
    try {
        made->renderer_ = CompositionRenderer::rendererWithFile(path);
    } catch (const std::exception& e) {
        YKLogError("Cannot create the composition renderer for {} ({})", path.string(), e.what());
        return nullptr;
    }
    // Rows of 64-byte multiples in a page-aligned block: the read lands on aligned rows.
    made->scratchBufferRowBytes_ = (4 * pixelsWide + 63) & ~std::uint32_t(63);
    // aligned_alloc wants a size that is a multiple of the alignment. For 100 × 100 pixels a row
    // is 400 bytes, rounded up to 448; 448 × 100 = 44800 bytes, rounded up to 11 pages, or 45056.
    const std::size_t bytes = std::size_t(made->scratchBufferRowBytes_) * pixelsHigh;
    made->scratchBufferPtr_ =
        static_cast<std::uint8_t*>(std::aligned_alloc(kPageSize, (bytes + kPageSize - 1) / kPageSize * kPageSize));
    if (!made->scratchBufferPtr_)
        return nullptr;
    return made;
}

YKCompositionRenderer::~YKCompositionRenderer() {
    std::free(scratchBufferPtr_);
    renderer_.reset();
    pixelBuffer_.reset(); // before the context it lives in
    openGLContext_.reset();
}

bool YKCompositionRenderer::setValueForInputKey(const CompositionValue& value, const std::string& key) {
    return renderer_->setValueForInputKey(value, key);
}

bool YKCompositionRenderer::setValueForInputKey(const std::shared_ptr<NSBitmapImageRep>& bitmap,
                                                const std::string& key) {
    // The conversion is passed as a function and not as a finished picture, so that an exception
    // it throws is caught inside setPictureForInputKey.
    return setPictureForInputKey(key, [&] { return bitmap ? CIImage::imageWithBitmap(*bitmap) : CIImage::emptyImage(); });
}

bool YKCompositionRenderer::setValueForInputKey(const std::shared_ptr<NSImage>& image, const std::string& key) {
    return setPictureForInputKey(key, [&] {
        const auto bitmap = firstBitmap(image);
        if (!bitmap)
            return CIImage::emptyImage();
        CIImageRef picture = CIImage::imageWithBitmap(*bitmap);
        // A bitmap stands for the picture at the picture's size, whatever its own pixel count.
        const CGSize size = image->size();
        // A 100 × 100 bitmap in an image of size 50 × 50 is scaled by 0.5 each way. A zero or
        // negative size skips the scaling and keeps the bitmap's pixel size.
        if (size.width > 0 && size.height > 0 &&
            (size.width != bitmap->pixelsWide() || size.height != bitmap->pixelsHigh()))
            picture = picture->imageByApplyingTransform(
                CGAffineTransformMakeScale(size.width / bitmap->pixelsWide(), size.height / bitmap->pixelsHigh()));
        return picture;
    });
}

bool YKCompositionRenderer::setPictureForInputKey(const std::string& key, const std::function<CIImageRef()>& picture) {
    try {
        // Wrapping the picture in a CompositionValue selects the first overload, so this does not
        // recurse. Its false for a refused key is passed on without a log line.
        return setValueForInputKey(CompositionValue{picture()}, key);
    } catch (const std::exception& e) {
        // A picture too large for the filter layer's working buffers leaves the input unset, not the program down.
        YKLogError("Composition input {} refused ({})", key, e.what());
        return false;
    }
}

std::shared_ptr<NSBitmapImageRep> YKCompositionRenderer::bitmapImageForTime(double time) {
    try {
        return renderFrame(time);
    } catch (const std::exception& e) {
        // The context lost, a filter refusing its inputs or memory running out spoils this frame only.
        YKLogError("Composition frame failed ({})", e.what());
        return nullptr;
    }
}

std::shared_ptr<NSBitmapImageRep> YKCompositionRenderer::renderFrame(double time) {
    const int w = pixelBuffer_->width();
    const int h = pixelBuffer_->height();
    // OpenGL calls act on the current context, so the guard must precede the first of them; its
    // scope lasts through each return below.
    GLContextGuard guard(*openGLContext_);
    pixelBuffer_->bind();
    // Empties errors left by earlier calls, so that the check after the read reports this frame's
    // errors alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!renderer_->renderAtTime(time))
        return nullptr;

    GLint savedRowLength = 0;
    glGetIntegerv(GL_PACK_ROW_LENGTH, &savedRowLength);
    // The row length is counted in pixels, hence the division by 4: 448 bytes are 112 pixels. Rows
    // that are multiples of 64 bytes also need no padding under any pack alignment OpenGL allows.
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(scratchBufferRowBytes_ / 4));
    // Packed words land in little-endian memory as A, R, G, B.
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, scratchBufferPtr_);
    // Restored before the error check, so a failed read does not leave the changed row length
    // behind in the context.
    glPixelStorei(GL_PACK_ROW_LENGTH, savedRowLength);
    if (glGetError() != GL_NO_ERROR)
        return nullptr;

    auto bitmap = std::make_shared<NSBitmapImageRep>(w, h, 8, 4, true, false, NSCalibratedRGBColorSpace,
                                                     NSAlphaFirstBitmapFormat, 4 * std::size_t(w), 32);
    // OpenGL's bottom row becomes the bitmap's last.
    for (int i = 0; i < h; ++i)
        std::memcpy(bitmap->rowAt(h - 1 - i), scratchBufferPtr_ + std::size_t(i) * scratchBufferRowBytes_,
                    4 * std::size_t(w));
    return bitmap;
}
