/*
 * Drives real document windows through their controller and reads back what the panes, dividers,
 * pop-ups, timeline and OpenGL contexts show. The tests build an OpenWindow, which owns a document
 * and its controller, and call show() where sizes, drawing or contexts matter. They then act
 * through window actions, signals, synthetic drags, keys and drops, and compare the widgets with
 * the document. What arrives through the event loop is polled with waitUntil, since reading it at
 * once could still give the old state. User defaults and the context-sharing attribute belong to
 * the whole process, so a test that changes them resets them for those that follow.
 */
#include "MovieProbe.h"
#include "NSBitmapImageRep.h"
#include "NSUserDefaults.h"
#include "PMContextPool.h"
#include "PMMovieTexture.h"
#include "QtTestApplication.h"
#include "SplitViewDrag.h"
#include "TestFolder.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLDocumentWindowLayout.h"
#include "VLBackgroundView.h"
#include "VLEditorPaneContainer.h"
#include "VLOpenGLEditorView.h"
#include "VLEditorTools.h"
#include "VLTimeline.h"
#include "VLImageTableView.h"
#include "VLImages.h"
#include "VLMediaImportController.h"
#include "VLMorphTarget.h"
#include "VLMorphTargetsController.h"
#include "VLPanesController.h"
#include "VLQtGLContext.h"
#include "VLResizeSheet.h"
#include "YKBackgroundView.h"
#include "YKImageBackground.h"
#include "YKPictureFile.h"
#include "YKSplitView.h"
#include "YKStackedView.h"

#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHeaderView>
#include <QListView>
#include <QMainWindow>
#include <QTableView>
#include <QMimeData>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QPainter>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Runs the event loop until `done` holds or `ms` milliseconds passed; answers `done`.
template <typename Predicate> bool waitUntil(Predicate done, int ms = 3000) {
    QElapsedTimer timer;
    timer.start();
    // The predicate is asked before any event is handled, so a condition that already holds costs
    // no wait. It may run many times and must have no side effects.
    while (!done() && timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns as soon as nothing is pending, so without this pause the loop
        // would spin at full load until the deadline.
        QThread::msleep(2);
    }
    // Asked once more after the loop, so a condition met by the very last batch of events still
    // counts even when the time is up.
    return done();
}

// Fills an opaque bitmap with a ramp, so that neighbouring pixels differ: pixel (31, 23) gets the
// bytes 255, 124, 92, 120. The ramps stay inside a byte up to 64 pixels a side, as 63 * 4 is 252;
// from 64 * 4 = 256 on the values wrap to 0.
std::shared_ptr<NSBitmapImageRep> picture(int w, int h) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each row's start is asked of the bitmap rather than computed from the width, so
            // padding at the end of a row does no harm.
            uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = 255, p[1] = uint8_t(x * 4), p[2] = uint8_t(y * 4), p[3] = 120;
        }
    return rep;
}

// A document with `images` real pictures in its target, as the package reader leaves one (a fresh document with
// none).
std::shared_ptr<VLDocument> documentWithImages(int images) {
    auto document = std::make_shared<VLDocument>();
    // All pictures are 32 by 24. Tests that import or drop further files rely on this size to
    // choose whether the new file matches. The check is an EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    for (int i = 0; i < images; ++i)
        EXPECT_EQ(document->setImageWithImage(picture(32, 24)), VLMediaImport::added);
    return document;
}

// One open document window, shown.
struct OpenWindow {
    // Builds the window without showing it. That is enough for tests that look only at channels,
    // zoom or tools; sizes and GL contexts need show() first.
    explicit OpenWindow(std::shared_ptr<VLDocument> doc = std::make_shared<VLDocument>())
        : application(QtTestApplication()), document(std::move(doc)),
          controller(std::make_unique<VLDocumentWindowController>(document)) {}
    void show() {
        controller->window()->show();
        // Visibility alone is not enough: a pane has its GL context only some time after it is
        // first shown, and the pool and texture tests use those contexts directly. The wait
        // therefore ends when the window is visible and no pane lacks one.
        EXPECT_TRUE(waitUntil([&] {
            for (VLEditorPaneContainer* pane : controller->editorContainers())
                if (!pane->editorView()->glContext())
                    return false;
            return controller->window()->isVisible();
        }));
    }
    // The id is the pane's place from left to right, 0 to 2. A wrong id, also a negative one once
    // converted to size_t, makes at() throw rather than read past the end.
    VLEditorPaneContainer& pane(int id) const { return *controller->editorContainers().at(size_t(id)); }
    YKSplitView& editors() const { return *controller->editorSplitView(); }
    // Counts the panes whose present context belongs to this document's own pool. A pane without a
    // context is skipped before its pointer is used, so the answer is 3 for a fully shown window
    // and 0 after it has closed.
    int panesInPool() const {
        int count = 0;
        for (VLEditorPaneContainer* pane : controller->editorContainers())
            if (pane->editorView()->glContext() &&
                document->hardwarePool().containsContext(pane->editorView()->glContext().get()))
                ++count;
        return count;
    }

