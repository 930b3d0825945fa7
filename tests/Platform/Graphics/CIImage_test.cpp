/*
 * Follows pixels through the image pipeline: in from bitmap bytes or float matrices, through
 * transforms, crops, blurs and compositing, and out again by rendering or by sampling single
 * pixels. Two results are checked side by side, the extent, which may be fractional, offset or
 * infinite, and the colours at chosen points. Coordinates have their origin at the bottom left,
 * and working pixels are premultiplied floats. Filters looked up by name give no image until the
 * inputs they need have been set.
 */
#include "CIContext.h"
#include "CIFilter.h"
#include "CIFilters.h"
#include "CIImage.h"
#include "NSException.h"

#include "CIImageTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

TEST(CIImage, EightBitPixelsSurviveTheWorkingSpaceUnchanged) {
    for (CGColorSpace::Kind kind : {CGColorSpace::Kind::GenericRGB, CGColorSpace::Kind::LinearRGB}) {
        const auto space = CGColorSpace::create(kind);
        // One row holds all 256 byte values in red and, reversed, in green. Alpha stays 255, so
        // premultiplying loses nothing and the bytes can be compared exactly.
        std::vector<uint8_t> argb(256 * 4);
        for (int i = 0; i < 256; ++i) {
            argb[4 * i] = 255;
            argb[4 * i + 1] = uint8_t(i), argb[4 * i + 2] = uint8_t(255 - i), argb[4 * i + 3] = uint8_t(i / 2);
        }
        auto image = CIImage::imageWithBitmapData(argb.data(), 256 * 4, {256, 1}, CIFormat::ARGB8, space);
        EXPECT_EQ(image->extent(), CGRectMake(0, 0, 256, 1));
        std::vector<uint8_t> back(256 * 4);
        CIContext().render(*image, back.data(), 256 * 4, image->extent(), CIFormat::ARGB8, space);
        EXPECT_EQ(back, argb);
    }
}

