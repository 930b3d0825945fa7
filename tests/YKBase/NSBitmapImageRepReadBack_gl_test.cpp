/*
 * Checks reading an OpenGL context back into a bitmap, along with the size, scaling and greyscale
 * helpers and the shared GPU capabilities. The read-back tests draw a known two-colour picture
 * into an offscreen buffer, then compare bytes, row order and bitmap properties. Another part
 * covers refused input and the rule that the caller's current context survives both success and
 * failure.
 */
#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "GLOffscreenBuffer.h"
#include "NSBitmapImageRep+YKBase.h"
#include "NSException.h"
#include "YKGPUCapabilities.h"
#include <gtest/gtest.h>

namespace {
// A context whose bound offscreen buffer shows an opaque red bottom row over half-transparent grey (200 at 128).
struct DrawnContext {
    // Must stay declared before buffer: members are initialised in declaration order, and buffer
    // is built from this context.
    std::shared_ptr<EGLOffscreenContext> context = EGLOffscreenContext::create();
    GLOffscreenBuffer buffer{context, 3, 4};
    DrawnContext() {
        // GL calls act on the current context, so the guard has to come before the bind and the
        // clears.
        GLContextGuard guard(*context);
        buffer.bind();
        glClearColor(200 / 255.f, 200 / 255.f, 200 / 255.f, 128 / 255.f);
        glClear(GL_COLOR_BUFFER_BIT);
        // glClear obeys the scissor box. The first clear therefore fills the whole buffer, and the
        // second one changes just the lowest row, since GL counts y from the bottom.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 3, 1);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
};

// Returns the four bytes in the order the bitmap stores them, so alpha comes first for format 1
// and last for format 0. x and y must lie inside the bitmap.
std::array<int, 4> pixel(const NSBitmapImageRep& rep, int x, int y) {
    const std::uint8_t* p = rep.rowAt(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}
} // namespace

TEST(NSBitmapImageRepReadBack, BothFormatsWithAndWithoutFlip) {
    DrawnContext drawn;
    struct Case {
        int format;
        bool flip;
        uint32_t bitmapFormat;
        int redRow;
        std::array<int, 4> red, grey;
    };
    // Without a flip, row 0 is the bottom of the GL buffer, so red is in row 0; flipping four rows
    // moves it to row 4 - 1 = 3. Colours are expected multiplied by alpha: 200 × 128 / 255 is
    // about 100.4, stored as 100.
    const Case cases[] = {
        {0, false, 0, 0, {255, 0, 0, 255}, {100, 100, 100, 128}},
        {0, true, 0, 3, {255, 0, 0, 255}, {100, 100, 100, 128}},
        {1, false, NSAlphaFirstBitmapFormat, 0, {255, 255, 0, 0}, {128, 100, 100, 100}},
        {1, true, NSAlphaFirstBitmapFormat, 3, {255, 255, 0, 0}, {128, 100, 100, 100}},
    };
    for (const Case& c : cases) {
        auto rep = yk_bitmapImageRepWithOpenGLContext(drawn.context.get(), c.flip, c.format);
        ASSERT_TRUE(rep);
        EXPECT_EQ(rep->pixelsWide(), 3);
        EXPECT_EQ(rep->pixelsHigh(), 4);
        EXPECT_EQ(rep->bytesPerRow(), 12u) << "rows are packed, not aligned";
        EXPECT_EQ(rep->bitsPerPixel(), 32);
        EXPECT_EQ(rep->bitmapFormat(), c.bitmapFormat);
        EXPECT_TRUE(rep->isPremultiplied());
        EXPECT_EQ(rep->colorSpaceName(), NSCalibratedRGBColorSpace);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(pixel(*rep, x, y), y == c.redRow ? c.red : c.grey)
                    << "format " << c.format << " flip " << c.flip << " at " << x << "," << y;
    }
}

TEST(NSBitmapImageRepReadBack, RestoresTheCallersContextAndRefusesBadInput) {
    DrawnContext drawn;
    auto callers = EGLOffscreenContext::create();
    // Makes a context other than the drawn one current, so that a read-back which left its own
    // context current would be noticed.
    GLContextGuard guard(*callers);
    EXPECT_TRUE(yk_bitmapImageRepWithOpenGLContext(drawn.context.get()));
    EXPECT_EQ(GLContext::current(), callers.get());

    EXPECT_EQ(yk_bitmapImageRepWithOpenGLContext(nullptr, true, 1), nullptr);
    // A plain EXPECT_THROW could not look at the exception's name. FAIL ends the test if nothing
    // is thrown.
    try {
        yk_bitmapImageRepWithOpenGLContext(drawn.context.get(), false, 2);
        FAIL() << "format 2 accepted";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Bitmap format not supported");
    }
    // A fresh windowless context has an empty viewport, and with a viewport still nothing to read.
    EXPECT_EQ(yk_bitmapImageRepWithOpenGLContext(callers.get()), nullptr);
    // The non-empty viewport gets past the case that returns null, so this call reaches the
    // failure that throws.
    glViewport(0, 0, 8, 8);
    EXPECT_THROW(yk_bitmapImageRepWithOpenGLContext(callers.get()), NSException);
    // The context has to be restored on the throwing path too.
    EXPECT_EQ(GLContext::current(), callers.get());
}

TEST(NSBitmapImageRepReadBack, PixelsExtentAndImageToolBridges) {
    NSBitmapImageRep rep(640, 480, 8, 4, true, false, NSCalibratedRGBColorSpace, 0);
    const CGRect extent = yk_pixelsExtent(rep);
    EXPECT_EQ(extent.origin.x, 0);
    EXPECT_EQ(extent.origin.y, 0);
    EXPECT_EQ(extent.size.width, 640);
    EXPECT_EQ(extent.size.height, 480);
    EXPECT_EQ(yk_pixelsSize(rep).width, 640);

    // The longer side is brought to the limit and the other follows in proportion: 640 to 64 is a
    // tenth, so 480 becomes 48.
    const auto small = yk_bitmapImageRepWithMaxSize(std::make_shared<NSBitmapImageRep>(rep), 64);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->pixelsWide(), 64);
    EXPECT_EQ(small->pixelsHigh(), 48);
    const auto grey = yk_grayBitmapImageRep(rep);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->samplesPerPixel(), 1);
    EXPECT_EQ(grey->pixelsWide(), 640);
}

TEST(YKGPUCapabilities, SharedInstanceComesFromARunningContext) {
    auto capabilities = YKGPUCapabilities::mainScreenCapabilities();
    ASSERT_TRUE(capabilities);
    // Compares pointers: the second call must return the same instance.
    EXPECT_EQ(capabilities, YKGPUCapabilities::mainScreenCapabilities());
    EXPECT_GE(capabilities->maxTextureSize(), 2048);
    EXPECT_TRUE(capabilities->extensionStrings().count("GL_ARB_framebuffer_object"));
    // Querying the capabilities needs a context, but none may be left current afterwards.
    EXPECT_EQ(GLContext::current(), nullptr);
}
