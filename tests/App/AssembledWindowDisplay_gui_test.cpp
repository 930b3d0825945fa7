// The document window as the program assembles it, showing at once what the user asked to see: a display switch
// of the menus redraws the panes it changes without waiting for the time to move, the morph list never lets go of
// the target the window edits, and the timeline's backdrop scrolls with its rows.
#include "MenuTestSupport.h"
#include "NSUndoManager.h"
#include "PMEngineTuning.h"
#include "ShellTestSupport.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLMorphTarget.h"
#include "VLMorphTargetsController.h"
#include "VLOpenGLEditorView.h"
#include "VLPanesController.h"
#include "VLPoint.h"
#include "VLTimeline.h"

#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;

namespace {

/// What the screen shows where `widget` lies: the pixels the user sees, not a drawing made for the asking.
QImage onScreen(QWidget& widget) {
    QWidget* window = widget.window();
    const QPoint at = widget.mapTo(window, QPoint(0, 0));
    return window->windowHandle()->screen()->grabWindow(window->winId(), at.x(), at.y(), widget.width(),
                                                        widget.height()).toImage().convertToFormat(QImage::Format_RGB32);
}

/// What the screen shows of `widget` once the window has drawn all it had to: two looks a moment apart agree.
QImage settledOnScreen(QWidget& widget) {
    QImage shown;
    const bool settled = QTest::qWaitFor(
        [&] {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            shown = onScreen(widget);
            QTest::qWait(50);
            return shown == onScreen(widget);
        },
        10000);
    EXPECT_TRUE(settled) << "the window went on drawing";
    return shown;
}

/// A new document's window whose target morphs between two pictures of two greys each, with a square curve that
/// moves between them; the editing time lies inside the transition. The undo history starts empty.
struct MorphWindow : NewDocumentWindow {
    MorphWindow() : NewDocumentWindow("display-window") {
        shell.prompts.mediaAnswer = writeTwoGreyPicture(folder.path() / "first.ppm", 80, 60, 40, char(200));
        controller->windowActions.at("addImage:").perform();
        shell.prompts.mediaAnswer = writeTwoGreyPicture(folder.path() / "second.ppm", 80, 60, char(220), 70);
        controller->windowActions.at("addImage:").perform();
        VLCurve* square = curveAt(target->addSquareWithFrame(NSMakeRect(0.3, 0.3, 0.4, 0.4)));
        const float moved[2] = {0.6f, 0.75f};
        square->pointAtIndex(1)->setCoords(moved, 1);
        document.setEditingTimeInSeconds(YKTimeValueGetSeconds(target->duration()) / 2);
        document.undoManager()->removeAllActions();
        QCoreApplication::processEvents();
    }

    VLOpenGLEditorView& pane(int editor) const { return *controller->editorViews().at(size_t(editor)); }
    void choose(const char* menuKey, const char* itemKey) {
        QMenu* menu = menuNamed(*controller, menuKey);
        ASSERT_NE(menu, nullptr) << menuKey;
        QAction* item = itemNamed(menu, VLLocalizedText(itemKey));
        ASSERT_NE(item, nullptr) << itemKey;
        item->trigger();
        closeMenu(menu);
    }
};

} // namespace

// ---- display switches ----

TEST(AssembledWindowDisplay, TheMenusDisplaySwitchesRedrawThePanesTheyChangeAtOnce) {
    MorphWindow w;
    struct Case {
        const char* menuKey;
        const char* itemKey;
        int editor; // the pane the switch changes
    } cases[] = {
        {"menu_help", "menu_show_mesh_wireframe", 2}, // the preview outlines the mesh of the morph
        {"menu_view", "menu_hide_curves", 0},          // the picture pane hides and shows its curves
    };
    const _YKTimeValue time = w.document.editingTime();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemKey);
        VLOpenGLEditorView& pane = w.pane(c.editor);
        // What the pane shows once the window has settled.
        const QImage before = settledOnScreen(pane);
        w.choose(c.menuKey, c.itemKey);
        // The screen shows the pane as it draws itself with the switch on, without anything else happening.
        QImage switched;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (switched = onScreen(pane)) != before; }, 10000));
        EXPECT_TRUE(switched == pane.grabFramebuffer().convertToFormat(QImage::Format_RGB32))
            << "the screen shows the pane's own drawing with the switch on";
        w.choose(c.menuKey, c.itemKey);
        EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen(pane) == before; }, 10000));
        EXPECT_TRUE(YKT_EQ(w.document.editingTime(), time)) << "the time never moved";
    }
    EXPECT_EQ(VLShowsMeshWireframe, 0);
    EXPECT_FALSE(w.document.undoManager()->canUndo()) << "showing edits nothing";
}

