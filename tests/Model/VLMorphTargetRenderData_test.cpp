/*
 * Checks the data a morph target returns for one moment: textures with their blend weights, and
 * lists of landmarks for the shown pictures and the blended shape. A fixture builds a target whose
 * single curve point sits at a different place on image 0 than elsewhere, so a result tells which
 * stack, or which mix of stacks, it came from. The tests then ask for times before, inside and
 * after the transitions and compare with worked values or with the target's own step-by-step
 * derivations. They also cover a single image, no images and pictures without a size.
 */
#include "ModelTestSupport.h"
#include "VLCurve.h"
#include "VLMorphTransition.h"
#include "YKKeyFramedChannel.h"
#include "YKTime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// A still picture that remembers the frame times it is asked to show.
class RecordingTexture : public PMTexture {
public:
    // Records the time and does nothing else, so the length of the list is the number of calls
    // since the texture was made.
    void setTime(_YKTimeValue time) override { times.push_back(time); }
    std::vector<_YKTimeValue> times;
};

/// A target of `images` recording textures with one vertex curve: at (0.2, 0.5) on image 0 and (0.6, 0.5) on
/// every other stack.
struct RenderFixture : ModelFixture {
    explicit RenderFixture(int images) : ModelFixture(0) {
        for (int i = 0; i < images; ++i) {
            auto texture = std::make_shared<RecordingTexture>();
            textures.push_back(texture);
            target->addTexture(texture);
        }
        target->warpStack()->setAnimated(true);
        curve = std::make_shared<VLCurve>();
        target->mutableCurves().push_back(curve);
        curve->setMorphTarget(target);
        const float right[2] = {0.6f, 0.5f};
        // The point gets the right-hand place first, and the loop below then overwrites image 0
        // alone. The loop needs the point to exist, so the order matters. The two places are 0.4
        // apart in x and equal in y, which makes a blend ratio easy to read from x.
        curve->addPointWithCoords(right);
        const float left[2] = {0.2f, 0.5f};
        for (const auto& point : curve->points())
            point->setCoords(left, 0, seconds(0));
    }
    /// Morph transition 0 over [0, 4 s) with linear blend and motion from 0 to 1.
    VLMorphTransition& linearMorph() {
        // The target must already have a morph transition; the tests here call this on fixtures
        // with two images.
        auto& morph = *target->morphTransitions().at(0);
        morph.setStartTime(seconds(0));
        morph.setEndTime(seconds(4));
        // With both the blend and the motion channels linear, weight and shape follow the elapsed
        // share of the transition: at 1 s of 4 s both are 0.25.
        morph.blendChannel()->setKeyFrameChannelMode(0);
        for (const auto& channel : morph.motionChannels())
            channel->setKeyFrameChannelMode(0);
        return morph;
    }

    // The same objects the target holds, in stack order, so tests can compare pointers and read
    // the recorded times.
    std::vector<std::shared_ptr<RecordingTexture>> textures;
    std::shared_ptr<VLCurve> curve;
};

TEST(VLMorphTargetRenderData, InsideAMorphTransitionBothImagesAreBlended) {
    RenderFixture f(2);
    f.linearMorph();
    VLRenderData data = f.target->getRenderDataForTime(seconds(1), nullptr);

    ASSERT_EQ(data.textures.size(), 2u);
    EXPECT_EQ(data.textures[0], f.textures[0]);
    EXPECT_EQ(data.textures[1], f.textures[1]);
    ASSERT_EQ(data.alphas.size(), 2u);
    // At 1 s the ratio is 1 / 4 = 0.25: the incoming image weighs 0.25 and the outgoing one the
    // remaining 0.75.
    EXPECT_FLOAT_EQ(data.alphas[0], 0.75f);
    EXPECT_FLOAT_EQ(data.alphas[1], 0.25f);
    // One list for each end of the morph, then the blended shape last. Entries with the same index
    // belong together, hence the equal lengths. For the point here the blend is 0.2 + 0.25 * (0.6
    // - 0.2) = 0.3.
    ASSERT_EQ(data.landmarks.size(), 3u);
    ASSERT_FALSE(data.landmarks[0].empty());
    ASSERT_EQ(data.landmarks[1].size(), data.landmarks[0].size());
    ASSERT_EQ(data.landmarks[2].size(), data.landmarks[0].size());
    EXPECT_FLOAT_EQ(data.landmarks[0][0]->x(), 0.2f);
    EXPECT_FLOAT_EQ(data.landmarks[1][0]->x(), 0.6f);
    // The shape goes a quarter of the way at a quarter of the transition.
    EXPECT_NEAR(data.landmarks[2][0]->x(), 0.3f, 1e-5);
    EXPECT_EQ(f.textures[0]->times.size(), 1u) << "each shown texture is set to its frame";
    EXPECT_EQ(f.textures[1]->times.size(), 1u);
}

