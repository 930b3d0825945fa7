/*
 * Draws a half-transparent picture with a region over it and turns mouse drags into changes of
 * that region. The region is stored in normalised coordinates; imageRect and roiRect convert it to
 * view coordinates, and the handles, the hit test and the cursor areas all derive from roiRect. A
 * press records the pointer, the region and the grabbed side, and each move computes a new region
 * from that record through draggedRoi. Picture and region each have their own mutex, and their
 * getters return copies, so geometry code works without holding a lock.
 */
#include "YKRoiView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// In normalised units, so 5 % of the picture's width or height: 10 pixels on a picture drawn 200
// wide.
constexpr double kSmallestSide = 0.05;

// Nearest integer in single precision, halves away from zero.
float roundedInFloat(double value) {
    return std::round(float(value));
}

} // namespace

YKRoiView::YKRoiView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true); // the cursor follows the pointer over the handles
}

QImage YKRoiView::image() const {
    std::lock_guard<std::mutex> guard(imageLock_);
    return image_;
}

// The inner scope must end before updateTrackingAreas: that reaches image() through imageRect,
// which takes the same non-recursive mutex and would deadlock.
void YKRoiView::setImage(const QImage& image) {
    {
        std::lock_guard<std::mutex> guard(imageLock_);
        image_ = image;
    }
    updateTrackingAreas();
    update();
}

QRectF YKRoiView::roi() const {
    std::lock_guard<std::mutex> guard(roiLock_);
    return roi_;
}

// Takes the region as given; the limits are applied in draggedRoi, not here.
void YKRoiView::setRoi(const QRectF& roi) {
    std::lock_guard<std::mutex> guard(roiLock_);
    roi_ = roi;
}

void YKRoiView::setUseRoi(bool use) {
    useRoi_ = use;
    updateTrackingAreas();
    update();
}

QRectF YKRoiView::imageRect() const {
    const QImage picture = image();
    if (picture.isNull() || picture.height() == 0)
        return QRectF();
    const double a = double(picture.width()) / picture.height();
    const double W = width(), H = height();
    // A picture wider in proportion than the view fills the width, any other fills the height. In
    // a 300 x 300 view, a 200 x 100 picture gets (0, 75, 300, 150) and a 100 x 200 one gets (75,
    // 0, 150, 300).
    if (a > W / H)
        return QRectF(0, (H - W / a) / 2, W, W / a);
    return QRectF((W - a * H) / 2, 0, a * H, H);
}

// Divides by the size of imageRect, so callers must first make sure that it is not empty. Points
// outside the picture give values below 0 or above 1.
QPointF YKRoiView::imagePointFrom(const QPointF& p) const {
    const QRectF r = imageRect();
    return QPointF((p.x() - r.x()) / r.width(), (p.y() - r.y()) / r.height());
}

QRectF YKRoiView::roiRect() const {
    const QRectF i = imageRect();
    const QRectF r = roi();
    const double ax = r.x() * i.width() + i.x() - 0.5, ay = r.y() * i.height() + i.y() - 0.5;
    const double bx = ax + r.width() * i.width(), by = ay + r.height() * i.height();
    // Both corners are rounded, not the size. With the picture at (0, 0, 200, 100) and the region
    // (0.25, 0.25, 0.5, 0.5), x runs from 49.5 to 149.5 and rounds to 50 and 150, y from 24.5 to
    // 74.5 and rounds to 25 and 75; the outline is (50.5, 26.5, 100, 47).
    const float X0 = roundedInFloat(ax), X1 = roundedInFloat(bx), Y0 = roundedInFloat(ay), Y1 = roundedInFloat(by);
    return QRectF(X0 + 0.5, Y0 + 1.5, X1 - X0, Y1 - Y0 - 3);
}

QRectF YKRoiView::inRoiRect() const {
    // One more than the 8-wide handles, which leaves a strip one unit wide that belongs to
    // neither.
    return roiRect().adjusted(9, 9, -9, -9);
}

QRectF YKRoiView::rectForHandle(ResizeSide side) const {
    const QRectF r = roiRect();
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // y grows upwards here, so the south handles sit at the rectangle's own y and the north ones
    // at y + h - 8. The edge handles leave out 8 at both ends for the corners.
    switch (side) {
    case kSouthWest: return QRectF(x, y, 8, 8);
    case kSouthEast: return QRectF(x + w - 8, y, 8, 8);
    case kNorthWest: return QRectF(x, y + h - 8, 8, 8);
    case kNorthEast: return QRectF(x + w - 8, y + h - 8, 8, 8);
    case kSouth: return QRectF(x + 8, y, w - 16, 8);
    case kNorth: return QRectF(x + 8, y + h - 8, w - 16, 8);
    case kWest: return QRectF(x, y + 8, 8, h - 16);
    case kEast: return QRectF(x + w - 8, y + 8, 8, h - 16);
    case kInside: return inRoiRect();
    case kNothing: break;
    }
    return QRectF();
}

YKRoiView::ResizeSide YKRoiView::sideAtPoint(const QPointF& p) const {
    for (ResizeSide side : {kInside, kNorth, kNorthEast, kNorthWest, kSouthEast, kSouthWest, kSouth, kWest, kEast})
        if (rectForHandle(side).contains(p))
            return side;
    return kNothing;
}