// ---- the morph list ----

TEST(AssembledWindowDisplay, TheMorphListKeepsTheTargetTheWindowEditsWhateverIsClickedBesideItsRows) {
    MorphWindow w;
    w.choose("menu_morph", "menu_add_target");
    ASSERT_EQ(w.document.countOfMorphTargets(), 2u);
    auto* list = w.controller->window()->findChild<QListView*>("targetsList");
    ASSERT_NE(list, nullptr);
    VLMorphTargetsController& targets = *w.controller->panesController().targetsController();
    const auto row = [&](int index) { return list->visualRect(targets.index(index)).center(); };
    const QPoint blank(list->viewport()->width() / 2, list->viewport()->height() - 4);
    ASSERT_FALSE(list->indexAt(blank).isValid()) << "the list has room below its rows";
    QWidget* area = list->viewport();

    struct Case {
        const char* what;
        std::function<void()> gesture;
        int selected; // the row chosen afterwards
    } cases[] = {
        {"a click on the first row", [&] { QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, row(0)); }, 0},
        {"a click below the rows", [&] { QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, blank); }, 0},
        {"a Ctrl-click on the chosen row",
         [&] { QTest::mouseClick(area, Qt::LeftButton, Qt::ControlModifier, row(0)); }, 0},
        {"a drag over nothing",
         [&] {
             QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, blank);
             QTest::mouseMove(area, blank - QPoint(40, 0));
             QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, blank - QPoint(40, 0));
         },
         0},
        {"a click on the second row", [&] { QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, row(1)); }, 1},
        {"a Ctrl-click below the rows", [&] { QTest::mouseClick(area, Qt::LeftButton, Qt::ControlModifier, blank); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.gesture();
        QCoreApplication::processEvents();
        EXPECT_EQ(w.document.selectedMorphTargetIndex(), uint64_t(c.selected));
        EXPECT_EQ(targets.selectionIndex(), c.selected) << "the list shows the target the window edits";
        ASSERT_NE(w.document.selectedMorphTarget(), nullptr);
        // The panes edit the chosen target's pictures, not the morph.
        EXPECT_NE(w.document.selectedMorphTarget()->channelForEditor(0), VLPreviewChannel);
    }
}

// ---- the timeline ----

TEST(AssembledWindowDisplay, TheTimelinesBackdropScrollsWithItsRows) {
    MorphWindow w;
    auto* timeline = w.controller->window()->findChild<VLTimeline*>();
    ASSERT_NE(timeline, nullptr);
    auto* area = qobject_cast<QScrollArea*>(timeline->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    QWidget* viewport = area->viewport();
    // Wider and taller than the window shows: the timeline scrolls both ways, and its last second beyond the
    // target shows the backdrop.
    timeline->setZoom(400);
    QCoreApplication::processEvents();
    ASSERT_GT(area->horizontalScrollBar()->maximum(), 100);
    ASSERT_GT(area->verticalScrollBar()->maximum(), 20);

    struct Case {
        const char* what;
        QScrollBar* bar;
        QPoint wheel;      // the wheel's turn, as a mouse sends it over the timeline
        bool sideways;
    } cases[] = {
        {"sideways", area->horizontalScrollBar(), QPoint(-120, 0), true},
        {"downwards", area->verticalScrollBar(), QPoint(0, -120), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Near the end, where the backdrop shows beside the target's rows.
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum() - (c.sideways ? 60 : 0));
        area->verticalScrollBar()->setValue(0);
        const QImage before = settledOnScreen(*viewport);
        const int start = c.bar->value();
        const QPointF over(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent wheel(over, viewport->mapToGlobal(over), QPoint(), c.wheel, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        const int moved = c.bar->value() - start;
        ASSERT_GT(moved, 0);
        const int dx = c.sideways ? moved : 0, dy = c.sideways ? 0 : moved;
        // Below the time header (which stays at the top), and right of the channel column when the timeline
        // scrolls sideways (the column stays at the left), every pixel shows what the pixel as far further on
        // showed before: rows, transitions and the backdrop beside them moved together.
        const QRect compared(c.sideways ? 100 : 0, VLTimeline::timeHeaderHeight,
                             viewport->width() - (c.sideways ? 100 : 0) - dx,
                             viewport->height() - VLTimeline::timeHeaderHeight - dy);
        ASSERT_GT(compared.width(), 200);
        ASSERT_GT(compared.height(), 20);
        const auto movedAlong = [&](const QImage& after) {
            return after.copy(compared) == before.copy(compared.translated(dx, dy));
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return movedAlong(onScreen(*viewport)); }, 10000));
    }
}

