// Editing in a real editor pane with real mouse and key events: drawing curves point by point, shapes, the
// selection, moving and resizing, the modifiers, the keys, the clipboard and drops; every gesture one undo step.
#include "NSBitmapImageRep.h"
#include "NSUndoManager.h"
#include "PMTexture.h"
#include "QtTestApplication.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLEditorViewState.h"
#include "VLModelArchivedClasses.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLOpenGLEditorView.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

// The program registers the archivable classes at start-up; a test program does it here.
const bool registered = (VLModelRegisterArchivedClasses(), true);

constexpr int PaneWidth = 400;
constexpr int PaneHeight = 300;

std::shared_ptr<PMTexture> greyPicture() {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = 255, p[1] = p[2] = p[3] = 128;
        }
    return std::make_shared<PMTexture>(rep);
}

/// A shown 400 x 300 pane (editor 0) on the first of two pictures, rendered at 400 x 300: the picture fills the
/// pane, so image point (u, v) is at widget pixel (400 u, 300 (1 - v)).
struct EditingPane {
    bool applicationMade = (QtTestApplication(), true);
    VLDocument document;
    VLMorphTarget* target = document.selectedMorphTarget();
    std::unique_ptr<VLOpenGLEditorView> pane;

    EditingPane() {
        target->replaceTextureAtIndex(0, greyPicture());
        target->addTexture(greyPicture());
        document.setRenderSize(NSSize{PaneWidth, PaneHeight});
        target->setChannelForEditor(0, 0);
        target->setChannelForEditor(1, 1);
        document.undoManager()->removeAllActions();
        pane = std::make_unique<VLOpenGLEditorView>();
        pane->setDocument(&document);
        pane->resize(PaneWidth, PaneHeight);
        pane->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        pane->activateWindow();
        pane->setFocus();
        paint();
    }
    ~EditingPane() { pane.reset(); }

    /// A display pass now: picking and the conversions use its matrices.
    /// (A repaint request draws only when the window system lets the window paint at that moment; a grab of the
    /// pane's frame buffer always draws.)
    void paint() { pane->grabFramebuffer(); }
    static QPoint at(float u, float v) {
        return QPoint(static_cast<int>(std::lround(u * PaneWidth)), static_cast<int>(std::lround((1 - v) * PaneHeight)));
    }
    void click(float u, float v, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(pane.get(), Qt::LeftButton, modifiers, at(u, v));
        paint();
    }
    /// A drag step with the left button held and the modifiers given (QTest's own moves carry none).
    void moveTo(QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(pane->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                         modifiers);
        QApplication::sendEvent(pane.get(), &move);
    }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mousePress(pane.get(), Qt::LeftButton, modifiers, from);
        for (int step = 1; step <= 4; ++step)
            moveTo(from + (to - from) * step / 4, modifiers);
        QTest::mouseRelease(pane.get(), Qt::LeftButton, modifiers, to);
        paint();
    }
    void drag(float u0, float v0, float u1, float v1, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        drag(at(u0, v0), at(u1, v1), modifiers);
    }
    std::shared_ptr<VLCurve> curve(int64_t index) const { return target->curveAtIndex(index); }
    static std::array<float, 2> coords(const VLCurve& curve, uint64_t point, int64_t stack = 0) {
        std::array<float, 2> c{};
        curve.pointAtIndex(point)->getCoords(c.data(), stack);
        return c;
    }
    /// A closed Bézier square (anchors 1, 4, 7, 10 counter-clockwise from the lower left, handles on them),
    /// added without an undo step, unselected.
    std::shared_ptr<VLCurve> square(float x, float y, float side) {
        auto made = curve(static_cast<int64_t>(target->addSquareWithFrame(NSMakeRect(x, y, side, side))));
        target->resetCurveSelection();
        document.undoManager()->removeAllActions();
        paint();
        return made;
    }
    int undoSteps() {
        NSUndoManager* undo = document.undoManager();
        int steps = 0;
        while (undo->canUndo()) {
            undo->undo();
            ++steps;
        }
        return steps;
    }
};

void expectAt(const std::array<float, 2>& c, float u, float v, float tolerance = 0.006f) {
    EXPECT_NEAR(c[0], u, tolerance);
    EXPECT_NEAR(c[1], v, tolerance);
}

