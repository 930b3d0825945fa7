// The inspector of the document window as the program assembles it: at the size a new window opens with, and
// maximised, every text of its panes shows whole in this system's fonts and style; its divider widens it and a
// resize keeps the width the user gave it; and the wheel turned on one of its fields is one undo step.
#include "CutTexts.h"
#include "FileListDrop.h"
#include "MenuTestSupport.h"
#include "NSBitmapImageRep.h"
#include "NSColor.h"
#include "NSUndoManager.h"
#include "PMTexture.h"
#include "ShellTestSupport.h"
#include "SplitViewDrag.h"
#include "TestFolder.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLDocumentWindowLayout.h"
#include "VLImageTableView.h"
#include "VLInterfaceText.h"
#include "VLLayer.h"
#include "VLMediaImportController.h"
#include "VLMorphTarget.h"
#include "VLOpenGLEditorView.h"
#include "VLPanesController.h"
#include "YKBackgroundView.h"
#include "YKSplitView.h"
#include "YKStackedView.h"
#include "YKTimeValue.h"
#include "YKWheelUndoGrouping.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>

namespace {

/// A new document's window as the program opens it, with two pictures added through its import (the table names
/// them by the user's files), a picture without a file (the table names it by its size), two layers and a selected
/// Bézier curve. The undo history starts empty.
struct InspectorWindow : NewDocumentWindow {
    VLCurve* curve = nullptr;

    InspectorWindow() : NewDocumentWindow("assembled-inspector") {
        for (const char* name : {"picture1.ppm", "picture2.ppm"}) {
            shell.prompts.mediaAnswer = writeGreyPicture(folder.path() / name, 548, 342);
            controller->panesController().mediaImportController()->addImage();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(document.setImageWithImage(NSBitmapImageRep::alphaFirstBitmap(548, 342)), VLMediaImport::added);
        target->insertObjectInLayersAtIndex(VLLayer::layer(), 1);
        const uint64_t bezier = addCurveThrough(true, {{0.2f, 0.2f}, {0.5f, 0.8f}, {0.8f, 0.2f}});
        curve = curveAt(bezier);
        target->deselectAllCurves();
        target->selectCurveWithIndex(bezier);
        document.undoManager()->removeAllActions();
        QCoreApplication::processEvents(); // the inspector reads the document once per turn of the event loop
    }

    QMainWindow& window() const { return *controller->window(); }
    YKStackedView& inspector() const { return *controller->inspectorStackView(); }
    YKSplitView& toolsSV() const { return *controller->toolsSV(); }
    int inspectorWidth() const { return toolsSV().sizes()[1]; }
    template <class T> T* child(const char* name) const { return window().findChild<T*>(name); }
    NSUndoManager& undo() const { return *document.undoManager(); }

    void expandEveryPane() {
        for (int32_t index = 0; index < int32_t(inspector().viewCount()); ++index)
            if (inspector().isCollapsedAtIndex(index))
                inspector().toggleViewAtIndex(index);
        QCoreApplication::processEvents();
    }
    void resizeWindow(QSize size) {
        window().resize(size);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window().size() == size; }));
        QCoreApplication::processEvents();
    }
    /// Edit > Undo, as the menu bar offers it.
    void undoFromTheMenu() {
        QMenu* edit = menuNamed(*controller, "menu_edit");
        QAction* undoItem = edit ? itemNamed(edit, VLLocalizedText("menu_undo")) : nullptr;
        ASSERT_NE(undoItem, nullptr);
        closeMenu(edit);
        undoItem->trigger();
        QCoreApplication::processEvents();
    }
    void focus(QWidget* control) {
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        control->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return control->hasFocus(); }));
    }
};

// ---- what a text needs ----

