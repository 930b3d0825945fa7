/*
 * Pins down the memory layout of bitmaps and the conversions that depend on it. Bitmaps are
 * created with padded rows, filled by hand and then passed through converters that reorder
 * channels, multiply or divide by alpha, and widen grey or float samples to RGBA bytes. The row
 * stride can exceed the pixels' own width, so code that walks the bytes has to step by row and
 * skip the padding.
 */
#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "YKBitmapPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/core.hpp>

TEST(NSBitmapImageRep, AlphaFirstRowsArePaddedTo16Bytes) {
    // A row takes width * 4 bytes, rounded up to a multiple of 16: width 5 needs 20 and gets 32,
    // width 12 needs exactly 48, and width 13 needs 52 and gets 64.
    const struct {
        int width;
        size_t rowBytes;
    } cases[] = {{1, 16}, {4, 16}, {5, 32}, {10, 48}, {12, 48}, {13, 64}};
    for (const auto& c : cases) {
        auto rep = NSBitmapImageRep::alphaFirstBitmap(c.width, 3);
        EXPECT_EQ(rep->bytesPerRow(), c.rowBytes) << "width " << c.width;
        EXPECT_EQ(rep->byteCount(), c.rowBytes * 3);
        EXPECT_EQ(rep->bitsPerPixel(), 32);
        EXPECT_TRUE(rep->isAlphaFirst());
        EXPECT_FALSE(rep->isPremultiplied());
        EXPECT_EQ(rep->colorSpaceName(), NSCalibratedRGBColorSpace);
    }
}

// Decoders and renderers rely on a new bitmap being zero, also where its memory held another picture a moment
// ago; small bitmaps come from the heap and large ones from the system, so both sizes are checked.
TEST(NSBitmapImageRep, NewBitmapsAreZeroEvenInReusedMemoryAndCopiesKeepTheirBytes) {
    for (const int width : {7, 1000}) {
        const auto isZero = [](const NSBitmapImageRep& rep) {
            return std::all_of(rep.bitmapData(), rep.bitmapData() + rep.byteCount(), [](uint8_t b) { return b == 0; });
        };
        // Each round ends by filling the bitmap with 0xA5 before it is freed, so a later round
        // that is handed the same memory would expose missing zeroing. Width 7 takes 12800 bytes
        // and width 1000 takes 1.6 million.
        for (int round = 0; round < 3; ++round) {
            auto rep = NSBitmapImageRep::alphaFirstBitmap(width, 400);
            ASSERT_TRUE(isZero(*rep)) << "width " << width << ", round " << round;
            std::fill(rep->bitmapData(), rep->bitmapData() + rep->byteCount(), uint8_t(0xA5));
            const NSBitmapImageRep copy = *rep;
            EXPECT_EQ(copy.byteCount(), rep->byteCount());
            EXPECT_TRUE(std::equal(copy.bitmapData(), copy.bitmapData() + copy.byteCount(), rep->bitmapData()));
        }
    }
}

TEST(NSBitmapImageRep, RefusesLayoutsThatDoNotAddUp) {
    // Ten pixels of four bytes need 40 bytes a row, so a stated row length of 39 is one too short.
    EXPECT_THROW(NSBitmapImageRep(10, 10, 8, 4, true, false, NSCalibratedRGBColorSpace, 0, 39), NSException);
    EXPECT_THROW(NSBitmapImageRep(-1, 10, 8, 4, true, false, NSCalibratedRGBColorSpace, 0), NSException);
    EXPECT_THROW(NSBitmapImageRep(10, 10, 8, 4, true, true, NSCalibratedRGBColorSpace, 0), NSException);
    EXPECT_THROW(NSBitmapImageRep(10, 10, 12, 4, true, false, NSCalibratedRGBColorSpace, 0), NSException);
    // The arguments are well formed, but the pixels would take 40 billion bytes.
    EXPECT_THROW(NSBitmapImageRep(100000, 100000, 8, 4, true, false, NSCalibratedRGBColorSpace, 0), NSException);
}