TEST(EditorPaneEditing, ABezierCurveIsStartedContinuedAndClosedOnItsFirstAnchor) {
    EditingPane e;
    e.pane->setState(VLEditorStateBezier);
    e.click(0.2f, 0.2f);
    ASSERT_EQ(e.target->curveCount(), 1u);
    EXPECT_TRUE(e.curve(0)->isBezier());
    EXPECT_EQ(e.target->indexOfSelectedPoint(), 2); // the new out-handle
    e.click(0.6f, 0.2f);
    e.click(0.6f, 0.7f);
    ASSERT_EQ(e.target->curveCount(), 1u);
    ASSERT_EQ(e.curve(0)->pointCount(), 9u);
    expectAt(EditingPane::coords(*e.curve(0), 4), 0.6f, 0.2f);
    EXPECT_FALSE(e.curve(0)->isClosed());

    e.click(0.2f, 0.2f); // point 1, the first anchor
    EXPECT_TRUE(e.curve(0)->isClosed());
    EXPECT_EQ(e.curve(0)->pointCount(), 9u);
    EXPECT_EQ(e.target->indexOfSelectedPoint(), -1);
    EXPECT_EQ(e.pane->state(), VLEditorStateBezier);
    EXPECT_EQ(e.undoSteps(), 4); // a step per click
    EXPECT_EQ(e.target->curveCount(), 0u);
}

TEST(EditorPaneEditing, APolygonClosesOnItsFirstPoint) {
    EditingPane e;
    e.pane->setState(VLEditorStatePolygon);
    e.click(0.2f, 0.2f);
    e.click(0.7f, 0.2f);
    e.click(0.5f, 0.7f);
    ASSERT_EQ(e.target->curveCount(), 1u);
    EXPECT_FALSE(e.curve(0)->isBezier());
    EXPECT_EQ(e.document.undoManager()->undoActionName(), VLLocalizedString("add_point"));
    e.click(0.2f, 0.2f);
    EXPECT_TRUE(e.curve(0)->isClosed());
    EXPECT_EQ(e.curve(0)->pointCount(), 9u);
}

TEST(EditorPaneEditing, AShapeIsAddedAndSizedInOneUndoStep) {
    EditingPane e;
    e.pane->setState(VLEditorStateCircle);
    e.drag(0.3f, 0.6f, 0.7f, 0.2f);
    ASSERT_EQ(e.target->curveCount(), 1u);
    EXPECT_EQ(e.pane->state(), VLEditorStateCircle);
    const NSRect box = VLPointArrayBoundingBox(e.curve(0)->points(), 0);
    // The pointer holds the box's lower-right handle, 16 points outside its corner.
    EXPECT_NEAR(box.origin.x, 0.3, 0.006);
    EXPECT_NEAR(box.origin.x + box.size.width, 0.7 - 16.0 / PaneWidth, 0.006);
    EXPECT_NEAR(box.origin.y, 0.2 + 16.0 / PaneHeight, 0.006);
    EXPECT_NEAR(box.origin.y + box.size.height, 0.6, 0.006);
    EXPECT_EQ(e.undoSteps(), 1);
    EXPECT_EQ(e.target->curveCount(), 0u);

    // A click alone leaves the smallest circle: 0.0001 wide and 0.0001 x 400 / 300 high.
    e.click(0.5f, 0.5f);
    ASSERT_EQ(e.target->curveCount(), 1u);
    const NSRect tiny = VLPointArrayBoundingBox(e.curve(0)->points(), 0);
    EXPECT_NEAR(tiny.size.width, 0.0001, 1e-6);
    EXPECT_NEAR(tiny.size.height, 0.0001 * 400 / 300, 1e-6);
}

TEST(EditorPaneEditing, TheRubberBandSelectsEveryCurveItCrosses) {
    EditingPane e;
    e.square(0.1f, 0.1f, 0.1f);
    e.square(0.4f, 0.4f, 0.1f);
    e.square(0.7f, 0.7f, 0.1f);
    e.square(0.1f, 0.8f, 0.1f); // outside the band
    e.pane->setState(VLEditorStateSelect);
    e.drag(0.05f, 0.05f, 0.9f, 0.75f);
    EXPECT_EQ(e.target->selectedCurveIndices(), (std::set<uint64_t>{0, 1, 2}));
    EXPECT_EQ(e.pane->pane().selectionRect.size.width, 0);
    EXPECT_EQ(e.pane->state(), VLEditorStateSelect);
    // Shift adds what the band crosses to the selection at the press.
    e.click(0.15f, 0.9f); // its top edge: curve 3 alone
    EXPECT_EQ(e.target->selectedCurveIndices(), (std::set<uint64_t>{3}));
    e.drag(0.35f, 0.35f, 0.55f, 0.55f, Qt::ShiftModifier);
    EXPECT_EQ(e.target->selectedCurveIndices(), (std::set<uint64_t>{1, 3}));
}

