#include "YKRoiView.h"

#include "QtTestApplication.h"

#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

QImage picture(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::gray);
    return image;
}

void expectRect(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

void sendMouse(QWidget* view, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

} // namespace

TEST(YKRoiView, FitsThePictureAndPlacesTheRegionOnHalfPixels) {
    QtTestApplication();
    YKRoiView view;
    view.resize(400, 300);
    EXPECT_TRUE(view.imageRect().isEmpty()); // no picture yet
    view.setImage(picture(800, 400));        // wider than the view: fills the width, centred vertically
    expectRect(view.imageRect(), QRectF(0, 50, 400, 200));
    expectRect(view.roiRect(), QRectF(-0.5, 51.5, 201, 97)); // the default lower-left quarter
    expectRect(view.inRoiRect(), QRectF(8.5, 60.5, 183, 79));
    const QPointF centre = view.imagePointFrom(QPointF(200, 150));
    EXPECT_DOUBLE_EQ(centre.x(), 0.5);
    EXPECT_DOUBLE_EQ(centre.y(), 0.5);

    view.setImage(picture(300, 600)); // taller: fills the height, centred horizontally
    expectRect(view.imageRect(), QRectF(125, 0, 150, 300));
}

TEST(YKRoiView, PressesGrabInTheFixedOrder) {
    QtTestApplication();
    YKRoiView view;
    view.resize(400, 300);
    view.setImage(picture(800, 400));
    const QRectF r = view.roiRect(); // (-0.5, 51.5, 201, 97)
    struct Case {
        QPointF point;
        YKRoiView::ResizeSide side;
    };
    const Case cases[] = {
        {r.center(), YKRoiView::kInside},
        {{r.center().x(), r.bottom() - 2}, YKRoiView::kNorth},     // bottom() is the top edge here: y grows up
        {{r.right() - 2, r.bottom() - 2}, YKRoiView::kNorthEast},
        {{r.x() + 2, r.bottom() - 2}, YKRoiView::kNorthWest},
        {{r.right() - 2, r.y() + 2}, YKRoiView::kSouthEast},
        {{r.x() + 2, r.y() + 2}, YKRoiView::kSouthWest},
        {{r.center().x(), r.y() + 2}, YKRoiView::kSouth},
        {{r.x() + 2, r.center().y()}, YKRoiView::kWest},
        {{r.right() - 2, r.center().y()}, YKRoiView::kEast},
        {{r.right() - 8, r.bottom() - 2}, YKRoiView::kNorth}, // on the border of N and NE: N is tested first
        {{300, 250}, YKRoiView::kNothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view.sideAtPoint(c.point), c.side) << c.point.x() << ", " << c.point.y();
}

TEST(YKRoiView, DragsKeepTheRegionInsideAndNoSmallerThanTheLimit) {
    const QRectF down(0.2, 0.3, 0.4, 0.5);
    struct Case {
        YKRoiView::ResizeSide side;
        double dx, dy;
        QRectF expected;
    };
    const Case cases[] = {
        {YKRoiView::kInside, 0.1, -0.1, {0.3, 0.2, 0.4, 0.5}},
        {YKRoiView::kInside, 5, 5, {0.6, 0.5, 0.4, 0.5}},        // flush with the right and top borders
        {YKRoiView::kInside, -5, -5, {0, 0, 0.4, 0.5}},          // and with the left and bottom ones
        {YKRoiView::kNorthWest, 5, -5, {0.55, 0.3, 0.05, 0.05}}, // bottom and right edges stay
        {YKRoiView::kEast, 5, 0, {0.2, 0.3, 0.8, 0.5}},          // stops at 1
        {YKRoiView::kWest, -5, 0, {0, 0.3, 0.6, 0.5}},           // stops at 0
        {YKRoiView::kSouth, 0, 5, {0.2, 0.75, 0.4, 0.05}},
        {YKRoiView::kNorth, 0, 5, {0.2, 0.3, 0.4, 0.7}},
        {YKRoiView::kSouthEast, 0.1, -0.1, {0.2, 0.2, 0.5, 0.6}},
        {YKRoiView::kNothing, 0.3, 0.3, {0.2, 0.3, 0.4, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.side));
        expectRect(YKRoiView::draggedRoi(down, c.side, c.dx, c.dy), c.expected);
    }
}

TEST(YKRoiView, MouseDragMovesTheRegionWithYUpwards) {
    QtTestApplication();
    YKRoiView view;
    view.resize(400, 300);
    view.setImage(picture(800, 400));
    // The region's centre in Qt's coordinates (y downwards).
    const QPointF centre(view.roiRect().center().x(), 300 - view.roiRect().center().y());
    sendMouse(&view, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    EXPECT_EQ(view.resizeSide(), YKRoiView::kInside);
    sendMouse(&view, QEvent::MouseMove, centre + QPointF(40, -30), Qt::LeftButton); // right and up on screen
    expectRect(view.roi(), QRectF(0.1, 0.15, 0.5, 0.5));

    // With the region off: no cursors, but a drag still edits it.
    view.setUseRoi(false);
    EXPECT_EQ(view.cursorAtPoint(view.roiRect().center()), Qt::ArrowCursor);
    view.setUseRoi(true);
    EXPECT_EQ(view.cursorAtPoint(view.roiRect().center()), Qt::OpenHandCursor);
    EXPECT_EQ(view.cursorAtPoint(QPointF(view.roiRect().center().x(), view.roiRect().y() + 2)), Qt::SizeVerCursor);

    // Without a picture presses are ignored.
    YKRoiView empty;
    empty.resize(400, 300);
    sendMouse(&empty, QEvent::MouseButtonPress, QPointF(10, 290), Qt::LeftButton);
    EXPECT_EQ(empty.resizeSide(), YKRoiView::kNothing);
}

TEST(YKRoiView, DarkensEverythingOutsideTheRegion) {
    QtTestApplication();
    YKRoiView view;
    view.resize(400, 300);
    QImage white(800, 400, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    view.setImage(white);
    // The default region is the picture's lower-left quarter: in Qt's coordinates, the bottom-left of the picture.
    const QImage shown = view.grab().toImage();
    const QColor inside = shown.pixelColor(100, 200), outside = shown.pixelColor(300, 100);
    EXPECT_GT(inside.lightness(), outside.lightness() + 40);
    view.setUseRoi(false);
    const QImage plain = view.grab().toImage();
    EXPECT_EQ(plain.pixelColor(100, 200), plain.pixelColor(300, 100)); // no shade without the region
}
