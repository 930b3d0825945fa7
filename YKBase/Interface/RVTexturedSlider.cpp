/*
 * Paints a slider from named kit images and turns wheel movement into value changes. QSlider keeps
 * the value, range and pressed state; painting derives the track and knob rectangles from them
 * afresh each time, so no geometry is stored here.
 */
#include "RVTexturedSlider.h"

#include "YKKitImages.h"

#include <QPainter>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <cmath>

namespace {

// Points a wheel notch moves when the device gives no pixel deltas (a notch is 120 units of angle delta).
constexpr double pointsPerNotch = 10;

} // namespace

RVTexturedSlider::RVTexturedSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

const QImage& RVTexturedSlider::trackLeftImage() {
    return YKKitImageNamed("texturedSliderTrackSlideLeft");
}
const QImage& RVTexturedSlider::trackMiddleImage() {
    return YKKitImageNamed("texturedSliderTrackSlideMiddle");
}
const QImage& RVTexturedSlider::trackRightImage() {
    return YKKitImageNamed("texturedSliderTrackSlideRight");
}
const QImage& RVTexturedSlider::knobOnImage() {
    return YKKitImageNamed("texturedSliderKnobOn");
}
const QImage& RVTexturedSlider::knobOffImage() {
    return YKKitImageNamed("texturedSliderKnobOff");
}

void RVTexturedSlider::scrollWheel(double deltaX, double deltaY) {
    const double range = double(maximum()) - double(minimum());
    const double length = orientation() == Qt::Vertical ? height() : width();
    if (range != 0 && length != 0) {
        double position = (value() - minimum()) / range * length;
        // The value is turned into points, moved, and turned back. With a range of 0 to 100 over
        // 200 points, value 50 lies at 100; a deltaY of 10 makes that 110, which is value 55.
        // setValue clamps a result beyond the ends.
        position += deltaY - deltaX;
        setValue(int(std::lround(position / length * range + minimum())));
    }
    // Emitted even if the value did not change; listeners find the new value already set.
    emit actionTriggered(QAbstractSlider::SliderMove);
}

void RVTexturedSlider::wheelEvent(QWheelEvent* event) {
    QPointF delta = event->pixelDelta();
    // Devices without pixel deltas report angles: one notch of 120 units becomes 10 points, a
    // partial turn of 60 becomes 5.
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) / 120.0 * pointsPerNotch;
    scrollWheel(delta.x(), delta.y());
    event->accept();
}

QRectF RVTexturedSlider::trackRect(const QRectF& rect) const {
    const double h = trackMiddleImage().height();
    return QRectF(rect.x() + 1, rect.y() + std::round((rect.height() - h) / 2), rect.width() - 2, h);
}

QRectF RVTexturedSlider::knobRect() const {
    const double span = double(maximum()) - double(minimum());
    const double ratio = span == 0 ? 0 : (value() - minimum()) / span;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const QSizeF knob = knobOffImage().size();
    // Taking the knob's width off keeps it inside at both ends: at a quarter of the range, a 20
    // point knob in a 200 point slider starts at 0.25 x 180 = 45.
    return QRectF(std::round(ratio * (width() - knob.width())),
                  std::round(handle.y() + handle.height() / 2.0 - knob.height() / 2), knob.width(), knob.height());
}

void RVTexturedSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QRectF track = trackRect(rect());
    const QImage& left = trackLeftImage();
    const QImage& right = trackRightImage();
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    // Each end piece gets at most half the track, so a short track leaves the middle no negative
    // width: 8 point ends on a 10 point track shrink to 5 each.
    const double leftWidth = std::min<double>(left.width(), track.width() / 2);
    const double rightWidth = std::min<double>(right.width(), track.width() / 2);
    painter.drawImage(QRectF(track.x(), track.y(), leftWidth, track.height()), left);
    painter.drawImage(QRectF(track.x() + leftWidth, track.y(), track.width() - leftWidth - rightWidth, track.height()),
                      trackMiddleImage());
    painter.drawImage(QRectF(track.right() - rightWidth, track.y(), rightWidth, track.height()), right);

    painter.setOpacity(isEnabled() ? 1.0 : 0.9);
    const QRectF knob = knobRect();
    painter.drawImage(knob.topLeft(), isSliderDown() ? knobOnImage() : knobOffImage());
}
