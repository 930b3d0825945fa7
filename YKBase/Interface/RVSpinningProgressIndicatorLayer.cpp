/*
 * Paints a ring of fins and sends a light round it with a repeating step timer and one fade
 * animation per fin. A timer tick runs advancePosition, which sets the next fin to full opacity
 * and starts its fade; the fades ask for repaints, and drawFins reads the momentary opacities
 * through finOpacity. Stopping removes just the timer, so fades under way run on by themselves.
 */
#include "RVSpinningProgressIndicatorLayer.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

RVSpinningProgressIndicatorLayer::RVSpinningProgressIndicatorLayer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(10, 10);
    createFinLayers();
}

RVSpinningProgressIndicatorLayer::~RVSpinningProgressIndicatorLayer() {
    disposeAnimTimer();
    removeFinLayers();
}

void RVSpinningProgressIndicatorLayer::createFinLayers() {
    removeFinLayers();
    fins_.resize(numFinsWanted_);
    for (auto& fin : fins_)
        fin.opacity = fadeDownOpacity_;
}

void RVSpinningProgressIndicatorLayer::removeFinLayers() {
    for (auto& fin : fins_)
        delete fin.fade;
    fins_.clear();
}

QRectF RVSpinningProgressIndicatorLayer::finBoundsForCurrentBounds() const {
    // Single-precision factors: the fin sizes depend on them in the last digit.
    const float m = float(std::min(width(), height()));
    return QRectF(0, 0, double(0.095f * m), double(0.3f * m));
}

QPointF RVSpinningProgressIndicatorLayer::finAnchorPointForCurrentBounds() const {
    const float m = float(std::min(width(), height()));
    // A widget of zero size would otherwise divide 0 by 0 and give NaN. For other sizes m cancels
    // out: -0.9 x 0.7 = -0.63.
    if (m <= 0)
        return QPointF(0.5, 0.0);
    return QPointF(0.5, double(-0.9f * (m - 0.3f * m) / m));
}

QRectF RVSpinningProgressIndicatorLayer::unrotatedFinRect() const {
    const QRectF fin = finBoundsForCurrentBounds();
    const QPointF centre(width() / 2.0, height() / 2.0);
    // The anchor lies -anchor.y fin heights below the base, and sits on the centre: the base is that far above it.
    const double baseAboveCentre = -finAnchorPointForCurrentBounds().y() * fin.height();
    // In a 100 x 100 widget the fin is 9.5 x 30 and its base lies 0.63 x 30 = 18.9 above the
    // centre, so it spans y from 1.1 to 31.1.
    return QRectF(centre.x() - fin.width() / 2, centre.y() - baseAboveCentre - fin.height(), fin.width(), fin.height());
}

double RVSpinningProgressIndicatorLayer::finOpacity(size_t index) const {
    const Fin& fin = fins_.at(index);
    if (fin.fade && fin.fade->state() == QAbstractAnimation::Running)
        return fin.fade->currentValue().toDouble();
    return fin.opacity;
}

void RVSpinningProgressIndicatorLayer::setFinOpacity(size_t index, double opacity, bool animated) {
    Fin& fin = fins_.at(index);
    if (!animated) {
        if (fin.fade)
            fin.fade->stop();
        fin.opacity = opacity;
        return;
    }
    // A change with actions enabled fades from what is shown now to the new value.
    const double from = finOpacity(index);
    // Stored before the fade starts, so that finOpacity finds the final value once the fade is
    // over. The start value is read first because it may come from this very field.
    fin.opacity = opacity;
    if (!fin.fade) {
        fin.fade = new QVariantAnimation(this);
        fin.fade->setDuration(fadeDurationMs);
        connect(fin.fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    fin.fade->stop();
    fin.fade->setStartValue(from);
    fin.fade->setEndValue(opacity);
    fin.fade->start();
}

void RVSpinningProgressIndicatorLayer::advancePosition() {
    if (fins_.empty())
        return;
    position_ = (position_ + 1) % fins_.size();
    // Set without animation first, since the fade below starts from the opacity shown now. A round
    // of 12 steps at 50 ms takes 600 ms, less than the 700 ms fade, so the fin may still be fading
    // here and that fade has to stop.
    setFinOpacity(position_, 1.0, false);
    setFinOpacity(position_, fadeDownOpacity_, true);
    update();
}

void RVSpinningProgressIndicatorLayer::startProgressAnimation() {
    show();
    running_ = true;
    position_ = fins_.empty() ? 0 : fins_.size() - 1;
    update();
    setupAnimTimer();
}

void RVSpinningProgressIndicatorLayer::stopProgressAnimation() {
    running_ = false;
    disposeAnimTimer();
    update();
}

void RVSpinningProgressIndicatorLayer::toggleProgressAnimation() {
    if (running_)
        stopProgressAnimation();
    else
        startProgressAnimation();
}

void RVSpinningProgressIndicatorLayer::setupAnimTimer() {
    disposeAnimTimer();
    animationTimer_ = new QTimer(this);
    animationTimer_->setInterval(stepIntervalMs);
    connect(animationTimer_, &QTimer::timeout, this, &RVSpinningProgressIndicatorLayer::advancePosition);
    animationTimer_->start();
    // The first step comes at once, not a whole interval later; it goes with its timer when a new start replaces it.
    QTimer::singleShot(0, animationTimer_, [this] { advancePosition(); });
}

// Deleting the timer also cancels a first step still queued with it as context. The pointer is
// cleared because a later start, stop or destructor comes here again.
void RVSpinningProgressIndicatorLayer::disposeAnimTimer() {
    delete animationTimer_;
    animationTimer_ = nullptr;
}

void RVSpinningProgressIndicatorLayer::setColor(const QColor& color) {
    foreColor_ = color.toRgb();
    update();
}

void RVSpinningProgressIndicatorLayer::drawFins(QPainter& painter, const QRectF& bounds) const {
    if (fins_.empty())
        return;
    const QRectF fin = unrotatedFinRect().translated(bounds.topLeft());
    const QPointF centre = bounds.center();
    QPainterPath shape;
    // The path is relative to the centre, so the painter's rotation about its origin turns the fin
    // about the centre. The fin is measured from the widget, so `bounds` needs the widget's size
    // for the ring to sit in its middle.
    shape.addRoundedRect(fin.translated(-centre), fin.width() / 2, fin.width() / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(foreColor_);
    const double opacity = painter.opacity();
    for (size_t i = 0; i < fins_.size(); ++i) {
        const double finOpacityNow = finOpacity(i);
        if (finOpacityNow <= 0)
            continue;
        painter.save();
        painter.translate(centre);
        painter.rotate(360.0 * double(i) / double(fins_.size())); // clockwise on screen
        // setOpacity replaces the painter's value, so the caller's opacity is multiplied in.
        painter.setOpacity(opacity * finOpacityNow);
        painter.drawPath(shape);
        painter.restore();
    }
    painter.restore();
}

void RVSpinningProgressIndicatorLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFins(painter, rect());
}