/// The texts of the image table's picture column that do not fit their cell on one line beside the thumbnail.
std::vector<CutText> cutPictureCells(VLImageTableView& table, std::set<QString>& seen) {
    std::vector<CutText> cut;
    const QStyle& style = *table.style();
    const int textMargin = style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
    for (int row = 0; row < table.model()->rowCount(); ++row) {
        const QModelIndex index = table.model()->index(row, 1);
        QStyleOptionViewItem option;
        option.initFrom(table.viewport());
        option.font = table.font();
        option.rect = table.visualRect(index);
        option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
        option.decorationSize = table.iconSize();
        option.text = index.data().toString();
        seen.insert(option.text);
        const QRect text = style.subElementRect(QStyle::SE_ItemViewItemText, &option, &table);
        const int needed = QFontMetrics(option.font).horizontalAdvance(option.text) + 2 * textMargin;
        if (needed > text.width())
            cut.push_back({"picture cell " + std::to_string(row), option.text, needed, text.width()});
    }
    return cut;
}

QWheelEvent wheelOver(QWidget* widget, int notches) {
    const QPointF centre = QPointF(widget->rect().center());
    return QWheelEvent(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
}

/// `notches` steps of the wheel over `control`, one event each: away from the user (up) when positive, which
/// raises a spin box and goes to a pop-up's item above; towards the user when negative.
/// The wheel's rest while it lives: the wheel tests take one that a busy machine never reaches, so that no gesture
/// ends behind a check that it is still open, and a short one where the rest itself is tested, waiting for it.
struct WheelRest {
    explicit WheelRest(std::chrono::milliseconds interval) { YKWheelUndoGrouping::setRestInterval(interval); }
    ~WheelRest() { YKWheelUndoGrouping::setRestInterval(kept); }
    const std::chrono::milliseconds kept = YKWheelUndoGrouping::restInterval();
};
constexpr std::chrono::hours neverRests{1};
constexpr std::chrono::milliseconds soonRests{50};

void turnWheel(QWidget* control, int notches) {
    for (int notch = 0; notch < std::abs(notches); ++notch) {
        QWheelEvent step = wheelOver(control, notches > 0 ? 1 : -1);
        QApplication::sendEvent(control, &step);
    }
    QCoreApplication::processEvents();
}

} // namespace

// ---- texts ----

TEST(AssembledWindowInspector, EveryTextShowsWholeAtTheOpeningSizeAndMaximised) {
    InspectorWindow w;
    // The size the program gives a new window.
    ASSERT_EQ(w.window().size(), QSize(1280, 800));
    w.expandEveryPane();
    VLImageTableView& table = *w.controller->panesController().imageTV();
    ASSERT_EQ(table.model()->rowCount(), 3);

    const QSize maximised = w.window().screen()->availableGeometry().size();
    for (const QSize size : {QSize(1280, 800), maximised}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        w.resizeWindow(size);
        std::set<QString> seen;
        expectNothingCut(cutTexts(w.inspector(), seen));
        expectNothingCut(cutPictureCells(table, seen));
        // The walk reached the texts that were cut before, in every pane.
        for (const QString& text :
             {VLLocalizedText("inspector_channels"), VLLocalizedText("inspector_document"),
              VLLocalizedText("inspector_add_image"), VLLocalizedText("inspector_background"),
              VLLocalizedText("image_table_picture"), VLLocalizedText("inspector_curve_subdivisions"),
              VLLocalizedText("inspector_proportional"), QString("Select"), QString("Snap to Grid"),
              QString("29.97 (NTSC)"), QString("Custom..."), QString("picture1.ppm"), QString("picture2.ppm"),
              QString("548 × 342")})
            EXPECT_TRUE(seen.count(text)) << text.toStdString();
        // A picture's name and size stay on one line.
        EXPECT_FALSE(table.wordWrap());
        EXPECT_EQ(table.model()->index(0, 1).data().toString(), "picture1.ppm");
        EXPECT_EQ(table.model()->index(2, 1).data().toString(), "548 × 342");
    }
}

// ---- the inspector's width ----

