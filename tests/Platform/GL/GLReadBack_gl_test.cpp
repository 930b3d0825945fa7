/*
 * Draws known colours into an offscreen framebuffer, reads them back as premultiplied bytes and
 * compares them exactly. Clears, scissored clears or a texture upload produce the source pixels;
 * the read-back then reorders channels for RGBA or ARGB and can reverse the rows. GL calls act on
 * whatever is current, so the drawing tests create the buffer, take a guard of the fixture's
 * context, bind, and then draw and read. The last test runs the premultiply and row-flip steps on
 * plain memory, with no context at all.
 */
#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "GLOffscreenBuffer.h"
#include "GLReadBack.h"
#include "NSException.h"
#include <gtest/gtest.h>
#include <array>
#include <vector>

namespace {
using Pixel = std::array<int, 4>;

// GoogleTest builds a new fixture for each test, so pixel-store, viewport and scissor settings
// made in one test do not reach the next. The context is a member and therefore outlives the
// buffer and guard local to a test body.
class GLReadBackTest : public ::testing::Test {
protected:
    std::shared_ptr<EGLOffscreenContext> context = EGLOffscreenContext::create();

    // Clears the whole buffer to one colour given in bytes.
    static void clearTo(int r, int g, int b, int a) {
        // glClear obeys the scissor box, so a box left enabled would limit the clear to part of
        // the buffer.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(r / 255.f, g / 255.f, b / 255.f, a / 255.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Paints OpenGL row y (counted from the bottom) with red = value.
    static void paintRow(int y, int width, int value) {
        // The scissor box confines the clear to one row, and to its first width pixels. It is
        // switched off again so that later clears cover the whole buffer.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, y, width, 1);
        glClearColor(value / 255.f, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    static std::vector<std::uint8_t> read(int format, int width, int height, bool flip) {
        // The 0xEE filling makes bytes that the read-back fails to write show up as wrong pixels,
        // where zeros could pass for transparent black. Widening before multiplying keeps the size
        // out of int arithmetic.
        std::vector<std::uint8_t> bytes(4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xEE);
        GLReadPixelsPremultiplied(format, width, height, flip, bytes.data());
        return bytes;
    }
    static Pixel at(const std::vector<std::uint8_t>& bytes, std::size_t index) {
        return {bytes[4 * index], bytes[4 * index + 1], bytes[4 * index + 2], bytes[4 * index + 3]};
    }
};
} // namespace

TEST_F(GLReadBackTest, KnownColoursInBothFormats) {
    struct Case {
        std::array<int, 4> drawn; // r, g, b, a
        Pixel rgba;               // format 0
        Pixel argb;               // format 1
    };
    // Expected colours are c * a / 255 with the fraction dropped. For 200 at alpha 128 that is
    // 100.39, so 100; in the last case 128 at alpha 254 gives 127.5, so 127, and 1 gives 0.996, so
    // 0, where rounding would give 1.
    const Case cases[] = {
        {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 255, 0, 0}},
        {{200, 200, 200, 128}, {100, 100, 100, 128}, {128, 100, 100, 100}},
        {{10, 20, 30, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{255, 128, 1, 254}, {254, 127, 0, 254}, {254, 254, 127, 0}},
    };
    GLOffscreenBuffer buffer(context, 3, 2);
    GLContextGuard guard(*context);
    buffer.bind();
    for (const Case& c : cases) {
        clearTo(c.drawn[0], c.drawn[1], c.drawn[2], c.drawn[3]);
        const auto rgba = read(GLReadBackFormatRGBA, 3, 2, false);
        // The frame has a single colour, so flipping cannot alter the expected values, yet both
        // row orders get run.
        const auto argb = read(GLReadBackFormatARGB, 3, 2, true);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(at(rgba, i), c.rgba) << "pixel " << i << " drawn " << c.drawn[0];
            EXPECT_EQ(at(argb, i), c.argb) << "pixel " << i << " drawn " << c.drawn[0];
        }
    }
}

TEST_F(GLReadBackTest, FlipSwapsRowsAroundTheMiddleOne) {
    // Five rows leave a middle one without a partner. Painted 10 to 50 from the bottom, row 2 must
    // read 30 both ways.
    GLOffscreenBuffer buffer(context, 2, 5);
    GLContextGuard guard(*context);
    buffer.bind();
    for (int y = 0; y < 5; ++y)
        paintRow(y, 2, 10 * (y + 1));
    const auto bottomUp = read(GLReadBackFormatRGBA, 2, 5, false);
    const auto topDown = read(GLReadBackFormatRGBA, 2, 5, true);
    for (std::size_t row = 0; row < 5; ++row) {
        // A row is two pixels of four bytes, so row * 8 is its first red byte and + 4 the red of
        // its second pixel.
        EXPECT_EQ(bottomUp[row * 8], 10 * (row + 1)) << row;
        EXPECT_EQ(bottomUp[row * 8 + 4], 10 * (row + 1)) << row;
        EXPECT_EQ(topDown[row * 8], 10 * (5 - row)) << row;
    }
}

TEST_F(GLReadBackTest, FlipOfASingleRowChangesNothing) {
    GLOffscreenBuffer buffer(context, 4, 1);
    GLContextGuard guard(*context);
    buffer.bind();
    clearTo(1, 2, 3, 255);
    EXPECT_EQ(read(GLReadBackFormatRGBA, 4, 1, true), read(GLReadBackFormatRGBA, 4, 1, false));
}

TEST_F(GLReadBackTest, ReadsTheViewportsSizeFromPixelZeroZero) {
    GLOffscreenBuffer buffer(context, 320, 240);
    GLContextGuard guard(*context);
    buffer.bind();
    clearTo(0, 0, 255, 255);
    paintRow(0, 1, 77); // pixel (0, 0) only
    // Only the size of the viewport may count. A read that also used its origin would start at
    // (10, 20), which is blue, and pixel 0 would not come out as 77.
    glViewport(10, 20, 300, 200);
    const GLViewportSize size = GLCurrentViewportSize();
    EXPECT_EQ(size.width, 300);
    EXPECT_EQ(size.height, 200);
    const auto bytes = read(GLReadBackFormatRGBA, size.width, size.height, false);
    EXPECT_EQ(at(bytes, 0), (Pixel{77, 0, 0, 255}));
    EXPECT_EQ(at(bytes, 1), (Pixel{0, 0, 255, 255}));
}

TEST_F(GLReadBackTest, LeavesPixelStoreAndReadBufferAsFound) {
    GLOffscreenBuffer buffer(context, 4, 4);
    GLContextGuard guard(*context);
    buffer.bind();
    // Under these settings GL would space rows 32 bytes apart: 7 pixels are 28 bytes, rounded up
    // to a multiple of 8. Pixel 15 would then start at byte 108 of a 64-byte vector, so the
    // read-back has to set its own packing and afterwards restore the caller's.
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_PACK_ROW_LENGTH, 7);
    clearTo(9, 9, 9, 255);
    const auto bytes = read(GLReadBackFormatRGBA, 4, 4, false);
    EXPECT_EQ(at(bytes, 15), (Pixel{9, 9, 9, 255})); // packed rows despite the caller's row length
    GLint alignment = 0, rowLength = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    EXPECT_EQ(alignment, 8);
    EXPECT_EQ(rowLength, 7);
}

TEST_F(GLReadBackTest, EveryColourAndAlphaPremultipliesExactlyInLargeFrames) {
    // Column c < 256 of row a holds colour (c, 255 - c, c / 2) at alpha a: every pair of sample and alpha, in
    // frames wide and tall enough for the block-wise conversion and its leftover pixels. Columns past 255 are
    // opaque, so opaque runs meet translucent ones. Bands of rows must join without a seam.
    const int width = 263, height = 256;
    std::vector<std::uint8_t> source(size_t(width) * height * 4);
    for (int a = 0; a < height; ++a)
        for (int c = 0; c < width; ++c) {
            std::uint8_t* p = source.data() + (size_t(a) * width + c) * 4;
            // Columns 256 to 262 repeat colours 0 to 6, at the opaque alpha chosen below.
            const int v = c % 256;
            p[0] = std::uint8_t(v), p[1] = std::uint8_t(255 - v), p[2] = std::uint8_t(v / 2);
            p[3] = std::uint8_t(c < 256 ? a : 255);
        }
    GLOffscreenBuffer buffer(context, width, height);
    GLContextGuard guard(*context);
    buffer.bind();
    // Uploading into the colour texture puts the exact bytes behind the framebuffer in one step,
    // where clears would need one call per pixel.
    glBindTexture(GL_TEXTURE_2D, buffer.colorTexture());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, source.data());
    glBindTexture(GL_TEXTURE_2D, 0);

