#include "ModelTestSupport.h"

#include "NSColor.h"
#include "NSException.h"
#include "NSNotificationCenter.h"
#include "PMMorpher.h"
#include "VLFrameRates.h"
#include "VLImageFilter.h"

#include <gtest/gtest.h>

namespace {

/// A document of three targets of 1, 2 and 3 s, the first selected, with an empty undo history.
struct ThreeTargets {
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
    std::vector<VLMorphTarget*> order() const {
        std::vector<VLMorphTarget*> list;
        for (const auto& target : document.morphTargets())
            list.push_back(target.get());
        return list;
    }
    VLDocument document;
    std::vector<std::shared_ptr<VLMorphTarget>> targets;
};

TEST(DocumentCore, NewDocumentDefaults) {
    VLDocument document;
    EXPECT_EQ(document.selectedMorphTargetIndex(), 0u);
    EXPECT_FALSE(document.usesBackgroundColor());
    const NSColor& background = *document.backgroundColor();
    EXPECT_TRUE(background.isCalibrated());
    EXPECT_EQ(background.redComponent(), 1);
    EXPECT_EQ(background.greenComponent(), 1);
    EXPECT_EQ(background.blueComponent(), 1);
    EXPECT_EQ(background.alphaComponent(), 0);
    EXPECT_TRUE(document.proportionalRenderSize());
    EXPECT_FALSE(document.srcImageSet());
    EXPECT_EQ(document.reqScale(), 600u);
    EXPECT_EQ(document.reqDur(), 25);
    EXPECT_EQ(document.indexOfSelectedFrameRate(), 4u);
    EXPECT_EQ(VLFrameRateNames()[document.indexOfSelectedFrameRate()], "24");
    EXPECT_FALSE(document.playing());
    EXPECT_TRUE(document.useHardware());
    EXPECT_FALSE(document.copyMoviesIntoDocument());
    EXPECT_EQ(document.renderOutputFormat(), 0);
    EXPECT_EQ(document.renderImageFormat(), 0);
    EXPECT_EQ(document.toReplaceImageIndex(), VLNotFound);
    EXPECT_TRUE(document.missingTextures().empty());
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

    f.document.moveTargetFrom(2, 0); // backwards
    EXPECT_EQ(f.order(), (std::vector{t1, t2, t3}));
    f.document.undoManager()->undo();
    EXPECT_EQ(f.order(), (std::vector{t2, t3, t1}));
}

TEST(DocumentCore, MovesThatMoveNothingRegisterNoUndo) {
    const std::pair<int64_t, int64_t> moves[] = {{1, 2}, {1, 1}, {-1, 0}, {0, -1}, {3, 0}, {0, 4}};
    for (auto [from, to] : moves) {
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
    EXPECT_FLOAT_EQ(document.editingRatioForCurrentTarget(), 0.75f);
    document.setSelectedMorphTarget(nullptr);
    EXPECT_EQ(document.editingRatioForCurrentTarget(), 0);
}

TEST(DocumentCore, SelectionByIndexAndByTarget) {
    ThreeTargets f;
    VLDocument& document = f.document;
    document.setSelectedMorphTargetIndex(2);
    EXPECT_EQ(document.selectedMorphTarget(), f.targets[2].get());
    document.setSelectedMorphTargetIndex(3);
    EXPECT_EQ(document.selectedMorphTarget(), nullptr);
    EXPECT_EQ(document.selectedMorphTargetIndex(), VLNotFound);
    document.selectMorphTarget(f.targets[1].get());
    EXPECT_EQ(document.selectedMorphTargetIndex(), 1u);

    // A target of another document is not selected.
    VLDocument other;
    document.selectMorphTarget(other.selectedMorphTarget());
    EXPECT_EQ(document.selectedMorphTarget(), f.targets[1].get());
    document.selectMorphTargetAtIndex(-1);
    EXPECT_EQ(document.selectedMorphTarget(), nullptr);
}

TEST(DocumentCore, ChangingTheSelectedTargetDropsItsTransitionSelection) {
    ThreeTargets f;
    VLMorphTarget* first = f.targets[0].get();
    first->addTexture(std::make_shared<PMTexture>());
    ASSERT_FALSE(first->transitions().empty());
    first->setSelectedTransition(first->transitions()[0].get());
    f.document.selectMorphTargetAtIndex(1);
    EXPECT_EQ(first->selectedTransition(), nullptr);
}

TEST(DocumentCore, ReplacingTheTargetListRegistersNoUndo) {
    VLDocument document;
    auto old = document.morphTargets()[0];
    auto a = std::make_shared<VLMorphTarget>();
    auto b = std::make_shared<VLMorphTarget>();
    a->setDuration(seconds(2));
    b->setDuration(seconds(3));
    document.setMorphTargets({a, b});
    EXPECT_FALSE(document.undoManager()->canUndo());
    EXPECT_EQ(a->document(), &document);
    EXPECT_EQ(b->document(), &document);
    EXPECT_EQ(old->document(), nullptr);
    EXPECT_EQ(document.selectedMorphTarget(), a.get());
    EXPECT_TRUE(YKT_EQ(b->startTime(), seconds(2)));
    EXPECT_THROW(document.setMorphTargets({a, nullptr}), NSException);
    EXPECT_EQ(document.countOfMorphTargets(), 2u);

    document.setMorphTargets({});
    EXPECT_EQ(document.selectedMorphTarget(), nullptr);
    EXPECT_EQ(document.editingTimebase(), document.renderTimebase());
}

TEST(DocumentCore, BackgroundIsStoredCalibratedAndUndoable) {
    VLDocument document;
    document.setBackgroundColor(NSColor::colorWithDeviceRed(0.25, 0.5, 0.75, 1));
    EXPECT_TRUE(document.backgroundColor()->isCalibrated());
    EXPECT_EQ(document.backgroundColor()->blueComponent(), 0.75);
    document.setUsesBackgroundColor(true);
    EXPECT_TRUE(document.isDocumentEdited());

    document.undoManager()->undo();
    EXPECT_FALSE(document.usesBackgroundColor());
    document.undoManager()->undo();
    EXPECT_EQ(document.backgroundColor()->alphaComponent(), 0);
    EXPECT_EQ(document.backgroundColor()->redComponent(), 1);

    document.setUsesBackgroundColor(false); // unchanged: no undo step
    EXPECT_FALSE(document.undoManager()->canUndo());
    EXPECT_THROW(document.setBackgroundColor(nullptr), NSException);
}

TEST(DocumentCore, CurveColourChangesRedrawEveryDocument) {
    VLDocument first, second;
    first.setNeedsDisplay(false);
    second.setNeedsDisplay(false);
    NSNotificationCenter::defaultCenter().postNotificationName(VLDrawingContentDidChange);
    EXPECT_TRUE(first.needsDisplay());
    EXPECT_TRUE(second.needsDisplay());
    // New colours are a preference: no document asks to be saved for them.
    EXPECT_FALSE(first.isDocumentEdited());
    EXPECT_FALSE(second.isDocumentEdited());
}

} // namespace