TEST(CIImage, PartlyTransparentPixelsRoundTripWithinOneStep) {
    // No colour byte exceeds its pixel's alpha (200 against 201 is the closest), so clamping to
    // alpha cannot disturb the round trip. The one step of tolerance is for rounding.
    const uint8_t rgba[] = {100, 50, 25, 128, 10, 0, 200, 201};
    auto image = CIImage::imageWithBitmapData(rgba, 8, {2, 1}, CIFormat::RGBA8, nullptr);
    uint8_t back[8];
    CIContext().render(*image, back, 8, image->extent(), CIFormat::RGBA8, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(back[i], rgba[i], 1) << i;
}

TEST(CIImage, QuarterTurnMapsCornersExactly) {
    // Orientation 6 of a 40 × 30 image: (0, 0) goes to (0, 40) and (40, 30) to (30, 0).
    auto image = RampImage(40, 30);
    // The matrix maps (x, y) to (y, 40 - x). Source pixel (0, 0) spans x from 0 to 1, which
    // becomes y from 39 to 40, hence row 39 and not 40 below.
    auto turned = image->imageByApplyingTransform(CGAffineTransformMake(0, -1, 1, 0, 0, 40));
    EXPECT_EQ(turned->extent(), CGRectMake(0, 0, 30, 40));
    // The bottom-left pixel of the source (column 0, bottom row) becomes the top-left pixel.
    EXPECT_EQ(PixelOf(turned, 0, 39), PixelOf(image, 0, 0));
    EXPECT_EQ(PixelOf(turned, 29, 0), PixelOf(image, 39, 29));
}

TEST(CIImage, TranslationsKeepPixelsAndMoveTheExtent) {
    auto image = RampImage(8, 6);
    auto moved = image->imageByApplyingTransform(CGAffineTransformMakeTranslation(10, -3));
    EXPECT_EQ(moved->extent(), CGRectMake(10, -3, 8, 6));
    // Undoing the move gives 13 - 10 = 3 and -1 + 3 = 2.
    EXPECT_EQ(PixelOf(moved, 13, -1), PixelOf(image, 3, 2));
    auto half = image->imageByApplyingTransform(CGAffineTransformMakeTranslation(0.5, 0.5));
    EXPECT_EQ(half->extent(), CGRectMake(0.5, 0.5, 8, 6));
    // The half-pixel shift spans 0.5 to 8.5 across and 0.5 to 6.5 up, so whole pixels need 0 to 9
    // and 0 to 7.
    EXPECT_EQ(CGRectIntegral(half->extent()), CGRectMake(0, 0, 9, 7));
}

TEST(CIImage, ScalingShrinksTheExtent) {
    auto image = RampImage(400, 300);
    auto small = image->imageByApplyingTransform(CGAffineTransformMakeScale(0.25, 0.25));
    EXPECT_EQ(small->extent(), CGRectMake(0, 0, 100, 75));
    // The centre of pixel 50 is 50.5, which is 202 in the source, while source pixel 200 has its
    // centre at 200.5. The tolerance covers that offset along the ramp.
    EXPECT_NEAR(PixelOf(small, 50, 37)[0], PixelOf(image, 200, 150)[0], 0.01);
    auto lanczos = CILanczosScaleTransform(image, 0.25);
    EXPECT_EQ(lanczos->extent(), CGRectMake(0, 0, 100, 75));
    EXPECT_NEAR(PixelOf(lanczos, 50, 37)[1], PixelOf(image, 200, 150)[1], 0.01);
}

TEST(CIImage, CroppingAndClamping) {
    auto image = RampImage(10, 10, {5, 5});
    // The image spans 5 to 15 both ways, so the crop keeps 5 to 8 across and the full height.
    // Column 8 is the first one outside and reads as transparent.
    auto cropped = image->imageByCroppingToRect(CGRectMake(0, 0, 8, 100));
    EXPECT_EQ(cropped->extent(), CGRectMake(5, 5, 3, 10));
    EXPECT_EQ(PixelOf(cropped, 8, 6), cv::Vec4f(0, 0, 0, 0));
    EXPECT_TRUE(image->imageByCroppingToRect(CGRectMake(100, 100, 5, 5))->isEmpty());

    auto clamped = image->imageByClampingToExtent();
    EXPECT_TRUE(clamped->isInfinite());
    // Points outside take the nearest edge pixel: -100 becomes column 5, and 1000 becomes 14, the
    // last row and column.
    EXPECT_EQ(PixelOf(clamped, -100, 5), PixelOf(image, 5, 5));
    EXPECT_EQ(PixelOf(clamped, 1000, 1000), PixelOf(image, 14, 14));
}

TEST(CIImage, BlurOfAClampedImageKeepsItsEdges) {
    cv::Mat grey(20, 20, CV_32FC4, cv::Scalar(0.5, 0.5, 0.5, 1));
    auto image = CIImage::imageWithPixels(grey);
    // Clamping must come before the blur, so that the kernel finds opaque grey beyond the border.
    // The crop then makes the infinite result finite again.
    auto clampedBlur = CIGaussianBlur(image->imageByClampingToExtent(), 4)->imageByCroppingToRect(image->extent());
    EXPECT_EQ(clampedBlur->extent(), image->extent());
    EXPECT_NEAR(PixelOf(clampedBlur, 0, 0)[3], 1.0f, 1e-5);
    auto plainBlur = CIGaussianBlur(image, 4);
    // Three radii of 4 add 12 on each side: 20 + 24 = 44. At the corner most of the kernel falls
    // on transparent surroundings, so alpha drops below one half.
    EXPECT_EQ(plainBlur->extent(), CGRectMake(-12, -12, 44, 44));
    EXPECT_LT(PixelOf(plainBlur, 0, 0)[3], 0.5f);
}

TEST(CIImage, CompositingOverAColour) {
    cv::Mat half(2, 2, CV_32FC4, cv::Scalar(0.5, 0, 0, 0.5)); // straight red at half opacity
    auto over = CISourceOverCompositing(CIImage::imageWithPixels(half), CIImage::imageWithColor({0, 0, 1, 1}));
    EXPECT_TRUE(over->isInfinite());
    // Source plus backdrop times (1 - 0.5): red stays 0.5, blue becomes 0.5 and alpha 0.5 + 0.5 =
    // 1. Outside the small image the backdrop shows unchanged.
    EXPECT_EQ(PixelOf(over, 1, 1), cv::Vec4f(0.5f, 0, 0.5f, 1));
    EXPECT_EQ(PixelOf(over, -50, 70), cv::Vec4f(0, 0, 1, 1));
    auto maximum = CIMaximumCompositing(CIImage::imageWithPixels(half), CIImage::imageWithColor({0, 0, 0, 1}));
    // The maximum is taken channel by channel, alpha included, so red comes from one image and
    // alpha from the other.
    EXPECT_EQ(PixelOf(maximum, 0, 0), cv::Vec4f(0.5f, 0, 0, 1));
}

TEST(CIImage, FiltersByNameUseTheirDefaults) {
    auto filter = CIFilter::filterWithName("CIColorControls");
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->outputImage(), nullptr); // no input image yet
    filter->setInputImage(RampImage(4, 4));
    filter->setValue(0.0, kCIInputSaturationKey);
    // With saturation 0 the three colour channels must be equal, whatever grey they give.
    const cv::Vec4f p = PixelOf(filter->outputImage(), 3, 0);
    EXPECT_FLOAT_EQ(p[0], p[1]);
    EXPECT_FLOAT_EQ(p[1], p[2]);
    EXPECT_EQ(CIFilter::filterWithName("NoSuchFilter"), nullptr);
}

