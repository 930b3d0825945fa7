/*
 * Drives documents through their public calls and checks the target list, selection, project
 * times, undo history and edited mark that result. One fixture holds three targets of known
 * length, the other two circles in a document marked as saved; both clear the undo history last,
 * so any step a test finds is its own. The edited mark is tested against the history: it must
 * clear when undo or redo arrives at the saved state, and stay when a change left no step to take
 * back. Selections and display requests have to stay out of it.
 */
#include "ModelTestSupport.h"

#include "NSColor.h"
#include "NSException.h"
#include "NSNotificationCenter.h"
#include "PMMorpher.h"
#include "PMTexture.h"
#include "VLCurve.h"
#include "VLFrameRates.h"
#include "VLImageFilter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

/// A document of three targets of 1, 2 and 3 s, the first selected, with an empty undo history.
struct ThreeTargets {
    // A new document brings one target, so two additions make three. Adding a target selects it,
    // which is why the selection is put back to the first. The history is emptied last because the
    // calls above may register steps, and tests rely on canUndo() being false at the start.
    ThreeTargets() {
        document.addMorphTarget();
        document.addMorphTarget();
        for (int i = 0; i < 3; ++i) {
            targets.push_back(document.morphTargets()[i]);
            targets[i]->setDuration(seconds(i + 1));
        }
        document.selectMorphTargetAtIndex(0);
        document.undoManager()->removeAllActions();
    }
    // Raw pointers in list order let a test compare a whole arrangement in one expectation.
    std::vector<VLMorphTarget*> order() const {
        std::vector<VLMorphTarget*> list;
        for (const auto& target : document.morphTargets())
            list.push_back(target.get());
        return list;
    }
    VLDocument document;
    // Shares ownership of the targets, so the raw pointers taken from it stay valid whatever the
    // document does to its own list.
    std::vector<std::shared_ptr<VLMorphTarget>> targets;
};

TEST(DocumentCore, NewDocumentDefaults) {
    VLDocument document;
    EXPECT_EQ(document.selectedMorphTargetIndex(), 0u);
    EXPECT_FALSE(document.usesBackgroundColor());
    const NSColor& background = *document.backgroundColor();
    EXPECT_TRUE(background.isCalibrated());
    // White with zero alpha: the default background is fully transparent although its colour
    // components are all 1.
    EXPECT_EQ(background.redComponent(), 1);
    EXPECT_EQ(background.greenComponent(), 1);
    EXPECT_EQ(background.blueComponent(), 1);
    EXPECT_EQ(background.alphaComponent(), 0);
    EXPECT_TRUE(document.proportionalRenderSize());
    EXPECT_FALSE(document.srcImageSet());
    EXPECT_EQ(document.reqScale(), 600u);
    EXPECT_EQ(document.reqDur(), 25);
    // The index means something only through the list of names, so both are checked together:
    // entry 4 has to be "24".
    EXPECT_EQ(document.indexOfSelectedFrameRate(), 4u);
    EXPECT_EQ(VLFrameRateNames()[document.indexOfSelectedFrameRate()], "24");
    EXPECT_FALSE(document.playing());
    EXPECT_TRUE(document.useHardware());
    EXPECT_FALSE(document.copyMoviesIntoDocument());
    EXPECT_EQ(document.renderOutputFormat(), 0);
    EXPECT_EQ(document.renderImageFormat(), 0);
    EXPECT_EQ(document.toReplaceImageIndex(), VLNotFound);
    EXPECT_TRUE(document.missingTextures().empty());
    // Only the end of the path is compared, which leaves the folder in front of it open.
    EXPECT_TRUE(document.outputPath().ends_with("/Morph.mov")) << document.outputPath();
    ASSERT_NE(document.morpher(), nullptr);
    EXPECT_TRUE(document.filter().isDisabledType());
    EXPECT_FALSE(document.isDocumentEdited());
}