TEST(AssembledWindowInspector, TheDividerWidensTheInspectorAndAResizeKeepsTheWidthTheUserGaveIt) {
    InspectorWindow w;
    YKSplitView& tools = w.toolsSV();
    const int fitting = w.controller->toolsBkgView()->minimumSizeHint().width();
    ASSERT_EQ(w.inspectorWidth(), fitting) << "a new window's inspector is as wide as its texts need";
    EXPECT_EQ(w.controller->layout().narrowestToolsWidth(), fitting);

    // Dragged 100 points wider, it keeps that width when the window grows and shrinks; the editing area takes the
    // change.
    const int divider = tools.dividerStart(0);
    DragDivider(tools, 0, {divider, 200}, {divider - 100, 200});
    EXPECT_EQ(w.inspectorWidth(), fitting + 100);
    EXPECT_EQ(w.controller->layout().toolsWidth(), fitting + 100);
    for (const QSize size : {QSize(1500, 900), QSize(1200, 760)}) {
        w.resizeWindow(size);
        EXPECT_EQ(w.inspectorWidth(), fitting + 100);
        EXPECT_EQ(tools.sizes()[0], tools.width() - tools.handleWidth() - fitting - 100);
    }

    // Never narrower than the width that fits its texts.
    DragDivider(tools, 0, {tools.dividerStart(0), 200}, {tools.width() - 20, 200});
    EXPECT_EQ(w.inspectorWidth(), fitting);
    // Nor so wide that three editors of the narrowest width no longer fit beside it.
    YKSplitView& editors = *w.controller->editorSplitView();
    DragDivider(tools, 0, {tools.dividerStart(0), 200}, {40, 200});
    EXPECT_EQ(tools.sizes()[0], 3 * 260 + 2 * int(editors.dividerThickness()));

    // Folded away and reopened from the View menu, it comes back at the width it keeps.
    const int kept = w.inspectorWidth();
    w.controller->windowActions.at("toggleInspector:").perform();
    EXPECT_TRUE(tools.isSubviewCollapsed(1));
    w.resizeWindow(QSize(1280, 800));
    EXPECT_TRUE(tools.isSubviewCollapsed(1));
    w.controller->windowActions.at("toggleInspector:").perform();
    EXPECT_EQ(w.inspectorWidth(), kept);
    EXPECT_FALSE(w.undo().canUndo()) << "laying the window out edits nothing";
}

// ---- sections ----

TEST(AssembledWindowInspector, ACollapsedSectionOpensOnAClickOnItsTitle) {
    InspectorWindow w;
    YKStackedView& inspector = w.inspector();
    std::vector<int32_t> collapsed;
    for (int32_t index = 0; index < int32_t(inspector.viewCount()); ++index)
        if (inspector.isCollapsedAtIndex(index))
            collapsed.push_back(index);
    ASSERT_FALSE(collapsed.empty()) << "the window opens with sections folded away";
    for (int32_t index : collapsed) {
        const YKStackedItem& item = inspector.itemAtIndex(size_t(index));
        SCOPED_TRACE(item.labelView()->label());
        const QPoint title = item.labelView()->frameForLabel().center().toPoint();
        QTest::mouseClick(item.labelView(), Qt::LeftButton, Qt::NoModifier, title);
        EXPECT_FALSE(inspector.isCollapsedAtIndex(index));
        EXPECT_TRUE(item.contentView()->isVisible());
        // A second click on the title of the open section keeps it open; its triangle folds it away.
        QTest::mouseClick(item.labelView(), Qt::LeftButton, Qt::NoModifier, title);
        EXPECT_FALSE(inspector.isCollapsedAtIndex(index));
        QTest::mouseClick(item.labelView(), Qt::LeftButton, Qt::NoModifier,
                          item.labelView()->frameForTriangle().center().toPoint());
        EXPECT_TRUE(inspector.isCollapsedAtIndex(index));
        EXPECT_FALSE(item.contentView()->isVisible());
    }
    EXPECT_FALSE(w.undo().canUndo()) << "folding is no edit";
}

// ---- the wheel ----

