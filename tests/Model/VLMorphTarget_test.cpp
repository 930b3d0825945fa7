/*
 * Checks how a morph target keeps transitions, editor channels, curves and keyframes in step with
 * its images. Each test builds its own fixture with a given number of images; every image has one
 * stack and the warp stack follows the last of them, so its index grows and shrinks with the image
 * list. Channels chosen for the editors are mapped to those stacks, and the keyframe commands work
 * through that mapping. Several tests undo and redo between edits, so their steps build on each
 * other and cannot be reordered freely.
 */
#include "ModelTestSupport.h"
#include "NSException.h"
#include "VLCurve.h"
#include "VLModelStrings.h"
#include "VLMorphTransition.h"

#include <gtest/gtest.h>

namespace {

bool sameTime(_YKTimeValue a, _YKTimeValue b) {
    return YKT_EQ(a, b);
}

// Neighbouring images are joined by one morph each, and the morphs share the duration equally:
// three images give two morphs, 6 s / 2 = 3 s apiece. The single warp spans the whole 6 s beside
// them and counts as the last transition.
TEST(Target, TransitionLayoutOfThreeImagesOverSixSeconds) {
    ModelFixture f(3);
    f.target->setDuration(seconds(6));
    f.target->createTransitionsFromTextures();
    const auto& morphs = f.target->morphTransitions();
    ASSERT_EQ(morphs.size(), 2u);
    EXPECT_TRUE(sameTime(morphs[0]->startTime(), seconds(0)));
    EXPECT_TRUE(sameTime(morphs[0]->endTime(), seconds(3)));
    EXPECT_TRUE(sameTime(morphs[1]->startTime(), seconds(3)));
    EXPECT_TRUE(sameTime(morphs[1]->endTime(), seconds(6)));
    ASSERT_EQ(f.target->warpTransitions().size(), 1u);
    EXPECT_TRUE(sameTime(f.target->warpTransitions()[0]->endTime(), seconds(6)));
    EXPECT_EQ(f.target->lastTransition(), f.target->warpTransitions()[0]);

    std::vector<std::string> stacks;
    for (const auto& stack : f.target->stacks())
        stacks.push_back(stack->name());
    // Letters follow the place in the image list, and the warp stack closes the list without a
    // letter.
    EXPECT_EQ(stacks, (std::vector<std::string>{VLLocalizedString("channel_image") + " A",
                                                VLLocalizedString("channel_image") + " B",
                                                VLLocalizedString("channel_image") + " C",
                                                VLLocalizedString("channel_warp")}));
}

TEST(Target, ANewFrameRateMovesTheDurationDownOntoItsFrames) {
    ModelFixture f(1);
    // The timescale comes first and the value second, so this is 2010 / 1000 s. At 24 frames per
    // second that is frame 48.24, which is rounded down to frame 48, exactly 2 s.
    f.target->setDuration(YKTimeValueMake(1000, 2010)); // 2.01 s, between frames 48 and 49
    f.target->renderTimebaseChanged(f.document.renderTimebase());
    EXPECT_TRUE(sameTime(f.target->duration(), seconds(2)));
    // A single undo takes back only the rounding and leaves the 2.01 s set before it, so the two
    // changes must be separate steps.
    f.undo()->undo();
    EXPECT_TRUE(sameTime(f.target->duration(), YKTimeValueMake(1000, 2010))) << "the change is undoable";
}

TEST(Target, EditorsFollowTheImages) {
    ModelFixture f(1);
    EXPECT_EQ(f.target->channelForEditor(0), 0);
    EXPECT_EQ(f.target->channelForEditor(1), VLWarpChannel);
    EXPECT_EQ(f.target->channelForEditor(2), VLPreviewChannel) << "an editor never set shows the preview";
    // The preview belongs to no image and no stack, so callers have to be ready for -1 and a null
    // texture.
    EXPECT_EQ(f.target->stackForChannel(VLPreviewChannel), -1);
    EXPECT_EQ(f.target->textureForChannel(VLPreviewChannel), nullptr);

    f.target->addTexture(std::make_shared<PMTexture>());
    // Editor 1 showed the warp while there was one image; adding the second image switches it
    // over.
    EXPECT_EQ(f.target->channelForEditor(1), 1) << "editor 1 shows the new image";
    auto shown = f.target->textureForChannel(1);
    // The channel is the first argument and the editor the second: editor 0 now shows image 1, the
    // one just added.
    f.target->setChannelForEditor(1, 0);
    f.target->insertObjectInTexturesAtIndex(std::make_shared<PMTexture>(), 0);
    // The insertion at the front pushes the shown image from index 1 to 2, so editor 0's channel
    // has to be raised with it. Comparing textures instead of numbers proves it is still the same
    // picture.
    EXPECT_EQ(f.target->textureForChannel(f.target->channelForEditor(0)), shown)
        << "editor 0 keeps showing the same image";
    EXPECT_EQ(f.target->channelForEditor(1), 0);

    // Three images take stacks 0 to 2, which leaves 3 for the warp. Its name sits at position 4 of
    // the editor names below, so a position in that list is not a stack index.
    EXPECT_EQ(f.target->stackForChannel(VLWarpChannel), 3);
    const auto names = f.target->editorChannelNames();
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[3], "");
    EXPECT_EQ(names[4], VLLocalizedString("channel_warp"));
}