TEST(VLMorphTargetRenderData, ImagesAndWeightsOverTheTimeline) {
    struct Case {
        const char* what;
        double time;
        float blendValue; // NaN keeps the linear blend
        std::vector<float> alphas;
        std::vector<int> images;
    };
    const float linear = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"blend above 1 clamps", 1, 1.3f, {0, 1}, {0, 1}},
        {"blend below 0 clamps", 1, -0.2f, {1, 0}, {0, 1}},
        {"the end of the last transition shows the last image alone", 4, linear, {1}, {1}},
        {"after the transitions", 4.5, linear, {1}, {1}},
        {"before the target's start shows the first image alone", -1, linear, {1}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture per case keeps the blend keys set by one case out of the next.
        RenderFixture f(2);
        auto& morph = f.linearMorph();
        // NaN compares unequal even to itself, so the marker has to be tested with isnan.
        if (!std::isnan(c.blendValue)) {
            // The same value at both keys holds the blend constant between them, so the requested
            // value applies at 1 s whatever the ratio there. Clamped to 0 or 1, one image weighs
            // nothing but is still listed.
            morph.blendChannel()->setValue(c.blendValue, *YKTime::timeWithReal(0));
            morph.blendChannel()->setValue(c.blendValue, *YKTime::timeWithReal(1));
        }
        VLRenderData data = f.target->getRenderDataForTime(seconds(c.time), nullptr);
        ASSERT_EQ(data.alphas.size(), c.alphas.size());
        for (std::size_t i = 0; i < c.alphas.size(); ++i)
            EXPECT_FLOAT_EQ(data.alphas[i], c.alphas[i]);
        ASSERT_EQ(data.textures.size(), c.images.size());
        for (std::size_t i = 0; i < c.images.size(); ++i)
            EXPECT_EQ(data.textures[i], f.textures[static_cast<std::size_t>(c.images[i])]);
        // The extra list is the blended shape, which is present even when one image is shown
        // alone.
        EXPECT_EQ(data.landmarks.size(), c.images.size() + 1);
    }
}

