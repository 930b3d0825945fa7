/*
 * Checks a camera lens model that maps image points to their distorted positions and back, bounds
 * distorted rectangles and adapts itself to other image sizes. A model also carries free-form
 * attributes, goes to and from a property list, and can be ordered by two of those attributes. The
 * tests compare against hand-computed numbers where the result is exact and use a tolerance where
 * undistort has to search for its answer.
 */
#include "YKCameraDistortion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

TEST(YKCameraDistortion, FlatLensOrZeroFocalIsTheIdentity) {
    YKCameraDistortion flat(0, 0, 0, 0, 900, 700, 1234, 987, 2000, 1500);
    // One zero focal length is enough to switch the distortion off, although the coefficients are
    // not zero. Dividing by it would give infinite coordinates.
    YKCameraDistortion zeroFocal(0.3, -0.2, 0.01, 0.02, 900, 700, 0, 987, 2000, 1500);
    // The last point lies outside the 2000 x 1500 image; the mapping is not limited to the
    // picture.
    for (CGPoint p : {CGPoint{0, 0}, CGPoint{1999, 3}, CGPoint{-50, 2000}}) {
        for (const auto* lens : {&flat, &zeroFocal}) {
            EXPECT_NEAR(lens->distort(p).x, p.x, 1e-9);
            EXPECT_NEAR(lens->distort(p).y, p.y, 1e-9);
            EXPECT_NEAR(lens->undistort(p).x, p.x, 1e-9);
            EXPECT_NEAR(lens->undistort(p).y, p.y, 1e-9);
        }
    }
}

TEST(YKCameraDistortion, UndistortInvertsDistort) {
    YKCameraDistortion lens(-0.12, 0.03, 0.001, -0.0015, 2010, 1490, 3100, 3080, 4000, 3000);
    for (CGPoint p : {CGPoint{0, 0}, CGPoint{4000, 3000}, CGPoint{2010, 1490}, CGPoint{350, 2700}}) {
        const CGPoint back = lens.undistort(lens.distort(p));
        // The tolerance is relative to the focal length: 1e-5 * 3100 allows about 0.03 pixels.
        EXPECT_NEAR(back.x, p.x, 1e-5 * lens.fx);
        EXPECT_NEAR(back.y, p.y, 1e-5 * lens.fy);
    }
    // Barrel distortion pulls the corners toward the centre.
    EXPECT_GT(lens.distort({0, 0}).x, 0);
    // Where the Jacobian is singular the estimate stops moving: the point comes back finite, not NaN.
    YKCameraDistortion strong(-1, 0, 0, 0, 0, 0, 1, 1, 10, 10);
    // Only a finite result is asked for here, not a particular point.
    const CGPoint q = strong.undistort({0.5, 0.5});
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
}

TEST(YKCameraDistortion, DistortRectBoundsTheDistortedOutlineWithAMargin) {
    YKCameraDistortion flat(0, 0, 0, 0, 50, 50, 100, 100, 100, 100);
    const CGRect r = flat.distortRect(CGRectMake(10, 20, 100, 40));
    // The margin is 5 % of each side: 100 wide gives 5 on the left and right, so x is 10 - 5 and
    // the width 110; 40 high gives 2 above and below, so y is 18 and the height 44.
    EXPECT_NEAR(r.origin.x, 5, 1e-9);
    EXPECT_NEAR(r.origin.y, 18, 1e-9);
    EXPECT_NEAR(r.size.width, 110, 1e-9);
    EXPECT_NEAR(r.size.height, 44, 1e-9);
    // Pincushion pushes the side midpoints' neighbours out: the bounds must hold every distorted corner.
    YKCameraDistortion pincushion(0.2, 0, 0, 0, 50, 50, 100, 100, 100, 100);
    const CGRect big = pincushion.distortRect(CGRectMake(0, 0, 100, 100));
    const CGPoint corner = pincushion.distort({100, 100});
    EXPECT_GE(big.maxX(), corner.x + 5 - 1e-9);
}

TEST(YKCameraDistortion, RescalingFollowsSizeAndRotation) {
    YKCameraDistortion lens(0.1, 0.01, 0.002, 0.003, 2100, 1400, 3300, 3200, 4000, 3000);
    lens.setAttribute("abc", "uniqueId");

    // Swapping the sides of 4000 x 3000 counts as a rotation, so the horizontal and vertical
    // values trade places without being scaled.
    auto rotated = lens.distortionForImageSize({3000, 4000});
    ASSERT_TRUE(rotated);
    EXPECT_DOUBLE_EQ(rotated->cx, 1400);
    EXPECT_DOUBLE_EQ(rotated->cy, 2100);
    EXPECT_DOUBLE_EQ(rotated->fx, 3200);
    EXPECT_DOUBLE_EQ(rotated->fy, 3300);
    EXPECT_EQ(rotated->p1, 0.002); // the tangential terms are kept as they are
    EXPECT_EQ(rotated->p2, 0.003);
    EXPECT_EQ(rotated->attributes(), lens.attributes());

    // Half of each side halves the values, 2100 to 1050 and 3300 to 1650. They derive from the
    // original numbers, which shows that the call above returned a new model and left lens alone.
    auto half = lens.distortionForImageSize({2000, 1500});
    ASSERT_TRUE(half);
    EXPECT_DOUBLE_EQ(half->cx, 1050);
    EXPECT_DOUBLE_EQ(half->cy, 700);
    EXPECT_DOUBLE_EQ(half->fx, 1650);
    EXPECT_DOUBLE_EQ(half->fy, 1600);
    EXPECT_EQ(half->sx, 2000);
    EXPECT_EQ(half->sy, 1500);

    // Does the same rescaling, but changes the model itself and reports success as a bool.
    EXPECT_TRUE(lens.adaptToImageSize({2000, 1500}));
    EXPECT_DOUBLE_EQ(lens.fx, 1650);
    EXPECT_EQ(lens.sx, 2000);
}

