// The editor panes' single-key commands.
#include "ModelTestSupport.h"

#include "VLCurve.h"
#include "VLEditorPaneKeys.h"
#include "VLLayer.h"
#include "VLModelStrings.h"

#include <gtest/gtest.h>

namespace {

/// Two images shown in editors 0 and 1, the warp in editor 2, and one selected Bézier curve of two vertices
/// that sits at (0.1, 0.5) and (0.3, 0.5) on image 0 and the warp and at (0.7, 0.7) and (0.9, 0.7) on image 1.
struct KeysFixture : ModelFixture {
    KeysFixture() : ModelFixture(2) {
        target->setChannelForEditor(0, 0);
        target->setChannelForEditor(1, 1);
        target->setChannelForEditor(VLWarpChannel, 2);
        curve = target->curveAtIndex(static_cast<int64_t>(target->addBezierCurve()));
        const float a[2] = {0.1f, 0.5f}, b[2] = {0.3f, 0.5f};
        curve->addPointWithCoords(a);
        curve->addPointWithCoords(b);
        for (uint64_t i = 0; i < curve->pointCount(); ++i) {
            // Each Bézier vertex takes three points, so 0 to 2 belong to the first vertex and 3 to
            // 5 to the second. Only stack 1 is moved; image 0 and the warp keep the coordinates
            // the points were added with.
            const float moved[2] = {i < 3 ? 0.7f : 0.9f, 0.7f};
            curve->pointAtIndex(i)->setCoords(moved, 1);
        }
        document.setTimeSelectionStart(YKTimeValueZero);
        document.setTimeSelectionStop(seconds(1));
        // Clears the setup's steps, so a test that finds canUndo() true knows its own key press
        // caused it.
        undo()->removeAllActions();
    }
    // Point 1 is the anchor of the first vertex, so its x tells the stacks apart: 0.1 on image 0
    // and the warp, 0.7 on image 1.
    float x(uint64_t point, int64_t stack) const {
        float c[2];
        curve->pointAtIndex(point)->getCoords(c, stack);
        return c[0];
    }
    std::shared_ptr<VLCurve> curve;
};

TEST(EditorPaneKeys, FCopiesTheOtherMainEditorsKeysIntoThePanesStack) {
    // Editors 0 and 1 name each other; editor 2 takes editor 1's.
    const struct {
        int32_t editor;
        int64_t changed;   // the stack that takes the keys
        float expectedX;   // of point 1 there afterwards
        int64_t untouched; // a stack that keeps its keys
        float untouchedX;
    } cases[] = {{0, 0, 0.7f, 2, 0.1f}, {1, 1, 0.1f, 2, 0.1f}, {2, 2, 0.7f, 0, 0.1f}};
    for (const auto& c : cases) {
        // Each case needs a fresh fixture, because the copy overwrites the stack that another case
        // reads from.
        KeysFixture f;
        EXPECT_TRUE(VLPerformEditorKey(f.document, c.editor, U'f'));
        EXPECT_FLOAT_EQ(f.x(1, c.changed), c.expectedX) << "editor " << c.editor;
        EXPECT_FLOAT_EQ(f.x(1, c.untouched), c.untouchedX) << "editor " << c.editor;
        EXPECT_EQ(VLFriendEditorStack(*f.target, c.editor), c.editor == 1 ? 0 : 1);
    }
}

TEST(EditorPaneKeys, SAndFDoNothingWhenEitherEditorShowsThePreview) {
    KeysFixture f;
    f.target->setChannelForEditor(VLPreviewChannel, 1);
    EXPECT_TRUE(VLPerformEditorKey(f.document, 0, U's'));
    EXPECT_FLOAT_EQ(f.x(1, 0), 0.1f);
    // Editor 1 gets its image back before editor 0 turns to the preview, so just one of the two
    // lacks a stack each time.
    f.target->setChannelForEditor(1, 1);
    f.target->setChannelForEditor(VLPreviewChannel, 0);
    EXPECT_TRUE(VLPerformEditorKey(f.document, 0, U'f'));
    EXPECT_FLOAT_EQ(f.x(1, 1), 0.7f);
    // The keys were reported as handled, yet a press that changes nothing must not leave an empty
    // undo step.
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(EditorPaneKeys, DeleteRemovesTheSelectedPointElseTheSelectedCurves) {
    KeysFixture f;
    f.target->selectCurveAtIndex(0);
    // A selected point wins over its selected curve. Deleting the anchor takes the whole vertex
    // with it, so 6 points become 3.
    f.target->selectPointAtIndex(4); // the second anchor
    EXPECT_TRUE(VLPerformEditorKey(f.document, 0, VLEditorKeyDelete));
    EXPECT_EQ(f.curve->pointCount(), 3u);
    EXPECT_EQ(f.target->curveCount(), 1u);
    EXPECT_EQ(f.undo()->undoActionName(), VLLocalizedString("remove_point"));

    f.target->selectCurveAtIndex(0);
    EXPECT_TRUE(VLPerformEditorKey(f.document, 0, VLEditorKeyDelete));
    EXPECT_EQ(f.target->curveCount(), 0u);
    EXPECT_EQ(f.undo()->undoActionName(), VLLocalizedString("remove_curve"));
    // The first undo brings back the curve with 3 points, the second the deleted vertex, which
    // makes 6 again.
    f.undo()->undo();
    f.undo()->undo();
    ASSERT_EQ(f.target->curveCount(), 1u);
    EXPECT_EQ(f.target->curveAtIndex(0)->pointCount(), 6u);

    // Several curves go in one step, named in the plural.
    f.target->addCurve();
    f.target->selectAllCurves();
    EXPECT_TRUE(VLPerformEditorKey(f.document, 0, VLEditorKeyDelete));
    EXPECT_EQ(f.target->curveCount(), 0u);
    EXPECT_EQ(f.undo()->undoActionName(), VLLocalizedString("remove_curves"));
    // Were the two names equal, the check above could not tell the plural from the singular.
    EXPECT_NE(VLLocalizedString("remove_curves"), VLLocalizedString("remove_curve"));
    f.undo()->undo();
    EXPECT_EQ(f.target->curveCount(), 2u);
}

TEST(EditorPaneKeys, DeletingTheLastPointOfACurveRemovesTheCurveInTheSameStep) {
    struct Case {
        const char* what;
        bool bezier;
        int deletes; ///< presses of Delete on the selected curve's first point, which leave it none
    };
    for (const Case& c : {Case{"a Bézier curve of two vertices", true, 2}, Case{"a polygon of two points", false, 2}}) {
        SCOPED_TRACE(c.what);
        KeysFixture f;
        if (!c.bezier) {
            // The polygon replaces the fixture's curve, and f.curve has to follow so that the
            // checks below look at the right one.
            f.target->removeCurveAtIndex(0);
            f.curve = f.target->curveAtIndex(int64_t(f.target->addCurve()));
            for (float x : {0.2f, 0.4f}) {
                const float at[2] = {x, 0.5f};
                f.curve->addHandleWithCoords(at);
            }
        }
        f.target->undoableInsertLayer(f.target->newNumberedLayer(), 1);
        // The curve is put on the second layer, so an undo that restored it to the first would be
        // noticed.
        f.curve->setLayer(f.target->layers()[1]);
        f.undo()->removeAllActions();
        // A copy of the list, which keeps the point objects alive and lets the second undo be
        // checked for the same objects in the same order.
        const auto points = f.curve->points();
        f.target->selectCurveAtIndex(0);

        for (int i = 0; i < c.deletes; ++i) {
            // Index 0 works for each press, because the remaining points move down after a
            // deletion.
            f.target->selectPointAtIndex(0);
            EXPECT_TRUE(VLPerformEditorKey(f.document, 0, VLEditorKeyDelete));
        }
        EXPECT_EQ(f.target->curveCount(), 0u) << "no empty curve is left behind";
        EXPECT_TRUE(f.target->selectedCurveIndices().empty());
        EXPECT_EQ(f.target->indexOfSelectedPoint(), -1);
        // The step keeps the name of the point's removal, though the curve went with it.
        EXPECT_EQ(f.undo()->undoActionName(), VLLocalizedString("remove_point"));

        f.undo()->undo();
        ASSERT_EQ(f.target->curveCount(), 1u) << "one undo brings the curve and its last points back";
        EXPECT_EQ(f.target->curveAtIndex(0), f.curve);
        // The last press took half of the points: 3 of the 6 on the Bézier curve, 1 of the 2 on
        // the polygon.
        EXPECT_EQ(f.curve->pointCount(), points.size() / 2);
        EXPECT_EQ(f.curve->layer(), f.target->layers()[1]) << "on the layer it was on";
        f.undo()->undo();
        EXPECT_EQ(f.curve->points(), points);
        f.undo()->redo();
        f.undo()->redo();
        EXPECT_EQ(f.target->curveCount(), 0u);
    }
}

TEST(EditorPaneKeys, StackLettersActOnTheSelectedCurvesOfThePanesStackOnly) {
    KeysFixture f;
    f.target->selectCurveAtIndex(0);
    // Editor 1 shows image 1, so the letter switches the curve off on stack 1 and must leave stack
    // 0 active.
    EXPECT_TRUE(VLPerformEditorKey(f.document, 1, U'u'));
    EXPECT_FALSE(f.curve->isActiveAtTime(YKTimeValueZero, 1));
    EXPECT_TRUE(f.curve->isActiveAtTime(YKTimeValueZero, 0));
    EXPECT_TRUE(VLPerformEditorKey(f.document, 1, U'a'));
    EXPECT_TRUE(f.curve->isActiveAtTime(YKTimeValueZero, 1));

    // A preview pane has no stack: the letters do nothing there, but they are still its keys.
    f.target->setChannelForEditor(VLPreviewChannel, 1);
    // The curve was switched on again just before, so it would turn inactive here if the letter
    // still reached stack 1.
    EXPECT_TRUE(VLPerformEditorKey(f.document, 1, U'u'));
    EXPECT_TRUE(f.curve->isActiveAtTime(YKTimeValueZero, 1));
}

TEST(EditorPaneKeys, SpacePlaysAndOtherCharactersAreNotTheKeys) {
    KeysFixture f;
    EXPECT_TRUE(VLPerformEditorKey(f.document, 0, VLEditorKeySpace));
    EXPECT_TRUE(f.document.playing());
    EXPECT_TRUE(VLPerformEditorKey(f.document, 0, VLEditorKeySpace));
    EXPECT_FALSE(f.document.playing());
    // Letters count only in lower case, and false reports that the character is not one of the
    // pane's keys. The failure message casts to int because C++20 streams do not print a char32_t.
    for (char32_t c : {U'A', U'F', U'q', U'1', VLEditorKeyEscape, char32_t(0)})
        EXPECT_FALSE(VLPerformEditorKey(f.document, 0, c)) << static_cast<int>(c);
}

} // namespace