TEST(DocumentCore, AddingAndRemovingTargetsThroughTheActions) {
    VLDocument document;
    EXPECT_FALSE(document.canRemoveMorphTarget());
    document.removeMorphTarget(); // the only target stays
    ASSERT_EQ(document.countOfMorphTargets(), 1u);

    VLMorphTarget* first = document.objectInMorphTargetsAtIndex(0);
    document.addMorphTarget();
    ASSERT_EQ(document.countOfMorphTargets(), 2u);
    VLMorphTarget* second = document.objectInMorphTargetsAtIndex(1);
    EXPECT_EQ(document.selectedMorphTarget(), second);
    EXPECT_EQ(second->document(), &document);
    EXPECT_TRUE(document.canRemoveMorphTarget());

    // Removing the last of two selects the one left.
    document.removeMorphTarget();
    ASSERT_EQ(document.countOfMorphTargets(), 1u);
    EXPECT_EQ(document.selectedMorphTarget(), first);

    // Undo brings the removed target back, so the list has two entries again and index 2 is the
    // first one past the end.
    document.undoManager()->undo();
    EXPECT_EQ(document.countOfMorphTargets(), 2u);
    EXPECT_THROW(document.objectInMorphTargetsAtIndex(2), NSException);

    // With nothing selected there is nothing to remove.
    document.setSelectedMorphTarget(nullptr);
    EXPECT_FALSE(document.canRemoveMorphTarget());
    document.removeMorphTarget();
    EXPECT_EQ(document.countOfMorphTargets(), 2u);
}

TEST(DocumentCore, MovingATargetIsUndoableAndSelectsIt) {
    ThreeTargets f;
    VLMorphTarget *t1 = f.targets[0].get(), *t2 = f.targets[1].get(), *t3 = f.targets[2].get();
    // The second argument is a gap in the list as it stood before the move, from 0 to the count.
    // Gap 3 of three targets is the end, so t1 finishes at index 2, starting after t2 and t3 at 2
    // + 3 = 5 s.
    f.document.moveTargetFrom(0, 3);
    EXPECT_EQ(f.order(), (std::vector{t2, t3, t1}));
    EXPECT_EQ(f.document.selectedMorphTarget(), t1);
    // Start times follow the new order.
    EXPECT_TRUE(YKT_EQ(t1->startTime(), seconds(5)));
    EXPECT_TRUE(YKT_EQ(t2->startTime(), YKTimeValueZero));

    f.document.undoManager()->undo();
    EXPECT_EQ(f.order(), (std::vector{t1, t2, t3}));
    EXPECT_TRUE(YKT_EQ(t1->startTime(), YKTimeValueZero));
    f.document.undoManager()->redo();
    EXPECT_EQ(f.order(), (std::vector{t2, t3, t1}));

    // After the redo t1 is at index 2, and gap 0 is in front of the first target. The undo that
    // follows takes back this move alone.
    f.document.moveTargetFrom(2, 0); // backwards
    EXPECT_EQ(f.order(), (std::vector{t1, t2, t3}));
    f.document.undoManager()->undo();
    EXPECT_EQ(f.order(), (std::vector{t2, t3, t1}));
}

TEST(DocumentCore, MovesThatMoveNothingRegisterNoUndo) {
    // Gaps 1 and 2 lie on either side of target 1, so moving it there changes nothing. The other
    // pairs are out of range: sources -1 and 3 with three targets, and gaps -1 and 4 where 0 to 3
    // are valid.
    const std::pair<int64_t, int64_t> moves[] = {{1, 2}, {1, 1}, {-1, 0}, {0, -1}, {3, 0}, {0, 4}};
    for (auto [from, to] : moves) {
        // A new fixture per pair means that a step found below can come only from this move.
        ThreeTargets f;
        const auto before = f.order();
        f.document.moveTargetFrom(from, to);
        EXPECT_EQ(f.order(), before) << from << " -> " << to;
        EXPECT_FALSE(f.document.undoManager()->canUndo()) << from << " -> " << to;
    }
}

