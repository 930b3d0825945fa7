/*
 * Checks geometry, colour and compositing operations on images by comparing resulting extents and
 * single pixels. Most geometry cases use a ramp whose red value is the column divided by the
 * width, so a pixel's value tells where it came from. Colour cases start from a uniform mid grey,
 * which makes the expected arithmetic short. Several calls must return the very same image when
 * there is nothing to do.
 */
#include "CIImage+PaxBase.h"
#include "NSException.h"

#include "CIImageTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

TEST(CIImagePaxBase, OrientationsMoveCornersAndPixels) {
    const double w = 40, h = 30;
    // Where the source corners (0, 0) and (w, h) land, and the size of the result.
    const struct {
        // Two opposite corners fix the turn and the mirroring. For orientation 6, (0, 0) goes to
        // (0, 40) and (40, 30) to (30, 0), which is x' = y and y' = 40 - x; orientations 5 to 8
        // swap width and height.
        unsigned orientation;
        CGPoint origin, far;
        CGSize size;
    } cases[] = {
        {1, {0, 0}, {40, 30}, {40, 30}}, {2, {40, 0}, {0, 30}, {40, 30}}, {3, {40, 30}, {0, 0}, {40, 30}},
        {4, {0, 30}, {40, 0}, {40, 30}}, {5, {30, 40}, {0, 0}, {30, 40}}, {6, {0, 40}, {30, 0}, {30, 40}},
        {7, {0, 0}, {30, 40}, {30, 40}}, {8, {30, 0}, {0, 40}, {30, 40}},
    };
    const auto image = RampImage(40, 30);
    for (const auto& c : cases) {
        const CGAffineTransform t = yk_transformForOrientation(c.orientation, w, h);
        EXPECT_EQ(CGPointApplyAffineTransform({0, 0}, t), c.origin) << c.orientation;
        EXPECT_EQ(CGPointApplyAffineTransform({w, h}, t), c.far) << c.orientation;
        const auto turned = yk_imageByApplyingOrientation(image, c.orientation);
        EXPECT_EQ(turned->extent(), CGRectMake(0, 0, c.size.width, c.size.height)) << c.orientation;
        // The pixel next to the source origin follows the origin corner.
        const double px = c.origin.x == 0 ? 0 : c.origin.x - 1, py = c.origin.y == 0 ? 0 : c.origin.y - 1;
        // A corner on the far edge is one past the last pixel. For orientation 3 it lands on (40,
        // 30), so the pixel is read at (39, 29).
        EXPECT_EQ(PixelOf(turned, px, py), PixelOf(image, 0, 0)) << c.orientation;
    }
    try {
        // Orientations run from 1 to 8, so 9 is the first value past the range.
        yk_imageByApplyingOrientation(image, 9);
        FAIL() << "orientation 9 was accepted";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Invalid orientation");
    }
    EXPECT_EQ(yk_imageByRotating(image, 1)->extent(), yk_imageByRotatingLeft(image)->extent());
    EXPECT_EQ(PixelOf(yk_imageByRotating(image, -1), 0, -1), PixelOf(yk_imageByRotatingRight(image), 0, -1));
}

TEST(CIImagePaxBase, ScalingToAMaximumSize) {
    const auto image = RampImage(400, 300);
    // The longer side already fits, so the same object comes back.
    EXPECT_EQ(yk_imageByScalingToMaxSize(image, 400), image);
    // The factor is 100 / 400 = 0.25, which makes the height 300 * 0.25 = 75.
    EXPECT_EQ(yk_imageByScalingToMaxSize(image, 100)->extent(), CGRectMake(0, 0, 100, 75));
    const auto lanczos = yk_imageByScalingToMaxSize(image, 100, true);
    EXPECT_EQ(lanczos->extent(), CGRectMake(0, 0, 100, 75));
    EXPECT_NEAR(PixelOf(lanczos, 50, 40)[0], 0.5, 0.01);
    // The crop keeps the unscaled origin of the extent.
    EXPECT_EQ(yk_imageByScalingToMaxSize(RampImage(400, 300, {8, 4}), 100, true)->extent(), CGRectMake(8, 4, 100, 75));
}