TEST(YKBitmapPixels, UnpremultiplyClampsAndKeepsTransparentPixelsTransparent) {
    // (R, G, B, A) premultiplied in, (A, R, G, B) straight out.
    const struct {
        cv::Vec4b in;
        cv::Vec4b out;
    } cases[] = {
        {{128, 0, 0, 128}, {128, 255, 0, 0}},
        {{64, 32, 0, 128}, {128, 127, 63, 0}},
        {{200, 10, 10, 100}, {100, 255, 25, 25}}, // colour above alpha clamps to 255
        {{7, 7, 7, 0}, {0, 0, 0, 0}},
        {{10, 20, 30, 255}, {255, 10, 20, 30}},
    };
    for (const auto& c : cases) {
        cv::Mat in(1, 1, CV_8UC4, cv::Scalar(c.in[0], c.in[1], c.in[2], c.in[3]));
        auto out = NSBitmapImageRep::alphaFirstBitmap(1, 1);
        YKUnpremultiplyRGBA8ToARGB(in, *out);
        const uint8_t* p = out->bitmapData();
        EXPECT_EQ(cv::Vec4b(p[0], p[1], p[2], p[3]), c.out) << cv::Mat(c.in);
    }
}

TEST(YKBitmapPixels, ToRGBA8ReadsEveryLayoutOverItsRowPadding) {
    // A 2 × 2 alpha-first bitmap with padded rows; the padding holds junk that must never appear.
    auto argb = NSBitmapImageRep::alphaFirstBitmap(2, 2);
    std::fill(argb->bitmapData(), argb->bitmapData() + argb->byteCount(), 0xEE);
    const uint8_t px[4][4] = {{255, 1, 2, 3}, {128, 100, 50, 0}, {0, 9, 9, 9}, {255, 40, 50, 60}};
    // Two pixels fill 8 of the 16 bytes in a row, so bytes 8 to 15 keep the 0xEE junk. Code that
    // took the rows as packed would read it as the second row.
    for (int i = 0; i < 4; ++i)
        std::copy(px[i], px[i] + 4, argb->rowAt(i / 2) + 4 * (i % 2));
    cv::Mat rgba;
    YKBitmapToRGBA8(*argb, rgba, false);
    EXPECT_EQ(rgba.at<cv::Vec4b>(0, 0), cv::Vec4b(1, 2, 3, 255));
    EXPECT_EQ(rgba.at<cv::Vec4b>(0, 1), cv::Vec4b(100, 50, 0, 128));
    EXPECT_EQ(rgba.at<cv::Vec4b>(1, 1), cv::Vec4b(40, 50, 60, 255));
    // The last argument asks for premultiplied output: 100 * 128 / 255 gives 50 and 50 gives 25,
    // while the pixel with alpha 0 loses its stored 9s.
    YKBitmapToRGBA8(*argb, rgba, true);
    EXPECT_EQ(rgba.at<cv::Vec4b>(0, 1), cv::Vec4b(50, 25, 0, 128));
    EXPECT_EQ(rgba.at<cv::Vec4b>(1, 0), cv::Vec4b(0, 0, 0, 0));

    NSBitmapImageRep grey(3, 1, 8, 1, false, false, NSCalibratedWhiteColorSpace, 0);
    grey.bitmapData()[1] = 77;
    // A single grey sample is copied to red, green and blue. The bitmap has no alpha channel, so
    // the pixel comes out opaque.
    YKBitmapToRGBA8(grey, rgba, true);
    EXPECT_EQ(rgba.at<cv::Vec4b>(0, 1), cv::Vec4b(77, 77, 77, 255));

    NSBitmapImageRep floats(1, 1, 32, 4, true, false, NSCalibratedRGBColorSpace, NSFloatingPointSamplesBitmapFormat);
    // Samples outside 0 to 1 are clamped, so 2.0 gives 255 and -1.0 gives 0. Here 0.5 * 255 =
    // 127.5 becomes 128, rounded up, unlike the integer conversions above, which drop the
    // fraction.
    const float f[4] = {2.0f, -1.0f, 0.5f, 1.0f};
    std::memcpy(floats.bitmapData(), f, sizeof f);
    YKBitmapToRGBA8(floats, rgba, false);
    EXPECT_EQ(rgba.at<cv::Vec4b>(0, 0), cv::Vec4b(255, 0, 128, 255));
}
