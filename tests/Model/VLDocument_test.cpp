/*
 * Checks what a new document contains, how its list of morph targets behaves, when it counts as
 * edited and how channels are lettered. The targets play one after another, so start times and the
 * total are derived from the durations before them, and list changes go through the undo manager.
 */
#include "ModelTestSupport.h"

#include "NSException.h"

#include <gtest/gtest.h>

namespace {

TEST(Document, NewDocumentHasOneSelectedTargetOnTwentyFourFrames) {
    VLDocument document;
    ASSERT_EQ(document.morphTargets().size(), 1u);
    EXPECT_EQ(document.selectedMorphTarget(), document.morphTargets()[0].get());
    EXPECT_TRUE(YKT_EQ(document.renderTimebase()->period(), YKTimeValueMake(24000, 1000)));
    EXPECT_EQ(document.editingTimebase(), document.renderTimebase());
    EXPECT_TRUE(YKT_EQ(document.morphTargets()[0]->duration(), seconds(5)));
    EXPECT_FALSE(document.isDocumentEdited());
    // The target made with the document must not count as a change by the user, so there is
    // nothing to undo yet.
    EXPECT_FALSE(document.undoManager()->canUndo());
}

TEST(Document, TargetsFollowOneAnotherAndTheirListIsUndoable) {
    VLDocument document;
    auto first = document.morphTargets()[0];
    auto second = VLMorphTarget::targetWithDocument(&document);
    document.insertObjectInMorphTargetsAtIndex(second, 1);
    EXPECT_EQ(document.selectedMorphTarget(), second.get());
    EXPECT_TRUE(YKT_EQ(second->startTime(), seconds(5)));
    // The start of the second target is the sum of the durations before it: it drops from 5 to 2
    // s, and the total becomes 2 + 5 = 7 s.
    first->setDuration(seconds(2)); // the later target's start follows
    EXPECT_TRUE(YKT_EQ(second->startTime(), seconds(2)));
    EXPECT_TRUE(YKT_EQ(document.totalDuration(), seconds(7)));
    EXPECT_TRUE(YKT_EQ(document.startingTimeOfTarget(first.get()), YKTimeValueZero));

    // Removal clears the target's link to the document and passes the selection to the one left.
    // The undo puts back the same object and restores the link.
    document.removeObjectFromMorphTargetsAtIndex(1);
    EXPECT_EQ(document.selectedMorphTarget(), first.get());
    EXPECT_EQ(second->document(), nullptr);
    document.undoManager()->undo();
    ASSERT_EQ(document.morphTargets().size(), 2u);
    EXPECT_EQ(document.morphTargets()[1], second);
    EXPECT_EQ(second->document(), &document);
    EXPECT_THROW(document.removeObjectFromMorphTargetsAtIndex(5), NSException);
}

TEST(Document, EveryModelChangeMarksItEdited) {
    ModelFixture f;
    // Building the fixture already changes the document, so both flags are cleared before the one
    // change under test.
    f.document.updateChangeCountCleared();
    f.document.setNeedsDisplay(false);
    auto point = f.point(0.5f, 0.5f);
    EXPECT_TRUE(f.document.isDocumentEdited());
    EXPECT_TRUE(f.document.needsDisplay());
}

TEST(Target, ChannelSuffixes) {
    const struct {
        uint64_t index;
        // Plain base 26 with A as zero: 26 is 1 * 26 + 0 and gives BA, 701 is 676 + 0 * 26 + 25
        // and gives BAZ.
        const char* older; // documents made before the naming past Z changed
        // Here each length starts over at A: the 26 single letters end at 25, so 26 is AA, and the
        // 676 pairs end at 701, so 702 is AAA.
        const char* spreadsheet;
    } cases[] = {{0, "A", "A"},       {25, "Z", "Z"},       {26, "BA", "AA"},          {27, "BB", "AB"},
                 {51, "BZ", "AZ"},    {52, "CA", "BA"},     {675, "ZZ", "YZ"},         {701, "BAZ", "ZZ"},
                 {702, "BBA", "AAA"}, {676, "BAA", "ZA"},   {26 * 26 * 26 + 27, "BABB", "ZAB"}};
    for (const auto& c : cases) {
        // Past two letters the names stay letters (not '[' and beyond).
        EXPECT_EQ(VLMorphTarget::channelSuffixForIndex(c.index, VLPictureLettering::afterZComesBA), c.older);
        EXPECT_EQ(VLMorphTarget::channelSuffixForIndex(c.index, VLPictureLettering::afterZComesAA), c.spreadsheet);
    }
}

} // namespace
