#include "VLImageTool.h"

#include "YKImageTool.h"

#include <gtest/gtest.h>

namespace {

// An opaque alpha-first bitmap of one colour.
std::shared_ptr<NSBitmapImageRep> filled(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rep->rowAt(y) + x * 4;
            p[0] = 255, p[1] = r, p[2] = g, p[3] = b;
        }
    return rep;
}

std::vector<int> pixel(const NSBitmapImageRep& rep, int x, int y) {
    const uint8_t* p = rep.rowAt(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(VLImageTool, DrawsTheRepresentationAScreenShowsNotTheBiggest) {
    // A 10 x 10 point image holding a red 20 x 20 representation first and a blue 10 x 10 one.
    NSImage image(CGSize{10, 10});
    image.addRepresentation(filled(20, 20, 255, 0, 0));
    image.addRepresentation(filled(10, 10, 0, 0, 255));
    EXPECT_EQ(VLImageTool::bestRepresentation(image), image.representations()[1]);

    const auto drawn = VLImageTool::repFromImage(image, CGSize{10, 10}, YKImageScalingStretch);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(pixel(*drawn, 5, 5), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*YKImageTool::repFromImage(image, CGSize{10, 10}, 0), 5, 5),
              (std::vector<int>{255, 255, 0, 0}))
        << "the base library draws the biggest";

    // The plain conversion keeps the biggest pixel size; the capped one starts from the shown representation.
    const auto full = VLImageTool::repFromImage(image);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->pixelsWide(), 20);
    EXPECT_EQ(pixel(*full, 10, 10), (std::vector<int>{255, 0, 0, 255}));
    const auto capped = VLImageTool::repFromImage(image, 100);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->pixelsWide(), 10);

    // Without a representation of the image's size, the biggest is shown.
    NSImage other(CGSize{7, 7});
    other.addRepresentation(filled(4, 4, 0, 255, 0));
    other.addRepresentation(filled(8, 8, 255, 0, 0));
    EXPECT_EQ(VLImageTool::bestRepresentation(other), other.representations()[1]);
}

TEST(VLImageTool, NothingToDrawAnswersNothing) {
    const NSImage empty(CGSize{10, 10});
    EXPECT_EQ(VLImageTool::bestRepresentation(empty), nullptr);
    EXPECT_EQ(VLImageTool::repFromImage(empty, CGSize{10, 10}, YKImageScalingFit), nullptr);
    EXPECT_EQ(VLImageTool::repFromImage(empty, 128), nullptr);
    EXPECT_EQ(VLImageTool::repFromImage(empty), nullptr);
    EXPECT_EQ(VLImageTool::repFromRep(nullptr), nullptr);
    EXPECT_EQ(VLImageTool::repFromRep(nullptr, 128), nullptr);
    // A cap below one pixel has no answer rather than a negative size.
    EXPECT_EQ(VLImageTool::repFromRep(filled(4, 4, 1, 2, 3), 0), nullptr);
    EXPECT_EQ(VLImageTool::repFromRep(filled(4, 4, 1, 2, 3), -5), nullptr);
}

TEST(VLImageTool, CappedSizesKeepTheShapeAndAtLeastOnePixel) {
    struct Case {
        int w, h, maxSize, expectedW, expectedH;
    };
    const Case cases[] = {
        {400, 100, 128, 128, 32}, {100, 400, 128, 32, 128}, {100, 50, 128, 100, 50},
        {128, 64, 128, 128, 64},  {129, 3, 128, 128, 2},    {1000, 2, 128, 128, 1}, // thin: one pixel, not none
        {3, 5000, 64, 1, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " max " << c.maxSize);
        const auto rep = VLImageTool::repFromRep(filled(c.w, c.h, 10, 20, 30), c.maxSize);
        ASSERT_TRUE(rep);
        EXPECT_EQ(rep->pixelsWide(), c.expectedW);
        EXPECT_EQ(rep->pixelsHigh(), c.expectedH);
        EXPECT_TRUE(rep->isAlphaFirst());
        EXPECT_EQ(rep->bytesPerRow() % 16, 0u);
        EXPECT_EQ(pixel(*rep, rep->pixelsWide() / 2, rep->pixelsHigh() / 2), (std::vector<int>{255, 10, 20, 30}));
    }
    // The operation reaches the core conversion: fitting a wide picture in a square leaves transparent bands.
    const auto fit = VLImageTool::repFromImage(*NSImage::imageWithBitmap(filled(20, 10, 9, 9, 9)), CGSize{10, 10},
                                               YKImageScalingFit);
    ASSERT_TRUE(fit);
    EXPECT_EQ(pixel(*fit, 5, 0)[0], 0);
    EXPECT_EQ(pixel(*fit, 5, 5)[0], 255);
}

} // namespace
