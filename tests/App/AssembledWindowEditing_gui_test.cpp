// Editing in the document window as the program assembles it, driven with the mouse: a press that moves nothing
// (on a curve's point or line, on a resize handle, on a transition or a target in the timeline, on a key of the
// blend and motion editor) is no edit, so the window shows no unsaved changes, Edit > Undo stays disabled and
// closing asks nothing; a drag of one pixel, and every press of a drawing tool, is one undo step whose undo
// brings the saved state back; and every step a user can undo says in the Edit menu what it undoes.
#include "MenuTestSupport.h"
#include "NSUndoManager.h"
#include "ShellTestSupport.h"
#include "TestFolder.h"
#include "VLBlendMotionController.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLEditorViewOverlays.h"
#include "VLEditorViewState.h"
#include "VLInterfaceText.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "VLOpenGLEditorView.h"
#include "VLPoint.h"
#include "VLStack.h"
#include "VLTimeline.h"
#include "YKChannelView.h"
#include "YKChannelsLocalization.h"
#include "YKKeyFramedChannel.h"
#include "YKTimeValue.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

/// A new document's window with two pictures added through its Add Image command and two curves drawn on them
/// (a Bézier curve of three anchors with its handles on them, and a polygon of two points, of which a click finds
/// the points only), saved as it stands: nothing to undo, nothing unsaved. The mouse works in the left editor
/// pane, which shows the first picture.
struct EditingWindow : NewDocumentWindow {
    VLOpenGLEditorView* pane = controller->editorViews()[0];
    VLCurve* bezier = nullptr;
    VLCurve* polygon = nullptr;

    EditingWindow() : NewDocumentWindow("editing-window") {
        for (const char* name : {"first.ppm", "second.ppm"}) {
            shell.prompts.mediaAnswer = writeGreyPicture(folder.path() / name, 40, 30);
            controller->windowActions.at("addImage:").perform();
        }
        bezier = curveAt(addCurveThrough(true, {{0.2f, 0.2f}, {0.5f, 0.8f}, {0.8f, 0.2f}}));
        polygon = curveAt(addCurveThrough(false, {{0.3f, 0.6f}, {0.6f, 0.6f}}));
        target->deselectAllCurves();
        document.undoManager()->removeAllActions();
        shell.prompts.saveAnswer = VLSaveDestination{folder.path() / "Editing.velora", false};
        EXPECT_TRUE(shell.documents.saveDocument(controller));
        QCoreApplication::processEvents();
        EXPECT_FALSE(document.isDocumentEdited());
    }

    /// Picks the tool as the user does, with its button in the window's tool bar.
    void chooseTool(const char* key) {
        auto* bar = controller->window()->findChild<QToolBar*>("tools");
        ASSERT_NE(bar, nullptr);
        for (QAction* action : bar->actions())
            if (action->text() == VLLocalizedText(key)) {
                QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
                paint();
                return;
            }
        FAIL() << "no tool " << key;
    }
    /// A display pass now: the pane's conversions and its resize frame are those of its latest pass.
    /// (A repaint request draws only when the window system lets the window paint at that moment; a grab of the
    /// pane's frame buffer always draws.)
    void paint() { pane->grabFramebuffer(); }
    /// The widget pixel under a view point (view points count upwards).
    QPoint widgetPoint(NSPoint view) const {
        return QPoint(int(std::lround(view.x)), int(std::lround(pane->height() - view.y)));
    }
    QPoint at(float u, float v) const { return widgetPoint(pane->image2view(NSPoint{u, v})); }
    /// Where the user grabs resize handle `handle` (0 ... 7) of the selection's frame: the middle of its square.
    QPoint handleAt(int handle) const {
        const NSPoint corner = VLEditorResizeHandlePoints(pane->pane())[size_t(handle)];
        const NSPoint offset = VLEditorSquareHandleOffset(handle);
        return widgetPoint(NSPoint{corner.x + offset.x + 3.5, corner.y + offset.y + 3.5});
    }