    for (const int format : {int(GLReadBackFormatRGBA), int(GLReadBackFormatARGB)})
        for (const bool flip : {false, true}) {
            SCOPED_TRACE(testing::Message() << "format " << format << (flip ? ", flipped" : ""));
            const auto bytes = read(format, width, height, flip);
            int mismatches = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // With flip, output row 0 comes from source row 255, which is the top row in
                    // GL's bottom-up order.
                    const std::uint8_t* s = source.data() + (size_t(flip ? height - 1 - y : y) * width + x) * 4;
                    const int a = s[3];
                    const Pixel rgb = {s[0] * a / 255, s[1] * a / 255, s[2] * a / 255, a};
                    const Pixel expected = format == GLReadBackFormatARGB ? Pixel{a, rgb[0], rgb[1], rgb[2]} : rgb;
                    // The counter goes up only on a mismatch, since && stops early. The first
                    // three are reported by position and the rest are just counted, so a broken
                    // conversion does not print up to 67328 failures.
                    if (at(bytes, size_t(y) * width + x) != expected && ++mismatches <= 3)
                        ADD_FAILURE() << "pixel " << x << ", " << y;
                }
            EXPECT_EQ(mismatches, 0);
        }
}

TEST_F(GLReadBackTest, UnsupportedFormatAndMissingFramebufferRaise) {
    // No framebuffer is bound for either call. The first must still raise the format error, so the
    // format has to be checked before the framebuffer.
    GLContextGuard guard(*context);
    std::vector<std::uint8_t> bytes(64);
    try {
        GLReadPixelsPremultiplied(2, 2, 2, false, bytes.data());
        FAIL() << "format 2 was accepted";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Bitmap format not supported");
        EXPECT_EQ(e.reason(), "");
    }
    // A context without a window has nothing to read until a framebuffer object is bound.
    try {
        GLReadPixelsPremultiplied(GLReadBackFormatRGBA, 2, 2, false, bytes.data());
        FAIL() << "read without a framebuffer succeeded";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "OpenGL read-back failed");
    }
}