TEST(AssembledWindowInspector, ThreeWheelStepsOnAFieldAreOneUndoStep) {
    InspectorWindow w;
    WheelRest rest(neverRests);
    w.expandEveryPane();
    struct Case {
        const char* name;
        std::function<double()> value;
    };
    const Case cases[] = {
        {"curveSubdivisions", [&] { return double(w.curve->subdivisions()); }},
        {"targetDuration", [&] { return YKTimeValueGetSeconds(w.target->duration()); }},
        {"renderWidth", [&] { return double(w.document.renderWidth()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* control = w.child<QAbstractSpinBox>(c.name);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(control->isEnabled());
        w.focus(control);
        const double before = c.value();
        turnWheel(control, 3);
        EXPECT_NE(c.value(), before);
        w.undoFromTheMenu();
        EXPECT_EQ(c.value(), before);
        EXPECT_FALSE(w.undo().canUndo()) << "one step: " << w.undo().undoActionName();
    }
    // Subdivisions, 5 to 8, shown back at 5.
    auto* subdivisions = w.child<QSpinBox>("curveSubdivisions");
    EXPECT_EQ(subdivisions->value(), 5);
}

TEST(AssembledWindowInspector, AWheelStepAfterTheWheelRestsOrTheUserDidSomethingElseIsANewStep) {
    InspectorWindow w;
    auto* subdivisions = w.child<QSpinBox>("curveSubdivisions");
    auto* layer = w.child<QComboBox>("curveLayer");
    ASSERT_TRUE(subdivisions && layer);
    auto* field = subdivisions->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    struct Case {
        const char* interruption;
        std::function<void()> interrupt;
        int stepsItMakes; // undo steps of its own between the two gestures
        std::chrono::milliseconds rest = neverRests;
    };
    const Case cases[] = {
        {"the wheel rests",
         [&] { EXPECT_TRUE(QTest::qWaitFor([&] { return w.undo().groupingLevel() == 0; }, 10000)); }, 0, soonRests},
        {"the focus leaves and comes back",
         [&] {
             w.focus(layer);
             w.focus(subdivisions);
         },
         0},
        {"a key is typed (a step of its own)", [&] { QTest::keyClick(subdivisions, Qt::Key_Up); }, 1},
        {"a click in the field", [&] { QTest::mouseClick(field, Qt::LeftButton); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interruption);
        WheelRest rest(c.rest);
        w.focus(subdivisions);
        const int start = w.curve->subdivisions();
        turnWheel(subdivisions, 2);
        c.interrupt();
        ASSERT_TRUE(subdivisions->hasFocus());
        const int beforeLast = w.curve->subdivisions();
        EXPECT_EQ(beforeLast, start + 2 + c.stepsItMakes);
        turnWheel(subdivisions, 1);
        EXPECT_EQ(w.curve->subdivisions(), beforeLast + 1);

        w.undoFromTheMenu(); // the last notch alone
        EXPECT_EQ(w.curve->subdivisions(), beforeLast);
        for (int step = 0; step < c.stepsItMakes; ++step)
            w.undoFromTheMenu();
        w.undoFromTheMenu(); // the two notches before it, together
        EXPECT_EQ(w.curve->subdivisions(), start);
        EXPECT_FALSE(w.undo().canUndo());
    }

    // Another control's wheel is a step of its own, and so is coming back to the first control.
    WheelRest rest(neverRests);
    w.focus(subdivisions);
    turnWheel(subdivisions, 2);
    w.focus(layer);
    turnWheel(layer, -1);
    EXPECT_EQ(w.curve->layer(), w.target->layers()[1]);
    w.undoFromTheMenu();
    EXPECT_EQ(w.curve->layer(), w.target->defaultLayer());
    EXPECT_EQ(w.curve->subdivisions(), 7);
    w.undoFromTheMenu();
    EXPECT_EQ(w.curve->subdivisions(), 5);
}

TEST(AssembledWindowInspector, AWheelGestureLeftOpenByAnUndoOrAClosingWindowBreaksNothing) {
    InspectorWindow w;
    std::optional<WheelRest> rest(std::in_place, neverRests);
    auto* subdivisions = w.child<QSpinBox>("curveSubdivisions");
    ASSERT_NE(subdivisions, nullptr);
    w.focus(subdivisions);
    turnWheel(subdivisions, 2);
    // The menu's undo closes the open gesture's group and undoes it; redo gives both notches back in one step.
    w.undoFromTheMenu();
    EXPECT_EQ(w.curve->subdivisions(), 5);
    EXPECT_EQ(w.undo().groupingLevel(), 0);
    ASSERT_TRUE(w.undo().canRedo());
    w.undo().redo();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.curve->subdivisions(), 7);
    // The next notch starts a new step instead of reaching into a group that is gone.
    rest.emplace(soonRests);
    turnWheel(subdivisions, 1);
    EXPECT_EQ(w.curve->subdivisions(), 8);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.undo().groupingLevel() == 0; }, 10000)) << "the wheel rested";
    w.undoFromTheMenu();
    EXPECT_EQ(w.curve->subdivisions(), 7);

    // A window closed in the middle of a gesture closes its group.
    rest.emplace(neverRests);
    turnWheel(subdivisions, 1);
    EXPECT_EQ(w.undo().groupingLevel(), 1);
    w.controller->shouldClose = nullptr;
    EXPECT_TRUE(w.window().close());
    EXPECT_EQ(w.undo().groupingLevel(), 0);
}