TEST(DocumentCore, TargetsInProjectTime) {
    ThreeTargets f;
    VLDocument& document = f.document;
    EXPECT_TRUE(YKT_EQ(document.startingTimeOfTarget(f.targets[0].get()), YKTimeValueZero));
    // The third target starts after the first two, at 1 + 2 = 3 s, and its own 3 s bring the total
    // to 6.
    EXPECT_TRUE(YKT_EQ(document.startingTimeOfTarget(f.targets[2].get()), seconds(3)));
    EXPECT_DOUBLE_EQ(document.totalDurationInSeconds(), 6);

    // [0, 1) [1, 3) [3, 6): an end time belongs to the next target, the end of the last to none.
    const std::pair<double, int> cases[] = {{0, 0}, {0.5, 0}, {1, 1}, {2.9, 1}, {3, 2}, {5.99, 2}, {6, -1}, {7, -1}};
    for (auto [time, index] : cases) {
        VLMorphTarget* expected = index < 0 ? nullptr : f.targets[index].get();
        EXPECT_EQ(document.morphTargetForTime(seconds(time)), expected) << time;
    }

    document.selectMorphTargetAtIndex(1);
    document.setEditingTime(seconds(2.5));
    // The second target covers 1 s to 3 s, so 2.5 s is (2.5 - 1) / 2 = 0.75 of the way through.
    // With no target selected there is no span to divide by, and the ratio is 0.
    EXPECT_FLOAT_EQ(document.editingRatioForCurrentTarget(), 0.75f);
    document.setSelectedMorphTarget(nullptr);
    EXPECT_EQ(document.editingRatioForCurrentTarget(), 0);
}

TEST(DocumentCore, SelectionByIndexAndByTarget) {
    ThreeTargets f;
    VLDocument& document = f.document;
    document.setSelectedMorphTargetIndex(2);
    EXPECT_EQ(document.selectedMorphTarget(), f.targets[2].get());
    // An index one past the end is not an error: it clears the selection, and the index then reads
    // VLNotFound. The -1 at the end of the test clears it too.
    document.setSelectedMorphTargetIndex(3);
    EXPECT_EQ(document.selectedMorphTarget(), nullptr);
    EXPECT_EQ(document.selectedMorphTargetIndex(), VLNotFound);
    document.selectMorphTarget(f.targets[1].get());
    EXPECT_EQ(document.selectedMorphTargetIndex(), 1u);

    // A target of another document is not selected.
    VLDocument other;
    // The other document is new and has its first target selected, so this passes a real target. A
    // foreign target leaves the selection as it was, whereas an index out of range clears it.
    document.selectMorphTarget(other.selectedMorphTarget());
    EXPECT_EQ(document.selectedMorphTarget(), f.targets[1].get());
    document.selectMorphTargetAtIndex(-1);
    EXPECT_EQ(document.selectedMorphTarget(), nullptr);
}

TEST(DocumentCore, ChangingTheSelectedTargetDropsItsTransitionSelection) {
    ThreeTargets f;
    VLMorphTarget* first = f.targets[0].get();
    first->addTexture(std::make_shared<PMTexture>());
    // Adding a picture must have produced a transition. The check is fatal because the next line
    // takes the first element.
    ASSERT_FALSE(first->transitions().empty());
    first->setSelectedTransition(first->transitions()[0].get());
    f.document.selectMorphTargetAtIndex(1);
    EXPECT_EQ(first->selectedTransition(), nullptr);
}

TEST(DocumentCore, ReplacingTheTargetListRegistersNoUndo) {
    VLDocument document;
    // Keeps the replaced target alive, so that its link to the document can still be examined
    // after the document lets go of it.
    auto old = document.morphTargets()[0];
    auto a = std::make_shared<VLMorphTarget>();
    auto b = std::make_shared<VLMorphTarget>();
    a->setDuration(seconds(2));
    b->setDuration(seconds(3));
    document.setMorphTargets({a, b});
    EXPECT_FALSE(document.undoManager()->canUndo());
    // Both targets were made without a document, so replacing the list has to link them to this
    // one. It also selects the first and works out start times: b begins at 2 s, the length of a.
    EXPECT_EQ(a->document(), &document);
    EXPECT_EQ(b->document(), &document);
    EXPECT_EQ(old->document(), nullptr);
    EXPECT_EQ(document.selectedMorphTarget(), a.get());
    EXPECT_TRUE(YKT_EQ(b->startTime(), seconds(2)));
    EXPECT_THROW(document.setMorphTargets({a, nullptr}), NSException);
    EXPECT_EQ(document.countOfMorphTargets(), 2u);

    document.setMorphTargets({});
    EXPECT_EQ(document.selectedMorphTarget(), nullptr);
    // With no targets left nothing is selected, and the editing timebase is the same object or
    // value as the render timebase.
    EXPECT_EQ(document.editingTimebase(), document.renderTimebase());
}

