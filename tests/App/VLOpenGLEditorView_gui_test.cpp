// The editor pane as a real widget: zoom and scroll bars, the wheel in notches, and what it paints.
#include "NSBitmapImageRep.h"
#include "PMTexture.h"
#include "QtTestApplication.h"
#include "VLDocument.h"
#include "VLMorphTarget.h"
#include "VLOpenGLEditorView.h"
#include "VLQtGLContext.h"
#include "PMContextPool.h"

#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

/// `w` x `h` pixels, the top half red and the bottom half blue.
std::shared_ptr<NSBitmapImageRep> twoColourPicture(int w, int h) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            const bool top = y < h / 2;
            p[0] = 255, p[1] = top ? 255 : 0, p[2] = 0, p[3] = top ? 0 : 255;
        }
    return rep;
}

/// A pane of 400 x 400 points showing a two-colour picture at the render size 800 x 400 in editor 0, with its
/// two scroll bars.
struct PaneFixture {
    PaneFixture() {
        target = document.selectedMorphTarget();
        target->replaceTextureAtIndex(0, std::make_shared<PMTexture>(twoColourPicture(40, 20)));
        document.setRenderSize(NSSize{800, 400});
        target->setChannelForEditor(0, 0);
        pane = std::make_unique<VLOpenGLEditorView>();
        pane->setDocument(&document);
        pane->setScrollers(&vertical, &horizontal);
        pane->resize(400, 400);
    }
    ~PaneFixture() { pane.reset(); }

    void show() {
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    }
    void wheel(int angleX, int angleY, Qt::KeyboardModifiers modifiers) {
        const QPointF at(200, 200);
        QWheelEvent event(at, pane->mapToGlobal(at), QPoint(), QPoint(angleX, angleY), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(pane.get(), &event);
    }

    bool applicationMade = (QtTestApplication(), true); // before the first widget
    VLDocument document;
    VLMorphTarget* target = nullptr;
    QScrollBar vertical{Qt::Vertical};
    QScrollBar horizontal{Qt::Horizontal};
    std::unique_ptr<VLOpenGLEditorView> pane;
};

} // namespace

TEST(VLOpenGLEditorView, ScrollBarsFollowTheZoom) {
    PaneFixture f;
    EXPECT_FALSE(f.horizontal.isEnabled());
    EXPECT_FALSE(f.vertical.isEnabled());
    QSignalSpy zoomChanges(f.pane.get(), &VLOpenGLEditorView::zoomValChanged);

    f.pane->setZoomPercent(100);
    EXPECT_FALSE(f.horizontal.isEnabled()) << "zoom 1";
    EXPECT_FALSE(f.pane->isNavFrameVisible());
    f.pane->setZoomPercent(101);
    EXPECT_TRUE(f.horizontal.isEnabled()) << "zoom 1.01";
    EXPECT_TRUE(f.vertical.isEnabled());
    EXPECT_TRUE(f.pane->isNavFrameVisible());
    // The knob covers 1 / zoom of the track.
    const double knob = double(f.horizontal.pageStep()) / (f.horizontal.maximum() - f.horizontal.minimum() +
                                                           f.horizontal.pageStep());
    EXPECT_NEAR(knob, 1 / 1.01, 1e-3);

    f.pane->pane().zoomOffset = {0.3, 0.6};
    f.pane->setZoomPercent(100);
    EXPECT_FALSE(f.horizontal.isEnabled());
    EXPECT_EQ(f.pane->pane().zoomOffset, (NSPoint{0.5, 0.5})) << "the whole picture is centred again";
    EXPECT_EQ(zoomChanges.count(), 3);

    f.pane->setZoomVal(6);
    EXPECT_FLOAT_EQ(f.pane->zoomPercent(), 200);
    EXPECT_DOUBLE_EQ(f.pane->zoomVal(), 6);
    f.pane->resetZoom();
    EXPECT_FLOAT_EQ(f.pane->zoomPercent(), 100);
    EXPECT_FALSE(f.vertical.isEnabled());
}