    // Members are initialised in this order and destroyed in reverse. The application must exist
    // before the controller makes widgets, and the controller needs the document member already
    // filled, because the constructor's argument has been moved from by then. On the way out the
    // controller goes first, while its document is still held.
    QApplication& application;
    std::shared_ptr<VLDocument> document;
    std::unique_ptr<VLDocumentWindowController> controller;
};

// Settings written by one test must not reach the next.
struct LaunchDefaults {
    // Declare one before the OpenWindow of the same scope: the settings are then in place when the
    // window is built and are taken away only after it is gone.
    LaunchDefaults(bool timeline, bool info) {
        NSUserDefaults::standardUserDefaults().setBool(timeline, "showsTimelineAtLaunch");
        NSUserDefaults::standardUserDefaults().setBool(info, "showsInfoPaneAtLaunch");
    }
    // The keys are removed, not set back to earlier values, so later windows find no entry from
    // here.
    ~LaunchDefaults() {
        NSUserDefaults::standardUserDefaults().removeObjectForKey("showsTimelineAtLaunch");
        NSUserDefaults::standardUserDefaults().removeObjectForKey("showsInfoPaneAtLaunch");
    }
};

} // namespace

// Opening a window is what assigns the channels, so each case prepares the target first and only
// then creates the OpenWindow.
TEST(VLDocumentWindowController, NewAndReadDocumentsShowTheirChannels) {
    struct Case {
        int images;
        int32_t middle; // what editor 1 shows
    };
    // A new document keeps the target's own entry for the middle pane (the preview is set beforehand to see it
    // kept); one read with a picture shows the warp there, one with two the second picture.
    for (const Case& c : {Case{0, VLPreviewChannel}, Case{1, VLWarpChannel}, Case{2, 1}}) {
        SCOPED_TRACE(c.images);
        auto document = documentWithImages(c.images);
        // A second target gives the later loop over all targets one that is not selected, to show
        // that the right pane's channel is set on every target. Index 0, which holds the pictures,
        // is selected again for the other checks.
        document->addMorphTarget();
        document->selectMorphTargetAtIndex(0);
        VLMorphTarget* target = document->selectedMorphTarget();
        target->setChannelForEditor(VLPreviewChannel, 1);
        // Editor 0 starts on the warp, so finding channel 0 there later proves that opening the
        // window changed it.
        target->setChannelForEditor(VLWarpChannel, 0);
        OpenWindow w(document);
        EXPECT_EQ(target->channelForEditor(0), 0);
        EXPECT_EQ(target->channelForEditor(1), c.middle);
        for (const auto& each : document->morphTargets())
            EXPECT_EQ(each->channelForEditor(2), VLPreviewChannel);

        // The pop-ups carry their pane's id and show its channel; the right one is fixed on the preview.
        const int items = int(target->editorChannelNames().size());
        for (int id = 0; id < 3; ++id)
            EXPECT_EQ(w.pane(id).channelPopUp()->tag(), id);
        EXPECT_EQ(w.pane(0).channelPopUp()->currentIndex(), 0);
        // The warp and the preview close the list, so their rows are counted from its end, while a
        // picture's row equals its channel. With one picture the list has 4 entries: the warp is
        // row 2 and the preview row 3. With two pictures channel 1 is simply row 1.
        EXPECT_EQ(w.pane(1).channelPopUp()->currentIndex(), c.middle == VLPreviewChannel ? items - 1
                                                            : c.middle == VLWarpChannel  ? items - 2
                                                                                         : c.middle);
        EXPECT_FALSE(w.pane(2).channelPopUp()->isEnabled());
        EXPECT_EQ(w.pane(2).channelPopUp()->currentIndex(), items - 1);
        EXPECT_TRUE(w.pane(0).channelPopUp()->isEnabled());
    }
}

