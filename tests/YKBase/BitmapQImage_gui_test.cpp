/*
 * Checks the conversion of bitmap reps to QImage, both at full size and as bounded thumbnails. A
 * helper fills a tiny bitmap with colours computed from each pixel's position, so a wrong channel
 * order, row or column shows up as a wrong number. The tests then read single pixels back from the
 * converted image.
 */
#include "NSBitmapImageRep.h"
#include "YKBitmapQImage.h"

#include <gtest/gtest.h>

namespace {

/// A 4 x 2 bitmap whose pixel (x, y) has the colour (10x + y, 100 + y, 200, alpha 255 - x) in its own layout.
std::shared_ptr<NSBitmapImageRep> ramp(int samples, uint32_t format) {
    auto rep = std::make_shared<NSBitmapImageRep>(4, 2, 8, samples, samples == 4, false, NSCalibratedRGBColorSpace,
                                                  format);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // Rows are reached through rowAt, so the helper need not know how long a stored row
            // is.
            uint8_t* p = rep->rowAt(y) + samples * x;
            const uint8_t rgb[3] = {uint8_t(10 * x + y), uint8_t(100 + y), 200};
            const bool first = format & NSAlphaFirstBitmapFormat;
            if (samples == 4)
                p[first ? 0 : 3] = uint8_t(255 - x);
            // Colour values are stored as they are, even for the premultiplied layout; nothing is
            // multiplied by alpha here.
            std::copy(rgb, rgb + 3, p + (first ? 1 : 0));
        }
    return rep;
}

} // namespace

TEST(YKBitmapQImage, EveryByteLayoutGivesTheSameColours) {
    struct Case {
        const char* name;
        int samples;
        uint32_t format;
        bool premultiplied;
    };
    const Case cases[] = {
        {"alpha first, premultiplied", 4, NSAlphaFirstBitmapFormat, true},
        {"alpha first", 4, NSAlphaFirstBitmapFormat | NSAlphaNonpremultipliedBitmapFormat, false},
        {"alpha last", 4, NSAlphaNonpremultipliedBitmapFormat, false},
        {"no alpha", 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = YKQImageFromBitmap(*ramp(c.samples, c.format));
        ASSERT_EQ(image.size(), QSize(4, 2));
        EXPECT_EQ(image.format(),
                  c.premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
        const uchar* p = image.constScanLine(1) + 4 * 3; // pixel (3, 1)
        // By the ramp's formula red is 10 * 3 + 1 = 31, green 100 + 1 = 101 and alpha 255 - 3 =
        // 252. Three-sample bitmaps have no alpha, so 255 is expected.
        EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{31, 101, 200, c.samples == 4 ? 252 : 255}));
    }
}

TEST(YKBitmapQImage, ThumbnailsFitTheirBoundsKeepingProportionsAndAreNeverEnlarged) {
    const auto bitmap = ramp(4, NSAlphaFirstBitmapFormat | NSAlphaNonpremultipliedBitmapFormat);
    EXPECT_EQ(YKQImageFromBitmap(*bitmap, QSize(2, 2)).size(), QSize(2, 1));
    EXPECT_EQ(YKQImageFromBitmap(*bitmap, QSize(100, 100)).size(), QSize(4, 2));
    // Keeping proportions, a width of 1 would give a height of half a pixel, which is held at 1.
    EXPECT_EQ(YKQImageFromBitmap(*bitmap, QSize(1, 100)).size(), QSize(1, 1)) << "never shrunk to nothing";
    EXPECT_TRUE(YKQImageFromBitmap(*bitmap, QSize(0, 0)).isNull());
    const QImage half = YKQImageFromBitmap(*bitmap, QSize(2, 1));
    EXPECT_EQ(qRed(half.pixel(1, 0)), 20) << "nearest pixel: column 2 of row 0";
}
