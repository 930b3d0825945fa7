/*
 * Checks the transition model by sampling its blend and motion channels at chosen times, and by
 * watching undo, notifications and archive bytes as its start and end move. ModelFixture supplies
 * a target whose first warp transition serves in several tests; others build a transition by hand
 * and give it a target later. Where undo actions are counted, the undo stack is emptied first, so
 * that the fixture's own setup does not enter the count.
 */
#include "ModelTestSupport.h"

#include "NSCoder+PaxBase.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSNotificationCenter.h"
#include "NSNumber.h"
#include "NSString.h"
#include "VLLayer.h"
#include "VLMorphTransition.h"
#include "YKKeyFramedChannel.h"

#include <gtest/gtest.h>

namespace {

float valueAt(const YKKeyFramedChannel& channel, float t) {
    return channel.valueForTime(*YKTime::timeWithReal(t));
}

// The ends are compared exactly, the middle with a float tolerance. The sample at 0.5 tells a
// steady rise from a jump between the same end values.
void expectZeroToOne(const YKKeyFramedChannel& channel) {
    EXPECT_EQ(valueAt(channel, 0), 0);
    EXPECT_FLOAT_EQ(valueAt(channel, 0.5f), 0.5f);
    EXPECT_EQ(valueAt(channel, 1), 1);
}

TEST(Transition, NewBlendChannelRisesFromZeroToOne) {
    VLMorphTransition transition;
    expectZeroToOne(*transition.blendChannel());
    EXPECT_EQ(transition.blendChannel()->owner(), &transition);
    // Motion channels belong to layers, and without a target there are none.
    EXPECT_TRUE(transition.motionChannels().empty());
}

TEST(Transition, MotionChannelsFollowTheTargetsLayers) {
    ModelFixture f;
    auto l2 = VLLayer::layer();
    auto l3 = VLLayer::layer();
    f.target->insertObjectInLayersAtIndex(l2, 1);
    auto transition = std::make_shared<VLMorphTransition>();
    transition->setMorphTarget(f.target);
    ASSERT_EQ(transition->motionChannels().size(), 2u);
    for (const auto& channel : transition->motionChannels())
        expectZeroToOne(*channel);
    auto kept = transition->motionChannelForLayer(f.target->defaultLayer().get());

    f.target->removeObjectFromLayersAtIndex(1);
    transition->updateMotionChannels();
    ASSERT_EQ(transition->motionLayers(), f.target->layers());
    // The very same channel object must survive the update, not a new one with equal values, or
    // keyframes set for a layer that stays would be lost.
    EXPECT_EQ(transition->motionChannelForLayer(f.target->defaultLayer().get()), kept);
    EXPECT_EQ(transition->motionChannelForLayer(l2.get()), nullptr);

    f.target->insertObjectInLayersAtIndex(l3, 1);
    transition->updateMotionChannels();
    ASSERT_EQ(transition->motionChannels().size(), 2u);
    expectZeroToOne(*transition->motionChannelForLayer(l3.get()));
}

TEST(Transition, ZeroedMotionIsZeroAtEveryTime) {
    ModelFixture f;
    auto transition = f.target->warpTransitions()[0];
    // The samples include 0.3, between the ends, and 7, well past them, so a channel that is zero
    // only at its keyframes would not pass.
    transition->setMotionChannelsToZero();
    for (const auto& channel : transition->motionChannels())
        for (float t : {0.0f, 0.3f, 1.0f, 7.0f})
            EXPECT_EQ(valueAt(*channel, t), 0);
}

TEST(Transition, EqualStartRegistersNothingButStillNotifies) {
    ModelFixture f;
    auto transition = f.target->warpTransitions()[0];
    f.undo()->removeAllActions();
    int posted = 0;
    auto token = f.document.notificationCenter().addObserverForName(
        VLTransitionExtentDidChangeNotification, transition.get(), [&](const NSNotification&) { ++posted; });
    // This is zero at a scale of 1000, the start the transition already has.
    transition->setStartTime(YKTimeValueMake(1000, 0));
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(Transition, BracketMovingTheEndLeavesOneUndoAction) {
    ModelFixture f;
    auto transition = f.target->warpTransitions()[0];
    const _YKTimeValue end = transition->endTime();
    f.undo()->removeAllActions();
    // Both changes fall inside one start/stop pair, so they must undo as a single step from 3 s
    // back to the old end, without halting at 2 s.
    transition->startManipulating();
    transition->setEndTime(seconds(2));
    transition->setEndTime(seconds(3));
    transition->stopManipulating();
    // Counting starts after the bracket, so the one notification expected below comes from the
    // undo alone.
    int posted = 0;
    auto token = f.document.notificationCenter().addObserverForName(
        VLTransitionExtentDidChangeNotification, transition.get(), [&](const NSNotification&) { ++posted; });
    f.undo()->undo();
    EXPECT_TRUE(YKT_EQ(transition->endTime(), end));
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(f.undo()->canUndo());
    f.undo()->redo();
    EXPECT_TRUE(YKT_EQ(transition->endTime(), seconds(3)));
}

TEST(Transition, RenderTimebaseChangeSnapsBothEndsDown) {
    ModelFixture f;
    auto transition = f.target->warpTransitions()[0];
    // The scale comes first, then the value: 1030 / 1000 is 1.03 s. On a grid of 24 frames a
    // second that is frame 24.72, which rounding to the nearest would move to 25; the expected 1 s
    // is frame 24. In the same way 2.03 s, frame 48.72, goes down to 48.
    transition->setStartTime(YKTimeValueMake(1000, 1030));
    transition->setEndTime(YKTimeValueMake(1000, 2030));
    transition->renderTimebaseChanged(nullptr);
    EXPECT_TRUE(YKT_EQ(transition->startTime(), seconds(1)));
    EXPECT_TRUE(YKT_EQ(transition->endTime(), seconds(2)));
}

TEST(Transition, TargetLaysOutMorphAndWarpTransitions) {
    ModelFixture one(1), three(3);
    ASSERT_EQ(one.target->morphTransitions().size(), 0u);
    ASSERT_EQ(one.target->warpTransitions().size(), 1u);
    expectZeroToOne(*one.target->warpTransitions()[0]->motionChannels()[0]); // a single image warps
    ASSERT_EQ(three.target->morphTransitions().size(), 2u);
    auto morphs = three.target->morphTransitions();
    EXPECT_TRUE(YKT_EQ(morphs[0]->endTime(), morphs[1]->startTime()));
    EXPECT_TRUE(YKT_EQ(morphs[1]->endTime(), three.target->duration()));
    EXPECT_EQ(valueAt(*three.target->warpTransitions()[0]->motionChannels()[0], 1), 0); // several do not
    EXPECT_EQ(morphs[0]->name(), "Morph A to B");
    EXPECT_EQ(three.target->warpTransitions()[0]->name(), "Warp 1");
}

TEST(TransitionArchive, StoredChannelsSurviveAndANewLayerGetsADefault) {
    ModelFixture f;
    auto transition = f.target->warpTransitions()[0];
    // An even rise would read 0.5 at this time, so 0.25 in the copy shows that the stored keyframe
    // came back and not a default channel.
    transition->blendChannel()->setValueForKeyframe(0.25f, *YKTime::timeWithReal(0.5f));
    transition->setEndTime(seconds(4));
    auto bytes = archived(transition);
    auto copy = unarchived<VLMorphTransition>(bytes);
    EXPECT_EQ(copy->morphTarget(), nullptr);
    EXPECT_TRUE(YKT_EQ(copy->endTime(), seconds(4)));
    EXPECT_FLOAT_EQ(valueAt(*copy->blendChannel(), 0.5f), 0.25f);
    EXPECT_EQ(copy->blendChannel()->owner(), copy.get());
    ASSERT_EQ(copy->motionChannels().size(), 1u); // kept although no target came with it
    EXPECT_EQ(archived(copy), bytes);

    // Back in a target that has gained a layer: the stored channel stays, the new layer gets 0 -> 1.
    auto stored = copy->motionLayers()[0];
    // The new target has a default layer of its own, which remains when setLayers is given the
    // stored layer alone. Hence two channels, the default layer's first.
    auto target = VLMorphTarget::targetWithDocument(&f.document);
    target->setLayers({stored});
    copy->setMorphTarget(target.get());
    ASSERT_EQ(copy->motionChannels().size(), 2u);
    EXPECT_EQ(copy->motionChannelForLayer(stored.get()), copy->motionChannels()[1]);
    expectZeroToOne(*copy->motionChannelForLayer(target->defaultLayer().get()));
}

TEST(TransitionArchive, AMotionTableOfOtherThingsIsRefused) {
    // Both times are well formed, so the refusal has to come from the table, which holds a string
    // and a number in place of a layer and its channel.
    auto bytes = forgeArchive("VLMorphTransition", [](NSCoder& c) {
        yk_encodeTimeValue(c, YKTimeValueZero, "VL_startTime");
        yk_encodeTimeValue(c, YKTimeValueZero, "VL_endTime");
        auto table = NSMapTable::make();
        table->setObject(NSNumber::numberWithInt(1), NSString::make("not a layer"));
        c.encodeObject(table, "VL_motionChannels");
    });
    EXPECT_THROW(unarchived<VLMorphTransition>(bytes), NSException);
}

} // namespace