TEST(VLDocumentWindowController, PanesOpenWithTheirZoomAndTheDrawingTool) {
    OpenWindow w;
    for (int id = 0; id < 3; ++id) {
        QComboBox* zoom = w.pane(id).zoomCombo();
        // An ASSERT, because the loop below reads five entries by index.
        ASSERT_EQ(zoom->count(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(zoom->itemData(i).toDouble(), VLEditorPaneContainer::ZoomLevels[i]);
        EXPECT_EQ(zoom->currentText(), "100");
        EXPECT_EQ(w.pane(id).editorID(), id);
        EXPECT_EQ(w.pane(id).editorView()->state(), VLEditorStateForTool(2)->editorState);
        EXPECT_NE(w.pane(id).horizontalScroller(), nullptr);
        EXPECT_NE(w.pane(id).verticalScroller(), nullptr);
    }
    EXPECT_EQ(w.document->selectedToolIndex(), 2);
    // The combo zooms its pane and shows the pane's zoom however it changed.
    QComboBox* zoom = w.pane(1).zoomCombo();
    // QComboBox sends activated only for a choice by the user, not for setCurrentIndex, so the
    // test emits it to stand in for the click. Row 3 is the 200 percent entry.
    zoom->setCurrentIndex(3);
    emit zoom->activated(3);
    EXPECT_EQ(w.pane(1).editorView()->zoomPercent(), 200.0f);
    // The other direction: the zoom is changed on the view, and the combo's text must follow. Pane
    // 0 is read afterwards to show that zoom is kept for each pane and not for the window.
    w.pane(1).editorView()->setZoomPercent(150);
    EXPECT_EQ(zoom->currentText(), "150");
    EXPECT_EQ(w.pane(0).editorView()->zoomPercent(), 100.0f);
    // The frame-rate pop-up of the inspector shows the document's rate.
    ASSERT_NE(w.controller->ratePU(), nullptr);
    EXPECT_EQ(w.controller->ratePU()->currentIndex(), int(w.document->indexOfSelectedFrameRate()));
}

TEST(VLDocumentWindowController, ChoosingInTheChannelPopUpChangesWhatThePaneShows) {
    OpenWindow w(documentWithImages(2));
    VLChannelPopUpButton* popUp = w.pane(0).channelPopUp();
    // The last row is the preview. As with the zoom combo, both the row and the activated signal
    // are needed to act out a user's choice, and the result is read from the target, not from the
    // pop-up.
    popUp->setCurrentIndex(popUp->count() - 1);
    emit popUp->activated(popUp->count() - 1);
    EXPECT_EQ(w.document->selectedMorphTarget()->channelForEditor(0), VLPreviewChannel);
    popUp->setCurrentIndex(1);
    emit popUp->activated(1);
    EXPECT_EQ(w.document->selectedMorphTarget()->channelForEditor(0), 1);
}

TEST(VLDocumentWindowController, PanesStopShortOfTheirNeighboursAndFixedPanesKeepTheirSize) {
    OpenWindow w;
    // Dividers are placed and dragged in real pixels, so the window has to be laid out before
    // anything is measured.
    w.show();
    VLDocumentWindowController& c = *w.controller;
    EXPECT_EQ(c.layout().timelineHeight(), 150);
    // The inspector as narrow as its panes allow.
    const int fitting = c.toolsBkgView()->minimumSizeHint().width();
    EXPECT_EQ(c.layout().toolsWidth(), fitting);
    EXPECT_EQ(c.toolsSV()->sizes()[1], fitting);
    // Editors in thirds of the room the two dividers leave.
    const double room = w.editors().width() - 2 * w.editors().dividerThickness();
    EXPECT_NEAR(w.editors().dividerStart(0), 0.33 * room, 1);
    EXPECT_NEAR(w.editors().dividerStart(1), 0.66 * room + w.editors().dividerThickness(), 1);

    // The drag asks for a left pane 30 wide, and the divider stops where that pane still has 260.
    DragDivider(w.editors(), 0, {w.editors().dividerStart(0), 20}, {30, 20});
    EXPECT_EQ(w.pane(0).width(), 260);
    // The right pane's limit is 260 less both dividers, so with dividers of 5 it stops at 250.
    DragDivider(w.editors(), 1, {w.editors().dividerStart(1), 20}, {w.editors().width() - 10, 20});
    EXPECT_EQ(w.pane(2).width(), 260 - 2 * int(w.editors().dividerThickness()));
    // The middle pane's limit is measured from the first divider, so this stop moves with wherever
    // that divider stands.
    DragDivider(w.editors(), 1, {w.editors().dividerStart(1), 20}, {10, 20});
    EXPECT_EQ(w.editors().dividerStart(1), VLDocumentWindowLayout::positionOfDivider(w.editors(), 0) + 260);

    // The inspector cannot be dragged narrower, but wider; a resize keeps the width it was given.
    const int inspector = c.toolsSV()->dividerStart(0);
    // The inspector lies right of its divider, so moving right by 50 would narrow it and is
    // refused, while moving left by 40 widens it by 40. The refused drag must leave the divider in
    // place, as the second one grabs it at the same point.
    DragDivider(*c.toolsSV(), 0, {inspector, 100}, {inspector + 50, 100});
    EXPECT_EQ(c.toolsSV()->dividerStart(0), inspector);
    DragDivider(*c.toolsSV(), 0, {inspector, 100}, {inspector - 40, 100});
    EXPECT_EQ(c.toolsSV()->sizes()[1], fitting + 40);

    c.window()->resize(1400, 900);
    // The new size reaches the split views through the event loop. Without this wait the two
    // checks below would read the sizes from before the resize and prove nothing. The editors take
    // up the extra room.
    EXPECT_TRUE(waitUntil([&] { return c.toolsSV()->width() > 1300; }));
    EXPECT_EQ(c.timeSV()->sizes()[1], 150);
    EXPECT_EQ(c.toolsSV()->sizes()[1], fitting + 40);
}

TEST(VLDocumentWindowController, TogglesTwiceGiveThirds) {
    OpenWindow w;
    w.show();
    const int width = w.editors().width();
    // As the menus send them.
    for (const char* toggle : {"toggleEditor:", "togglePreview:"}) {
        SCOPED_TRACE(toggle);
        // The first send leaves a single pane open, the second brings all three back. The second
        // pass of the loop starts from the thirds the first one left.
        w.controller->windowActions.at(toggle).perform();
        int shown = 0;
        for (int size : w.editors().sizes())
            shown += size > 0;
        EXPECT_EQ(shown, 1);
        w.controller->windowActions.at(toggle).perform();
        // Here the thirds are of the full width, dividers not subtracted, unlike the layout of a
        // new window: a width of 1000 gives 333 and 666.
        EXPECT_EQ(w.editors().dividerStart(0), width / 3);
        EXPECT_EQ(w.editors().dividerStart(1), (2 * width) / 3);
    }
}

TEST(VLDocumentWindowController, LaunchDefaultsFoldTheTimelineAndTheInspector) {
    {
        // The inner scope destroys the window and then clears its settings before the opposite
        // pair is written below.
        LaunchDefaults defaults(false, true);
        OpenWindow w;
        w.show();
        VLDocumentWindowController& c = *w.controller;
        EXPECT_TRUE(c.timeSV()->isSubviewCollapsed(1));
        EXPECT_FALSE(c.toolsSV()->isSubviewCollapsed(1));
        EXPECT_FALSE(c.windowActions.at("toggleTimeline:").isChecked());
        EXPECT_TRUE(c.windowActions.at("toggleInspector:").isChecked());
        // Opening a folded timeline gives the lower part 120, so in a view 700 high the divider
        // goes to 580. The next resize of the window lays it out at its regular 150, which is why
        // the window is made 50 higher and the size is waited for.
        c.windowActions.at("toggleTimeline:").perform();
        EXPECT_TRUE(c.windowActions.at("toggleTimeline:").isChecked());
        EXPECT_EQ(c.timeSV()->dividerStart(0), c.timeSV()->height() - 120);
        c.window()->resize(c.window()->width(), c.window()->height() + 50);
        EXPECT_TRUE(waitUntil([&] { return c.timeSV()->sizes()[1] == 150; }));
    }
    LaunchDefaults defaults(true, false);
    OpenWindow w;
    w.show();
    EXPECT_FALSE(w.controller->timeSV()->isSubviewCollapsed(1));
    EXPECT_TRUE(w.controller->toolsSV()->isSubviewCollapsed(1));
    w.controller->toggleInfo(); // reopened as wide as its texts need
    EXPECT_EQ(w.controller->toolsSV()->sizes()[1], w.controller->toolsBkgView()->minimumSizeHint().width());
}

TEST(VLDocumentWindowController, TheInspectorOpensOnItsFirstTwoPanesAndTheImagePaneGrows) {
    OpenWindow w;
    w.show();
    YKStackedView& inspector = *w.controller->inspectorStackView();
    const std::vector<QWidget*> panes = w.controller->panesController().inspectorPanes();
    // An ASSERT, since the loop below indexes four entries and four panes.
    ASSERT_EQ(inspector.viewCount(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(inspector.itemAtIndex(i).contentView(), panes[i]);
        EXPECT_EQ(inspector.isCollapsedAtIndex(int32_t(i)), i >= 2) << i;
    }
    const VLWindowAction& maximize = w.controller->windowActions.at("maximizeImagePane:");
    // The action switches between 480 and 230, and which comes first depends on the pane's height
    // in the new window. Below 480 the three sends give 480, 230, 480; otherwise 230, 480, 230.
    int height = panes[0]->height() < 480 ? 480 : 230;
    for (int i = 0; i < 3; ++i, height = height == 480 ? 230 : 480) {
        maximize.perform();
        EXPECT_EQ(panes[0]->height(), height);
        EXPECT_FALSE(inspector.isCollapsedAtIndex(0));
    }
    inspector.toggleViewAtIndex(0);
    EXPECT_FALSE(maximize.isEnabled());
    const int folded = panes[0]->height();
    // Called directly, past the disabled action, to show that the method itself also leaves a
    // folded pane alone and neither resizes nor opens it.
    w.controller->maximizeImagePane();
    EXPECT_EQ(panes[0]->height(), folded);
    EXPECT_TRUE(inspector.isCollapsedAtIndex(0));
}

TEST(VLDocumentWindowController, ANewWindowShowsItsFramedPanelsAndPanesInThirds) {
    OpenWindow w;
    w.show();
    QMainWindow& window = *w.controller->window();
    const QImage grab = window.grab().toImage();
    ASSERT_EQ(grab.size(), window.size() * window.devicePixelRatio());
    // Takes a point in a widget's own coordinates and reads the colour from the one grab of the
    // whole window, so that what covers a widget or shows through it is seen as the user would see
    // it.
    auto at = [&](QWidget* widget, QPoint p) { return grab.pixelColor(widget->mapTo(&window, p)); };

    // Drawn over the window's grey, `background` as it should show in a `size` rectangle.
    auto reference = [&](const YKImageBackground& background, QSize size) {
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(window.palette().color(QPalette::Window));
        QPainter painter(&expected);
        background.drawInRect(painter, QRectF(expected.rect()));
        return expected;
    };
    auto expectDrawn = [&](QWidget* view, const QImage& expected, bool centre) {
        const int right = view->width() - 1, bottom = view->height() - 1;
        // Samples the corners, a point just inside the top and the left edge, and the middle. For
        // a view of 200 by 100 these include (199, 99), (99, 1), (1, 49) and (99, 49). The middle
        // is left out where child widgets cover it.
        for (QPoint p : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom), QPoint(right / 2, 1),
                         QPoint(1, bottom / 2), QPoint(right / 2, bottom / 2)}) {
            if (!centre && p == QPoint(right / 2, bottom / 2))
                continue;
            EXPECT_EQ(at(view, p), expected.pixelColor(p)) << "at " << p.x() << "," << p.y();
        }
    };

    // The timeline's and the inspector's backgrounds: one artwork, cut 15, 16, 15, 16, centre drawn.
    const auto& tools = w.controller->toolsBkgView()->background();
    // Checked with ASSERT because the pointer is followed below. The next line compares pointers:
    // both panels must hold the same background object, not two equal ones.
    ASSERT_TRUE(tools);
    EXPECT_EQ(w.controller->timeLineBkg()->background(), tools);
    EXPECT_EQ(tools->image(), VLImageNamed("toolsbkg_v4"));
    EXPECT_TRUE(tools->drawsCenterRegion());
    EXPECT_EQ(tools->widths(), (std::array<int32_t, 3>{15, 1, 16}));
    for (YKBackgroundView* panel : {w.controller->timeLineBkg(), w.controller->toolsBkgView()}) {
        SCOPED_TRACE(panel == w.controller->timeLineBkg() ? "timeline" : "inspector");
        const QImage expected = reference(*tools, panel->size());
        expectDrawn(panel, expected, false); // the timeline and the inspector's panes cover the middle
    }
    // Each pane's frame is the panel artwork as it draws over the window's grey; the panes side by side in
    // thirds of the room the dividers leave.
    const double room = w.editors().width() - 2 * w.editors().dividerThickness();
    int left = 0;
    for (int id = 0; id < 3; ++id) {
        VLEditorPaneContainer& pane = w.pane(id);
        SCOPED_TRACE(id);
        expectDrawn(&pane, reference(VLBackgroundView::sharedBackground(), pane.size()),
                    false); // the pane's GL widget covers the middle
        // The slack of two hundredths allows for the 0.33 and 0.66 used to place the dividers.
        // With a room of 1000 the panes are about 330, 330 and 340 wide, against a third of 333.3
        // and a tolerance of 20.
        EXPECT_NEAR(pane.width(), room / 3, 0.02 * room);
        EXPECT_GE(pane.x(), left);
        // Keeps the right edge of this pane, so that the next one is shown to start at or after it
        // and no two panes overlap.
        left = pane.x() + pane.width();
    }
    // The window's own grey shows between the parts.
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor::fromRgbF(0.68f, 0.68f, 0.68f));
}