TEST(EditorPaneEditing, MovingAPointIsOneStepThatUndoPutsBack) {
    EditingPane e;
    auto square = e.square(0.2f, 0.2f, 0.4f);
    e.pane->setState(VLEditorStateSelect);
    e.drag(0.6f, 0.2f, 0.8f, 0.1f); // the lower-right corner (point 4, its anchor)
    EXPECT_EQ(e.target->indexOfSelectedPoint(), 4);
    expectAt(EditingPane::coords(*square, 4), 0.8f, 0.1f);
    expectAt(EditingPane::coords(*square, 4, 1), 0.6f, 0.2f); // the other image keeps it
    EXPECT_EQ(e.pane->state(), VLEditorStateSelect);
    EXPECT_EQ(e.undoSteps(), 1);
    expectAt(EditingPane::coords(*square, 4), 0.6f, 0.2f);
}

TEST(EditorPaneEditing, CtrlMovesAnAnchorAloneAndAltWritesEveryStack) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        bool handlesFollow;
        bool everyStack;
    };
    for (const Case& c : {Case{Qt::NoModifier, true, false}, Case{Qt::ControlModifier, false, false},
                          Case{Qt::AltModifier, true, true}}) {
        EditingPane e;
        e.pane->setState(VLEditorStateBezier); // a curve with automatic handles
        e.click(0.2f, 0.3f);
        e.click(0.5f, 0.6f);
        e.click(0.8f, 0.3f);
        auto curve = e.curve(0);
        e.target->resetCurveSelection();
        e.document.undoManager()->removeAllActions();
        e.paint();
        const auto inHandle = EditingPane::coords(*curve, 3), outHandle = EditingPane::coords(*curve, 5);
        ASSERT_GT(std::abs(outHandle[0] - 0.5f), 0.02f) << "the middle vertex has handles apart from it";

        e.pane->setState(VLEditorStateSelect);
        e.drag(EditingPane::at(0.5f, 0.6f), EditingPane::at(0.5f, 0.6f) + QPoint(40, 30), c.modifiers);
        const float du = 40.0f / PaneWidth, dv = -30.0f / PaneHeight;
        expectAt(EditingPane::coords(*curve, 4), 0.5f + du, 0.6f + dv);
        const auto in = EditingPane::coords(*curve, 3);
        expectAt(in, inHandle[0] + (c.handlesFollow ? du : 0), inHandle[1] + (c.handlesFollow ? dv : 0));
        const auto out = EditingPane::coords(*curve, 5);
        expectAt(out, outHandle[0] + (c.handlesFollow ? du : 0), outHandle[1] + (c.handlesFollow ? dv : 0));
        const auto other = EditingPane::coords(*curve, 4, 1);
        if (c.everyStack)
            expectAt(other, 0.5f + du, 0.6f + dv);
        else
            expectAt(other, 0.5f, 0.6f);
        EXPECT_EQ(e.undoSteps(), 1);
    }
}

TEST(EditorPaneEditing, HandleOneDraggedPastTheLeftEdgeFlipsTheBox) {
    EditingPane e;
    auto square = e.square(0.4f, 0.4f, 0.3f);
    e.pane->setState(VLEditorStateSelect);
    e.click(0.55f, 0.4f); // the bottom edge: the curve is selected, its resize frame shown
    ASSERT_EQ(e.target->selectedCurveIndices().size(), 1u);
    // Handle 1 sits 16 points right of and below the lower-right corner; its square lies to its left.
    const QPoint handle = EditingPane::at(0.7f, 0.4f) + QPoint(16 - 3, 16 - 3);
    QTest::mousePress(e.pane.get(), Qt::LeftButton, Qt::NoModifier, handle);
    EXPECT_EQ(e.pane->state(), VLEditorStateResize);
    EXPECT_EQ(e.pane->pane().resizeHint, 1);
    e.moveTo(handle - QPoint(100, 0));
    e.moveTo(EditingPane::at(0.2f, 0.4f) + QPoint(16 - 3, 16 - 3));
    EXPECT_LT(e.pane->pane().resizeFrame.size.width, 0) << "flipped";
    QTest::mouseRelease(e.pane.get(), Qt::LeftButton, Qt::NoModifier, EditingPane::at(0.2f, 0.4f));
    EXPECT_EQ(e.pane->state(), VLEditorStateSelect);
    // The box is mirrored: the right side lies on the far side of the handle from the pointer, left of where the
    // left side stays.
    EXPECT_NEAR(EditingPane::coords(*square, 4)[0], 0.2f + 2 * 16.0f / PaneWidth, 0.01f);
    EXPECT_NEAR(EditingPane::coords(*square, 1)[0], 0.4f, 1e-4f);
    EXPECT_EQ(e.undoSteps(), 1);
}