TEST(DocumentCore, BackgroundIsStoredCalibratedAndUndoable) {
    VLDocument document;
    // The colour goes in as a device colour and must come out calibrated with its components
    // unchanged.
    document.setBackgroundColor(NSColor::colorWithDeviceRed(0.25, 0.5, 0.75, 1));
    EXPECT_TRUE(document.backgroundColor()->isCalibrated());
    EXPECT_EQ(document.backgroundColor()->blueComponent(), 0.75);
    document.setUsesBackgroundColor(true);
    EXPECT_TRUE(document.isDocumentEdited());

    // The colour and the flag were two separate steps, undone newest first: this call takes back
    // the flag, the next one restores the transparent white.
    document.undoManager()->undo();
    EXPECT_FALSE(document.usesBackgroundColor());
    document.undoManager()->undo();
    EXPECT_EQ(document.backgroundColor()->alphaComponent(), 0);
    EXPECT_EQ(document.backgroundColor()->redComponent(), 1);

    document.setUsesBackgroundColor(false); // unchanged: no undo step
    EXPECT_FALSE(document.undoManager()->canUndo());
    EXPECT_THROW(document.setBackgroundColor(nullptr), NSException);
}

/// A document with two circles on its one picture, saved as it stands: nothing to undo, nothing edited.
struct SavedCircles : ModelFixture {
    // Adding the circles is itself an edit that can be undone. The first closing call empties the
    // history, and the second makes the present state the saved one; the tests need both.
    SavedCircles() {
        target->addCircleWithFrame(NSMakeRect(0.1, 0.1, 0.3, 0.3));
        target->addCircleWithFrame(NSMakeRect(0.5, 0.5, 0.3, 0.3));
        undo()->removeAllActions();
        document.updateChangeCountCleared();
    }
    /// One mouse gesture in an editor: a group from press to release.
    void gesture(const std::function<void()>& body) {
        // Steps registered by body land in one group, so a single undo takes back the whole
        // gesture.
        undo()->beginUndoGrouping();
        body();
        undo()->endUndoGrouping();
    }
    /// Drags the first point of the first curve on the picture's stack, as the editor pane does.
    void drag(float x) {
        gesture([&] {
            target->selectCurveAtIndex(0);
            // From here until the matching stop, the curve holds copies of its points. The point
            // is therefore looked up after this call; one fetched earlier would belong to the
            // original list and the drag would miss the copy.
            target->startManipulatingCurves();
            const float coords[2] = {x, 0.2f};
            target->curves()[0]->pointAtIndex(0)->setCoords(coords, 0);
            target->stopManipulatingCurves();
        });
    }
    // The tests use x alone to tell states apart, since drag() gives the same y whatever its
    // argument.
    float firstX() const {
        float coords[2];
        target->curves()[0]->pointAtIndex(0)->getCoords(coords, 0);
        return coords[0];
    }
};

TEST(DocumentEditedMark, SelectionsAreNoEdits) {
    SavedCircles f;
    // The entries run in order on one shared fixture, so each starts from the selection the one
    // before it left. The editor click wraps a selection in an undo group, and that group must not
    // count as a step. The last entry deselects the target itself, which is why it is selected
    // again after the loop.
    const std::vector<std::pair<const char*, std::function<void()>>> selections{
        {"one curve", [&] { f.target->selectCurveAtIndex(1); }},
        {"added curve", [&] { f.target->selectCurveWithIndex(0); }},
        {"removed curve", [&] { f.target->deselectCurveWithIndex(0); }},
        {"all curves", [&] { f.target->selectAllCurves(); }},
        {"indexes", [&] { f.target->selectCurvesWithIndexes({0}, false); }},
        {"a point", [&] { f.target->selectPointAtIndex(2); }},
        {"none", [&] { f.target->resetCurveSelection(); }},
        {"a click in an editor", [&] { f.gesture([&] { f.target->selectCurveAtIndex(0); }); }},
        {"another target", [&] { f.document.selectMorphTargetAtIndex(-1); }},
    };
    for (const auto& [what, select] : selections) {
        // Clears the request left by earlier calls. After the final pass, the display check below
        // sees only what happened from that pass onwards.
        f.document.setNeedsDisplay(false);
        select();
        EXPECT_FALSE(f.document.isDocumentEdited()) << what;
        EXPECT_FALSE(f.undo()->canUndo()) << what;
    }
    f.document.selectMorphTargetAtIndex(0);
    f.target->selectCurveAtIndex(0);
    EXPECT_TRUE(f.document.needsDisplay()) << "a selection is still drawn";
}