TEST(VLDocumentWindowController, PanesShareTheHardwareContextsObjects) {
    OpenWindow w(documentWithImages(1));
    w.show();
    auto hardware = w.document->hardwareContext();
    // The pool's hardware context must be one made through Qt; without it there would be no GL
    // objects for the panes to share.
    ASSERT_NE(dynamic_cast<VLQtGLContext*>(hardware.get()), nullptr);
    EXPECT_EQ(w.panesInPool(), 3);
    const std::shared_ptr<PMTexture> texture = w.document->selectedMorphTarget()->textures().at(0);
    // The texture is loaded in the hardware context alone. A pane that answers the same non-zero
    // name has therefore got it by sharing, not by an upload of its own.
    texture->loadInContext(*hardware);
    const unsigned name = texture->textureIDForContext(*hardware);
    EXPECT_NE(name, 0u);
    for (int id = 0; id < 3; ++id) {
        const auto& context = w.pane(id).editorView()->glContext();
        EXPECT_TRUE(context->sharesObjectsWith(*hardware));
        EXPECT_EQ(texture->textureIDForContext(*context), name); // one upload serves every pane
    }
}

// Moves `view` into a window of its own and back, as a full-screen pane does.
struct PaneTrip {
    explicit PaneTrip(QOpenGLWidget* view) : view(view) {
        elsewhere.resize(300, 200);
        // Changing the parent takes the view out of the pane's layout and hides it, so it is given
        // a geometry and shown again by hand.
        view->setParent(&elsewhere);
        view->setGeometry(0, 0, 300, 200);
        view->show();
        elsewhere.show();
    }
    // Call this before the trip goes out of scope. A Qt parent deletes its children, so a view
    // still inside `elsewhere` would be destroyed with it while the pane goes on using it. Adding
    // the view to the grid makes the pane its parent again.
    void home(VLEditorPaneContainer& pane) {
        static_cast<QGridLayout*>(pane.layout())->addWidget(view, 1, 0);
        view->show();
    }
    QOpenGLWidget* view;
    QWidget elsewhere;
};