TEST(YKCameraDistortion, RescalingRefusesEmptySizesAndEmptyReferences) {
    YKCameraDistortion lens(0.1, 0, 0, 0, 1000, 750, 2000, 2000, 2000, 1500);
    EXPECT_FALSE(lens.distortionForImageSize({1000, 0}));
    EXPECT_FALSE(lens.distortionForImageSize({-1, 10}));
    // NaN compares false with everything, so a test such as width <= 0 alone would let it through.
    EXPECT_FALSE(lens.distortionForImageSize({NAN, 10}));
    EXPECT_FALSE(lens.adaptToImageSize({1000, 0}));
    // A refused adaptToImageSize must leave the model as it was, with no value half updated.
    EXPECT_EQ(lens.fx, 2000);
    EXPECT_EQ(lens.sy, 1500);

    // A model read from a list without "sx" has no reference width: it cannot be rescaled, and must not
    // produce infinite intrinsics.
    NSPropertyListDictionary plist = lens.propertyList();
    plist.erase("sx");
    YKCameraDistortion noWidth(plist);
    EXPECT_EQ(noWidth.sx, 0);
    EXPECT_FALSE(noWidth.distortionForImageSize({1000, 750}));
    EXPECT_FALSE(noWidth.adaptToImageSize({1000, 750}));
    EXPECT_EQ(noWidth.fx, 2000);
}

TEST(YKCameraDistortion, PropertyListRoundTripAndTolerantReading) {
    YKCameraDistortion lens(0.1, -0.02, 0.003, 0.004, 1000, 750, 2000, 2010, 2000, 1500);
    lens.setAttribute(0.42, "pixelError");
    YKCameraDistortion back(lens.propertyList());
    // Comparing the lists covers the attributes along with the numbers.
    EXPECT_EQ(back.propertyList(), lens.propertyList());

    // Bad entries do not make reading fail: text in place of a number gives 0, an integer is
    // converted, attributes of the wrong type become an empty dictionary, and a missing key gives
    // 0.
    NSPropertyListDictionary odd{{"k1", "text"}, {"k2", std::int64_t(2)}, {"attributes", "not a dictionary"}};
    YKCameraDistortion read(odd);
    EXPECT_EQ(read.k1, 0);
    EXPECT_EQ(read.k2, 2);
    EXPECT_TRUE(read.attributes().empty());
    EXPECT_EQ(read.cx, 0);
}

TEST(YKCameraDistortion, CopiesOwnTheirAttributes) {
    YKCameraDistortion lens;
    lens.setAttribute("a", "uniqueId");
    auto copy = lens.copy();
    // Changing the copy must not reach the original, so the two cannot share one attribute
    // dictionary.
    copy->setAttribute("b", "uniqueId");
    EXPECT_EQ(*lens.attributeForKey("uniqueId")->get<std::string>(), "a");
    // An attribute that was never set gives a null pointer, which callers must check before they
    // read through it.
    EXPECT_EQ(lens.attributeForKey("score"), nullptr);
}

TEST(YKCameraDistortion, SortingByScoreAndErrorPutsTheLowestFirst) {
    std::vector<YKCameraDistortion> models(3);
    models[0].setAttribute(700.0, "score");
    // Stored as an integer on purpose: it has to be ordered correctly against the floating-point
    // 700.
    models[1].setAttribute(std::int64_t(200), "score");
    models[0].setAttribute(0.3, "pixelError");
    models[2].setAttribute(0.2, "pixelError");
    // Scores of 700, 200 and none sort as none, 200, 700, so the first and last models trade
    // places.
    std::sort(models.begin(), models.end(),
              [](const auto& a, const auto& b) { return a.compareByScore(b) < 0; });
    EXPECT_EQ(models[0].attributeForKey("score"), nullptr); // absent reads as 0
    EXPECT_EQ(YKPropertyListDouble(models[2].attributeForKey("score")), 700);
    // After the sort models[2] is the one with error 0.3 and models[0] the one with 0.2, so the
    // comparison gives 1 for greater.
    EXPECT_EQ(models[2].compareByPixelError(models[0]), 1);
    EXPECT_EQ(models[0].compareByPixelError(models[0]), 0);
}

TEST(YKCameraDistortion, IdentityForImageSizeAndDescription) {
    auto identity = YKCameraDistortion::identityDistortionForImageSize({640, 480});
    // The centre is half of each side: 640 / 2 and 480 / 2.
    EXPECT_EQ(identity->cx, 320);
    EXPECT_EQ(identity->cy, 240);
    EXPECT_EQ(identity->fx, 2953.2203389830506);
    // A default-constructed model has values of its own, and the description prints them with six
    // decimals.
    EXPECT_NE(YKCameraDistortion().description().find("fx=3000.000000 fy=3000.000000 cx=1500.000000"),
              std::string::npos);
}
