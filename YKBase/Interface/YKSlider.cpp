/*
 * Reports the start and end of a knob drag to an optional delegate, around QSlider's own mouse
 * handling. A double click the delegate answers never reaches QSlider, and the moves and the
 * release that follow it are swallowed as well.
 */
#include "YKSlider.h"

#include <QMouseEvent>

YKSlider::YKSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

// Checks the handler as well as the delegate, because calling an empty std::function throws.
void YKSlider::tell(std::function<void(YKSlider*)> YKSliderDelegate::*message) {
    if (delegate_ && delegate_->*message)
        (delegate_->*message)(this);
}

void YKSlider::mousePressEvent(QMouseEvent* event) {
    tell(&YKSliderDelegate::sliderDidStartMoving);
    tracking_ = true;
    QSlider::mousePressEvent(event);
}

void YKSlider::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && delegate_ && delegate_->sliderDidReceiveDoubleClick) {
        // The knob does not move: start, double click and stop are told at once.
        tell(&YKSliderDelegate::sliderDidStartMoving);
        tell(&YKSliderDelegate::sliderDidReceiveDoubleClick);
        tell(&YKSliderDelegate::sliderDidStopMoving);
        swallowRelease_ = true;
        event->accept();
        return;
    }
    // Qt sends the double click in place of a second press, so without a handler it has to start a
    // normal drag.
    mousePressEvent(event);
}

void YKSlider::mouseMoveEvent(QMouseEvent* event) {
    if (swallowRelease_) {
        event->accept();
        return;
    }
    QSlider::mouseMoveEvent(event);
}

void YKSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (swallowRelease_) {
        swallowRelease_ = false;
        event->accept();
        return;
    }
    QSlider::mouseReleaseEvent(event);
    // Told after QSlider has handled the release, so the delegate sees the slider's final state.
    if (tracking_) {
        tracking_ = false;
        tell(&YKSliderDelegate::sliderDidStopMoving);
    }
}