TEST(VLDocumentWindowController, APaneMovedToAnotherWindowStaysInThePool) {
    OpenWindow w(documentWithImages(1));
    w.show();
    VLEditorPaneContainer& pane = w.pane(1);
    // Holding a shared pointer keeps the old context object alive, so comparing it with the pane's
    // context after the move is a true test of identity.
    const std::shared_ptr<VLQtGLContext> before = pane.editorView()->glContext();
    ASSERT_TRUE(before);
    // Contexts that share with the global one survive the move: the pane keeps its place in the pool.
    PaneTrip trip(pane.editorView());
    ASSERT_TRUE(waitUntil([&] { return trip.elsewhere.isVisible() && pane.editorView()->isVisible(); }));
    EXPECT_EQ(pane.editorView()->glContext(), before);
    EXPECT_TRUE(w.document->hardwarePool().containsContext(before.get()));
    const std::shared_ptr<PMTexture> texture = w.document->selectedMorphTarget()->textures().at(0);
    // Loading through the moved pane's context shows that it still works for drawing, beyond
    // merely being listed in the pool.
    texture->loadInContext(*before);
    EXPECT_NE(texture->textureIDForContext(*before), 0u);
    trip.home(pane);
}

TEST(VLDocumentWindowController, APaneWhoseContextIsMadeAgainRejoinsThePool) {
    OpenWindow w(documentWithImages(1));
    w.show();
    VLEditorPaneContainer& pane = w.pane(1);
    QOpenGLWidget* view = pane.editorView();
    const std::shared_ptr<VLQtGLContext> before = pane.editorView()->glContext();
    ASSERT_TRUE(before);
    // Kept only to be compared with the view's later context. It is not followed after the move,
    // when Qt may have deleted what it points to.
    QOpenGLContext* oldQtContext = before->qtContext();
    const std::shared_ptr<PMTexture> texture = w.document->selectedMorphTarget()->textures().at(0);
    auto hardware = w.document->hardwareContext();
    // Uploaded before the move, so the context made later has an existing texture to find.
    texture->loadInContext(*hardware);

    // Without the application-wide sharing Qt makes a pane's context again in a new top-level window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
    PaneTrip trip(view);
    const bool remade = waitUntil([&] { return view->context() && view->context() != oldQtContext; });
    // Set back before the ASSERT below, which leaves the test at once on failure and would
    // otherwise pass the changed attribute on to the tests that follow.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    ASSERT_TRUE(remade);
    EXPECT_FALSE(w.document->hardwarePool().containsContext(before.get()));
    // Qt's new context and the pane's wrapper for it need not appear at the same moment, so the
    // wrapper is waited for separately before it is used.
    ASSERT_TRUE(waitUntil([&] { return pane.editorView()->glContext() != nullptr; }));
    const std::shared_ptr<VLQtGLContext> after = pane.editorView()->glContext();
    EXPECT_EQ(after->qtContext(), view->context());
    EXPECT_EQ(PMContextPool::poolForContext(after.get()), &w.document->hardwarePool());
    // The texture the hardware context uploaded is the one the new context draws.
    EXPECT_EQ(texture->textureIDForContext(*after), texture->textureIDForContext(*hardware));
    texture->loadInContext(*after);
    trip.home(pane);
    // Going home may replace the context once more, so the pane is asked afresh instead of reusing
    // `after`, and whichever context it has by then must be in the pool.
    EXPECT_TRUE(waitUntil([&] { return pane.editorView()->glContext() != nullptr; }));
    EXPECT_TRUE(w.document->hardwarePool().containsContext(pane.editorView()->glContext().get()));
}