TEST(AssembledWindowInspector, ADropAnotherWindowOrAnEditFromElsewhereEndsTheWheelGestureFirst) {
    InspectorWindow w;
    WheelRest rest(neverRests);
    auto* subdivisions = w.child<QSpinBox>("curveSubdivisions");
    ASSERT_NE(subdivisions, nullptr);
    const std::filesystem::path dropped = writeGreyPicture(w.folder.path() / "dropped.ppm", 548, 342);
    QWidget elsewhere; // another window, with nothing in it to take the focus
    elsewhere.resize(200, 100);
    const double red = w.document.backgroundColor()->redComponent();
    int start = 0; // the field's value before each gesture
    struct Case {
        const char* interruption;
        std::function<void()> interrupt;
        std::function<bool()> afterOneUndo; ///< what one Undo leaves: the last edit undone, alone
    };
    const Case cases[] = {
        {"a picture dropped on an editor pane from another program",
         [&] {
             const auto data = fileListDropData({dropped});
             VLOpenGLEditorView& pane = *w.controller->editorViews().at(1);
             QDragEnterEvent enter(QPoint(100, 80), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(&pane, &enter);
             QDropEvent drop(QPointF(100, 80), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(&pane, &drop);
             EXPECT_TRUE(drop.isAccepted());
         },
         [&] { return w.target->textures().size() == 3 && w.curve->subdivisions() == start + 2; }},
        {"another window becomes the active one",
         [&] {
             elsewhere.show();
             elsewhere.activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
             elsewhere.hide();
         },
         [&] { return w.curve->subdivisions() == start; }},
        {"an edit made by a timer",
         [&] {
             QTimer::singleShot(0, &elsewhere, [&] {
                 w.document.setBackgroundColor(NSColor::colorWithCalibratedRed(0.25, 0.5, 0.75, 1));
             });
             EXPECT_TRUE(QTest::qWaitFor([&] { return w.document.backgroundColor()->redComponent() != red; }));
         },
         [&] { return w.document.backgroundColor()->redComponent() == red && w.curve->subdivisions() == start + 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interruption);
        w.focus(subdivisions);
        start = w.curve->subdivisions();
        turnWheel(subdivisions, 2);
        ASSERT_EQ(w.curve->subdivisions(), start + 2);
        ASSERT_EQ(w.undo().groupingLevel(), 1) << "the gesture is open";
        // Whenever the document changes, whether the wheel's group is still the one open (its token names it): the
        // gesture must have ended before anything else changed the document.
        const uint64_t gesture = w.undo().changeToken();
        int joined = 0;
        const auto watch = w.document.notificationCenter().addObserverForName(
            VLDocumentDidChangeNotification, &w.document, [&](const NSNotification&) {
                if (w.undo().groupingLevel() > 0 && w.undo().changeToken() == gesture)
                    ++joined;
            });

        c.interrupt();
        EXPECT_EQ(w.undo().groupingLevel(), 0);
        EXPECT_EQ(joined, 0) << "an edit joined the wheel's gesture";
        EXPECT_EQ(w.curve->subdivisions(), start + 2);

        // One Undo never takes back the notches together with anything else. (Adding a picture may clear the
        // history, leaving nothing to undo.)
        if (w.undo().canUndo()) {
            w.undoFromTheMenu();
            EXPECT_TRUE(c.afterOneUndo());
        }
        w.undo().removeAllActions();
    }
}

// ---- the transport's keys ----

TEST(AssembledWindowInspector, AFocusedControlTakesTheKeysItUsesAndElsewhereTheyMoveTheTime) {
    InspectorWindow w;
    w.expandEveryPane();
    auto* layer = w.child<QComboBox>("curveLayer");
    auto* closed = w.child<QCheckBox>("curveClosed");
    ASSERT_TRUE(layer && closed);
    ASSERT_GE(layer->count(), 2);
    const double middle = w.document.totalDurationInSeconds() / 2;
    ASSERT_GT(middle, 0);

    // Home and End choose the pop-up's first and last entries, as everywhere on the desktop.
    w.focus(layer);
    layer->setCurrentIndex(1);
    w.document.setEditingTimeInSeconds(middle);
    QTest::keyClick(layer, Qt::Key_Home);
    EXPECT_EQ(layer->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(w.document.editingTimeInSeconds(), middle) << "Home went to the transport";
    QTest::keyClick(layer, Qt::Key_End);
    EXPECT_EQ(layer->currentIndex(), layer->count() - 1);
    EXPECT_DOUBLE_EQ(w.document.editingTimeInSeconds(), middle) << "End went to the transport";

    // Space toggles a focused check box instead of starting playback.
    w.focus(closed);
    const bool wasChecked = closed->isChecked();
    QTest::keyClick(closed, Qt::Key_Space);
    EXPECT_NE(closed->isChecked(), wasChecked);
    EXPECT_FALSE(w.document.playing());
    w.document.setPlaying(false);

    // In an editor pane the same keys drive the transport.
    VLOpenGLEditorView* pane = w.controller->editorViews()[0];
    w.focus(pane);
    QTest::keyClick(pane, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(w.document.editingTimeInSeconds(), 0);
    QTest::keyClick(pane, Qt::Key_End);
    EXPECT_GT(w.document.editingTimeInSeconds(), middle);
}

// ---- the keyboard after a removal ----

// A Remove button that its removal disables leaves the keyboard in its list: the keys typed next never reach the
// next control of the window (the render width, whose text Qt would have selected).
TEST(AssembledWindowInspector, AfterARemovalThatDisablesItsButtonTheKeyboardStaysInItsList) {
    InspectorWindow w;
    w.expandEveryPane();
    w.shell.prompts.confirmAnswer = true; // removing an image asks first
    auto* layers = w.child<QListView>("layersList");
    auto* targets = w.child<QListView>("targetsList");
    ASSERT_NE(layers, nullptr);
    ASSERT_NE(targets, nullptr);
    QCoreApplication::processEvents();
    struct Case {
        const char* what;
        std::function<void()> select; ///< the one removable row, selected
        const char* button;
        QWidget* list;
        std::function<size_t()> count;
    };
    const Case cases[] = {
        {"the second layer", [&] { layers->setCurrentIndex(layers->model()->index(1, 0)); }, "removeLayer", layers,
         [&] { return w.target->layers().size(); }},
        {"the second target",
         [&] {
             QTest::mouseClick(w.child<QPushButton>("addTarget"), Qt::LeftButton);
             QCoreApplication::processEvents();
             targets->setCurrentIndex(targets->model()->index(1, 0));
         },
         "removeTarget", targets, [&] { return size_t(w.document.countOfMorphTargets()); }},
        {"an image of two",
         [&] {
             VLImageTableView& table = *w.controller->panesController().imageTV();
             while (w.document.selectedMorphTarget()->textureCount() > 2) {
                 table.selectRow(2);
                 QTest::mouseClick(w.child<QPushButton>("removeImage"), Qt::LeftButton);
                 QCoreApplication::processEvents();
             }
             table.selectRow(1);
         },
         "removeImage", w.controller->panesController().imageTV(),
         [&] { return size_t(w.document.selectedMorphTarget()->textureCount()); }},
    };
    const int width = w.document.renderWidth();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.select();
        QCoreApplication::processEvents();
        auto* remove = w.child<QPushButton>(c.button);
        ASSERT_NE(remove, nullptr);
        ASSERT_TRUE(remove->isEnabled());
        const size_t before = c.count();
        w.window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window()));
        QTest::mouseClick(remove, Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_EQ(c.count(), before - 1);
        ASSERT_FALSE(remove->isEnabled()) << "nothing left to remove";
        EXPECT_EQ(QApplication::focusWidget(), c.list);
        QTest::keyClicks(QApplication::focusWidget(), "7");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(w.document.renderWidth(), width) << "the keys did not reach the render width";
    }
}

// ---- the image table ----

// The image table shows several of the target's images at once, at the size a window opens with and larger, named
// by the user's files: after a save, whose package names them after their places in it, and when the saved
// document is opened again.
TEST(AssembledWindowInspector, TheImageTableShowsSeveralImagesNamedByTheUsersFilesAfterASaveToo) {
    NewDocumentWindow w("assembled-image-table");
    const QStringList names = {"beach.ppm", "portrait.ppm", "sunset.ppm"};
    for (const QString& name : names) {
        w.shell.prompts.mediaAnswer = writeGreyPicture(w.folder.path() / name.toStdString(), 48, 32);
        w.controller->panesController().mediaImportController()->addImage();
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(w.target->textureCount(), 3u);
    const auto namesShown = [](VLDocumentWindowController& window) {
        QAbstractItemModel* images = window.panesController().imageTV()->model();
        QStringList shown;
        for (int row = 0; row < images->rowCount(); ++row)
            shown << images->index(row, 1).data().toString();
        return shown;
    };
    const auto rowsShown = [](VLDocumentWindowController& window) {
        const VLImageTableView& table = *window.panesController().imageTV();
        return table.viewport()->height() / table.rowHeight(0);
    };
    for (const QSize size : {QSize(1280, 800), QSize(1600, 1000)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        w.controller->window()->resize(size);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.controller->window()->size() == size; }));
        QCoreApplication::processEvents();
        EXPECT_GE(rowsShown(*w.controller), 4);
    }
    EXPECT_EQ(namesShown(*w.controller), names);

    const std::filesystem::path package = w.folder.path() / "Trip.velora";
    w.shell.prompts.saveAnswer = VLSaveDestination{package, false};
    QAction* saveAs = itemNamed(menuNamed(*w.controller, "menu_file"), VLLocalizedText("menu_save_as"));
    ASSERT_NE(saveAs, nullptr);
    saveAs->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(std::filesystem::is_directory(package));
    ASSERT_TRUE(w.shell.prompts.errors.empty());
    EXPECT_EQ(namesShown(*w.controller), names) << "after the save";

    // A copy, so that the program opens it in a window of its own.
    const std::filesystem::path copy = w.folder.path() / "Copy.velora";
    std::filesystem::copy(package, copy, std::filesystem::copy_options::recursive);
    VLDocumentWindowController* opened = w.shell.documents.openDocumentAtPath(copy);
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened, w.controller);
    QCoreApplication::processEvents();
    EXPECT_EQ(namesShown(*opened), names) << "opened again";
}
