/*
 * Paints a shared background and turns left-button drags into one of two movements: of the whole
 * window, handed over to the window system, or of the view inside its window. A press records the
 * frame and the pointer, and each later move is measured from that record until the release ends
 * the drag. Events that belong to neither movement go on to QWidget.
 */
#include "YKBackgroundView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

YKBackgroundView::YKBackgroundView(QWidget* parent) : QWidget(parent) {
    // A press is delivered to the view also when its window is inactive, so the first click already acts.
    setFocusPolicy(Qt::NoFocus);
}

void YKBackgroundView::setBackground(std::shared_ptr<YKImageBackground> background) {
    background_ = std::move(background);
    update();
}

void YKBackgroundView::setImage(const QImage& image, const std::array<int32_t, 4>& cuts, bool drawsCenterRegion) {
    setBackground(std::make_shared<YKImageBackground>(image, cuts, drawsCenterRegion));
}

void YKBackgroundView::paintEvent(QPaintEvent*) {
    if (!background_)
        return;
    QPainter painter(this);
    background_->drawInRect(painter, QRectF(rect()));
}

void YKBackgroundView::mousePressEvent(QMouseEvent* event) {
    downFrame_ = geometry();
    // Kept in window coordinates, because the view's own coordinates travel with it during a drag.
    downPoint_ = mapTo(window(), event->position().toPoint());
    if (event->button() == Qt::LeftButton && canMoveWindow_) {
        if (QWindow* handle = window()->windowHandle())
            handle->startSystemMove();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || !dragsItself()) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    event->accept();
}

void YKBackgroundView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !dragsItself()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The pointer is held inside the window's content, so the view stops once the pointer leaves it.
    const QPoint location = mapTo(window(), event->position().toPoint());
    const QRect content = window()->rect();
    const QPoint clamped(std::clamp(location.x(), 0, content.width()), std::clamp(location.y(), 0, content.height()));
    // Measured from the press, not from the previous move: a view at (20, 30) pressed at (50, 50)
    // lands on (30, 25) when the pointer reaches (60, 45).
    setGeometry(QRect(downFrame_.topLeft() + (clamped - downPoint_), downFrame_.size()));
    event->accept();
}

void YKBackgroundView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    event->accept();
}
