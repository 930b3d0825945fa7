/*
 * Checks what a stack's actions do to the curves and transitions of a morph target, and how the
 * curves fare when layers or images change. A StackActions test sets the time selection, the
 * editing time or the selected curves or transition that the action depends on, then calls the
 * action on a stack. Several tests archive the curves beforehand and compare bytes after undo, so
 * a leftover in any archived field fails them. The target holds one stack for each image and then
 * the warp stack, so the warp index is stackCount() - 1 and shifts when an image is added.
 */
#include "ModelTestSupport.h"

#include "NSArray.h"
#include "NSException.h"
#include "NSNotificationCenter.h"
#include "VLCurve.h"
#include "VLLayer.h"
#include "VLMorphTransition.h"
#include "YKTimedBoolean.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

/// A target of `textures` images with two curves of one vertex each, keyed at 0 and 1 s on the warp stack.
struct CurvesFixture : ModelFixture {
    explicit CurvesFixture(int textures = 2) : ModelFixture(textures) {
        for (int i = 0; i < 2; ++i) {
            auto curve = std::make_shared<VLCurve>();
            target->mutableCurves().push_back(curve);
            curve->setMorphTarget(target);
            // The curves start at different places, (0.1, 0.5) and (0.2, 0.5), so they can be told
            // apart in the archived bytes.
            const float c[2] = {0.1f * static_cast<float>(i + 1), 0.5f};
            curve->addPointWithCoords(c);
            for (const auto& point : curve->points()) {
                const float later[2] = {0.9f, 0.9f};
                point->setCoords(later, static_cast<int64_t>(target->stackCount() - 1), seconds(1));
            }
        }
        // Drops whatever building the curves registered. The tests count undo steps and ask
        // canUndo(), which only works if the list starts empty.
        undo()->removeAllActions();
    }
    VLCurve& curve(int i) const { return *target->curves()[static_cast<std::size_t>(i)]; }
    // Counts the keys on one stack from a single point. That is enough for the warp stack because
    // the constructor gives every point of a curve the same key at 1 s.
    int keys(int curveIndex, uint64_t stack) const {
        return std::dynamic_pointer_cast<VLSmartPoint>(curve(curveIndex).points()[1])
            ->stackAtIndex(stack)
            ->coordCount();
    }
    // Archives all curves together, so that one comparison covers both the curve an action should
    // change and the one it should leave alone.
    std::vector<uint8_t> bytes() const {
        std::vector<NSObjectPtr> curves(target->curves().begin(), target->curves().end());
        return archived(NSArray::make(curves));
    }
};

TEST(StackActions, CurveActionsNeedCurvesToActOn) {
    CurvesFixture f;
    VLStack* warp = f.target->warpStack();
    // Without Shift these actions need a selection, and none has been made yet. The flag alone
    // turns the answer from false to true.
    for (const VLStackAction action :
         {VLStackAction::createKeys, VLStackAction::copyKeyframesFrom, VLStackAction::setKeyframesFrom}) {
        EXPECT_FALSE(warp->validateUserInterfaceItem(action, 0)) << "no curve selected";
        EXPECT_TRUE(warp->validateUserInterfaceItem(action, VLShiftKeyMask)) << "Shift takes all curves";
    }
    EXPECT_TRUE(warp->validateUserInterfaceItem(VLStackAction::moveUp, 0)); // not a curve action
    f.target->setSelectedCurveIndices({1});
    EXPECT_TRUE(warp->validateUserInterfaceItem(VLStackAction::setFixedCurves, 0));
    // Tracking is not built: with curves in reach, selected or all, its entries still do not apply.
    for (const VLStackAction track : {VLStackAction::trackNext, VLStackAction::trackPrevious})
        for (const uint64_t flags : {uint64_t(0), VLShiftKeyMask})
            EXPECT_FALSE(warp->validateUserInterfaceItem(track, flags));
    // This entry depends on the selected transition and not on curves: it is refused with none
    // selected although curve 1 is, allowed for a warp transition, and refused again once a morph
    // transition takes its place.
    EXPECT_FALSE(warp->validateUserInterfaceItem(VLStackAction::removeWarp, 0));
    f.target->setSelectedTransition(f.target->warpTransitions()[0].get());
    EXPECT_TRUE(warp->validateUserInterfaceItem(VLStackAction::removeWarp, 0));
    f.target->setSelectedTransition(f.target->morphTransitions()[0].get());
    EXPECT_FALSE(warp->validateUserInterfaceItem(VLStackAction::removeWarp, 0));
}