TEST(CIImagePaxBase, SquaresAndStandardExtents) {
    const auto wide = RampImage(40, 20, {5, 7});
    EXPECT_EQ(yk_imageWithStandardExtent(wide)->extent(), CGRectMake(0, 0, 40, 20));
    const auto standard = RampImage(4, 4);
    // An extent that already starts at (0, 0) needs no new image.
    EXPECT_EQ(yk_imageWithStandardExtent(standard), standard);

    const auto square = yk_imageByCroppingToSquare(RampImage(40, 20));
    // The longer side loses (40 - 20) / 2 = 10 columns at each end, and the rest moves back to the
    // origin.
    EXPECT_EQ(square->extent(), CGRectMake(0, 0, 20, 20));
    EXPECT_FLOAT_EQ(PixelOf(square, 0, 0)[0], 10.0f / 40); // columns 10…29 kept

    const auto extended = yk_imageByExtendingToSquareWithBackgroundColor(RampImage(40, 20), {0, 0, 1, 1});
    // The missing 20 rows are shared equally, 10 below and 10 above. Row 2 is therefore
    // background, and the source's bottom row appears at y = 10.
    EXPECT_EQ(extended->extent(), CGRectMake(0, 0, 40, 40));
    EXPECT_EQ(PixelOf(extended, 20, 2), cv::Vec4f(0, 0, 1, 1));
    EXPECT_EQ(PixelOf(extended, 0, 10), PixelOf(RampImage(40, 20), 0, 0));

    // The extent becomes 0.5 to 10.5 by 0.25 to 10.25. Rounding inwards leaves 1 to 10 on both
    // axes, or 9 by 9 whole pixels.
    const auto moved = RampImage(10, 10)->imageByApplyingTransform(CGAffineTransformMakeTranslation(0.5, 0.25));
    EXPECT_EQ(yk_imageByCroppingToIntegralInnerRect(moved)->extent(), CGRectMake(1, 1, 9, 9));

    const auto stretched = yk_imageByStretchingToExtent(RampImage(10, 10), CGRectMake(100, 50, 20, 40));
    EXPECT_EQ(stretched->extent(), CGRectMake(100, 50, 20, 40));
    // x = 119 is the last of 20 columns and stems from the last source column, 9 of 10, hence
    // about 0.9.
    EXPECT_NEAR(PixelOf(stretched, 119, 50)[0], 0.9, 0.05);
    EXPECT_EQ(yk_extentString(RampImage(3, 2, {1, 1})), "(origin:1.000000,1.000000 size:3.000000x2.000000)");
    EXPECT_EQ(yk_extentString(nullptr), "(origin:0.000000,0.000000 size:0.000000x0.000000)");
}

TEST(CIImagePaxBase, ColourTemperatureWhitePoints) {
    // The lookup is mirrored around 6500: 13000 - 3000 = 10000.
    const CIColor last = yk_whitePointForColorTemperature(3000); // looks up 10000
    EXPECT_FLOAT_EQ(float(last.red), 0.6268f);
    EXPECT_FLOAT_EQ(float(last.green), 0.7039f);
    const CIColor between = yk_whitePointForColorTemperature(9500); // looks up 3500
    // 3500 lies between the table entries 2800 and 4600. The lower entry weighs 1100 / 1800 =
    // 0.61, so green comes to about 0.564.
    const float f = (4600.0f - 3500.0f) / (4600.0f - 2800.0f);
    EXPECT_FLOAT_EQ(float(between.green), (0.4461f - 0.7494f) * f + 0.7494f);
    EXPECT_FLOAT_EQ(float(between.blue), (0.1054f - 0.5051f) * f + 0.5051f);
    // 6500 mirrors onto itself and is neutral white, which is why the image below stays unchanged.
    EXPECT_EQ(yk_whitePointForColorTemperature(6500), (CIColor{1, 1, 1, 1}));
    // Mirrored, these give -7000 and 999; both end up with the same green value.
    EXPECT_EQ(yk_whitePointForColorTemperature(20000).green, yk_whitePointForColorTemperature(12001).green);
    const auto image = RampImage(4, 4);
    EXPECT_EQ(PixelOf(yk_imageWithColorTemperature(image, 6500), 2, 2), PixelOf(image, 2, 2));
}

TEST(CIImagePaxBase, ColourAndCompositing) {
    cv::Mat grey(8, 8, CV_32FC4, cv::Scalar(0.5, 0.5, 0.5, 1));
    const auto image = CIImage::imageWithPixels(grey);
    // The corner must stay opaque and the extent unchanged, although a plain blur would fade at
    // the border and grow outwards.
    EXPECT_NEAR(PixelOf(yk_blurredImageWithRadius(image, 3), 0, 0)[3], 1.0, 1e-5);
    EXPECT_EQ(yk_blurredImageWithRadius(image, 3)->extent(), image->extent());
    EXPECT_FLOAT_EQ(PixelOf(yk_imageByDissolving(image, 0.25f), 1, 1)[3], 0.25f);
    EXPECT_FLOAT_EQ(PixelOf(yk_imageByInverting(image), 1, 1)[0], 0.5f);
    // One exposure step doubles the value: 0.5 * 2 = 1.
    EXPECT_FLOAT_EQ(PixelOf(yk_imageWithExposureDelta(image, 1), 1, 1)[0], 1.0f);
    EXPECT_FLOAT_EQ(PixelOf(yk_imageWithBias(image, {0.25, 0, 0, 0}), 1, 1)[0], 0.75f);
    // The rectangle reaches far past the 8-pixel image and covers rows 2 and 3. Row 3 is darkened
    // to half, while row 5 keeps its 0.5.
    const auto marked = yk_imageByMarkingRect(image, CGRectMake(2, 2, 100, 2));
    EXPECT_FLOAT_EQ(PixelOf(marked, 3, 3)[0], 0.25f);
    EXPECT_FLOAT_EQ(PixelOf(marked, 3, 5)[0], 0.5f);
    const auto vignette = yk_imageWithVignetting(image, 1.0f);
    EXPECT_LT(PixelOf(vignette, 0, 0)[0], PixelOf(vignette, 4, 4)[0]);
    try {
        yk_imageByCompositingOverBackgroundImage(image, nullptr);
        FAIL() << "a missing background was accepted";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), NSInvalidArgumentException);
        EXPECT_EQ(e.reason(), "background == nil");
    }
    EXPECT_THROW(yk_imageByMaximumCompositingOverBackgroundImage(image, nullptr), NSException);
    // A missing source image yields null, unlike a missing background, which throws.
    EXPECT_EQ(yk_imageByInverting(nullptr), nullptr);
    EXPECT_EQ(yk_vectorWithRect(CGRectMake(1, 2, 3, 4)), (CIVector{1, 2, 3, 4}));
}