TEST(VLDocumentWindowController, ClosingTheWindowEndsItsDocumentsWindowSideOnly) {
    TestFolder folder("velora-window-close");
    const auto moviePath = folder.path() / "clip.mov";
    // The movie is 32 by 24 like the picture already in the document, so it joins the target
    // without a difference in size.
    ASSERT_EQ(MakeLosslessPatternMovie(moviePath, "32x24", 10, "0.3"), "");
    OpenWindow closing(documentWithImages(1));
    ASSERT_EQ(closing.document->importMediaFile(moviePath), VLMediaImport::added);
    // A second open window with its own document, there to catch a close that reaches beyond its
    // own window.
    OpenWindow staying(documentWithImages(1));
    closing.show();
    staying.show();
    for (OpenWindow* w : {&closing, &staying})
        w->document->setPlaying(true);

    // A refused close changes nothing.
    closing.controller->shouldClose = [] { return false; };
    EXPECT_FALSE(closing.controller->window()->close());
    EXPECT_TRUE(closing.document->playing());

    bool told = false;
    QObject::connect(closing.controller.get(), &VLDocumentWindowController::willClose,
                     [&](VLDocumentWindowController* c) { told = c == closing.controller.get(); });
    // An empty function means that nobody objects, so this close goes through.
    closing.controller->shouldClose = nullptr;
    EXPECT_TRUE(closing.controller->window()->close());
    EXPECT_TRUE(told);
    EXPECT_FALSE(closing.document->playing());
    int movies = 0;
    for (const auto& texture : closing.document->selectedMorphTarget()->textures()) {
        if (texture->isMovieTexture()) {
            EXPECT_EQ(static_cast<PMMovieTexture&>(*texture).movie(), nullptr);
            // Counted so that the check above cannot pass by never running: the target holds one
            // picture and one movie, and exactly one movie must have been seen with its movie let
            // go.
            ++movies;
        }
    }
    EXPECT_EQ(movies, 1);
    EXPECT_EQ(closing.panesInPool(), 0);
    for (int id = 0; id < 3; ++id)
        EXPECT_EQ(closing.pane(id).editorView()->document(), nullptr);

    EXPECT_TRUE(staying.document->playing());
    EXPECT_EQ(staying.panesInPool(), 3);
    // This window is not closed by the test, so its playback is stopped by hand before the
    // document goes.
    staying.document->setPlaying(false);
}