// The frame's lists are each curve's landmarks in the pictures at both ends of the morph and where the running
// morph and warp take them: the same as the target's separate derivations give, before, inside and after the
// transitions, with and without a warp running, for several curves of their own positions.
TEST(VLMorphTargetRenderData, TheFrameHoldsTheLandmarksOfEachPictureAndTheirBlend) {
    RenderFixture f(2);
    f.linearMorph();
    // The warp runs inside the morph, so the cases can meet the morph alone (0.5 s) and both
    // together (2 s).
    auto& warp = *f.target->warpTransitions().at(0);
    warp.setStartTime(seconds(1));
    warp.setEndTime(seconds(3));
    for (const auto& channel : warp.motionChannels())
        channel->setKeyFrameChannelMode(0);
    auto second = std::make_shared<VLCurve>();
    f.target->mutableCurves().push_back(second);
    second->setMorphTarget(f.target);
    const float first[2] = {0.3f, 0.8f};
    second->addPointWithCoords(first);
    const float elsewhere[2] = {0.7f, 0.1f}, onWarp[2] = {0.45f, 0.35f};
    // The second curve ends up at a different place on image 0, image 1 and the warp stack, which
    // is the last one. Reading the wrong stack, or mixing up the curves, therefore changes the
    // numbers.
    for (const auto& point : second->points()) {
        point->setCoords(elsewhere, 1, seconds(0));
        point->setCoords(onWarp, static_cast<int64_t>(f.target->stackCount()) - 1, seconds(0));
    }
    const auto warpStack = static_cast<int64_t>(f.target->stackCount()) - 1;
    struct Case {
        double time;
        int64_t before, after; // the stacks the frame shows
        bool morphs, warps;
        float morphRatio, warpRatio;
    };
    // Ratios are elapsed time over length: 0.5 / 4 = 0.125 for the morph at 0.5 s; at 2 s, 2 / 4 =
    // 0.5 for the morph and (2 - 1) / (3 - 1) = 0.5 for the warp.
    const Case cases[] = {
        {-1, 0, 0, false, false, 0, 0}, {0.5, 0, 1, true, false, 0.125f, 0},
        {2, 0, 1, true, true, 0.5f, 0.5f}, {4.5, 1, 1, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // The separate derivations get a time limited to the target's range, while
        // getRenderDataForTime is given the raw one. Equal results show that -1 s is treated as
        // the start.
        const _YKTimeValue time = YKTimeValueMin(f.target->endTime(), YKTimeValueMax(f.target->startTime(), seconds(c.time)));
        const VLRenderData data = f.target->getRenderDataForTime(seconds(c.time), nullptr);
        // A stack of -1 means that no warp stack takes part in choosing the active curves.
        const auto curves = f.target->activeCurvesForTime(time, c.before, c.after, c.warps ? warpStack : -1);
        ASSERT_EQ(curves.size(), 2u);
        std::vector<PMLandmarkList> expected{f.target->sourceLandmarksForCurves(curves, time, c.before, nullptr)};
        // When both ends are the same image its list appears once, giving two lists in total
        // instead of three.
        if (c.after != c.before)
            expected.push_back(f.target->sourceLandmarksForCurves(curves, time, c.after, nullptr));
        expected.push_back(f.target->targetLandmarksForCurves(
            curves, time, c.before, c.after, c.morphs ? f.target->morphTransitions().at(0).get() : nullptr,
            c.warps ? &warp : nullptr, c.morphRatio, c.warpRatio, nullptr));
        ASSERT_EQ(data.landmarks.size(), expected.size());
        for (std::size_t list = 0; list < expected.size(); ++list) {
            ASSERT_EQ(data.landmarks[list].size(), expected[list].size()) << "list " << list;
            for (std::size_t i = 0; i < expected[list].size(); ++i) {
                EXPECT_FLOAT_EQ(data.landmarks[list][i]->x(), expected[list][i]->x()) << "list " << list << " #" << i;
                EXPECT_FLOAT_EQ(data.landmarks[list][i]->y(), expected[list][i]->y()) << "list " << list << " #" << i;
                EXPECT_EQ(data.landmarks[list][i]->isFirst(), expected[list][i]->isFirst());
            }
        }
    }
}

TEST(VLMorphTargetRenderData, OneImageIsItsSourceAndTarget) {
    RenderFixture f(1);
    VLRenderData data = f.target->getRenderDataForTime(seconds(2), nullptr);
    // The picture's own landmarks and the resulting shape remain separate lists even with nothing
    // to morph to.
    ASSERT_EQ(data.landmarks.size(), 2u);
    EXPECT_EQ(data.alphas, std::vector<float>{1.0f});
    ASSERT_EQ(data.textures.size(), 1u);
    EXPECT_EQ(data.textures[0], f.textures[0]);
}

TEST(VLMorphTargetRenderData, TheWarpStackCountsOnlyInsideAWarpTransition) {
    RenderFixture f(1);
    const int64_t warp = static_cast<int64_t>(f.target->stackCount()) - 1;
    // The curve is switched off on the warp stack alone and stays active on the image, so the
    // outcome depends on whether the warp stack is consulted. The first list still exists but has
    // no entries.
    f.curve->setActiveState(false, warp, seconds(0), seconds(5));
    EXPECT_TRUE(f.target->getRenderDataForTime(seconds(2), nullptr).landmarks[0].empty())
        << "inside the warp transition the curve must be active on the warp stack too";

    // Only the transition goes; the curve is still inactive on the warp stack, and its landmarks
    // come back.
    f.target->removeWarpTransition(f.target->warpTransitions().at(0).get());
    VLRenderData data = f.target->getRenderDataForTime(seconds(2), nullptr);
    EXPECT_FALSE(data.landmarks[0].empty()) << "outside every warp transition the warp stack is not consulted";
}

TEST(VLMorphTargetRenderData, ATargetWithoutImagesDrawsNothing) {
    ModelFixture f(0);
    // Without images there is not even a list for the blended shape, so callers must check before
    // indexing.
    VLRenderData data = f.target->getRenderDataForTime(seconds(1), nullptr);
    EXPECT_TRUE(data.landmarks.empty());
    EXPECT_TRUE(data.alphas.empty());
    EXPECT_TRUE(data.textures.empty());
}

} // namespace

namespace {

TEST(VLMorphTargetRenderData, ImagesWithoutAPictureKeepTheLandmarksFinite) {
    // Textures whose picture could not be read have no size: they are placed over the whole frame.
    RenderFixture f(2);
    f.linearMorph();
    // Scaling by a picture side of zero could give infinity or NaN, so the frame gets a real size
    // to fall back on. The times cover the start and two moments inside the morph.
    f.document.setRenderSize(NSSize{640, 480});
    for (double t : {0.0, 1.0, 3.0}) {
        const VLRenderData data = f.target->getRenderDataForTime(seconds(t), nullptr);
        for (const auto& list : data.landmarks)
            for (const auto& landmark : list) {
                EXPECT_TRUE(std::isfinite(landmark->x())) << t << " s";
                EXPECT_TRUE(std::isfinite(landmark->y())) << t << " s";
            }
    }
}

} // namespace
