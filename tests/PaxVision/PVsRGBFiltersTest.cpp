/*
 * Checks the sRGB transfer curve and a "push" that stretches bright pixels, each with its inverse.
 * The plain functions are tested on single values and RGB triples first, then the image filters
 * built around the same maths, where alpha and extent must pass through unchanged.
 */
#include "PVsRGBFilters.h"

#include <gtest/gtest.h>

TEST(PVsRGBFilters, TransferCurveInBothDirections) {
    EXPECT_NEAR(PVLinearTosRGB(0.5f), 0.7354f, 1e-4);
    EXPECT_NEAR(PVsRGBToLinear(PVLinearTosRGB(0.5f)), 0.5f, 1e-6);
    // 0.001 * 12.92 = 0.01292: near black the curve is a straight line.
    EXPECT_NEAR(PVLinearTosRGB(0.001f), 0.01292f, 1e-7); // the linear branch
    EXPECT_NEAR(PVsRGBToLinear(0.04f), 0.04f / 12.92f, 1e-8);
    EXPECT_NEAR(PVsRGBToLinear(0.04045f), std::pow((0.04045f + 0.055f) / 1.055f, 2.4f), 1e-8); // power branch
    for (float ends : {0.f, 1.f}) {
        EXPECT_NEAR(PVLinearTosRGB(ends), ends, 1e-6);
        EXPECT_NEAR(PVsRGBToLinear(ends), ends, 1e-6);
    }
    // Negative values keep their sign instead of becoming NaN.
    EXPECT_NEAR(PVLinearTosRGB(-0.5f), -0.7354f, 1e-4);
    EXPECT_NEAR(PVsRGBToLinear(-0.7354f), -0.5f, 1e-4);
}

TEST(PVsRGBFilters, PushStretchesTheBrightEndAndPullUndoesIt) {
    // With 0.6 as its largest value this pixel stays below the bend at 0.65, so it must come back
    // bit for bit.
    float low[3] = {0.6f, 0.3f, 0.1f};
    PVsRGBPush(low);
    EXPECT_EQ(low[0], 0.6f);
    EXPECT_EQ(low[2], 0.1f);
    float bright[3] = {1, 0.5f, 0};
    PVsRGBPush(bright);
    // Both channels grow by the same factor, 1.36575, so their 2:1 ratio and thus the hue are
    // kept.
    EXPECT_NEAR(bright[0], 1.36575f, 1e-5);
    EXPECT_NEAR(bright[1], 0.682875f, 1e-5);
    EXPECT_EQ(bright[2], 0);
    PVsRGBPull(bright);
    EXPECT_NEAR(bright[0], 1, 1e-5);
    EXPECT_NEAR(bright[1], 0.5f, 1e-5);
    // Black must stay exactly 0; a 0 / 0 in the scaling would give NaN and fail the comparison.
    float black[3] = {0, 0, 0};
    PVsRGBPush(black);
    EXPECT_EQ(black[0], 0);
    float edge[3] = {0.65f, 0.2f, 0.1f};
    PVsRGBPush(edge);
    EXPECT_NEAR(edge[0], 0.65f, 1e-6); // the two branches meet at 0.65
}

TEST(PVsRGBFilters, FiltersChangeColourOnlyAndNeedAnInput) {
    PVLinearTosRGBFilter toSRGB;
    PVsRGBToLinearFilter toLinear;
    PVsRGBPushFilter push;
    PVsRGBPullFilter pull;
    // The list type is spelled out because the four addresses have different pointer types, from
    // which none could be deduced.
    for (CIFilter* f : std::initializer_list<CIFilter*>{&toSRGB, &toLinear, &push, &pull})
        EXPECT_EQ(f->outputImage(), nullptr) << f->name();

    cv::Mat pixels(1, 2, CV_32FC4);
    pixels.at<cv::Vec4f>(0, 0) = cv::Vec4f(0.5f, 0.25f, 0, 0.5f);
    pixels.at<cv::Vec4f>(0, 1) = cv::Vec4f(1, 0.5f, 0, 1);
    // The origin is away from zero so that a filter that dropped it would fail the extent check.
    const auto image = CIImage::imageWithPixels(pixels, CGPointMake(2, 3));
    toSRGB.setInputImage(image);
    const auto encoded = toSRGB.outputImage();
    EXPECT_EQ(encoded->extent(), image->extent());
    // The curve applies to the stored 0.5 directly; dividing by the alpha of 0.5 first would give
    // another result.
    EXPECT_NEAR(encoded->pixels().at<cv::Vec4f>(0, 0)[0], 0.7354f, 1e-4);
    EXPECT_EQ(encoded->pixels().at<cv::Vec4f>(0, 0)[3], 0.5f);
    toLinear.setInputImage(encoded);
    EXPECT_NEAR(toLinear.outputImage()->pixels().at<cv::Vec4f>(0, 0)[1], 0.25f, 1e-6);

    const auto pushed = pv_imageByPushingsRGBDynamicRange(image);
    EXPECT_NEAR(pushed->pixels().at<cv::Vec4f>(0, 1)[0], 1.36575f, 1e-5);
    EXPECT_EQ(pushed->pixels().at<cv::Vec4f>(0, 1)[3], 1.f);
    const auto back = pv_imageByPullingsRGBDynamicRange(pushed);
    EXPECT_NEAR(back->pixels().at<cv::Vec4f>(0, 1)[1], 0.5f, 1e-5);
    EXPECT_EQ(pv_imageByPushingsRGBDynamicRange(nullptr), nullptr);
}
