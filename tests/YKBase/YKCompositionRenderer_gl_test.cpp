/*
 * Renders Quartz compositions off screen and compares single pixels of the resulting bitmaps. Each
 * test builds a renderer from a path and a size, sets pictures by input key, then asks for the
 * bitmap at a time. The inputs persist between frames until they are replaced. The renderer has to
 * work beside other OpenGL contexts, so the tests also check that the caller's context is current
 * again after drawing and after release.
 */
#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "NSBundle.h"
#include "NSImage.h"
#include "YKCompositionRenderer.h"
#include <gtest/gtest.h>
#include <array>
#include <fstream>

namespace {
// A missing resource becomes an empty path, which the factory refuses, so a test using it stops at
// its ASSERT_TRUE on the renderer instead of dereferencing null.
std::filesystem::path resource(const std::string& name) {
    return NSBundle::mainBundle()->pathForResource(name, "qtz").value_or("");
}

// An opaque picture: `top` on its first row, `rest` below, bytes given as R, G, B.
std::shared_ptr<NSImage> picture(int w, int h, std::array<int, 3> rest, std::array<int, 3> top) {
    // Pixels are reached through rowAt, so the loop does not depend on the length of a row, which
    // is passed as 0 here.
    auto rep = std::make_shared<NSBitmapImageRep>(w, h, 8, 4, true, false, NSCalibratedRGBColorSpace, 0u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto& c = y == 0 ? top : rest;
            std::uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = std::uint8_t(c[0]), p[1] = std::uint8_t(c[1]), p[2] = std::uint8_t(c[2]), p[3] = 255;
        }
    return NSImage::imageWithBitmap(rep);
}

// Rendered bitmaps store alpha first, so the first byte is alpha. The pictures built above store
// it last and must not be read with this helper.
std::array<int, 4> argb(const NSBitmapImageRep& rep, int x, int y) {
    const std::uint8_t* p = rep.rowAt(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}
} // namespace

TEST(YKCompositionRenderer, QuicklookTurnsTwoPicturesIntoThePreviewBitmap) {
    auto renderer = YKCompositionRenderer::rendererWithCompositionPath(resource("quicklook"), 100, 80);
    ASSERT_TRUE(renderer);
    // A row of 100 pixels takes 400 bytes, and 448 is the next multiple of 64. The scratch rows
    // are therefore longer than the 400-byte rows of the returned bitmap checked below.
    EXPECT_EQ(renderer->scratchBufferRowBytes(), 448u);
    const auto red = picture(40, 40, {255, 0, 0}, {255, 0, 0});
    const auto blue = picture(40, 40, {0, 0, 255}, {0, 0, 255});
    EXPECT_TRUE(renderer->setValueForInputKey(red, "imageA"));
    EXPECT_TRUE(renderer->setValueForInputKey(blue, "imageB"));
    EXPECT_TRUE(renderer->setValueForInputKey(red, "previewImage"));
    // Setting an input reports failure by returning false, both for a key the composition does not
    // have and for a value of the wrong type, so the pictures set before stay in use.
    EXPECT_FALSE(renderer->setValueForInputKey(red, "imageC"));
    EXPECT_FALSE(renderer->setValueForInputKey(CompositionValue{1.0}, "imageA")) << "a number is no image";

    const auto bitmap = renderer->bitmapImageForTime(0);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixelsWide(), 100);
    EXPECT_EQ(bitmap->pixelsHigh(), 80);
    EXPECT_EQ(bitmap->bytesPerRow(), 400u);
    EXPECT_EQ(bitmap->bitmapFormat(), NSAlphaFirstBitmapFormat);
    // Each 40 × 40 square fills the width of its 50 × 80 half, centred: 15 transparent rows above and below.
    EXPECT_EQ(argb(*bitmap, 25, 40), (std::array<int, 4>{255, 255, 0, 0}));
    EXPECT_EQ(argb(*bitmap, 75, 40), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(argb(*bitmap, 25, 5), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(argb(*bitmap, 75, 74), (std::array<int, 4>{0, 0, 0, 0}));

    // Blank pictures (no bitmap) give a transparent preview of the same size.
    EXPECT_TRUE(renderer->setValueForInputKey(std::make_shared<NSImage>(CGSizeMake(100, 80)), "imageA"));
    EXPECT_TRUE(renderer->setValueForInputKey(std::make_shared<NSImage>(CGSizeMake(100, 80)), "imageB"));
    const auto blank = renderer->bitmapImageForTime(0);
    ASSERT_TRUE(blank);
    EXPECT_EQ(argb(*blank, 25, 40), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(YKCompositionRenderer, TopRowOfThePictureIsTheFirstRowOfTheBitmap) {
    auto renderer = YKCompositionRenderer::rendererWithCompositionPath(resource("Default"), 16, 20);
    ASSERT_TRUE(renderer);
    renderer->setValueForInputKey(picture(16, 20, {255, 0, 0}, {0, 255, 0}), "inputImage");
    // A context of the caller's own is made current before drawing, because the renderer has to
    // switch to its context and then put this one back.
    auto callers = EGLOffscreenContext::create();
    GLContextGuard guard(*callers);
    const auto bitmap = renderer->bitmapImageForTime(1.5);
    EXPECT_EQ(GLContext::current(), callers.get()) << "the caller's context stays current";
    ASSERT_TRUE(bitmap);
    // Only the first row is green, so a vertical flip anywhere on the way from picture to bitmap
    // would move it to row 19 and fail both ends of this check.
    EXPECT_EQ(argb(*bitmap, 3, 0), (std::array<int, 4>{255, 0, 255, 0}));
    EXPECT_EQ(argb(*bitmap, 3, 1), (std::array<int, 4>{255, 255, 0, 0}));
    EXPECT_EQ(argb(*bitmap, 3, 19), (std::array<int, 4>{255, 255, 0, 0}));
    // A second frame reuses everything and gives the same picture.
    const auto again = renderer->bitmapImageForTime(2);
    ASSERT_TRUE(again);
    EXPECT_EQ(std::memcmp(again->bitmapData(), bitmap->bitmapData(), bitmap->byteCount()), 0);
}

TEST(YKCompositionRenderer, RefusesSmallSizesEmptyPathsAndBadFiles) {
    const auto path = resource("quicklook");
    // Each side is tested alone against the lower limit: 15 is refused even when the other side is
    // 200, while the test above succeeds with a width of 16.
    EXPECT_EQ(YKCompositionRenderer::rendererWithCompositionPath(path, 15, 200), nullptr);
    EXPECT_EQ(YKCompositionRenderer::rendererWithCompositionPath(path, 200, 15), nullptr);
    EXPECT_EQ(YKCompositionRenderer::rendererWithCompositionPath("", 200, 200), nullptr);
    EXPECT_EQ(YKCompositionRenderer::rendererWithCompositionPath("/nonexistent.qtz", 200, 200), nullptr);
    const auto garbage = std::filesystem::temp_directory_path() / "velora-not-a-composition.qtz";
    // The text starts with the signature of a binary property list, so a check of the first bytes
    // alone would accept it; the refusal has to come from reading the rest.
    std::ofstream(garbage) << "bplist00 but not really";
    EXPECT_EQ(YKCompositionRenderer::rendererWithCompositionPath(garbage, 200, 200), nullptr);
    std::filesystem::remove(garbage);
}

TEST(YKCompositionRenderer, ReleasedBeforeOrAfterOtherContextsLeavesNothingBehind) {
    auto other = EGLOffscreenContext::create();
    auto renderer = YKCompositionRenderer::rendererWithCompositionPath(resource("Default"), 32, 32);
    ASSERT_TRUE(renderer);
    ASSERT_TRUE(renderer->bitmapImageForTime(0));
    // This context existed before the renderer and goes away first, so the renderer must not rely
    // on it when it is released later.
    other.reset();
    {
        auto current = EGLOffscreenContext::create();
        GLContextGuard guard(*current);
        renderer.reset(); // while another context is current
        EXPECT_EQ(GLContext::current(), current.get());
    }
}