TEST(CIImage, AnalysisFiltersAnswerToTheirNames) {
    cv::Mat speckled(3, 3, CV_32FC4, cv::Scalar(0.2, 0.2, 0.2, 1));
    speckled.at<cv::Vec4f>(1, 1) = cv::Vec4f(1, 1, 1, 1); // one bright outlier the median removes
    const CIImageRef image = CIImage::imageWithPixels(speckled);

    auto median = CIFilter::filterWithName("CIMedianFilter");
    ASSERT_TRUE(median);
    median->setInputImage(image);
    EXPECT_EQ(PixelOf(median->outputImage(), 1, 1), cv::Vec4f(0.2f, 0.2f, 0.2f, 1));

    auto difference = CIFilter::filterWithName("CIDifferenceBlendMode");
    ASSERT_TRUE(difference);
    difference->setInputImage(image);
    EXPECT_EQ(difference->outputImage(), nullptr); // no background yet
    difference->setValue(CIImage::imageWithColor({0.2, 0.2, 0.2, 1}), kCIInputBackgroundImageKey);
    EXPECT_NEAR(PixelOf(difference->outputImage(), 1, 1)[0], 0.8f, 1e-6);
    EXPECT_NEAR(PixelOf(difference->outputImage(), 0, 0)[0], 0.0f, 1e-6);

    auto average = CIFilter::filterWithName("CIAreaAverage");
    ASSERT_TRUE(average);
    average->setInputImage(image);
    EXPECT_EQ(average->outputImage(), nullptr); // no extent yet
    average->setValue(CIVector{0, 0, 3, 3}, kCIInputExtentKey);
    // Eight pixels of 0.2 and one of 1 add up to 2.6, about 0.289 over nine. The average is read
    // from pixel (0, 0) of the result.
    EXPECT_NEAR(PixelOf(average->outputImage(), 0, 0)[0], (8 * 0.2f + 1) / 9, 1e-6);
}

TEST(CIImage, ComputedImagesGetTheirIntegralRectangle) {
    CGRect seen{};
    // Nothing renders the image before seen is checked, so the callback has to run during this
    // call. It gets the whole-pixel rectangle around 0.5 to 9.5, while the image keeps its
    // fractional extent.
    auto image = CIImage::imageWithExtent(CGRectMake(0.5, 0.5, 9, 9), [&](cv::Mat& out, const CGRect& rect) {
        seen = rect;
        out.setTo(cv::Scalar(1, 1, 1, 1));
    });
    EXPECT_EQ(seen, CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(image->extent(), CGRectMake(0.5, 0.5, 9, 9));
}