// A press in an editor that moves nothing opens and closes the drag bracket on every curve: the curves swap their
// points for copies and back, which is no change of content and no news to the views that re-solve on one.
TEST(DocumentEditedMark, ADragBracketWithoutAMoveIsNoEditAndTellsNoOne) {
    SavedCircles f;
    const float saved = f.firstX();
    // Kept for comparison by identity. No coordinate changes inside the bracket, so the lists can
    // differ there only in which point objects they hold, and at the end the original objects must
    // be back.
    const VLPointArray points = f.target->curves()[0]->points();
    int notices = 0;
    // Counts change notices posted for this document through its own notification centre.
    const auto observer = f.document.notificationCenter().addObserverForName(
        VLDocumentDidChangeNotification, &f.document, [&](const NSNotification&) { ++notices; });
    f.gesture([&] {
        f.target->startManipulatingCurves();
        EXPECT_NE(f.target->curves()[0]->points(), points) << "the drag edits copies";
        f.target->stopManipulatingCurves();
    });
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(f.document.isDocumentEdited());
    EXPECT_FALSE(f.undo()->canUndo());
    EXPECT_EQ(f.target->curves()[0]->points(), points) << "the curve's own points are back";
    EXPECT_EQ(f.firstX(), saved);

    // A real move has to reach the same observer, which shows that the zero above was not due to
    // an observer that hears nothing.
    f.drag(0.9f);
    EXPECT_GT(notices, 0) << "a move in the bracket is news";
}

TEST(DocumentEditedMark, FollowsUndoAndRedoBackToTheSavedState) {
    SavedCircles f;
    const float saved = f.firstX();
    f.drag(0.9f);
    EXPECT_TRUE(f.document.isDocumentEdited());
    f.undo()->undo();
    // The comparison is exact: undo must bring back the original coordinate, not a recalculated
    // one.
    EXPECT_EQ(f.firstX(), saved);
    EXPECT_FALSE(f.document.isDocumentEdited());
    f.undo()->redo();
    EXPECT_EQ(f.firstX(), 0.9f);
    EXPECT_TRUE(f.document.isDocumentEdited());

    // An edit outside any gesture group, then the selection the undo leaves behind.
    f.undo()->undo();
    f.target->curves()[1]->setIsClosed(false);
    EXPECT_TRUE(f.document.isDocumentEdited());
    f.undo()->undo();
    f.target->selectCurveAtIndex(1);
    EXPECT_FALSE(f.document.isDocumentEdited());

    // Saved after the drag: undoing it leaves the saved state, redoing comes back to it.
    f.drag(0.7f);
    // The saved state now lies one step up the history. Undoing the 0.7 drag goes below it and
    // marks the document, and redoing lands on it again.
    f.document.updateChangeCountCleared();
    f.undo()->undo();
    EXPECT_TRUE(f.document.isDocumentEdited());
    f.undo()->redo();
    EXPECT_FALSE(f.document.isDocumentEdited());
    // A new edit after an undo cuts the redo branch: the saved state cannot come back.
    f.undo()->undo();
    f.drag(0.6f);
    f.undo()->undo();
    // The point is back where it was before the 0.7 drag, but the saved state was the one after
    // it, and redo now leads to 0.6.
    EXPECT_TRUE(f.document.isDocumentEdited());
}

