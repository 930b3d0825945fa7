/*
 * Shows a balloon over a view of another window and fades it with a repeating timer. showBalloon
 * and hideBalloon place the balloon, set the direction in showing_ and start the timer; fade then
 * changes the opacity step by step and, at either end, updates shown_ and stops the timer.
 * attachToView has to come first, since showBalloon does nothing without an attached view. Until
 * the balloon is hidden, an event filter on the attached view's window repositions it when that
 * window is resized.
 */
#include "YKBalloonWindow.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int pointerStrip = 10; // the strip below the parameter view that holds the pointer
constexpr double fadeStep = 0.2;
constexpr double slide = 5;

} // namespace

YKParameterBackgroundView::YKParameterBackgroundView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

QRectF YKParameterBackgroundView::panelRect() const {
    return QRectF(0, 0, width(), height() - pointerStrip);
}

QPolygonF YKParameterBackgroundView::pointerTriangle() const {
    // In a view 101 wide and 60 high the tip is at (51, 60) and the base runs from x 41 to 61 at y
    // 50.
    const double m = std::round(width() / 2.0);
    const double base = height() - pointerStrip;
    return QPolygonF({QPointF(m, height()), QPointF(m + 10, base), QPointF(m - 10, base)});
}

void YKParameterBackgroundView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.9f));
    QPainterPath shape;
    shape.addRoundedRect(panelRect(), 5, 5);
    shape.addPolygon(pointerTriangle());
    // Panel and pointer are merged into one outline, so the translucent colour is filled in a
    // single pass.
    shape.setFillRule(Qt::WindingFill);
    painter.drawPath(shape.simplified());
}

YKBalloonWindow* YKBalloonWindow::balloonWindowWithView(QWidget* parameterView) {
    if (!parameterView)
        return nullptr;
    return new YKBalloonWindow(parameterView);
}

YKBalloonWindow::YKBalloonWindow(QWidget* parameterView)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), parameterView_(parameterView) {
    setAttribute(Qt::WA_TranslucentBackground);
    const QSize size = parameterView->size();
    resize(size.width(), size.height() + pointerStrip);
    setAlpha(0);
    auto* background = new YKParameterBackgroundView(this);
    background->setGeometry(rect());
    // From here the balloon's widget tree owns the parameter view and deletes it with the balloon.
    parameterView->setParent(background);
    parameterView->setGeometry(0, 0, size.width(), size.height());
    parameterView->show();
}

void YKBalloonWindow::attachToView(QWidget* view) {
    if (view && view->window())
        attachedView_ = view;
}

void YKBalloonWindow::setAlpha(double alpha) {
    alpha_ = alpha;
    setWindowOpacity(alpha);
}

void YKBalloonWindow::showBalloon() {
    if (shown_ || !attachedView_)
        return;
    QWidget* parentWindow = attachedView_->window();
    // The flags are passed again because setParent without them would turn the balloon into a
    // child drawn inside the parent window.
    if (parentWidget() != parentWindow)
        setParent(parentWindow, windowFlags()); // a window of its own, kept above the parent window
    updatePositionToAttachedView();
    // Skipped when the same window is already watched; otherwise the filter leaves the old window
    // before it goes onto the new one.
    if (observedWindow_ != parentWindow) {
        detachFromParentWindow();
        observedWindow_ = parentWindow;
        parentWindow->installEventFilter(this);
    }
    showing_ = true;
    show();
    raise();
    activateWindow();
    startFadeTimer();
}

void YKBalloonWindow::hideBalloon() {
    // shown_ turns true only at full opacity and stays true until a fade-out ends, so this does
    // nothing during the fade-in, and showBalloon does nothing during the fade-out.
    if (!shown_)
        return;
    updatePositionToAttachedView();
    showing_ = false;
    startFadeTimer();
}

void YKBalloonWindow::hideWithoutAnimation() {
    showing_ = false;
    shown_ = false;
    stopFadeTimer();
    setAlpha(0);
    detachFromParentWindow();
    hide();
}

void YKBalloonWindow::fade() {
    bool finished = false;
    if (showing_) {
        if (alpha_ < 1)
            setAlpha(std::min(alpha_ + fadeStep, 1.0));
        // The exact comparison works because std::min above ends on 1.0 itself, whatever rounding
        // the earlier steps gathered; std::max does the same for 0.0 below.
        if (alpha_ == 1.0) {
            shown_ = true;
            finished = true;
        }
    } else {
        if (alpha_ > 0)
            setAlpha(std::max(alpha_ - fadeStep, 0.0));
        if (alpha_ == 0.0) {
            shown_ = false;
            detachFromParentWindow();
            hide();
            finished = true;
        }
    }
    // Slides down onto its resting place while fading in, up while fading out.
    move(attachedPoint_.x(), int(std::lround(attachedPoint_.y() - slide * (1 - alpha_))));
    if (finished)
        stopFadeTimer();
}

void YKBalloonWindow::updatePositionToAttachedView() {
    if (!attachedView_ || !parameterView_)
        return;
    const QPoint viewOrigin = attachedView_->mapToGlobal(QPoint(0, 0));
    const int x = viewOrigin.x() + int(std::lround((attachedView_->width() - parameterView_->width()) / 2.0));
    // height() includes the pointer strip, so it is the pointer's tip that meets the view's bottom
    // edge. Horizontally, a 120-wide balloon on a 200-wide view starts 40 to the right of the
    // view's left edge.
    const int y = viewOrigin.y() + attachedView_->height() - height();
    attachedPoint_ = QPoint(x, y);
    move(attachedPoint_);
}

void YKBalloonWindow::startFadeTimer() {
    if (!fadeTimer_) {
        fadeTimer_ = new QTimer(this);
        fadeTimer_->setInterval(fadeIntervalMs);
        connect(fadeTimer_, &QTimer::timeout, this, &YKBalloonWindow::fade);
    }
    fadeTimer_->start();
}

void YKBalloonWindow::stopFadeTimer() {
    if (!fadeTimer_)
        return;
    // Usually called from the timer's own signal: let it go once that returns.
    fadeTimer_->stop();
    fadeTimer_->deleteLater();
    fadeTimer_ = nullptr;
}

void YKBalloonWindow::detachFromParentWindow() {
    if (observedWindow_)
        observedWindow_->removeEventFilter(this);
    observedWindow_ = nullptr;
}

bool YKBalloonWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == observedWindow_ && event->type() == QEvent::Resize)
        updatePositionToAttachedView();
    return QWidget::eventFilter(watched, event);
}