    void press(QPoint at) { QTest::mousePress(pane, Qt::LeftButton, Qt::NoModifier, at); }
    void release(QPoint at) {
        QTest::mouseRelease(pane, Qt::LeftButton, Qt::NoModifier, at);
        paint();
    }
    /// A step of a drag: the pointer moves with the left button held.
    void moveTo(QPoint to) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(pane->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(pane, &move);
    }

    /// The Edit menu's item as the user sees it when opening the menu.
    bool editItemEnabled(const char* key) { return menuItemEnabled(*controller, "menu_edit", key); }
    void triggerEditItem(const char* key) {
        ASSERT_TRUE(chooseMenuItem(*controller, "menu_edit", key)) << key;
        paint();
    }
    /// The title bar's unsaved-changes mark, brought up to date as its timer does (a fixed wait for the timer
    /// would pass unchecked whenever a busy machine delays it).
    bool windowShowsUnsavedChanges() {
        shell.documents.updateEditedMarks();
        return controller->window()->isWindowModified();
    }
};

/// Every coordinate of every point of the curves, on every stack at the editing time.
std::vector<float> coordinates(const std::vector<const VLCurve*>& curves) {
    std::vector<float> all;
    for (const VLCurve* curve : curves)
        for (const auto& point : curve->points())
            for (int64_t stack = 0; stack < int64_t(point->stackCount()); ++stack) {
                float c[2];
                point->getCoords(c, stack);
                all.insert(all.end(), {c[0], c[1]});
            }
    return all;
}

} // namespace

// ---- the editor pane ----

TEST(AssembledWindowEditing, APressWithoutAMoveOnACurveOrAHandleIsNoEdit) {
    struct Case {
        const char* what;
        const char* toolKey;
        bool bezierSelected;                         ///< the Bézier curve is selected before the press
        std::function<QPoint(EditingWindow&)> where; ///< the press and the release
        int32_t stateWhilePressed;                   ///< shows that the press took hold of what the case names
    };
    const Case cases[] = {
        {"Select tool, an anchor of the selected curve", "tool_select", true,
         [](EditingWindow& w) { return w.at(0.5f, 0.8f); }, VLEditorStateMovePoints},
        {"Select tool, a point of a curve not selected", "tool_select", false,
         [](EditingWindow& w) { return w.at(0.6f, 0.6f); }, VLEditorStateMovePoints},
        {"Select tool, the line of the selected curve", "tool_select", true,
         [](EditingWindow& w) { return w.at(0.35f, 0.5f); }, VLEditorStateMovePoints},
        {"Select tool, the line of a curve not selected", "tool_select", false,
         [](EditingWindow& w) { return w.at(0.65f, 0.5f); }, VLEditorStateMovePoints},
        {"Select tool, the selection's lower-right resize handle", "tool_select", true,
         [](EditingWindow& w) { return w.handleAt(1); }, VLEditorStateResize},
        {"Bezier tool, a point of the selected curve (it moves it)", "tool_bezier", true,
         [](EditingWindow& w) { return w.at(0.8f, 0.2f); }, VLEditorStateMovePoints},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditingWindow w;
        w.chooseTool(c.toolKey);
        if (c.bezierSelected)
            w.target->selectCurveAtIndex(0);
        w.paint();
        const auto before = coordinates({w.bezier, w.polygon});
        const QPoint where = c.where(w);

        w.press(where);
        EXPECT_EQ(w.pane->pane().state, c.stateWhilePressed);
        w.release(where);

        EXPECT_EQ(coordinates({w.bezier, w.polygon}), before);
        EXPECT_FALSE(w.document.isDocumentEdited());
        EXPECT_FALSE(w.document.undoManager()->canUndo());
        EXPECT_FALSE(w.editItemEnabled("menu_undo"));
        EXPECT_FALSE(w.windowShowsUnsavedChanges());
        EXPECT_TRUE(w.shell.documents.closeDocument(w.controller));
        EXPECT_TRUE(w.shell.prompts.saveChangesAsked.empty()) << "closing asks to save nothing";
    }
}