TEST(VLDocumentWindowController, TheTimelineFollowsTheDocumentUntilTheWindowClosesAndCurvesShowTheBlendEditor) {
    OpenWindow open;
    open.show();
    auto* timeline = open.controller->window()->findChild<VLTimeline*>();
    ASSERT_NE(timeline, nullptr);
    open.document->setEditingTimeInSeconds(1.0);
    EXPECT_DOUBLE_EQ(YKTimeValueGetSeconds(timeline->time()), 1.0);

    // Space plays and stops: the window's transport key, taken by no other action of the window.
    open.controller->window()->activateWindow();
    // Key shortcuts reach only an active window, and activation is granted asynchronously, so the
    // keys must wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(open.controller->window()));
    QTest::keyClick(open.controller->window(), Qt::Key_Space);
    EXPECT_TRUE(open.document->playing());
    QTest::keyClick(open.controller->window(), Qt::Key_Space);
    EXPECT_FALSE(open.document->playing());
    // Playing may have moved the time, so it is put back to the 1.0 that the last check of the
    // test expects.
    open.document->setEditingTimeInSeconds(1.0);

    // View > Curves shows this window's blend and motion editor, and hides it again.
    const VLWindowAction& curves = open.controller->windowActions.at("toggleCurves:");
    curves.perform();
    QWidget* editor = nullptr;
    // The editor is a window of its own and no child of the document window, so it is looked for
    // among the visible top-level windows by its tool-window flag.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != open.controller->window() && top->isVisible() && top->windowFlags().testFlag(Qt::Tool))
            editor = top;
    ASSERT_NE(editor, nullptr);
    curves.perform();
    EXPECT_FALSE(editor->isVisible());

    // Once the window is closed, the document's time no longer reaches the timeline.
    EXPECT_TRUE(open.controller->window()->close());
    open.document->setEditingTimeInSeconds(2.0);
    EXPECT_DOUBLE_EQ(YKTimeValueGetSeconds(timeline->time()), 1.0);
}

TEST(VLDocumentWindowController, TheToolBarFollowsTheDocumentsToolAndTheMorphCommandsAreTheWindows) {
    OpenWindow open;
    open.show();
    auto* bar = open.controller->window()->findChild<QToolBar*>(QStringLiteral("tools"));
    ASSERT_NE(bar, nullptr);
    const QList<QAction*> tools = bar->actions();
    // Guards the fixed indexes below; the place of an action in the bar is also the index of its
    // tool.
    ASSERT_EQ(tools.size(), 6);
    // A window opens on the Bezier tool, and choosing another in the bar changes the document's tool.
    EXPECT_TRUE(tools[2]->isChecked());
    tools[0]->trigger();
    EXPECT_EQ(open.controller->editorTools().selectedToolIndex(), 0);
    EXPECT_TRUE(tools[0]->isChecked() && !tools[2]->isChecked());
    // Only looked up, not performed: the window has to offer each command under exactly this name.
    for (const char* command : {"addFrame:", "detectFace:", "reverseImageOrder:", "copyCurvesRight:", "copyCurvesLeft:",
                                "recomputeAutoBezier:", "setKeyframe:", "unsetKeyframe:"})
        EXPECT_TRUE(open.controller->windowActions.count(command)) << command;
}