TEST(EditorPaneEditing, ADoubleClickClearsTheSelectedPoint) {
    EditingPane e;
    e.square(0.2f, 0.2f, 0.4f);
    e.pane->setState(VLEditorStateSelect);
    e.click(0.6f, 0.2f);
    EXPECT_EQ(e.target->indexOfSelectedPoint(), 4);
    QTest::mouseDClick(e.pane.get(), Qt::LeftButton, Qt::NoModifier, EditingPane::at(0.6f, 0.2f));
    EXPECT_EQ(e.target->indexOfSelectedPoint(), -1);
    EXPECT_EQ(e.target->selectedCurveIndices().size(), 1u);
}

TEST(EditorPaneEditing, HoldingControlHidesTheCurves) {
    EditingPane e;
    QTest::keyPress(e.pane.get(), Qt::Key_Meta);
    EXPECT_TRUE(e.pane->pane().hideCurves);
    QTest::keyRelease(e.pane.get(), Qt::Key_Meta);
    EXPECT_FALSE(e.pane->pane().hideCurves);
}

TEST(EditorPaneKeys, KeysReachThePaneTabLeavesItAndBackspaceDeletes) {
    EditingPane e;
    auto square = e.square(0.2f, 0.2f, 0.4f);
    e.pane->setState(VLEditorStateSelect);
    e.click(0.6f, 0.2f);
    ASSERT_EQ(e.target->indexOfSelectedPoint(), 4);
    // Another widget that takes the focus: Tab leads there and Shift+Tab back; Ctrl+Tab is the pane's fit.
    auto* field = new QLineEdit(e.pane.get());
    field->setGeometry(0, 0, 40, 20);
    field->show();
    e.pane->setFocus();
    ASSERT_EQ(e.pane->window()->focusWidget(), e.pane.get());
    QTest::keyClick(e.pane.get(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(e.pane->window()->focusWidget(), e.pane.get()) << "Ctrl+Tab moved the focus on";
    QTest::keyClick(e.pane.get(), Qt::Key_Tab);
    EXPECT_EQ(e.pane->window()->focusWidget(), field) << "Tab kept the focus in the pane";
    QTest::keyClick(field, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(e.pane->window()->focusWidget(), e.pane.get());
    QTest::keyClick(e.pane.get(), Qt::Key_Backspace);
    EXPECT_EQ(square->pointCount(), 9u); // the vertex: anchor and handles
    EXPECT_EQ(e.document.undoManager()->undoActionName(), VLLocalizedString("remove_point"));
    QTest::keyClick(e.pane.get(), Qt::Key_Delete);
    EXPECT_EQ(e.target->curveCount(), 0u);
    EXPECT_EQ(e.document.undoManager()->undoActionName(), VLLocalizedString("remove_curve"));

    QSignalSpy escape(e.pane.get(), &VLOpenGLEditorView::exitFullscreenRequested);
    QTest::keyClick(e.pane.get(), Qt::Key_Escape);
    EXPECT_EQ(escape.count(), 1);
}

TEST(EditorPaneKeys, FCopiesKeysFromTheOtherMainEditor) {
    // In editor 0 from editor 1's image; in editor 2 (here on the warp) from editor 1's image as well.
    for (int32_t editor : {0, 2}) {
        EditingPane e;
        e.pane->setEditorID(editor);
        e.target->setChannelForEditor(editor == 0 ? 0 : VLWarpChannel, editor);
        auto square = e.square(0.2f, 0.2f, 0.4f);
        const float moved[2] = {0.9f, 0.9f};
        square->pointAtIndex(1)->setCoords(moved, 1);
        e.target->selectCurveAtIndex(0);
        e.document.setTimeSelectionStop(YKTimeValueMakeWithSeconds(24000, 1));
        QTest::keyClick(e.pane.get(), Qt::Key_F);
        const int64_t stack = e.pane->whichStack();
        expectAt(EditingPane::coords(*square, 1, stack), 0.9f, 0.9f);
    }
}

TEST(EditorPaneClipboard, CopyAndPasteThroughTheKeysCascadeAndUndoAsOneNamedStep) {
    EditingPane e;
    e.square(0.2f, 0.2f, 0.4f);
    e.target->selectCurveAtIndex(0);
    EXPECT_TRUE(e.pane->validateMenuItem(VLCurveClipboard::Command::copy));
    QTest::keyClick(e.pane.get(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(e.pane.get(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(e.pane.get(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(e.target->curveCount(), 3u);
    expectAt(EditingPane::coords(*e.curve(1), 1), 0.25f, 0.15f, 1e-5f);
    expectAt(EditingPane::coords(*e.curve(2), 1), 0.3f, 0.1f, 1e-5f);
    EXPECT_EQ(e.document.undoManager()->undoActionName(), VLLocalizedString("undo_paste_curve"));
    e.document.undoManager()->undo();
    EXPECT_EQ(e.target->curveCount(), 2u);

    // Cut, then paste: back one step away from where it was.
    e.target->selectCurveAtIndex(0);
    e.pane->cut();
    EXPECT_EQ(e.target->curveCount(), 1u);
    e.pane->paste();
    expectAt(EditingPane::coords(*e.curve(1), 1), 0.25f, 0.15f, 1e-5f);
}

TEST(EditorPaneClipboard, BadClipboardCurvesPasteNothingAndSaySo) {
    EditingPane e;
    auto* bad = new QMimeData;
    bad->setData(VLCurvesPboardType, QByteArray("\x00\x01 not curves", 14));
    QGuiApplication::clipboard()->setMimeData(bad);
    EXPECT_TRUE(e.pane->validateMenuItem(VLCurveClipboard::Command::paste));
    e.pane->paste();
    EXPECT_EQ(e.target->curveCount(), 0u);
    ASSERT_NE(e.pane->pasteErrorAlert(), nullptr);
    // In the program's own sentence; the reader's reason is for the log.
    EXPECT_EQ(e.pane->pasteErrorAlert()->text().toStdString(), VLLocalizedString("paste_curves_failed"));
    EXPECT_TRUE(e.pane->pasteErrorAlert()->informativeText().isEmpty());
    e.pane->pasteErrorAlert()->close();
}

/// Sends a drag of `data` entering the pane; answers whether it was accepted, and with which action.
std::pair<bool, Qt::DropAction> dragEnter(VLOpenGLEditorView& pane, QMimeData& data) {
    QDragEnterEvent enter(QPoint(200, 150), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&pane, &enter);
    return {enter.isAccepted(), enter.dropAction()};
}

TEST(EditorPaneDrops, PicturesMovieBytesAndOneMovieFileAreAcceptedTwoMovieFilesRefused) {
    EditingPane e;
    struct Case {
        const char* what;
        std::function<void(QMimeData&)> fill;
        bool accepted;
        Qt::DropAction action;
        bool highlight;
    };
    const Case cases[] = {
        {"picture bytes", [](QMimeData& d) { d.setImageData(QImage(8, 8, QImage::Format_ARGB32)); }, true,
         Qt::CopyAction, true},
        {"movie bytes", [](QMimeData& d) { d.setData("video/quicktime", "moov"); }, true, Qt::LinkAction, true},
        {"one movie file", [](QMimeData& d) { d.setUrls({QUrl::fromLocalFile("/movies/a.mov")}); }, true,
         Qt::LinkAction, false},
        {"two movie files",
         [](QMimeData& d) { d.setUrls({QUrl::fromLocalFile("/movies/a.mov"), QUrl::fromLocalFile("/movies/b.mov")}); },
         false, Qt::IgnoreAction, false},
    };
    for (const auto& c : cases) {
        QMimeData data;
        c.fill(data);
        const auto [accepted, action] = dragEnter(*e.pane, data);
        EXPECT_EQ(accepted, c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(action, c.action) << c.what;
        }
        EXPECT_EQ((e.pane->pane().renderMask & VLEditorRenderMaskDropHighlight) != 0, c.highlight) << c.what;
        QDragLeaveEvent leave;
        QApplication::sendEvent(e.pane.get(), &leave);
        EXPECT_EQ(e.pane->pane().renderMask & VLEditorRenderMaskDropHighlight, 0u) << c.what;
    }
}

TEST(EditorPaneDrops, ADroppedPictureJoinsTheTarget) {
    EditingPane e;
    QMimeData data;
    QImage picture(PaneWidth, PaneHeight, QImage::Format_ARGB32); // the render size: no size question
    picture.fill(Qt::red);
    data.setImageData(picture);
    ASSERT_TRUE(dragEnter(*e.pane, data).first);
    QDropEvent drop(QPointF(200, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(e.pane.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(e.pane->pane().renderMask & VLEditorRenderMaskDropHighlight, 0u);
    EXPECT_EQ(e.target->textureCount(), 3u);
}

} // namespace