TEST(StackActions, DeleteKeysActsOnTheSelectedCurvesOrAllWithShiftAsOneStep) {
    CurvesFixture f;
    VLStack* warp = f.target->warpStack();
    const uint64_t w = f.target->stackCount() - 1;
    // The range from 0.5 s to 2 s holds the key at 1 s but not the one at 0 s, so a curve that is
    // acted on goes from two keys to one.
    f.document.setTimeSelectionStart(seconds(0.5));
    f.document.setTimeSelectionStop(seconds(2));
    f.target->setSelectedCurveIndices({1});
    warp->deleteKeys(0);
    EXPECT_EQ(f.keys(0, w), 2);
    EXPECT_EQ(f.keys(1, w), 1);
    // Taken between the two deletions: the single undo below must bring back curve 0's key and
    // leave curve 1 with the one key it had by then.
    const auto before = f.bytes();
    warp->deleteKeys(VLShiftKeyMask);
    EXPECT_EQ(f.keys(0, w), 1);
    f.undo()->undo(); // the shifted action, all curves, in one step
    EXPECT_EQ(f.bytes(), before);
}

TEST(StackActions, CreateKeysKeysEveryFrameOfTheSelection) {
    CurvesFixture f;
    const uint64_t w = f.target->stackCount() - 1;
    // At 24 frames per second the range runs from frame 48 to frame 54, and the end is excluded,
    // which leaves six frames. The keys at 0 s and 1 s lie outside it, so the new ones add to
    // them.
    f.document.setTimeSelectionStart(seconds(2));
    f.document.setTimeSelectionStop(seconds(2.25));
    const auto before = f.bytes();
    f.target->warpStack()->setKey(VLShiftKeyMask);
    EXPECT_EQ(f.keys(0, w), 2 + 6); // 48/24 ... 53/24
    f.undo()->undo();
    EXPECT_EQ(f.bytes(), before);
}

TEST(StackActions, CreateWarpKeysKeysEveryCurvesWarpTrackAtTheEditingTimeInOneStep) {
    CurvesFixture f(2);
    f.document.setRenderSize(NSSize{640, 480});
    // Neither existing key is at 2.5 s, so a new key there raises each curve's count from two to
    // three.
    f.document.setEditingTime(seconds(2.5)); // inside the morph transition from image A to image B
    const uint64_t w = f.target->stackCount() - 1;
    const auto before = f.bytes();
    f.target->warpStack()->createWarpKeys(VLShiftKeyMask);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(f.keys(c, w), 3) << "curve " << c;
    f.undo()->undo();
    EXPECT_EQ(f.bytes(), before);
}

/// The reference stack times of a curve on one stack, in their order.
std::vector<double> referenceSeconds(const VLCurve& curve, int64_t which) {
    // The times are left unsorted on purpose of the comparison: a reference that undo put back at
    // the end, giving 3, 0.25, 1 instead of 3, 1, 0.25, must show up as a difference.
    std::vector<double> times;
    for (const auto& time : curve.stackReferenceStates()[size_t(which)])
        times.push_back(YKTimeValueGetSeconds(time->timeValue()));
    return times;
}