TEST(VLDocumentWindowController, DropsOnEveryPaneWaitBehindTheOneSizeQuestionOfTheWindow) {
    OpenWindow w(documentWithImages(1));
    w.show();
    TestFolder folder("window-drops");
    const auto pictureFile = [&](const char* name, int width, int height) {
        const std::filesystem::path path = folder.path() / name;
        std::string error;
        EXPECT_TRUE(YKWritePictureFile(*picture(width, height), path, {}, &error)) << error;
        return path;
    };
    // Acts out a drag from outside by sending the enter and the drop straight to the pane.
    // sendEvent returns only after the event is handled, so the mime data may live on the stack.
    // The answer tells whether the pane took the drop.
    const auto dropFile = [](VLOpenGLEditorView& pane, const std::filesystem::path& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
        QDragEnterEvent enter(QPoint(100, 80), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&pane, &enter);
        QDropEvent drop(QPointF(100, 80), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&pane, &drop);
        return drop.isAccepted();
    };
    VLMediaImportController& import = *w.controller->panesController().mediaImportController();
    VLMorphTarget& target = *w.document->selectedMorphTarget();

    // At 64 by 24 against the document's 32 by 24 the picture cannot go in without an answer, so
    // the drop is accepted but only opens the sheet.
    EXPECT_TRUE(dropFile(*w.pane(1).editorView(), pictureFile("wide.png", 64, 24)));
    ASSERT_NE(import.resizeSheet(), nullptr); // the window's sheet, the one the table's drops wait behind
    // A second drop elsewhere in the window queues instead of replacing the picture that waits for the answer.
    EXPECT_TRUE(dropFile(*w.pane(0).editorView(), pictureFile("same.png", 32, 24)));
    EXPECT_EQ(import.pendingFileCount(), 1u);
    EXPECT_EQ(target.textureCount(), 1u);

    QTest::mouseClick(import.resizeSheet()->buttonWithTag(3), Qt::LeftButton);
    QCoreApplication::processEvents();
    // One answer releases both files: the first picture, the one asked about and the one queued
    // make 3. The 64 wide picture must be at index 1, ahead of the one dropped after it.
    ASSERT_EQ(target.textureCount(), 3u);
    int size[2] = {0, 0};
    target.textures()[1]->getNativeImageSize(size);
    EXPECT_EQ(size[0], 64);
    EXPECT_EQ(import.resizeSheet(), nullptr);
}

TEST(VLDocumentWindowController, TheInspectorListsAndChannelPopUpsFollowAddedAndRemovedImagesAndTargets) {
    OpenWindow w(documentWithImages(1));
    w.show();
    VLPanesController& panes = w.controller->panesController();
    QTableView* images = panes.imageTV();
    QListView* targets = w.controller->window()->findChild<QListView*>("targetsList");
    ASSERT_NE(targets, nullptr);
    // What the views show: rows they were told of, and the middle pane's channel list.
    auto shown = [&] {
        return std::tuple{images->verticalHeader()->count(), targets->model()->rowCount(),
                          w.pane(1).channelPopUp()->count(), w.pane(1).channelPopUp()->currentText()};
    };
    ASSERT_EQ(shown(), std::tuple(1, 1, 4, QString("Warp")));

    TestFolder folder("velora-window-follows");
    const auto file = folder.path() / "second.png";
    ASSERT_TRUE(YKWritePictureFile(*picture(32, 24), file, {}, nullptr));
    // Goes through the import controller, the way a user's file comes in. The texture count is
    // right at once, while the views are given time to follow.
    panes.mediaImportController()->addFile(file);
    ASSERT_EQ(w.document->selectedMorphTarget()->textureCount(), 2u);
    // Two images, a separator, the warp and the preview; the middle pane shows the new image.
    EXPECT_TRUE(waitUntil([&] { return shown() == std::tuple(2, 1, 5, QString("Image B")); }))
        << std::get<0>(shown()) << " " << std::get<2>(shown());
    EXPECT_EQ(targets->selectionModel()->selectedRows().size(), 1);

    // The new target becomes the selected one, so the image table and the channel list switch to
    // its contents: back to one image and four entries, with the warp in the middle pane.
    w.document->addMorphTarget();
    EXPECT_TRUE(waitUntil([&] { return shown() == std::tuple(1, 2, 4, QString("Warp")); }));
    // An ASSERT, because front() on an empty selection would be undefined.
    ASSERT_EQ(targets->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(targets->selectionModel()->selectedRows().front().row(), 1);

    w.document->selectMorphTargetAtIndex(0);
    // The image removed is the second one, which the middle pane had been showing in this target,
    // so that pane has to end up on the warp, and the list must mark the first target as selected.
    w.document->selectedMorphTarget()->removeLastTexture();
    EXPECT_TRUE(waitUntil([&] { return shown() == std::tuple(1, 2, 4, QString("Warp")); }));
    EXPECT_EQ(targets->selectionModel()->selectedRows().front().row(), 0);
}
