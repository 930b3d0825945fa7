/*
 * Checks that the shared colour spaces keep one identity each, that the two video profiles turn
 * video codes into linear light, and that colours split into their components. Profiles that
 * cannot be found or parsed must come back as null, so callers have to test the result before use.
 */
#include "NSColor+YKBase.h"
#include "NSColor.h"
#include "YKColorSpace.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

TEST(YKColorSpace, SharedSpacesAreMadeOnce) {
    EXPECT_EQ(YKColorSpace::linearRGBColorSpace(), YKColorSpace::linearRGBColorSpace());
    EXPECT_EQ(YKColorSpaceLinearRGB(), YKColorSpaceLinearRGB());
    // The free function and the static method each hand out their own object, so the two cannot be
    // swapped where spaces are compared by pointer.
    EXPECT_NE(YKColorSpaceLinearRGB(), YKColorSpace::linearRGBColorSpace());
    EXPECT_EQ(YKColorSpaceGenericGray()->numberOfComponents(), 1);
    EXPECT_EQ(YKColorSpace::deviceRGBColorSpace()->kind(), CGColorSpace::Kind::DeviceRGB);
    EXPECT_EQ(YKColorSpace::hdtvRGBColorSpace(), YKColorSpace::hdtvRGBColorSpace());
}

TEST(YKColorSpace, VideoProfilesDecodeTheVideoCurve) {
    for (const auto& space : {YKColorSpace::hdtvRGBColorSpace(), YKColorSpace::sdtvRGBColorSpace()}) {
        ASSERT_TRUE(space);
        EXPECT_EQ(space->kind(), CGColorSpace::Kind::ICC);
        // Two opaque or half-clear samples share one row because toWorking converts in place: mid
        // grey tests the curve, and white with alpha 0.25 tests the end point and the alpha
        // channel.
        cv::Mat grey(1, 2, CV_32FC4, cv::Scalar(0.5, 0.5, 0.5, 1));
        grey.at<cv::Vec4f>(0, 1) = cv::Vec4f(1, 1, 1, 0.25f);
        space->toWorking(grey);
        // Video code 0.5 is linear ((0.5 + 0.099) / 1.099)^(1 / 0.45); white stays white; alpha is kept.
        EXPECT_NEAR(grey.at<cv::Vec4f>(0, 0)[1], 0.2596, 0.01) << space->name();
        EXPECT_NEAR(grey.at<cv::Vec4f>(0, 1)[1], 1.0, 0.01) << space->name();
        EXPECT_FLOAT_EQ(grey.at<cv::Vec4f>(0, 1)[3], 0.25f);
    }
    EXPECT_NE(YKColorSpace::hdtvRGBColorSpace()->name().find("HDTV"), std::string::npos);
    EXPECT_NE(YKColorSpace::sdtvRGBColorSpace()->name().find("SDTV"), std::string::npos);
}

TEST(YKColorSpace, AMissingProfileGivesNothingEachTime) {
    EXPECT_EQ(YKColorSpaceFromBundledProfile("YKBaseResources", "NoSuchProfile"), nullptr);
    EXPECT_EQ(YKColorSpaceFromBundledProfile("NoSuchBundle", "HDTV"), nullptr);
    EXPECT_EQ(CGColorSpace::createWithICCProfile({1, 2, 3, 4}), nullptr);
}

TEST(YKColorSpace, ColourComponents) {
    const NSColor colour(1, 0, 0.45, 1);
    float r, g, b, a;
    yk_getFloatRed(colour, &r, &g, &b, &a);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.0f);
    // The double 0.45 must be narrowed to float exactly once, otherwise this exact comparison
    // could miss by a rounding step.
    EXPECT_EQ(b, 0.45f);
    EXPECT_EQ(a, 1.0f);
    const CGColorRef cg = yk_createCGColor(NSColor(0.25, 0.5, 0.75, 0.5, false));
    EXPECT_EQ(cg->components, (std::array<double, 4>{0.25, 0.5, 0.75, 0.5}));
    EXPECT_EQ(cg->colorSpace->kind(), CGColorSpace::Kind::GenericRGB);
}