TEST(AssembledWindowEditing, ADragOfOnePixelIsOneUndoStepThatUndoesBackToTheSavedState) {
    EditingWindow w;
    w.chooseTool("tool_select");
    w.target->selectCurveAtIndex(0);
    w.paint();
    const auto saved = coordinates({w.bezier, w.polygon});
    const QPoint anchor = w.at(0.5f, 0.8f);

    w.press(anchor);
    w.moveTo(anchor + QPoint(1, 0));
    w.release(anchor + QPoint(1, 0));
    const auto dragged = coordinates({w.bezier, w.polygon});
    ASSERT_NE(dragged, saved) << "the point follows the pointer";
    EXPECT_TRUE(w.document.isDocumentEdited());
    EXPECT_TRUE(w.editItemEnabled("menu_undo"));
    EXPECT_TRUE(w.windowShowsUnsavedChanges());

    w.triggerEditItem("menu_undo");
    EXPECT_EQ(coordinates({w.bezier, w.polygon}), saved) << "undo puts every point back exactly";
    EXPECT_FALSE(w.document.undoManager()->canUndo()) << "the drag was one step";
    EXPECT_FALSE(w.editItemEnabled("menu_undo"));
    EXPECT_FALSE(w.document.isDocumentEdited());
    EXPECT_FALSE(w.windowShowsUnsavedChanges());

    w.triggerEditItem("menu_redo");
    EXPECT_EQ(coordinates({w.bezier, w.polygon}), dragged);
    EXPECT_TRUE(w.document.isDocumentEdited());
    EXPECT_TRUE(w.windowShowsUnsavedChanges());
}