TEST(Target, RemovingAnImage) {
    ModelFixture f(3);
    // The curve needs a point, since the track counts below are read from it: three images and the
    // warp give it 4 tracks, and removing one image leaves 3.
    const uint64_t index = f.target->addCurve();
    const float c[2] = {0.5f, 0.5f};
    f.target->curveAtIndex(static_cast<int64_t>(index))->addHandleWithCoords(c);
    auto last = f.target->textures()[2];
    auto lastStack = f.target->stacks()[2];
    // Editors 0 and 2 show the last image and editor 1 the first, so removing image 0 covers both
    // cases: a channel above the gap drops from 2 to 1, and a channel on the gap stays at 0.
    f.target->setChannelForEditor(2, 0);
    f.target->setChannelForEditor(0, 1);
    f.target->setChannelForEditor(2, 2);

    f.target->removeObjectFromTexturesAtIndex(0);
    EXPECT_EQ(f.target->channelForEditor(0), 1) << "editor 0 follows its image down";
    EXPECT_EQ(f.target->channelForEditor(1), 0) << "an editor on the removed first image stays on channel 0";
    EXPECT_EQ(f.target->channelForEditor(2), 1) << "so does the third editor";
    EXPECT_EQ(f.target->stackCount(), 3u);
    EXPECT_EQ(f.target->stacks()[1], lastStack);
    EXPECT_EQ(f.target->morphTransitions().size(), 1u);
    EXPECT_EQ(f.target->allPoints()[0]->stackCount(), 3u) << "every point loses the removed image's track";
    f.undo()->undo();
    EXPECT_EQ(f.target->textureCount(), 3u);
    EXPECT_EQ(f.target->channelForEditor(0), 2) << "the editors are back on their images";
    EXPECT_EQ(f.target->channelForEditor(1), 0);
    EXPECT_EQ(f.target->channelForEditor(2), 2);
    EXPECT_EQ(f.target->allPoints()[0]->stackCount(), 4u);
    f.undo()->redo();

    // An image inserted before them leaves the editors on the images they showed, but editor 1 on the new one.
    f.target->insertObjectInTexturesAtIndex(std::make_shared<PMTexture>(), 0);
    // Editor 0's image moves from 1 to 2. Editor 1 keeps the number 0, which now means the
    // inserted image.
    EXPECT_EQ(f.target->channelForEditor(0), 2);
    EXPECT_EQ(f.target->channelForEditor(1), 0);
    EXPECT_EQ(f.target->channelForEditor(2), 2);
    f.undo()->undo();

    // The local pointers keep the removed texture and its stack alive, so the check after adding
    // it again can compare the very same stack object and not merely an equal one.
    f.target->removeLastTexture();
    EXPECT_EQ(f.target->textureCount(), 1u);
    f.target->addTexture(last);
    EXPECT_EQ(f.target->stacks()[1], lastStack) << "a texture inserted again brings its stack back";
    EXPECT_THROW(f.target->removeObjectFromTexturesAtIndex(5), NSException);
}

