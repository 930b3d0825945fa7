/*
 * Bakes small synthetic images into byte buffers, bitmaps and sampled colours, and compares the
 * results with values worked out by hand. Source pixels are premultiplied float RGBA with the top
 * row first, while image coordinates grow upwards. The two local helpers build a uniform image and
 * turn a thrown NSException into comparable text. Missing, empty and infinite images run through
 * the same entry points, where some calls throw and others return a zero-sized object.
 */
#include "CIImage+PaxBaseBaking.h"
#include "NSException.h"
#include "YKColorSpace.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace {

// cv::Mat takes rows before columns, hence h before w. The colour is stored unchanged, so callers
// must already have multiplied it by alpha.
CIImageRef solid(int w, int h, cv::Scalar premultiplied, CGPoint origin = {}) {
    return CIImage::imageWithPixels(cv::Mat(h, w, CV_32FC4, premultiplied), origin);
}

// Falls back to the name when the reason is empty, so a caller can compare either with one string.
// If nothing is thrown, the text "no exception" makes the comparison fail readably; other
// exception types pass through.
std::string reasonOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const NSException& e) {
        return e.reason().empty() ? e.name() : e.reason();
    }
    return "no exception";
}

} // namespace

TEST(CIImageBaking, PlanesHaveAlignedRows) {
    cv::Mat m(3, 10, CV_32FC4, cv::Scalar(0, 0, 0, 1));
    // A single red pixel at the end of the first row shows both which plane was extracted and that
    // the top row comes first.
    m.at<cv::Vec4f>(0, 9) = cv::Vec4f(1, 0, 0, 1);
    const auto image = CIImage::imageWithPixels(m);
    // A plane has one byte per pixel, so a row needs 10 bytes, rounded up to the alignment: 16
    // gives 16, 1 gives 10 and 4 gives 12.
    const struct { size_t alignment, rowBytes; } cases[] = {{16, 16}, {1, 10}, {4, 12}};
    for (const auto& c : cases) {
        size_t w = 0, h = 0, rowBytes = 0;
        const auto plane = yk_bakedPlaneData(image, kCGImageAlphaPremultipliedFirst, CIFormat::ARGB8, 8, 32,
                                             c.alignment, YKColorSpaceGenericRGB(), nullptr, 1, &w, &h, &rowBytes);
        EXPECT_EQ(w, 10u);
        EXPECT_EQ(h, 3u);
        EXPECT_EQ(rowBytes, c.rowBytes);
        // Stops here on a wrong size, because the lines below index into the plane.
        ASSERT_EQ(plane->size(), c.rowBytes * 3);
        EXPECT_EQ((*plane)[9], 255); // red of the top-right pixel: byte 1 of A R G B
        EXPECT_EQ((*plane)[8], 0);
    }
    EXPECT_EQ(reasonOf([&] { yk_bakedPlaneData(image, 0, CIFormat::RGBA16, 16, 64, 1, nullptr, nullptr, 0); }),
              "bpc != 8 || bpp != 32");
}