TEST(AssembledWindowEditing, EveryPressOfADrawingToolIsOneUndoStepEvenWithoutAMove) {
    struct Case {
        const char* what;
        const char* toolKey;
        float u, v;
        std::function<bool(EditingWindow&)> edited; ///< the press's change is there
    };
    const Case cases[] = {
        {"Bezier tool on empty picture adds a curve", "tool_bezier", 0.9f, 0.9f,
         [](EditingWindow& w) { return w.target->curveCount() == 3; }},
        {"circle tool adds a circle", "tool_circle", 0.9f, 0.9f,
         [](EditingWindow& w) { return w.target->curveCount() == 3; }},
        {"square tool adds a square", "tool_square", 0.9f, 0.9f,
         [](EditingWindow& w) { return w.target->curveCount() == 3; }},
        {"insert tool on a segment inserts a vertex", "tool_insert_point", 0.35f, 0.5f,
         [](EditingWindow& w) { return w.bezier->pointCount() == 12; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditingWindow w;
        w.chooseTool(c.toolKey);
        const QPoint where = w.at(c.u, c.v);
        w.press(where);
        w.release(where);
        EXPECT_TRUE(c.edited(w));
        EXPECT_TRUE(w.document.isDocumentEdited());
        EXPECT_TRUE(w.editItemEnabled("menu_undo"));

        w.triggerEditItem("menu_undo");
        EXPECT_FALSE(w.document.undoManager()->canUndo()) << "one step";
        EXPECT_EQ(w.target->curveCount(), 2u);
        EXPECT_EQ(w.bezier->pointCount(), 9u);
        EXPECT_FALSE(w.document.isDocumentEdited());
    }
}

// ---- the timeline and the blend and motion editor ----

TEST(AssembledWindowEditing, AClickOnATransitionOrATargetInTheTimelineIsNoEdit) {
    EditingWindow w;
    auto* timeline = w.controller->timelineView()->findChild<VLTimeline*>();
    ASSERT_NE(timeline, nullptr);
    ASSERT_FALSE(w.target->morphTransitions().empty());
    const _YKTimeValue start = w.target->morphTransitions()[0]->startTime();
    const _YKTimeValue end = w.target->morphTransitions()[0]->endTime();
    const _YKTimeValue duration = w.target->duration();
    struct Case {
        const char* what;
        QRect region;
        VLTimeline::State state;
    };
    const QRect transition = timeline->transitionRect(0, *w.target);
    const Case cases[] = {
        {"the transition's band", timeline->transitionMoveRect(0, *w.target), VLTimeline::transitionMove},
        {"the transition's start handle", timeline->transitionStartResizeRect(0, *w.target),
         VLTimeline::transitionResize},
        {"the transition's end handle", timeline->transitionEndResizeRect(0, *w.target), VLTimeline::transitionResize},
        {"the target's resize box", timeline->morphTargetResizeRect(*w.target), VLTimeline::targetResize},
        {"the target's move bar", timeline->morphTargetMoveRect(*w.target), VLTimeline::targetMove},
    };
    ASSERT_FALSE(transition.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint where = c.region.center();
        QTest::mousePress(timeline, Qt::LeftButton, Qt::NoModifier, where);
        EXPECT_EQ(timeline->state(), c.state);
        QTest::mouseRelease(timeline, Qt::LeftButton, Qt::NoModifier, where);
        EXPECT_TRUE(YKT_EQ(w.target->morphTransitions()[0]->startTime(), start));
        EXPECT_TRUE(YKT_EQ(w.target->morphTransitions()[0]->endTime(), end));
        EXPECT_TRUE(YKT_EQ(w.target->duration(), duration));
        EXPECT_FALSE(w.document.isDocumentEdited());
        EXPECT_FALSE(w.editItemEnabled("menu_undo"));
        QTest::qWait(QApplication::doubleClickInterval() + 50); // the next press is no double click
    }
}

TEST(AssembledWindowEditing, AClickOnAKeyOfTheBlendAndMotionEditorIsNoEdit) {
    EditingWindow w;
    ASSERT_FALSE(w.target->morphTransitions().empty());
    w.target->setSelectedTransition(w.target->morphTransitions()[0].get());
    QMenu* view = menuNamed(*w.controller, "menu_view");
    ASSERT_NE(view, nullptr);
    QAction* curves = itemNamed(view, VLLocalizedText("menu_toggle_curves"));
    ASSERT_NE(curves, nullptr);
    closeMenu(view);
    curves->trigger();
    auto* editor = w.controller->window()->findChild<QWidget*>("blendMotionWindow");
    ASSERT_TRUE(editor && editor->isVisible());
    auto* channels = editor->findChild<YKChannelView*>();
    ASSERT_NE(channels, nullptr);
    channels->grab(); // lays out the key squares
    ASSERT_FALSE(channels->keyCells().empty());
    const QPointF key = channels->keyCells()[0].controlPointFrame().center();
    const QPoint where(int(std::lround(key.x())), int(std::lround(channels->height() - key.y())));

    QTest::mousePress(channels, Qt::LeftButton, Qt::NoModifier, where);
    QTest::mouseRelease(channels, Qt::LeftButton, Qt::NoModifier, where);
    EXPECT_EQ(channels->selectedKeys().size(), 1u) << "the click took hold of the key";
    EXPECT_FALSE(w.document.isDocumentEdited());
    EXPECT_FALSE(w.editItemEnabled("menu_undo"));
}

TEST(AssembledWindowEditing, ADragOfTheInsertToolOffEverySegmentLeavesReferenceCurvesUnedited) {
    EditingWindow w;
    // Both curves were placed by hand on this picture at this time: they are its references already.
    for (VLCurve* curve : {w.bezier, w.polygon})
        curve->setReferenceAtTime(true, w.document.editingTime(), 0);
    w.document.updateChangeCountCleared();
    w.chooseTool("tool_insert_point");
    const QPoint empty = w.at(0.9f, 0.9f);
    QTest::mouseClick(w.pane, Qt::LeftButton, Qt::NoModifier, empty); // the pane takes the focus, nothing else
    w.triggerEditItem("menu_select_all");
    ASSERT_EQ(w.target->selectedCurveIndices().size(), 2u);

    // A press on empty picture inserts nothing; the drag after it only marks the selected curves as references.
    w.press(empty);
    for (int step = 1; step <= 3; ++step)
        w.moveTo(empty - QPoint(4 * step, 0));
    w.release(empty - QPoint(12, 0));
    EXPECT_TRUE(w.bezier->isReferenceAtTime(w.document.editingTime(), 0));
    EXPECT_TRUE(w.polygon->isReferenceAtTime(w.document.editingTime(), 0));
    EXPECT_FALSE(w.document.isDocumentEdited());
    EXPECT_FALSE(w.editItemEnabled("menu_undo"));
    EXPECT_FALSE(w.windowShowsUnsavedChanges());
}

// ---- the names of the steps ----

TEST(AssembledWindowEditing, EveryGestureNamesItsStepInTheEditMenu) {
    struct Case {
        const char* what;
        std::function<void(EditingWindow&)> gesture;
        QString stepName; ///< what the Edit menu says after "Undo"
    };
    const auto drag = [](EditingWindow& w, QPoint from, QPoint by) {
        w.press(from);
        w.moveTo(from + by);
        w.release(from + by);
    };
    const auto chooseMorphItem = [](EditingWindow& w, const char* key) {
        ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_morph", key)) << key;
    };
    // A press, one step of the pointer with the button held, and the release, on any widget.
    const auto dragOn = [](QWidget* widget, QPoint from, QPoint to) {
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(widget->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    };
    const auto blendEditorView = [](EditingWindow& w) -> YKChannelView* {
        w.target->setSelectedTransition(w.target->morphTransitions().at(0).get());
        QMenu* view = menuNamed(*w.controller, "menu_view");
        QAction* curves = itemNamed(view, VLLocalizedText("menu_toggle_curves"));
        closeMenu(view);
        curves->trigger();
        auto* editor = w.controller->window()->findChild<QWidget*>("blendMotionWindow");
        auto* channels = editor ? editor->findChild<YKChannelView*>() : nullptr;
        if (channels)
            channels->grab(); // lays out the key squares
        return channels;
    };
    const auto keyPoint = [](YKChannelView& channels, size_t key) {
        const QPointF at = channels.keyCells().at(key).controlPointFrame().center();
        return QPoint(int(std::lround(at.x())), int(std::lround(channels.height() - at.y())));
    };
    const Case cases[] = {
        {"a curve moved by its line",
         [&](EditingWindow& w) {
             w.chooseTool("tool_select");
             w.target->selectCurveAtIndex(0);
             w.paint();
             drag(w, w.at(0.35f, 0.5f), QPoint(4, 0));
         },
         VLLocalizedText("undo_move_curves")},
        {"a point moved",
         [&](EditingWindow& w) {
             w.chooseTool("tool_select");
             w.target->selectCurveAtIndex(0);
             w.paint();
             drag(w, w.at(0.5f, 0.8f), QPoint(4, 0));
         },
         VLLocalizedText("undo_move_point")},
        {"a point inserted",
         [&](EditingWindow& w) {
             w.chooseTool("tool_insert_point");
             drag(w, w.at(0.35f, 0.5f), QPoint(0, 0));
         },
         VLLocalizedText("undo_insert_point")},
        {"the first click of a Bézier curve",
         [&](EditingWindow& w) {
             w.chooseTool("tool_bezier");
             drag(w, w.at(0.9f, 0.9f), QPoint(0, 0));
         },
         VLLocalizedText("add_curve")},
        {"the next click of a Bézier curve",
         [&](EditingWindow& w) {
             w.chooseTool("tool_bezier");
             drag(w, w.at(0.9f, 0.9f), QPoint(0, 0));
             w.document.undoManager()->removeAllActions();
             drag(w, w.at(0.9f, 0.6f), QPoint(0, 0));
         },
         VLLocalizedText("add_point")},
        {"curves copied to the right image",
         [&](EditingWindow& w) {
             // The left image's curve first differs from the right one's: a copy of what is there already is no
             // edit.
             const float moved[2] = {0.25f, 0.3f};
             w.bezier->pointAtIndex(1)->setCoords(moved, 0);
             w.document.undoManager()->removeAllActions();
             w.target->selectCurveAtIndex(0);
             chooseMorphItem(w, "menu_copy_curves_right");
         },
         VLLocalizedText("undo_copy_curves_right")},
        {"a keyframe set",
         [&](EditingWindow& w) {
             // At a time the animated warp stack, shown in the middle pane, has no key at yet: keying the curve
             // where it is keyed already is no edit.
             w.target->warpStack()->setAnimated(true);
             w.target->setChannelForEditor(VLWarpChannel, 1);
             w.document.setEditingTime(YKTimeValueMake(600, 600));
             w.document.undoManager()->removeAllActions();
             w.target->selectCurveAtIndex(0);
             chooseMorphItem(w, "menu_set_keyframe");
         },
         VLLocalizedText("undo_set_keyframe")},
        {"automatic handles recomputed",
         [&](EditingWindow& w) {
             w.target->selectCurveAtIndex(0);
             chooseMorphItem(w, "menu_recompute_auto_bezier");
         },
         VLLocalizedText("undo_recompute_auto_bezier")},
        {"a key of the blend curve dragged",
         [&](EditingWindow& w) {
             YKChannelView* channels = blendEditorView(w);
             ASSERT_TRUE(channels && !channels->keyCells().empty());
             const QPoint key = keyPoint(*channels, 0);
             dragOn(channels, key, key + QPoint(0, -10));
         },
         QString::fromStdString(YKChannelsLocalizedString("undo_channel_move_keys"))},
        {"a key added to the blend curve and dragged into place",
         [&](EditingWindow& w) {
             YKChannelView* channels = blendEditorView(w);
             ASSERT_NE(channels, nullptr);
             channels->setEditingMode(1); // the editor's key tool
             const QPoint middle(channels->width() / 2, channels->height() / 2);
             dragOn(channels, middle, middle + QPoint(0, -10));
             EXPECT_EQ(w.target->morphTransitions()[0]->blendChannel()->keyframeCount(), 3u);
         },
         QString::fromStdString(YKChannelsLocalizedString("undo_channel_add_key"))},
        {"a key of the blend curve deleted",
         [&](EditingWindow& w) {
             YKChannelView* channels = blendEditorView(w);
             ASSERT_TRUE(channels && !channels->keyCells().empty());
             const QPoint key = keyPoint(*channels, 1);
             QTest::mouseClick(channels, Qt::LeftButton, Qt::NoModifier, key);
             QTest::keyClick(channels, Qt::Key_Delete);
         },
         QString::fromStdString(YKChannelsLocalizedString("undo_channel_delete_keys"))},
        {"a transition moved in the timeline",
         [&](EditingWindow& w) {
             auto* timeline = w.controller->timelineView()->findChild<VLTimeline*>();
             ASSERT_NE(timeline, nullptr);
             // The transition spans the target: shorten it first, so that its band can move.
             w.target->morphTransitions()[0]->setEndTime(YKTimeValueMake(600, 600));
             w.document.undoManager()->removeAllActions();
             const QRect band = timeline->transitionMoveRect(0, *w.target);
             dragOn(timeline, band.center(), band.center() + QPoint(30, 0));
         },
         VLLocalizedText("undo_move_transition")},
        {"a target's end dragged in the timeline",
         [&](EditingWindow& w) {
             auto* timeline = w.controller->timelineView()->findChild<VLTimeline*>();
             ASSERT_NE(timeline, nullptr);
             const QPoint box = timeline->morphTargetResizeRect(*w.target).center();
             dragOn(timeline, box, box + QPoint(40, 0));
         },
         VLLocalizedText("undo_target_duration")},
        {"the selected curves deactivated with their key",
         [&](EditingWindow& w) {
             w.target->selectCurveAtIndex(0);
             w.document.setTimeSelectionStart(YKTimeValueZero);
             w.document.setTimeSelectionStop(YKTimeValueMake(600, 600));
             w.pane->setFocus();
             QTest::keyClick(w.pane, Qt::Key_U);
         },
         VLLocalizedText("stack_menu_deactivate")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditingWindow w;
        c.gesture(w);
        QCoreApplication::processEvents();
        ASSERT_TRUE(w.document.undoManager()->canUndo()) << "the gesture edited something";
        EXPECT_EQ(shownTitle(*w.controller, "menu_edit", "menu_undo"), VLLocalizedText("menu_undo") + " " + c.stepName);
        w.triggerEditItem("menu_undo");
        EXPECT_FALSE(w.document.undoManager()->canUndo()) << "one step";
        EXPECT_EQ(shownTitle(*w.controller, "menu_edit", "menu_redo"), VLLocalizedText("menu_redo") + " " + c.stepName);
    }
}