TEST(Target, CurveListAndItsUndo) {
    ModelFixture f(1);
    f.target->addCurve();
    f.target->addBezierCurve();
    // Adding returns the index of the new curve and makes it the only selected one; later tests
    // rely on this when they edit a curve straight after adding it.
    EXPECT_EQ(f.target->addCurve(), 2u);
    EXPECT_EQ(f.target->selectedCurveIndices(), std::set<uint64_t>{2});
    EXPECT_EQ(f.target->curveAtIndex(3), nullptr) << "past the end";
    EXPECT_EQ(f.target->curveAtIndex(-1), nullptr);
    EXPECT_TRUE(f.target->curveAtIndex(1)->isBezier());
    EXPECT_EQ(f.target->curveAtIndex(2)->layer(), f.target->defaultLayer());

    f.undo()->undo();
    EXPECT_EQ(f.target->curveCount(), 2u);
    auto second = f.target->curveAtIndex(1);
    f.target->removeCurveAtIndex(7); // ignored
    f.target->selectCurveAtIndex(1);
    f.target->removeSelectedCurves();
    EXPECT_EQ(f.target->curveCount(), 1u);
    EXPECT_TRUE(f.target->selectedCurveIndices().empty());
    f.undo()->undo();
    EXPECT_EQ(f.target->curveAtIndex(1), second) << "undo puts the same curve back at its place";
}

// A ready-made shape has 12 points: four anchors, each stored between its two handles, so the
// anchors sit at 1, 4, 7 and 10. The frame here has its centre at (0.4, 0.3) and radii 0.2 and
// 0.1, which puts the first anchor at (0.6, 0.3).
TEST(Target, ReadyMadeShapes) {
    ModelFixture f(1);
    const uint64_t circle = f.target->addCircleWithFrame(NSMakeRect(0.2, 0.2, 0.4, 0.2));
    auto curve = f.target->curveAtIndex(static_cast<int64_t>(circle));
    ASSERT_EQ(curve->pointCount(), 12u);
    EXPECT_TRUE(curve->isBezier() && curve->isClosed());
    const uint64_t anchors[4] = {1, 4, 7, 10};
    const float expected[4][2] = {{0.6f, 0.3f}, {0.4f, 0.4f}, {0.2f, 0.3f}, {0.4f, 0.2f}};
    for (int i = 0; i < 4; ++i) {
        float c[2];
        curve->pointAtIndex(anchors[i])->getCoords(c, 0);
        EXPECT_NEAR(c[0], expected[i][0], 1e-6) << "anchor " << i;
        EXPECT_NEAR(c[1], expected[i][1], 1e-6) << "anchor " << i;
    }
    float handle[2];
    curve->pointAtIndex(3)->getCoords(handle, 1);
    // Point 3 is the handle before the anchor at (0.4, 0.4). The factor is the usual one for
    // drawing a quarter circle as a cubic Bezier, 4/3 * (sqrt(2) - 1), giving x = 0.4 + 0.5523 *
    // 0.2, about 0.5105. It is read from stack 1, the warp stack of a single image.
    EXPECT_NEAR(handle[0], 0.4 + 0.5522847498307936 * 0.2, 1e-6) << "handles sit on every stack";

    auto square = f.target->curveAtIndex(static_cast<int64_t>(f.target->addSquareWithFrame(NSMakeRect(0, 0, 1, 2))));
    ASSERT_EQ(square->pointCount(), 12u);
    float corner[2];
    square->pointAtIndex(7)->getCoords(corner, 0);
    EXPECT_EQ(corner[0], 1.0f);
    EXPECT_EQ(corner[1], 2.0f);
}