TEST(GLPixelOperations, PremultiplyTruncatesAndFlipHandlesOddRowCounts) {
    std::vector<std::uint8_t> pixels = {200, 100, 255, 128, 128, 200, 100, 255};
    // Alpha is the fourth byte here and the first byte in the ARGB call below. Both give 200 * 128
    // / 255 = 100, 100 * 128 / 255 = 50 and 255 * 128 / 255 = 128.
    GLPremultiplyPixels(pixels.data(), 1, GLReadBackFormatRGBA);
    EXPECT_EQ(pixels[0], 100);
    EXPECT_EQ(pixels[1], 50);
    EXPECT_EQ(pixels[2], 128);
    GLPremultiplyPixels(pixels.data() + 4, 1, GLReadBackFormatARGB);
    EXPECT_EQ(pixels[5], 100);
    EXPECT_EQ(pixels[6], 50);
    EXPECT_EQ(pixels[7], 128);

    std::vector<std::uint8_t> rows = {1, 2, 3, 4, 5};
    // Rows of one byte make the swap visible: 1 and 5 trade places, then 2 and 4, and 3 stays.
    GLFlipRows(rows.data(), 1, 5);
    EXPECT_EQ(rows, (std::vector<std::uint8_t>{5, 4, 3, 2, 1}));
}
