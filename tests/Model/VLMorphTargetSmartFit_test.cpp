#include "ModelTestSupport.h"
#include "VLCurve.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

/// Two images; a reference square and a free triangle, both drawn on every stack at time 0.
struct SmartFitFixture : ModelFixture {
    SmartFitFixture() : ModelFixture(2) {
        reference = shape({{0.2f, 0.2f}, {0.4f, 0.2f}, {0.4f, 0.4f}, {0.2f, 0.4f}});
        free = shape({{0.6f, 0.6f}, {0.8f, 0.65f}, {0.7f, 0.9f}});
    }
    std::shared_ptr<VLCurve> shape(std::initializer_list<std::array<float, 2>> vertices) {
        auto curve = target->curveAtIndex(static_cast<int64_t>(target->addCurve()));
        for (const auto& v : vertices)
            curve->addPointWithCoords(v.data());
        return curve;
    }
    /// Rotation by 0.3 rad, scale 1.2, shift (0.05, -0.02).
    static std::array<float, 2> moved(const float c[2]) {
        const double a = 1.2 * std::cos(0.3), b = 1.2 * std::sin(0.3);
        return {static_cast<float>(a * c[0] - b * c[1] + 0.05), static_cast<float>(b * c[0] + a * c[1] - 0.02)};
    }

    std::shared_ptr<VLCurve> reference;
    std::shared_ptr<VLCurve> free;
};

TEST(SmartFit, OtherCurvesFollowTheReferencesSimilarityTransform) {
    SmartFitFixture f;
    for (const auto& point : f.reference->points()) {
        float c[2];
        point->getCoords(c, 0, seconds(0));
        point->setCoords(SmartFitFixture::moved(c).data(), 1, seconds(0));
    }
    f.reference->setReferenceAtTime(true, seconds(0), 1);

    f.target->fitNonReferenceCurvesAtTime(seconds(0), 1, false);
    for (const auto& point : f.free->points()) {
        float source[2], fitted[2];
        point->getCoords(source, 0, seconds(0));
        point->getCoords(fitted, 1, seconds(0));
        const auto expected = SmartFitFixture::moved(source);
        EXPECT_NEAR(fitted[0], expected[0], 1e-4);
        EXPECT_NEAR(fitted[1], expected[1], 1e-4);
    }
}

TEST(SmartFit, OnlySelectedCurvesFitsASelectedReferenceToo) {
    SmartFitFixture f;
    auto misplaced = f.shape({{0.1f, 0.7f}, {0.3f, 0.7f}, {0.2f, 0.9f}});
    for (const auto& point : f.reference->points()) {
        float c[2];
        point->getCoords(c, 0, seconds(0));
        point->setCoords(SmartFitFixture::moved(c).data(), 1, seconds(0));
    }
    misplaced->pointAtIndex(1)->setCoords(std::array<float, 2>{0.95f, 0.05f}.data(), 1, seconds(0));
    f.reference->setReferenceAtTime(true, seconds(0), 1);
    misplaced->setReferenceAtTime(true, seconds(0), 1);
    f.target->selectCurveAtIndex(2);
    float freeBefore[2];
    f.free->pointAtIndex(1)->getCoords(freeBefore, 1, seconds(0));

    f.target->fitNonReferenceCurvesAtTime(seconds(0), 1, false, true);
    float source[2], fitted[2], freeAfter[2];
    misplaced->pointAtIndex(1)->getCoords(source, 0, seconds(0));
    misplaced->pointAtIndex(1)->getCoords(fitted, 1, seconds(0));
    const auto expected = SmartFitFixture::moved(source);
    EXPECT_NEAR(fitted[0], expected[0], 1e-4) << "the selected reference no longer counts as one and is fitted";
    EXPECT_NEAR(fitted[1], expected[1], 1e-4);
    f.free->pointAtIndex(1)->getCoords(freeAfter, 1, seconds(0));
    EXPECT_EQ(freeBefore[0], freeAfter[0]) << "curves not selected stay";
}

TEST(SmartFit, WithoutReferencesNothingMoves) {
    SmartFitFixture f;
    float before[2], after[2];
    f.free->pointAtIndex(1)->getCoords(before, 1, seconds(0));
    f.reference->pointAtIndex(1)->setCoords(std::array<float, 2>{0.9f, 0.9f}.data(), 1, seconds(0));
    f.target->fitNonReferenceCurvesAtTime(seconds(0), 1, false);
    f.free->pointAtIndex(1)->getCoords(after, 1, seconds(0));
    EXPECT_EQ(before[0], after[0]);
    EXPECT_EQ(before[1], after[1]);
}

} // namespace