// Every edit a user makes outside a gesture (a menu command, an inspector field) is one step, and undoing it
// leaves nothing to save.
TEST(DocumentEditedMark, EachUndoableEditUndoesBackToTheSavedState) {
    // The edits take the fixture as an argument because the loop builds a new one for each. Their
    // values have to differ from what the fixture already holds: setting an unchanged value may
    // register no step, as with the background flag.
    const std::vector<std::pair<const char*, std::function<void(SavedCircles&)>>> edits{
        {"add a curve", [](SavedCircles& f) { f.target->addCurve(); }},
        {"add a circle", [](SavedCircles& f) { f.target->addCircleWithFrame(NSMakeRect(0.2, 0.2, 0.1, 0.1)); }},
        {"remove a curve", [](SavedCircles& f) { f.target->removeCurveAtIndex(0); }},
        {"close a curve", [](SavedCircles& f) { f.target->curves()[0]->setIsClosed(false); }},
        {"subdivisions", [](SavedCircles& f) { f.target->curves()[0]->setSubdivisions(9); }},
        {"remove a point", [](SavedCircles& f) { f.target->curves()[0]->removePointAtIndex(1); }},
        {"duration", [](SavedCircles& f) { f.target->setDuration(seconds(7)); }},
        {"stack offset", [](SavedCircles& f) { f.target->stackAtIndex(0)->setTimeOffset(seconds(1)); }},
        {"warp transition", [](SavedCircles& f) { f.target->addNewWarpTransition(); }},
        {"add a target", [](SavedCircles& f) { f.document.addMorphTarget(); }},
        {"background", [](SavedCircles& f) { f.document.setUsesBackgroundColor(true); }},
        {"render size", [](SavedCircles& f) { f.document.setRenderWidthHeight(64, 48); }},
    };
    for (const auto& [what, edit] : edits) {
        SavedCircles f;
        edit(f);
        EXPECT_TRUE(f.document.isDocumentEdited()) << what;
        // Fatal, because without a step the loop below would undo nothing and the next check would
        // fail for a misleading reason.
        ASSERT_TRUE(f.undo()->canUndo()) << what;
        while (f.undo()->canUndo())
            f.undo()->undo();
        EXPECT_FALSE(f.document.isDocumentEdited()) << what;
        // One redo from the saved state must mark the document again, so the mark follows the
        // history in both directions.
        f.undo()->redo();
        EXPECT_TRUE(f.document.isDocumentEdited()) << what;
    }
}

TEST(DocumentEditedMark, EditsThatUndoCannotTakeBackStayMarked) {
    {
        SavedCircles f; // a change no step records, then an undone one on top of it
        // The colour change marks the document but adds no step. Undoing the drag empties the
        // history while the colour stays changed, so an empty history alone must not clear the
        // mark.
        f.target->curves()[0]->setColor(NSColor::colorWithCalibratedRed(1, 0, 0, 1));
        f.drag(0.9f);
        f.undo()->undo();
        EXPECT_TRUE(f.document.isDocumentEdited());
    }
    {
        SavedCircles f; // the same inside a gesture that registers nothing
        // Closing a group in which nothing was registered must leave no step behind, yet the
        // change inside it still counts.
        f.gesture([&] { f.target->curves()[0]->setIsMatte(true); });
        EXPECT_FALSE(f.undo()->canUndo());
        EXPECT_TRUE(f.document.isDocumentEdited());
    }
    {
        SavedCircles f; // adding a picture is a step of its own, whose undo returns to the saved state
        f.drag(0.9f);
        f.undo()->undo();
        f.target->addTexture(std::make_shared<PMTexture>());
        EXPECT_TRUE(f.document.isDocumentEdited());
        f.undo()->undo();
        EXPECT_FALSE(f.document.isDocumentEdited());
        // The drag's redo was dropped when the picture was added, so what can be redone here is
        // the picture.
        EXPECT_TRUE(f.undo()->canRedo());
    }
    {
        SavedCircles f; // a change made with registration off
        // With registration off the removal cannot be undone, but it still has to mark the
        // document.
        f.undo()->disableUndoRegistration();
        f.target->removeCurveAtIndex(1);
        f.undo()->enableUndoRegistration();
        EXPECT_TRUE(f.document.isDocumentEdited());
    }
}

TEST(DocumentCore, CurveColourChangesRedrawEveryDocument) {
    VLDocument first, second;
    // Both flags are cleared first, so that a true value below can come only from the
    // notification.
    first.setNeedsDisplay(false);
    second.setNeedsDisplay(false);
    // Posted to the default centre without naming a document, unlike the change notices, which go
    // through a document's own centre. Both documents must respond though the test does nothing to
    // connect them.
    NSNotificationCenter::defaultCenter().postNotificationName(VLDrawingContentDidChange);
    EXPECT_TRUE(first.needsDisplay());
    EXPECT_TRUE(second.needsDisplay());
    // New colours are a preference: no document asks to be saved for them.
    EXPECT_FALSE(first.isDocumentEdited());
    EXPECT_FALSE(second.isDocumentEdited());
}

} // namespace