// Expects a region inside 0...1. For an edge, the offset is first limited so that the edge stays
// in the picture, then the size is held at the minimum; a corner runs one vertical and one
// horizontal branch.
QRectF YKRoiView::draggedRoi(const QRectF& downRoi, ResizeSide side, double dx, double dy) {
    const double x0 = downRoi.x(), y0 = downRoi.y(), w0 = downRoi.width(), h0 = downRoi.height();
    const double r0 = x0 + w0, t0 = y0 + h0;
    double x = x0, y = y0, w = w0, h = h0;
    if (side == kInside) {
        // Moving keeps the size: with x0 = 0.25 and a width of 0.5, dx = 0.5 is cut to 0.25 and x
        // stops at 0.5.
        x = x0 + std::max(-x0, std::min(dx, 1 - r0));
        y = y0 + std::max(-y0, std::min(dy, 1 - t0));
        return QRectF(x, y, w, h);
    }
    if (side == kNorth || side == kNorthEast || side == kNorthWest)
        h = std::max(kSmallestSide, h0 + std::min(dy, 1 - t0));
    if (side == kSouth || side == kSouthEast || side == kSouthWest) {
        // The top edge t0 stays put: with y0 = 0.25 and t0 = 0.75, dy = 0.6 stops y at 0.70, which
        // leaves a height of 0.05.
        y = std::min(t0 - kSmallestSide, y0 + std::max(-y0, dy));
        h = t0 - y;
    }
    if (side == kEast || side == kNorthEast || side == kSouthEast)
        w = std::max(kSmallestSide, w0 + std::min(dx, 1 - r0));
    if (side == kWest || side == kNorthWest || side == kSouthWest) {
        x = std::min(r0 - kSmallestSide, x0 + std::max(-x0, dx));
        w = r0 - x;
    }
    return QRectF(x, y, w, h);
}

void YKRoiView::updateTrackingAreas() {
    cursorRects_.removeAll();
    if (!useRoi_)
        return;
    cursorRects_.yk_addTrackingRect(inRoiRect(), Qt::OpenHandCursor);
    cursorRects_.yk_addTrackingRect(rectForHandle(kNorth), Qt::SizeVerCursor);
    cursorRects_.yk_addTrackingRect(rectForHandle(kSouth), Qt::SizeVerCursor);
    cursorRects_.yk_addTrackingRect(rectForHandle(kEast), Qt::SizeHorCursor);
    cursorRects_.yk_addTrackingRect(rectForHandle(kWest), Qt::SizeHorCursor);
}

void YKRoiView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateTrackingAreas();
}

QPointF YKRoiView::viewPointFromWidget(const QPointF& point) const {
    return QPointF(point.x(), height() - point.y());
}

void YKRoiView::updateCursor(const QPointF& viewPoint) {
    setCursor(cursorAtPoint(viewPoint));
}

void YKRoiView::paintEvent(QPaintEvent*) {
    updateTrackingAreas(); // the areas follow whatever is drawn
    const QImage picture = image();
    if (picture.isNull())
        return;
    QPainter painter(this);
    // Draw in the view's own coordinates, y upwards; the picture is flipped back so that it shows upright.
    painter.translate(0, height());
    painter.scale(1, -1);
    const QRectF imageArea = imageRect();
    painter.save();
    // Mirrors y about the middle of imageArea, so the picture turns over without leaving its
    // place.
    painter.translate(0, imageArea.y() * 2 + imageArea.height());
    painter.scale(1, -1);
    painter.setOpacity(0.5);
    painter.drawImage(imageArea, picture);
    painter.restore();
    if (!useRoi_)
        return;
    const QRectF r = roiRect();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);
    for (const QPointF& corner : {QPointF(r.x(), r.y()), QPointF(r.right() - 6, r.y()),
                                  QPointF(r.right() - 6, r.bottom() - 6), QPointF(r.x(), r.bottom() - 6)})
        painter.drawRect(QRectF(corner, QSizeF(6, 6)));
    QPainterPath shade;
    // Points inside the region are covered by both rectangles, an even count, and so stay
    // unshaded.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(QRectF(0, 0, width(), height()));
    shade.addRect(r);
    painter.fillPath(shade, QColor(0, 0, 0, int(std::lround(0.4 * 255))));
}

void YKRoiView::mousePressEvent(QMouseEvent* event) {
    const QRectF imageArea = imageRect();
    if (imageArea.isEmpty()) // no picture: normalised coordinates cannot be formed
        return;
    const QPointF p = viewPointFromWidget(event->position());
    downImage_ = imagePointFrom(p);
    downRoi_ = roi();
    // Stays set after the release; the next press replaces it.
    resizeSide_ = sideAtPoint(p);
    event->accept();
}

void YKRoiView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = viewPointFromWidget(event->position());
    // Mouse tracking also delivers moves without a button; these only choose the cursor.
    if (!(event->buttons() & Qt::LeftButton)) {
        updateCursor(p);
        return;
    }
    if (imageRect().isEmpty())
        return;
    const QPointF now = imagePointFrom(p);
    // Every step starts from the state at the press, not from the previous step.
    if (resizeSide_ != kNothing)
        setRoi(draggedRoi(downRoi_, resizeSide_, now.x() - downImage_.x(), now.y() - downImage_.y()));
    updateTrackingAreas();
    update();
}
