#include "ModelTestSupport.h"
#include "NSBitmapImageRep.h"
#include "VLCurve.h"

#include <cmath>
#include <functional>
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

    /// Every point of `curve` on stack `which` at `time` becomes `change` of where it is there now (a keyframe).
    static void reshape(const std::shared_ptr<VLCurve>& curve, int64_t which, _YKTimeValue time,
                        const std::function<std::array<float, 2>(const float[2])>& change) {
        for (const auto& point : curve->points()) {
            float c[2];
            point->getCoords(c, which, time);
            point->setCoords(change(c).data(), which, time);
        }
    }
    static std::array<float, 2> shifted(const float c[2], float dx, float dy) { return {c[0] + dx, c[1] + dy}; }
    /// Expects every point of `curve` on (which, time) to be `expected` of its place on (fromStack, fromTime).
    static void expectFitted(const std::shared_ptr<VLCurve>& curve, int64_t which, _YKTimeValue time,
                             int64_t fromStack, _YKTimeValue fromTime,
                             const std::function<std::array<float, 2>(const float[2])>& expected,
                             const std::string& what) {
        for (const auto& point : curve->points()) {
            float source[2], fitted[2];
            point->getCoords(source, fromStack, fromTime);
            point->getCoords(fitted, which, time);
            const auto want = expected(source);
            EXPECT_NEAR(fitted[0], want[0], 1e-4) << what;
            EXPECT_NEAR(fitted[1], want[1], 1e-4) << what;
        }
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

// The reference place is searched on the edited warp stack first (unless skipped), then on the images, and a
// keyframe counts only where every fitted curve is keyed on the edited stack.
TEST(SmartFit, TheReferencePlaceIsTheFirstWhereEverythingWasSet) {
    struct Case {
        const char* what;
        _YKTimeValue edited;    // the editing time at which the references were moved on the warp stack
        bool freeKeyedOnWarp;   // the free curve has a shape of its own on the warp stack at 1 s
        bool skip;
        int64_t placeStack;     // where the free curve's fitted shape must come from
        _YKTimeValue placeTime;
    };
    const int64_t warp = 2;
    const Case cases[] = {
        {"the warp stack's earlier keyframe comes first", seconds(2), true, false, warp, seconds(1)},
        {"skipping never uses the edited stack", seconds(2), true, true, 0, seconds(2)},
        {"a keyframe the fitted curve lacks is passed over", seconds(2), false, false, 0, seconds(2)},
        {"a later keyframe serves when there is none before", seconds(0), true, false, warp, seconds(1)},
    };
    for (const auto& c : cases) {
        SmartFitFixture f;
        // Each place holds a different shape of the free curve, so the result tells which one was used.
        SmartFitFixture::reshape(f.free, 0, seconds(0), [](const float p[2]) { return SmartFitFixture::shifted(p, 0.02f, -0.04f); });
        SmartFitFixture::reshape(f.reference, warp, seconds(1), [](const float p[2]) { return std::array<float, 2>{p[0], p[1]}; });
        if (c.freeKeyedOnWarp)
            SmartFitFixture::reshape(f.free, warp, seconds(1), [](const float p[2]) { return SmartFitFixture::shifted(p, 0.05f, 0.03f); });
        SmartFitFixture::reshape(f.reference, warp, c.edited, SmartFitFixture::moved);
        f.reference->setReferenceAtTime(true, c.edited, warp);

        f.target->fitNonReferenceCurvesAtTime(c.edited, warp, c.skip);
        SmartFitFixture::expectFitted(f.free, warp, c.edited, c.placeStack, c.placeTime, SmartFitFixture::moved, c.what);
    }
}

// Control points are fractions of their picture's sides: the similarity is found and applied in pixel
// proportions, so that it stays a rotation between pictures of different shapes.
TEST(SmartFit, PicturesOfDifferentShapesAreFittedInPixelProportions) {
    struct Case {
        int widthA, heightA, widthB, heightB;
    };
    for (const auto& c : {Case{200, 100, 100, 100}, Case{100, 100, 90, 160}}) {
        ModelFixture base(0);
        base.target->addTexture(std::make_shared<PMTexture>(NSBitmapImageRep::alphaFirstBitmap(c.widthA, c.heightA)));
        base.target->addTexture(std::make_shared<PMTexture>(NSBitmapImageRep::alphaFirstBitmap(c.widthB, c.heightB)));
        const double ratioA = double(c.widthA) / c.heightA, ratioB = double(c.widthB) / c.heightB;
        ASSERT_DOUBLE_EQ(base.target->aspectRatioOfStack(0), ratioA);
        auto shape = [&](std::initializer_list<std::array<float, 2>> vertices) {
            auto curve = base.target->curveAtIndex(static_cast<int64_t>(base.target->addCurve()));
            for (const auto& v : vertices)
                curve->addPointWithCoords(v.data());
            return curve;
        };
        auto reference = shape({{0.2f, 0.2f}, {0.4f, 0.2f}, {0.4f, 0.4f}, {0.2f, 0.4f}});
        auto free = shape({{0.5f, 0.6f}, {0.7f, 0.65f}, {0.6f, 0.8f}});
        // The same rotation, scale and shift in pixel proportions, written in each picture's fractions.
        auto moved = [&](const float p[2]) {
            const auto m = SmartFitFixture::moved(std::array<float, 2>{float(p[0] * ratioA), p[1]}.data());
            return std::array<float, 2>{float(m[0] / ratioB), m[1]};
        };
        for (const auto& point : reference->points()) {
            float a[2];
            point->getCoords(a, 0, seconds(0));
            point->setCoords(moved(a).data(), 1, seconds(0));
        }
        reference->setReferenceAtTime(true, seconds(0), 1);
        base.target->fitNonReferenceCurvesAtTime(seconds(0), 1, false);
        SmartFitFixture::expectFitted(free, 1, seconds(0), 0, seconds(0), moved,
                                      std::to_string(c.widthA) + "x" + std::to_string(c.heightA));
    }
}

} // namespace
