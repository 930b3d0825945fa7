/*
 * Checks a stack's time offset, its mapping between editing, render and stack time, the properties
 * it derives from its place in the target, and its archive. Times are compared by value through
 * YKT_EQ, and YKTimeValueMake takes the time scale first, so (1000, 2010) is 2.01 s. The stacks
 * belong to a fixture's target, except where a test makes one without a target to see the
 * fallbacks. Undo tests check canUndo() after undoing, which shows that no further step was
 * registered.
 */
#include "ModelTestSupport.h"

#include "NSNotificationCenter.h"
#include "VLStack.h"

#include <gtest/gtest.h>

namespace {

TEST(Stack, OffsetChangeIsUndoableAndEqualOffsetsRegisterNothing) {
    ModelFixture f;
    VLStack* stack = f.target->stackAtIndex(0);
    stack->setTimeOffset(seconds(2));
    // Scale 1 and value 2 make 2 s, written differently from the offset already set. The equality
    // test must compare times and not their fields, or a second step would appear.
    stack->setTimeOffset(YKTimeValueMake(1, 2)); // the same time: nothing
    f.undo()->undo();
    EXPECT_TRUE(YKT_EQ(stack->timeOffset(), YKTimeValueZero));
    EXPECT_FALSE(f.undo()->canUndo());
    f.undo()->redo();
    EXPECT_TRUE(YKT_EQ(stack->timeOffset(), seconds(2)));
}

TEST(Stack, ABracketLeavesOneUndoActionBackToItsStart) {
    ModelFixture f;
    VLStack* stack = f.target->stackAtIndex(0);
    // Between start and stop the offset changes at once but no step is left for each value.
    // Stopping registers one step back to the value at the start, so undo goes from 2 s straight
    // to 0.
    stack->startManipulating();
    for (double s : {0.5, 1.0, 2.0})
        stack->setTimeOffset(seconds(s));
    stack->stopManipulating();
    EXPECT_TRUE(YKT_EQ(stack->timeOffset(), seconds(2)));
    f.undo()->undo();
    EXPECT_TRUE(YKT_EQ(stack->timeOffset(), YKTimeValueZero));
    EXPECT_FALSE(f.undo()->canUndo());

    stack->startManipulating(); // a bracket that ends where it started registers nothing
    stack->setTimeOffset(seconds(1));
    stack->setTimeOffset(YKTimeValueZero);
    stack->stopManipulating();
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(Stack, FrozenWarpStackMapsEverythingToZeroAndIgnoresItsOffset) {
    ModelFixture f;
    VLStack* warp = f.target->warpStack();
    warp->setAnimated(false);
    warp->setTimeOffset(seconds(3));
    EXPECT_TRUE(warp->isWarp());
    for (double s : {0.0, 0.7, 4.0})
        EXPECT_TRUE(YKT_EQ(warp->stackTimeFromEditingTime(seconds(s)), YKTimeValueZero)) << s;
    // The offset of 3 s was stored, yet the timebase offset is still just the target's start.
    EXPECT_TRUE(YKT_EQ(warp->timebaseOffset(), f.target->startTime()));
}

TEST(Stack, AnimatedWarpStackRunsOnTheRenderTimebase) {
    ModelFixture f;
    VLStack* warp = f.target->warpStack();
    EXPECT_EQ(warp->timebase(), f.document.renderTimebase());
    EXPECT_TRUE(YKT_EQ(warp->stackTimeFromEditingTime(seconds(1.5)), seconds(1.5)));
    EXPECT_TRUE(YKT_EQ(warp->stackTimeFromRenderTime(seconds(1.5)), seconds(1.5)));
}

TEST(Stack, TimeMapsSnapUpOntoTheEditingTimebaseAndDownOntoTheStack) {
    // A second target starting at 10 s, whose image stack is shifted by 2.01 s: the still image's one time (0)
    // is editing time 12.01 s, snapped up to the next 1/24 s frame; any editing time maps down to it.
    VLDocument document;
    document.selectedMorphTarget()->setDuration(seconds(10));
    auto second = VLMorphTarget::targetWithDocument(&document);
    document.insertObjectInMorphTargetsAtIndex(second, 1);
    second->addTexture(std::make_shared<PMTexture>());
    VLStack* image = second->stackAtIndex(0);
    // The target's start and the offset add up to 10 + 2.01 = 12.01 s. That is 12.01 × 24 = 288.24
    // frames, which rounds up to frame 289.
    image->setTimeOffset(YKTimeValueMake(1000, 2010));
    EXPECT_TRUE(YKT_EQ(image->timebaseOffset(), YKTimeValueMake(1000, 12010)));
    EXPECT_TRUE(YKT_EQ(image->editingTimeFromStackTime(YKTimeValueZero), YKTimeValueMake(24, 289)));
    EXPECT_TRUE(YKT_EQ(image->stackTimeFromEditingTime(seconds(20)), YKTimeValueZero));
    // Special times have no frame to snap to and must come through with their kind unchanged.
    EXPECT_EQ(image->editingTimeFromStackTime(YKTimeValueUndefined).special, YKTimeSpecialUndefined);
    EXPECT_EQ(image->editingTimeFromStackTime(YKTimeValueNegativeInfinity).special, YKTimeSpecialNegativeInfinity);
    // The warp stack shares the editing timebase: its times pass unchanged both ways, whatever its offset.
    second->warpStack()->setAnimated(true);
    second->warpStack()->setTimeOffset(seconds(2));
    EXPECT_TRUE(YKT_EQ(second->warpStack()->timebaseOffset(), seconds(10)));
    // 2.52 s is 60.48 frames, so it lies between two frames. Getting it back exactly shows that no
    // snapping takes place here.
    EXPECT_TRUE(YKT_EQ(second->warpStack()->stackTimeFromEditingTime(YKTimeValueMake(1000, 2520)),
                       YKTimeValueMake(1000, 2520)));
}

TEST(Stack, SetAnimatedPostsOnceBeforeTheChange) {
    ModelFixture f;
    VLStack* warp = f.target->warpStack();
    // Done before the observer is added, so that this change is not counted and the stack starts
    // from a known state.
    warp->setAnimated(false);
    std::vector<bool> seen;
    auto token = f.document.notificationCenter().addObserverForName(
        VLStackAnimatedDidChangeNotification, warp, [&](const NSNotification&) { seen.push_back(warp->animated()); });
    // The first call posts while the old value can still be read, so the observer records false.
    // The second changes nothing and posts nothing.
    warp->setAnimated(true);
    warp->setAnimated(true);
    EXPECT_EQ(seen, (std::vector<bool>{false}));
}

TEST(Stack, DerivedPropertiesFollowTheIndex) {
    ModelFixture f(2);
    VLStack* first = f.target->stackAtIndex(0);
    VLStack* second = f.target->stackAtIndex(1);
    VLStack* warp = f.target->warpStack();
    EXPECT_TRUE(first->isFirst() && first->isImage() && !first->isLast());
    // Last means the last image: this stack answers true although the warp stack comes after it.
    EXPECT_TRUE(second->isLast() && !second->isWarp());
    EXPECT_TRUE(warp->isWarp() && !warp->isImage());
    EXPECT_EQ(warp->texture(), nullptr);
    EXPECT_EQ(first->texture(), f.target->textures()[0]);
    EXPECT_EQ(first->name(), "Image A");
    EXPECT_EQ(warp->name(), "Warp");
    // A stack outside any target has index -1, and the other answers follow from that. With no
    // timebase to convert to, a time passes through unchanged.
    VLStack unassigned;
    EXPECT_EQ(unassigned.index(), -1);
    EXPECT_EQ(unassigned.name(), "No Name");
    EXPECT_EQ(unassigned.texture(), nullptr);
    EXPECT_EQ(unassigned.timebase(), nullptr);
    EXPECT_TRUE(YKT_EQ(unassigned.stackTimeFromEditingTime(seconds(1)), seconds(1)));
}

TEST(Stack, RenderTimebaseChangeSnapsTheOffsetDown) {
    ModelFixture f;
    VLStack* stack = f.target->stackAtIndex(0);
    // 1.03 s is 24.72 frames of 1/24 s, and rounding down gives frame 24.
    stack->setTimeOffset(YKTimeValueMake(1000, 1030));
    stack->renderTimebaseChanged(nullptr);
    EXPECT_TRUE(YKT_EQ(stack->timeOffset(), YKTimeValueMake(24, 24))); // 1.03 s down to 1 s on 1/24 s
}

TEST(StackArchive, RoundTripKeepsOffsetAndAnimationButNotTheName) {
    ModelFixture f;
    auto stack = f.target->stacks().back();
    stack->setTimeOffset(YKTimeValueMake(600, 25));
    auto copy = roundTrip(stack);
    EXPECT_TRUE(copy->animated());
    EXPECT_TRUE(YKT_EQ(copy->timeOffset(), YKTimeValueMake(600, 25)));
    // Name and index are worked out from the target, so a copy without one falls back to the
    // values of an unassigned stack.
    EXPECT_EQ(copy->name(), "No Name");
    EXPECT_EQ(copy->index(), -1);
    EXPECT_EQ(copy->morphTarget(), nullptr); // written conditionally: nothing else archived the target
    // Compares the copy with its own round trip, since both have no target. A second pass through
    // the archive must not change a byte.
    EXPECT_EQ(archived(copy), archived(roundTrip(copy)));
}

} // namespace