TEST(VLOpenGLEditorView, TheWheelCountsNotchesAndKeepsTheCentreInRange) {
    PaneFixture f;
    // Shift and the wheel zoom by 0.05 a notch, up to zoom 32.
    f.pane->setZoomVal(9.99);
    f.wheel(0, 120, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(f.pane->zoomVal(), 10);
    EXPECT_FLOAT_EQ(f.pane->zoomPercent(), 3200);
    f.pane->setZoomVal(5);
    f.wheel(0, 240, Qt::ShiftModifier);
    EXPECT_NEAR(f.pane->zoomVal(), 5.1, 1e-6);

    // Without Shift the wheel moves the centre 0.03 / zoom a notch, within [lo, hi].
    f.pane->setZoomPercent(200); // lo 0.25, hi 0.75
    f.wheel(0, 120, Qt::NoModifier);
    EXPECT_NEAR(f.pane->pane().zoomOffset.y, 0.5 - 0.015, 1e-6);
    f.wheel(120, 0, Qt::NoModifier);
    EXPECT_NEAR(f.pane->pane().zoomOffset.x, 0.5 - 0.015, 1e-6);
    f.wheel(0, -120 * 100, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(f.pane->pane().zoomOffset.y, 0.75);
    EXPECT_EQ(f.vertical.value(), f.vertical.maximum());
    f.wheel(120 * 100, 0, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(f.pane->pane().zoomOffset.x, 0.25);
    EXPECT_EQ(f.horizontal.value(), 0);

    // Zoomed out, the picture stays centred.
    f.pane->setZoomPercent(50);
    f.wheel(120, 120, Qt::NoModifier);
    EXPECT_EQ(f.pane->pane().zoomOffset, (NSPoint{0.5, 0.5}));
}

TEST(VLOpenGLEditorView, ScrollBarClicksMoveByPagesAndLinesWithoutClamping) {
    PaneFixture f;
    f.pane->setZoomPercent(200); // lo 0.25, hi 0.75; the centre starts at value 0.5
    f.horizontal.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_NEAR(f.pane->pane().zoomOffset.x, 0.25 + 0.5 * (0.5 + 0.05), 1e-9);
    f.horizontal.triggerAction(QAbstractSlider::SliderPageStepAdd);
    // Value 1.05: beyond the end of the track, and the centre beyond hi.
    EXPECT_NEAR(f.pane->pane().zoomOffset.x, 0.25 + 0.5 * 1.05, 1e-9);
    EXPECT_EQ(f.horizontal.value(), f.horizontal.maximum());
    f.vertical.triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_NEAR(f.pane->pane().zoomOffset.y, 0.25 + 0.5 * 0.0, 1e-9);
    f.vertical.triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_NEAR(f.pane->pane().zoomOffset.y, 0.25 - 0.5 * 0.05, 1e-9);
}

TEST(VLOpenGLEditorView, TheNavigationFrameSitsInTheLowerRightCornerAndMovesTheCentre) {
    PaneFixture f;
    f.show();
    // 800 x 400: 60 x 30 points, 10 points from the right and bottom edges.
    EXPECT_EQ(f.pane->navFrame(), NSMakeRect(330, 10, 60, 30));
    f.pane->setZoomPercent(400); // lo 0.125, hi 0.875
    f.pane->setZoomOffsetFromNavPoint({345, 34});
    EXPECT_NEAR(f.pane->pane().zoomOffset.x, 0.25, 1e-9);
    EXPECT_NEAR(f.pane->pane().zoomOffset.y, 0.2, 1e-9) << "y counts from the top";
    f.pane->setZoomOffsetFromNavPoint({0, 0});
    EXPECT_NEAR(f.pane->pane().zoomOffset.x, 0.125, 1e-9);
    EXPECT_NEAR(f.pane->pane().zoomOffset.y, 0.875, 1e-9);
}

TEST(VLOpenGLEditorView, APanePaintsThePictureItsFrameAndTheResizeHandles) {
    PaneFixture f;
    f.target->addSquareWithFrame(NSMakeRect(0.25, 0.25, 0.5, 0.5));
    f.pane->setState(VLEditorStateSelect);
    f.show();
    const QImage shown = f.pane->grabFramebuffer();
    ASSERT_EQ(shown.width(), 400);
    // Widget rows count from the top: view y = 400 - row.
    EXPECT_EQ(shown.pixelColor(200, 400 - 280), QColor(255, 0, 0)) << "top half of the picture";
    EXPECT_EQ(shown.pixelColor(150, 400 - 120), QColor(0, 0, 255)) << "bottom half";
    const QColor frame = shown.pixelColor(0, 200);
    EXPECT_EQ(shown.pixelColor(399, 200), frame) << "right edge";
    EXPECT_EQ(shown.pixelColor(200, 399), frame) << "bottom edge";
    EXPECT_NE(shown.pixelColor(200, 0), frame) << "no top edge";
    // Handle 0's square: 16 points below and left of the square's lower-left corner (100, 150).
    EXPECT_NE(shown.pixelColor(87, 400 - 137), shown.pixelColor(87 - 10, 400 - 137 - 10));

    // The conversions use the matrices of that pass.
    const NSPoint corner = f.pane->image2view({0.25, 0.25});
    EXPECT_NEAR(corner.x, 100, 1e-3);
    EXPECT_NEAR(corner.y, 150, 1e-3);
    const NSPoint back = f.pane->view2image(corner);
    EXPECT_NEAR(back.x, 0.25, 1e-6);
    EXPECT_NEAR(back.y, 0.25, 1e-6);
    const NSPoint delta = f.pane->viewDelta2image({16, 16});
    EXPECT_NEAR(delta.x, 0.04, 1e-6);
    EXPECT_NEAR(delta.y, 0.08, 1e-6);
    const NSPoint render = f.pane->view2render({0, 100});
    EXPECT_NEAR(render.x, 0, 1e-3);
    EXPECT_NEAR(render.y, 0, 1e-3);

    // Picking through the widget's own context.
    int32_t curve = -2, point = -2, segment = -2;
    EXPECT_TRUE(f.pane->findForMouseLocation({300, 250}, &curve, &point, &segment));
    EXPECT_EQ(curve, 0);
    EXPECT_GE(point, 0);
    EXPECT_EQ(segment, -1);
    EXPECT_FALSE(f.pane->findForMouseLocation({20, 380}, &curve, &point, &segment));
    EXPECT_EQ(curve, -1);
    f.pane->findForMouseLocation({87, 137}, &curve, &point, &segment);
    EXPECT_EQ(f.pane->pane().pickResult_resize, 0);
    f.pane->pane().selectionRect = NSMakeRect(380, 380, -370, -370);
    f.pane->findForSelectionRectangle();
    EXPECT_EQ(f.pane->pane().pickResult_curveIndexes, std::set<uint64_t>{0});
}

TEST(VLOpenGLEditorView, ChannelsAndStacksFollowTheSelectedTarget) {
    PaneFixture f;
    EXPECT_EQ(f.pane->whichChannel(), 0);
    EXPECT_EQ(f.pane->whichStack(), 0);
    EXPECT_EQ(f.pane->texture(), f.target->textures()[0]);
    EXPECT_FALSE(f.pane->dependsOnTime());
    f.pane->setEditorID(1);
    EXPECT_EQ(f.pane->whichChannel(), VLWarpChannel);
    EXPECT_EQ(f.pane->whichStack(), static_cast<int64_t>(f.target->stackCount() - 1));
    EXPECT_EQ(f.pane->texture(), nullptr);
    EXPECT_TRUE(f.pane->dependsOnTime());
    f.pane->setEditorID(2);
    EXPECT_EQ(f.pane->whichChannel(), VLPreviewChannel);
    EXPECT_EQ(f.pane->whichStack(), -1);
    EXPECT_TRUE(f.pane->dependsOnTime());
    f.document.setSelectedMorphTarget(nullptr);
    EXPECT_EQ(f.pane->whichChannel(), VLPreviewChannel);
    EXPECT_EQ(f.pane->whichStack(), -1);
}

TEST(VLOpenGLEditorView, APaneMovedToAnotherWindowRejoinsTheHardwarePoolAndKeepsDrawing) {
    PaneFixture f;
    QWidget first;
    first.resize(400, 400);
    f.pane->setParent(&first);
    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    f.pane->grabFramebuffer();
    const std::shared_ptr<VLQtGLContext> before = f.pane->glContext();
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(f.document.hardwarePool().containsContext(before.get()));

    // Full screen moves the editor area into a window of its own.
    QWidget second;
    second.resize(400, 400);
    // The pane belongs to the fixture: out of the windows before they go, whatever ends the test.
    struct Unparent {
        QWidget* pane;
        ~Unparent() { pane->setParent(nullptr); }
    } unparent{f.pane.get()};
    f.pane->setParent(&second);
    f.pane->show();
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    const QImage shown = f.pane->grabFramebuffer();
    const std::shared_ptr<VLQtGLContext> after = f.pane->glContext();
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(f.document.hardwarePool().containsContext(after.get()));
    // Qt may keep the context or make a new one; a replaced one has left the pool.
    if (after != before) {
        EXPECT_FALSE(f.document.hardwarePool().containsContext(before.get()));
    }
    EXPECT_EQ(shown.pixelColor(200, 400 - 280), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(150, 400 - 120), QColor(0, 0, 255));
}

TEST(VLOpenGLEditorView, APaneThatCannotDrawLogsWhyInsteadOfThrowingOutOfItsPainting) {
    PaneFixture f;
    f.show();
    f.pane->grabFramebuffer();
    // A context outside every pool cannot have pictures loaded into it: drawing a new picture raises inside.
    const std::shared_ptr<VLQtGLContext> context = f.pane->glContext();
    ASSERT_NE(context, nullptr);
    f.document.hardwarePool().removeContext(context.get());
    f.target->replaceTextureAtIndex(0, std::make_shared<PMTexture>(twoColourPicture(40, 20)));
    EXPECT_NO_THROW(f.pane->grabFramebuffer());
    f.document.hardwarePool().addContext(context);
}

TEST(VLOpenGLEditorView, TheCursorFollowsTheToolAndTheNavigationFrame) {
    PaneFixture f;
    f.target->addSquareWithFrame(NSMakeRect(0.25, 0.25, 0.5, 0.5));
    f.pane->setState(VLEditorStateSelect);
    f.show();
    f.pane->grabFramebuffer(); // places the resize handles
    // Widget points: handle 0's square (view 84 ... 91, 134 ... 141), empty space at the top left, the navigation
    // frame (view 330 ... 390, 10 ... 40).
    const QPoint handle(87, 400 - 137), empty(30, 30), nav(360, 400 - 25);
    struct Case {
        int32_t state;
        double zoomPercent;
        QPoint at;
        Qt::CursorShape expected;
    } cases[] = {
        {VLEditorStateSelect, 100, handle, Qt::ArrowCursor},
        {VLEditorStateSelect, 100, empty, Qt::ArrowCursor},
        {VLEditorStateBezier, 100, handle, Qt::CrossCursor},
        {VLEditorStateBezier, 100, empty, Qt::CrossCursor},
        {VLEditorStateInsertPoint, 100, empty, Qt::CrossCursor},
        {VLEditorStateBezier, 100, nav, Qt::CrossCursor}, // no navigation frame at zoom 1
        {VLEditorStateBezier, 200, nav, Qt::OpenHandCursor},
        {VLEditorStateSelect, 200, empty, Qt::ArrowCursor},
    };
    // The pointer is put there, and the move that the window system would send with it is handed over at once.
    auto moveTo = [&](QPoint at) {
        QCursor::setPos(f.pane->mapToGlobal(at));
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(f.pane->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(f.pane.get(), &move);
    };
    for (const auto& c : cases) {
        f.pane->setState(c.state);
        f.pane->setZoomPercent(static_cast<float>(c.zoomPercent));
        moveTo(c.at);
        EXPECT_EQ(f.pane->cursor().shape(), c.expected)
            << "state " << c.state << " at " << c.at.x() << ", " << c.at.y() << " zoom " << c.zoomPercent;
    }

    // The pointer stays still while the tool or the zoom changes.
    f.pane->setZoomPercent(100);
    moveTo(nav);
    f.pane->setState(VLEditorStateSelect);
    EXPECT_EQ(f.pane->cursor().shape(), Qt::ArrowCursor);
    f.pane->setState(VLEditorStateSquare);
    EXPECT_EQ(f.pane->cursor().shape(), Qt::CrossCursor);
    f.pane->setZoomPercent(300);
    EXPECT_EQ(f.pane->cursor().shape(), Qt::OpenHandCursor);
}