TEST(CIImageBaking, BakingUsesTheIntegralExtentAndReusesLongEnoughBuffers) {
    // The shifted extent runs from 0.5 to 9.5 on both axes. Rounding outwards gives 0 to 10, so a
    // 9-pixel side bakes as 10.
    const auto image =
        solid(9, 9, {0.25, 0.25, 0.25, 1})->imageByApplyingTransform(CGAffineTransformMakeTranslation(0.5, 0.5));
    EXPECT_EQ(yk_bakingExtent(image), CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(yk_bakingSize(nullptr), (CGSize{0, 0}));
    // The bake needs 10 * 10 * 4 = 400 bytes. With 7 to spare the buffer is long enough, and the
    // same shared object must come back.
    auto buffer = std::make_shared<std::vector<uint8_t>>(10 * 10 * 4 + 7);
    size_t w = 0, h = 0, rowBytes = 0;
    const auto baked = yk_bakedData(image, kCGImageAlphaPremultipliedFirst, CIFormat::ARGB8, 8, 32,
                                    YKColorSpaceGenericRGB(), nullptr, buffer, &w, &h, &rowBytes);
    EXPECT_EQ(baked, buffer);
    EXPECT_EQ(rowBytes, 40u);
    // Ten bytes cannot hold the 400 needed, so the result has the full size instead of that of the
    // buffer passed in.
    const auto fresh = yk_bakedData(image, kCGImageAlphaPremultipliedFirst, CIFormat::ARGB8, 8, 32,
                                    YKColorSpaceGenericRGB(), nullptr, std::make_shared<std::vector<uint8_t>>(10));
    EXPECT_EQ(fresh->size(), 400u);

    EXPECT_EQ(reasonOf([] { yk_bakedData(CIImage::emptyImage(), 2, CIFormat::ARGB8, 8, 32, nullptr, nullptr); }),
              "w == 0 || h == 0");
    // Pixels narrower than the format would overrun the rows.
    EXPECT_EQ(reasonOf([&] { yk_bakedData(image, 2, CIFormat::RGBAf, 8, 32, nullptr, nullptr); }), "context == nil");
}

TEST(CIImageBaking, BakedImagesAndBitmaps) {
    // Premultiplied (0.5, 0.25, 0) at alpha 0.5 is the straight colour (1, 0.5, 0). The origin (2,
    // 2) must not show up in the baked extent below.
    const auto image = solid(4, 3, {0.5, 0.25, 0, 0.5}, {2, 2});
    const auto linear = yk_bakedLinearFloatImage(image);
    EXPECT_EQ(linear->extent(), CGRectMake(0, 0, 4, 3));
    EXPECT_FLOAT_EQ(linear->pixels().at<cv::Vec4f>(0, 0)[0], 0.5f); // no alpha kept: as if over black
    EXPECT_FLOAT_EQ(linear->pixels().at<cv::Vec4f>(0, 0)[3], 1.0f);
    const auto eight = yk_baked8bitImage(image);
    // Half alpha becomes 128 of 255, or 0.50196, so the tolerance has to allow for one rounding to
    // 8 bits.
    EXPECT_NEAR(eight->pixels().at<cv::Vec4f>(0, 0)[3], 0.5f, 0.003);

    const auto rgba = yk_bakedRGBAImageRep(image);
    EXPECT_EQ(rgba->pixelsWide(), 4);
    EXPECT_EQ(rgba->bytesPerRow(), 16u);
    // Byte 3 is the first pixel's alpha: 0.5 * 255 = 127.5, rounded up to 128.
    EXPECT_EQ(rgba->bitmapData()[3], 128);
    const auto grey = yk_bakedGrayImageRep(solid(2, 2, {1, 1, 1, 1}));
    EXPECT_EQ(grey->samplesPerPixel(), 1);
    EXPECT_EQ(grey->bitmapData()[0], 255);
    // 4 pixels of 4 components at 4 bytes each make 64 bytes a row.
    EXPECT_EQ(yk_copyAsBakedFloatImage(image)->bytesPerRow(), 64u);

    // A plain colour image has no bounds, so no bitmap size can be derived from it and the bake
    // has to refuse.
    const auto infinite = CIImage::imageWithColor({1, 0, 0, 1});
    EXPECT_EQ(reasonOf([&] { yk_bakedRGBImageRep(infinite); }), "CGRectIsInfinite(extent)");
    EXPECT_EQ(reasonOf([&] { yk_bakedImageRep(image, NSDeviceRGBColorSpace, 4, 16, true, true); }),
              "floating && bpc != 32");
    EXPECT_EQ(reasonOf([&] { yk_copyAsBakedFloatImage(infinite); }), "cannot bake CIImage with infinite extent");
    const auto nsimage = yk_getNSImage(image);
    EXPECT_EQ(nsimage->size(), (CGSize{4, 3}));
}

TEST(CIImageBaking, NoImageBakesAsTheZeroExtent) {
    // A null image is treated like an empty one. Functions that return bytes or a baked image
    // throw, while those creating bitmaps return an object 0 pixels wide and high.
    EXPECT_EQ(reasonOf([] { yk_bakedData(nullptr, 2, CIFormat::ARGB8, 8, 32, nullptr, nullptr); }), "w == 0 || h == 0");
    EXPECT_EQ(reasonOf([] { yk_baked8bitImage(nullptr); }), "w == 0 || h == 0");
    EXPECT_EQ(reasonOf([] { yk_bakedPlaneData(nullptr, 2, CIFormat::ARGB8, 8, 32, 1, nullptr, nullptr, 0); }),
              "w == 0 || h == 0");
    for (const auto& rep : {yk_bakedRGBAImageRep(nullptr), yk_copyAsBakedFloatImage(nullptr), yk_createCGImage(nullptr),
                            yk_createCGImage(CIImage::emptyImage())}) {
        ASSERT_TRUE(rep);
        EXPECT_EQ(rep->pixelsWide(), 0);
        EXPECT_EQ(rep->pixelsHigh(), 0);
    }
    const auto nsimage = yk_getNSImage(nullptr);
    ASSERT_TRUE(nsimage);
    EXPECT_EQ(nsimage->size(), (CGSize{0, 0}));
    // Starting from 9 shows that the call really writes zero rather than leaving the array
    // untouched.
    double c[4] = {9, 9, 9, 9};
    yk_getMaximumColorComps(nullptr, c);
    EXPECT_EQ(c[3], 0);
}

TEST(CIImageBaking, SamplingColours) {
    cv::Mat m(4, 4, CV_32FC4, cv::Scalar(0, 0, 0, 0));
    // Row 3 of the matrix is the bottom row, so with origin (10, 20) this pixel sits at image
    // point (11, 20).
    m.at<cv::Vec4f>(3, 1) = cv::Vec4f(0.5f, 0.25f, 0, 0.5f); // bottom row, column 1
    const auto image = CIImage::imageWithPixels(m, {10, 20});
    double c[4];
    // Sampling divides by alpha: 0.5 / 0.5 = 1 and 0.25 / 0.5 = 0.5, while alpha itself stays 0.5.
    yk_getColorComps(image, c, {11, 20}, 0);
    EXPECT_DOUBLE_EQ(c[0], 1.0);
    EXPECT_DOUBLE_EQ(c[1], 0.5);
    EXPECT_DOUBLE_EQ(c[2], 0.0);
    EXPECT_DOUBLE_EQ(c[3], 0.5);
    // Whole coordinates hit one pixel exactly. Half a step further in x and y, four pixels share
    // equally, and just one of them has alpha: 0.5 / 4 = 0.125.
    EXPECT_EQ(yk_colorAtPoint(image, {11, 20}, 0), (CIColor{1, 0.5, 0, 0.5}));
    // Between pixel centres the colour is interpolated.
    EXPECT_DOUBLE_EQ(yk_colorAtPoint(image, {11.5, 20.5}, 0).alpha, 0.125);
    // x = 9 lies left of the extent, which starts at 10, and gives transparent black. An image
    // without bounds gives the same.
    EXPECT_EQ(yk_colorAtPoint(image, {9, 20}, 0), (CIColor{0, 0, 0, 0}));
    EXPECT_EQ(yk_colorAtPoint(CIImage::imageWithColor({1, 1, 1, 1}), {0, 0}, 0), (CIColor{0, 0, 0, 0}));
    // Blurring mixes the pixel with its transparent neighbours, so its alpha falls below 0.5
    // without reaching zero.
    const auto blurred = yk_colorAtPoint(image, {11, 20}, 1.0);
    EXPECT_GT(blurred.alpha, 0.0);
    EXPECT_LT(blurred.alpha, 0.5);

    double maximum[4], minimum[4];
    yk_getMaximumColorComps(image, maximum);
    yk_getMinimumColorComps(image, minimum);
    EXPECT_DOUBLE_EQ(maximum[3], 0.5);
    EXPECT_DOUBLE_EQ(minimum[3], 0.0);
}