TEST(Target, RemovingPointsOfTheSelectedCurve) {
    ModelFixture f(1);
    auto bezier = f.target->curveAtIndex(static_cast<int64_t>(f.target->addCircleWithFrame(NSMakeRect(0, 0, 1, 1))));
    auto p2 = bezier->pointAtIndex(2);
    auto p6 = bezier->pointAtIndex(6);
    f.target->selectPointAtIndex(4);
    // Index 4 is an anchor, so points 3 to 5 go together and the old point 6 moves down to 3.
    f.target->removePointAtIndex(4);
    ASSERT_EQ(bezier->pointCount(), 9u) << "a Bezier vertex goes with both handles";
    EXPECT_EQ(bezier->pointAtIndex(2), p2);
    EXPECT_EQ(bezier->pointAtIndex(3), p6);
    EXPECT_EQ(f.target->indexOfSelectedPoint(), -1);

    const uint64_t index = f.target->addCurve();
    auto polygon = f.target->curveAtIndex(static_cast<int64_t>(index));
    for (float x : {0.1f, 0.2f, 0.3f, 0.4f}) {
        const float c[2] = {x, 0.5f};
        polygon->addHandleWithCoords(c);
    }
    auto third = polygon->pointAtIndex(2);
    f.target->selectPointAtIndex(2);
    // The selected index has to drop from 2 to 1 here, or it would point at the next point along.
    // The removal at 1 below therefore hits the selected point itself.
    f.target->removePointAtIndex(0);
    EXPECT_EQ(polygon->pointAtIndex(static_cast<uint64_t>(f.target->indexOfSelectedPoint())), third)
        << "removing an earlier point keeps the same point selected";
    f.target->removePointAtIndex(1);
    EXPECT_EQ(f.target->indexOfSelectedPoint(), -1) << "removing the selected point leaves none";
    EXPECT_EQ(polygon->pointCount(), 2u);

    f.target->selectAllCurves();
    f.target->removePointAtIndex(0); // two curves selected: nothing
    EXPECT_EQ(polygon->pointCount(), 2u);
}

TEST(Target, KeyframeCommandsUseTheStacksOfEditorsZeroAndOne) {
    // Still images have a single time; the warp stack (animated) runs on the render timebase.
    ModelFixture f(2);
    // With two images the warp is stack 2, the stack index passed to the keyframe checks below.
    f.target->setChannelForEditor(VLWarpChannel, 0);
    f.target->setChannelForEditor(VLPreviewChannel, 1); // skipped
    const uint64_t index = f.target->addCurve();
    auto curve = f.target->curveAtIndex(static_cast<int64_t>(index));
    const float c[2] = {0.5f, 0.5f};
    curve->addHandleWithCoords(c); // keyed at 0 on every stack
    f.document.setEditingTime(seconds(1));
    EXPECT_TRUE(sameTime(f.target->timeOfNextKeyframe(), seconds(1))) << "none after: the editing time";
    EXPECT_TRUE(sameTime(f.target->timeOfPreviousKeyframe(), seconds(0)));

    // Only editor 0 leads to a stack here, so the key lands on the warp stack. It lies after the
    // editing time of 1 s, which makes it the next keyframe.
    f.target->setKeyframeAtTime(seconds(2));
    EXPECT_TRUE(curve->isKeyframeAtTime(seconds(2), 2));
    EXPECT_TRUE(sameTime(f.target->timeOfNextKeyframe(), seconds(2)));
    f.target->unsetKeyframeAtTime(seconds(2));
    EXPECT_FALSE(curve->isKeyframeAtTime(seconds(2), 2));

    // Now both editors show the preview, so the command finds no stack to key.
    f.target->setChannelForEditor(VLPreviewChannel, 0);
    f.target->setKeyframeAtTime(seconds(3));
    EXPECT_FALSE(curve->isKeyframeAtTime(seconds(3), 2)) << "no editor shows a stack: nothing is keyed";
}

} // namespace