TEST(StackActions, ActivityAndReferenceActionsAreEachOneUndoStepAndRedoable) {
    CurvesFixture f;
    VLStack* warp = f.target->warpStack();
    const int64_t w = int64_t(f.target->stackCount() - 1);
    // States the actions partly overwrite, which undo has to give back as they were, references in their order.
    f.curve(0).setActiveState(false, w, seconds(1.5), seconds(3));
    // Only the reference at 1 s falls inside the selection set below. It sits in the middle of the
    // list, so putting it back tests its position as well as its time.
    for (double t : {3.0, 1.0, 0.25})
        f.curve(1).setReferenceAtTime(true, seconds(t), w);
    // The selection overlaps curve 0's inactive span, 1.5 s to 3 s, only up to 2 s. Deactivating
    // all curves therefore merges with a state that was already there, and undo cannot simply make
    // the selection active again.
    f.document.setTimeSelectionStart(seconds(0.5));
    f.document.setTimeSelectionStop(seconds(2));
    f.target->setSelectedCurveIndices({1});
    const auto untouched = f.bytes();
    // A copy, so that the actions below cannot change the value they are compared against.
    const auto untouchedActivity = f.curve(0).activeStateForStack(uint64_t(w))->copy();
    // Every notice about a curve, and the document's change notices, while undo or redo runs.
    std::array<int, 2> notices{};
    int documentChanges = 0;
    std::vector<NSNotificationObserverToken> tokens;
    for (int c = 0; c < 2; ++c)
        tokens.push_back(f.document.notificationCenter().addObserverForName(
            "", &f.curve(c), [&notices, c](const NSNotification&) { ++notices[size_t(c)]; }));
    tokens.push_back(f.document.notificationCenter().addObserverForName(
        VLDocumentDidChangeNotification, nullptr, [&](const NSNotification&) { ++documentChanges; }));
    struct Case {
        const char* action;
        std::function<void()> perform;
        std::function<bool()> done;
        std::array<int, 2> changedCurves; // the curves whose states the action changes
    };
    // All cases share one fixture and expect the untouched state at their start, so each loop pass
    // has to end with an undo. The checks look at 1 s or 1.5 s, both inside the selection.
    const Case cases[] = {
        {"deactivate the selected curve", [&] { warp->deactivateCurves(0); },
         [&] { return !f.curve(1).isActiveAtTime(seconds(1), w) && f.curve(0).isActiveAtTime(seconds(1), w); },
         {0, 1}},
        {"deactivate all curves", [&] { warp->deactivateCurves(VLShiftKeyMask); },
         [&] { return !f.curve(0).isActiveAtTime(seconds(1), w) && !f.curve(1).isActiveAtTime(seconds(1), w); },
         {1, 1}},
        {"fix all curves", [&] { warp->setFixedCurves(VLShiftKeyMask); },
         [&] { return f.curve(0).isReferenceAtTime(seconds(1.5), w) && f.curve(1).isReferenceAtTime(seconds(1.5), w); },
         {1, 1}},
        {"float the selected curve", [&] { warp->setFloatingCurves(0); },
         [&] { return referenceSeconds(f.curve(1), w) == std::vector<double>{3.0, 0.25}; }, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        c.perform();
        EXPECT_TRUE(c.done());
        const auto done = f.bytes();
        // Cleared after the action has run, so that only the notices posted by undo itself are
        // counted.
        notices = {};
        documentChanges = 0;
        f.undo()->undo();
        // A single undo empties the list, which also shows that the direct calls on the curves
        // during set-up left no steps there.
        EXPECT_FALSE(f.undo()->canUndo()) << "one step";
        EXPECT_EQ(f.bytes(), untouched);
        EXPECT_EQ(referenceSeconds(f.curve(1), w), (std::vector<double>{3.0, 1.0, 0.25}));
        EXPECT_TRUE(f.curve(0).activeStateForStack(uint64_t(w))->isEqualToTimedBoolean(*untouchedActivity));
        EXPECT_EQ(notices, c.changedCurves) << "one notice for each curve put back";
        // One document change is expected for each curve put back: two for the actions on all
        // curves, one for those on the selection.
        EXPECT_EQ(documentChanges, c.changedCurves[0] + c.changedCurves[1]);
        notices = {};
        f.undo()->redo();
        EXPECT_TRUE(c.done());
        EXPECT_EQ(f.bytes(), done);
        EXPECT_EQ(notices, c.changedCurves);
        // Returns to the untouched state for the next case. After the last case it leaves nothing
        // to undo, which the final check relies on.
        f.undo()->undo();
    }
    // What changes nothing leaves no step: the first curve is active and has no references before 1 s.
    f.document.setTimeSelectionStop(seconds(1));
    f.target->setSelectedCurveIndices({0});
    warp->activateCurves(0);
    warp->setFloatingCurves(0);
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(StackActions, MoveUpAndDownSwapImagesWithTheirTracks) {
    CurvesFixture f(2);
    auto first = f.target->textures()[0];
    // The track object itself is kept, because the test asks for the same object at the new index
    // and not for a track with equal keys.
    auto firstTrack = std::dynamic_pointer_cast<VLSmartPoint>(f.curve(0).points()[1])->stackAtIndex(0);
    f.target->stackAtIndex(0)->moveUp();   // the first image: nothing
    f.target->stackAtIndex(1)->moveDown(); // the last image: nothing
    EXPECT_FALSE(f.undo()->canUndo());
    // Swaps stacks 0 and 1. The texture and each point's track move together, and the track's own
    // stackIndex has to be rewritten from 0 to 1 to match.
    f.target->stackAtIndex(0)->moveDown();
    EXPECT_EQ(f.target->textures()[1], first);
    EXPECT_EQ(f.target->stackAtIndex(1)->texture(), first);
    auto point = std::dynamic_pointer_cast<VLSmartPoint>(f.curve(0).points()[1]);
    EXPECT_EQ(point->stackAtIndex(1), firstTrack);
    EXPECT_EQ(point->stackAtIndex(1)->stackIndex(), 1u);
    // The name comes from the position, so the stack now at index 0 is "Image A" although its
    // texture was second before.
    EXPECT_EQ(f.target->stackAtIndex(0)->name(), "Image A");
    f.undo()->undo();
    EXPECT_EQ(f.target->textures()[0], first);
    EXPECT_EQ(point->stackAtIndex(0), firstTrack);
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(StackActions, AddWarpSplitsTheLastWarpAtAFrameAndRemoveWarpUndoes) {
    CurvesFixture f(1);
    VLStack* warp = f.target->warpStack();
    warp->addWarp();
    ASSERT_EQ(f.target->warpTransitions().size(), 2u);
    // A copy of the list, which keeps the second half alive after it has left the target. The last
    // check still needs a valid pointer to it.
    auto halves = f.target->warpTransitions();
    EXPECT_TRUE(YKT_EQ(halves[0]->endTime(), seconds(2.5)));
    EXPECT_TRUE(YKT_EQ(halves[1]->startTime(), seconds(2.5)));
    EXPECT_TRUE(YKT_EQ(halves[1]->endTime(), f.target->duration()));
    EXPECT_EQ(halves[1]->name(), "Warp 2");
    EXPECT_EQ(halves[1]->motionChannels().size(), 1u);
    f.target->setSelectedTransition(halves[1].get());
    // Removing the selected transition must also clear the selection, or the target would go on
    // pointing at a transition it no longer has.
    warp->removeWarp();
    EXPECT_EQ(f.target->warpTransitions().size(), 1u);
    EXPECT_EQ(f.target->selectedTransition(), nullptr);
    // Two steps are undone in reverse order: the first undo brings the removed half back, the
    // second takes back the split, so the one warp reaches the full duration again.
    f.undo()->undo();
    EXPECT_EQ(f.target->warpTransitions().size(), 2u);
    f.undo()->undo();
    ASSERT_EQ(f.target->warpTransitions().size(), 1u);
    EXPECT_TRUE(YKT_EQ(f.target->warpTransitions()[0]->endTime(), f.target->duration()));
    // The object still exists but no longer belongs to the target, and selecting such a transition
    // is refused with an exception.
    EXPECT_THROW(f.target->setSelectedTransition(halves[1].get()), NSException);
}

TEST(TargetWithCurves, RemovingALayerMovesItsCurvesToTheDefaultLayer) {
    CurvesFixture f;
    auto layer = VLLayer::layer();
    f.target->insertObjectInLayersAtIndex(layer, 1);
    f.curve(1).setLayer(layer);
    // Holds the point objects, so the comparison after the removal asks for the very same points
    // and not for equal ones.
    const auto points = f.curve(1).points();
    f.target->removeObjectFromLayersAtIndex(1);
    EXPECT_EQ(f.curve(1).layer(), f.target->defaultLayer());
    EXPECT_EQ(f.curve(1).points(), points);
    EXPECT_EQ(f.keys(1, f.target->stackCount() - 1), 2);
}

TEST(TargetWithCurves, AddingAnImageGivesEveryPointATrackForIt) {
    CurvesFixture f(1);
    // The new image takes index 1 and pushes the warp stack from 1 to 2. Each point has to insert
    // its track at the same place, or the warp keys would end up under the image.
    f.target->addTexture(std::make_shared<PMTexture>());
    ASSERT_EQ(f.target->stackCount(), 3u);
    for (const auto& point : f.target->allPoints()) {
        auto smart = std::dynamic_pointer_cast<VLSmartPoint>(point);
        ASSERT_EQ(smart->stackCount(), 3u);
        for (uint64_t i = 0; i < 3; ++i)
            EXPECT_EQ(smart->stackAtIndex(i)->stackIndex(), i);
        EXPECT_EQ(smart->stackAtIndex(2)->coordCount(), 2); // the warp track kept its keys
    }
    f.undo()->undo(); // the image's step takes the tracks it gave back with it
    ASSERT_EQ(f.target->stackCount(), 2u);
    for (const auto& point : f.target->allPoints()) {
        auto smart = std::dynamic_pointer_cast<VLSmartPoint>(point);
        ASSERT_EQ(smart->stackCount(), 2u);
        EXPECT_EQ(smart->stackAtIndex(1)->stackIndex(), 1u);
        EXPECT_EQ(smart->stackAtIndex(1)->coordCount(), 2);
    }
}

} // namespace
