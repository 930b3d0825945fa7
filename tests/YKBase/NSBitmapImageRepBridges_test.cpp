/*
 * Checks the bridges that turn a bitmap into a CIImage and a pixel buffer into a greyscale bitmap.
 * The first test fills an alpha-first bitmap, varies its point size and compares the image extents
 * and one rendered pixel. The second writes known ARGB rows and compares the luminance, the lock
 * count and the answer for a planar format.
 */
#include "CVPixelBuffer.h"
#include "NSBitmapImageRep+YKBase.h"
#include "NSException.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>

TEST(NSBitmapImageRepBridges, CIImageCoversThePointSizeButNeverMoreThanThePixels) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(6, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = 255, p[1] = 255; // opaque red
        }
    for (const bool copy : {true, false}) {
        EXPECT_EQ(yk_getCIImageByCopying(*rep, copy)->extent(), CGRectMake(0, 0, 6, 4));
        // Fractional point sizes are cut down, not rounded: 3.7 by 2.2 gives 3 by 2.
        rep->setSize({3.7, 2.2});
        EXPECT_EQ(yk_getCIImageByCopying(*rep, copy)->extent(), CGRectMake(0, 0, 3, 2));
        rep->setSize({600, 400}); // would read rows past the bitmap
        EXPECT_EQ(yk_getCIImageByCopying(*rep, copy)->extent(), CGRectMake(0, 0, 6, 4));
        rep->setSize({6, 4});
    }
    // The bitmap stores alpha first but the rendered pixel is red first, so index 0 checks p[1]
    // and index 3 checks p[0].
    const cv::Vec4f pixel = yk_getCIImageByCopying(*rep, true)->renderRegion(CGRectMake(0, 0, 1, 1)).at<cv::Vec4f>(0, 0);
    EXPECT_NEAR(pixel[0], 1, 1e-6);
    EXPECT_NEAR(pixel[3], 1, 1e-6);

    // Packed rows of 3 × 4 bytes are not a multiple of 16.
    NSBitmapImageRep packed(3, 2, 8, 4, true, false, NSCalibratedRGBColorSpace, NSAlphaFirstBitmapFormat);
    EXPECT_THROW(yk_getCIImageByCopying(packed, true), NSException);
}

TEST(NSBitmapImageRepBridges, LuminanceOfAnARGBPixelBuffer) {
    auto buffer = CVPixelBuffer::create(3, 2, kCVPixelFormatType_32ARGB);
    ASSERT_TRUE(buffer);
    auto* base = static_cast<uint8_t*>(buffer->baseAddress());
    const uint8_t pixels[3][4] = {{255, 200, 100, 50}, {0, 255, 255, 255}, {255, 0, 0, 0}};
    // Rows are placed by bytesPerRow, which may exceed 3 × 4 bytes; the checks on row 1 would
    // catch a wrong stride.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            std::copy_n(pixels[x], 4, base + buffer->bytesPerRow() * y + 4 * x);
    const auto grey = yk_luminanceFromPixelBuffer(*buffer);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->samplesPerPixel(), 1);
    EXPECT_EQ(grey->pixelsWide(), 3);
    // 6000 + 5900 + 550 is 12450, and the integer division by 100 drops the half: 124.
    EXPECT_EQ(grey->rowAt(1)[0], (30 * 200 + 59 * 100 + 11 * 50) / 100); // alpha skipped
    // This pixel has alpha 0 and still gives full white, so alpha does not scale the result
    // either.
    EXPECT_EQ(grey->rowAt(1)[1], 255);
    EXPECT_EQ(grey->rowAt(1)[2], 0);
    EXPECT_EQ(buffer->lockCount(), 0);

    auto planar = CVPixelBuffer::create(4, 4, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange);
    EXPECT_EQ(yk_luminanceFromPixelBuffer(*planar), nullptr);
}
