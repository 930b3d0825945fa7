/*
 * Puts a progress panel over a view, animates it in and out, and routes clicks and accessibility
 * to it. presentAnimated builds the panel inside the overlay, lays it out and starts the zoom;
 * dismissAnimated starts the fade-out, and removeHUD drops the panel and hides the overlay for the
 * next presentation. The setters keep their values here and touch the panel only while there is
 * one, so a new panel is filled from the stored state. The appearing counter, disappearing_ and
 * removalPending_ settle which animation drives the panel and when it may go.
 */
#include "RVActivityHUDController.h"

#include "NSBundle+PaxBase.h"
#include "NSString+PaxBaseLocalization.h"
#include "RVAXProgressView.h"
#include "RVActivityHUDLayer.h"
#include "RVSpinningProgressIndicatorLayer.h"

#include <QApplication>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// The standard ease-in-ease-out and ease-out timing curves of layer animations.
QEasingCurve cubicTiming(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment starts at (0, 0) implicitly and has to end at (1, 1) for the easing curve to be
    // complete.
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

QVariantAnimation* makeAnimation(QObject* parent, const QEasingCurve& timing) {
    auto* animation = new QVariantAnimation(parent);
    animation->setDuration(RVActivityHUDController::animationDurationMs);
    animation->setEasingCurve(timing);
    return animation;
}

} // namespace

RVActivityHUDWindow::RVActivityHUDWindow(QWidget* topLevel, RVActivityHUDController* controller)
    : QWidget(topLevel), controller_(controller) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // An explicit hide keeps this child hidden when its top-level window is shown later; otherwise
    // it would appear along with the window.
    hide();
}

void RVActivityHUDWindow::mousePressEvent(QMouseEvent* event) {
    // The base handler is not called, so the press stays accepted and does not travel on to the
    // parent widget.
    controller_->mouseDown(event->position());
}

void RVActivityHUDWindow::mouseReleaseEvent(QMouseEvent*) {
    controller_->mouseUp();
}

void RVActivityHUDWindow::resizeEvent(QResizeEvent*) {
    // The panel stays centred on the overlay (plus its offset) whatever size the overlay takes.
    if (controller_->popupLayer())
        controller_->setNeedslayoutPopupLayer();
}

RVActivityHUDController::RVActivityHUDController(QWidget* parentView) : parentView_(parentView) {
    QWidget* topLevel = parentView ? parentView->window() : nullptr;
    window_ = new RVActivityHUDWindow(topLevel, this);
    // A provisional size: presentAnimated fits the overlay to the parent view through
    // setNeedslayoutWindow before showing it.
    window_->setGeometry(0, 0, topLevel ? topLevel->width() : 0, topLevel ? topLevel->height() : 0);

    axCancelButton_ = new RVAXCancelButton(window_);
    axCancelButton_->setGeometry(0, 0, 0, 0);
    axCancelButton_->setFlat(true);
    axCancelButton_->setAccessibleName(
        QString::fromStdString(yk_localizedStringFrom("Cancel", yk_bundleNamed("YKBaseResources"), "translate", "en")));
    connect(axCancelButton_, &QPushButton::clicked, this, &RVActivityHUDController::clickBtn);
    // The button lies over the panel's cancel image and takes its clicks: the image dims while it is pressed.
    connect(axCancelButton_, &QPushButton::pressed, this, [this] {
        if (popupLayer_)
            popupLayer_->setCancelImageOpacity(0.4);
    });
    connect(axCancelButton_, &QPushButton::released, this, &RVActivityHUDController::mouseUp);

    axProgressView_ = new RVAXProgressView(window_);
    axProgressView_->setGeometry(0, 0, 0, 0);
}

RVActivityHUDController::~RVActivityHUDController() {
    // Stops the animations first, so that no value handler runs while the panel is being
    // destroyed.
    removeAllAnimations();
    if (parentView_)
        parentView_->removeEventFilter(this);
    // If the top-level window has already deleted the overlay, the QPointer is null and the delete
    // does nothing. Otherwise the panel and both accessibility widgets go with it, as its
    // children.
    delete window_.data();
}

void RVActivityHUDController::setTitle(const std::string& title) {
    if (title == title_)
        return;
    title_ = title;
    if (window_)
        window_->setWindowTitle(QString::fromStdString(title));
    if (popupLayer_) {
        popupLayer_->setTitle(title);
        setNeedslayoutPopupLayer();
    }
}

void RVActivityHUDController::setProgressValue(double value) {
    progressValue_ = std::clamp(value, 0.0, 100.0);
    if (popupLayer_)
        popupLayer_->setValue(progressValue_);
    // The accessibility view rounds on its own: 0.4 leaves the bar at 0.4 but is reported as 1,
    // and 130 arrives here already clamped to 100.
    axProgressView_->setProgressValue(progressValue_);
}

void RVActivityHUDController::setIndeterminate(bool indeterminate) {
    indeterminate_ = indeterminate;
    if (popupLayer_)
        popupLayer_->setIndeterminate(indeterminate);
}

void RVActivityHUDController::setShowsCancelButton(bool shows) {
    if (shows == showsCancelButton_)
        return;
    showsCancelButton_ = shows;
    if (popupLayer_) {
        popupLayer_->setShowsCancelButton(shows);
        // The cancel button makes the panel 10 points higher, so it has to be sized and centred
        // again.
        setNeedslayoutPopupLayer();
    }
}

QAbstractAnimation* RVActivityHUDController::appearingAnimation() const {
    return appearing_;
}

QAbstractAnimation* RVActivityHUDController::disappearingAnimation() const {
    return disappearAnimation_;
}

void RVActivityHUDController::presentAnimatedCenteredInView(bool animated, QWidget* view) {
    QPointF offset(0, 0);
    if (view && parentView_) {
        // Both centres are taken in the parent view's coordinates: in a parent of 400 by 300, a
        // view centred at (100, 150) gives the offset (-100, 0).
        const QPointF centre = view->mapTo(parentView_.data(), QRectF(view->rect()).center());
        offset = centre - QPointF(parentView_->width() / 2.0, parentView_->height() / 2.0);
    }
    presentAnimated(animated, offset);
}

void RVActivityHUDController::presentAnimated(bool animated, QPointF offset) {
    if (!window_ || !parentView_)
        return;
    // The offset is taken over only together with a new panel, and the new panel catches up on
    // everything that was set while none existed.
    if (!popupLayer_) {
        popupOffset_ = offset;
        popupLayer_ = new RVActivityHUDLayer(window_);
        popupLayer_->setTitle(title_);
        popupLayer_->setIndeterminate(indeterminate_);
        popupLayer_->setValue(progressValue_);
        popupLayer_->setShowsCancelButton(showsCancelButton_);
        // The overlay needs the parent view's size before setNeedslayoutPopupLayer below can
        // centre the panel in it.
        setNeedslayoutWindow(false);
        window_->show();
        window_->raise();
    }
    // Presenting again withdraws a removal that was waiting for the running zoom to end.
    removalPending_ = false;
    setNeedslayoutPopupLayer();

    if (animated) {
        // A new zoom replaces a running one (and a running fade-out, which then ends without removing the HUD).
        if (appearing_) {
            discardAnimation(appearing_);
            // The discarded zoom will not reach appearingDidEnd, so its count is taken back here;
            // otherwise the counter would stay above 0 and hold up a later removal.
            --appearingAnimationCounter_;
        }
        if (disappearAnimation_) {
            discardAnimation(disappearAnimation_);
            disappearing_ = false;
        }
        ++appearingAnimationCounter_;
        const QEasingCurve timing = cubicTiming(0.42, 0.0, 0.58, 1.0);
        appearing_ = new QParallelAnimationGroup(this);
        auto* scale = makeAnimation(appearing_, timing);
        // The easing applies to the whole run, and its curve is symmetric, so the low point of
        // 0.94 falls at 150 ms. At a quarter of the eased progress the scale is halfway from 1.5
        // to 0.94, which is 1.22.
        scale->setKeyValueAt(0.0, 1.5);
        scale->setKeyValueAt(0.5, 0.94);
        scale->setKeyValueAt(1.0, 1.0);
        auto* opacity = makeAnimation(appearing_, timing);
        opacity->setStartValue(0.0);
        opacity->setEndValue(1.0);
        appearing_->addAnimation(scale);
        appearing_->addAnimation(opacity);
        // While a fade-out runs, it owns the panel's scale and opacity.
        connect(scale, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            if (popupLayer_ && !disappearing_)
                popupLayer_->setPresentationScale(value.toDouble());
        });
        connect(opacity, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            if (popupLayer_ && !disappearing_)
                popupLayer_->setPresentationOpacity(value.toDouble());
        });
        connect(appearing_, &QAbstractAnimation::finished, this, &RVActivityHUDController::appearingDidEnd);
        // The first frame is set by hand before the panel is shown, so it cannot flash up at full
        // size and opacity ahead of the animation.
        popupLayer_->setPresentationScale(1.5);
        popupLayer_->setPresentationOpacity(0.0);
        appearing_->start();
    } else {
        removeAllAnimations();
        popupLayer_->setPresentationOpacity(1.0);
        popupLayer_->setPresentationScale(1.0);
    }
    popupLayer_->show();
    window_->raise();
    // Focus leaves the covered view, so keys no longer go to the widget that had it.
    axProgressView_->setFocus();
    // Installing the same filter again on a repeated presentation only moves it to the front;
    // events do not arrive twice.
    parentView_->installEventFilter(this);
}

// Normal end of the zoom. If a fade-out finished earlier it left removalPending_ set, and its
// removal is carried out here.
void RVActivityHUDController::appearingDidEnd() {
    // Deleted later: this runs inside the group's own signal.
    discardAnimation(appearing_);
    appearingAnimationCounter_ = std::max<int64_t>(0, appearingAnimationCounter_ - 1);
    if (removalPending_ && appearingAnimationCounter_ == 0)
        removeHUD();
}

void RVActivityHUDController::dismissAnimated(bool animated) {
    if (!window_ || window_->isHidden())
        return;
    // A second animated dismissal finds disappearing_ set and falls through to the immediate
    // removal below.
    if (animated && !disappearing_ && popupLayer_) {
        disappearing_ = true;
        const QEasingCurve timing = cubicTiming(0.0, 0.0, 0.58, 1.0);
        disappearAnimation_ = new QParallelAnimationGroup(this);
        auto* scale = makeAnimation(disappearAnimation_, timing);
        // Starting from the values now on screen lets the fade-out take over a half-finished zoom
        // without a jump: interrupted at 1.22, the panel grows from 1.22 to 1.5. From here on the
        // zoom's handlers leave the panel alone because disappearing_ is set.
        scale->setStartValue(popupLayer_->presentationScale());
        scale->setEndValue(1.5);
        auto* opacity = makeAnimation(disappearAnimation_, timing);
        opacity->setStartValue(popupLayer_->presentationOpacity());
        opacity->setEndValue(0.0);
        disappearAnimation_->addAnimation(scale);
        disappearAnimation_->addAnimation(opacity);
        connect(scale, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            if (popupLayer_)
                popupLayer_->setPresentationScale(value.toDouble());
        });
        connect(opacity, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            if (popupLayer_)
                popupLayer_->setPresentationOpacity(value.toDouble());
        });
        connect(disappearAnimation_, &QAbstractAnimation::finished, this,
                &RVActivityHUDController::disappearingDidEnd);
        disappearAnimation_->start();
        return;
    }
    removeAllAnimations();
    removeHUD();
}

void RVActivityHUDController::disappearingDidEnd() {
    // Clears the member before removeHUD runs, so disappearingAnimation() no longer returns the
    // finished group.
    discardAnimation(disappearAnimation_);
    disappearing_ = false;
    // Removing the HUD while a zoom still runs would be undone by nothing: leave it until that zoom ends, but
    // never leave an invisible panel over the view for good.
    if (appearingAnimationCounter_ == 0)
        removeHUD();
    else
        removalPending_ = true;
}

void RVActivityHUDController::removeAllAnimations() {
    discardAnimation(appearing_);
    discardAnimation(disappearAnimation_);
    appearingAnimationCounter_ = 0;
    disappearing_ = false;
    removalPending_ = false;
    if (popupLayer_) {
        popupLayer_->setPresentationScale(1.0);
        popupLayer_->setPresentationOpacity(1.0);
    }
}

// Takes the member by reference and sets it to null, which is how the rest of the class knows that
// no such animation runs. Null on entry is allowed.
void RVActivityHUDController::discardAnimation(QParallelAnimationGroup*& animation) {
    if (!animation)
        return;
    // Connections are cut before stop(), so nothing emitted while stopping can re-enter the end
    // handlers. The group carries the finished connection and its children carry valueChanged,
    // hence the loop as well.
    animation->disconnect(this);
    for (int i = 0; i < animation->animationCount(); ++i)
        animation->animationAt(i)->disconnect(this);
    animation->stop();
    // Deferred, because the call may come from within the group's own finished signal.
    animation->deleteLater();
    animation = nullptr;
}

void RVActivityHUDController::removeHUD() {
    removalPending_ = false;
    if (popupLayer_) {
        // Hidden at once, since deleteLater only takes effect back in the event loop. The cleared
        // pointer makes the next presentAnimated build a new panel.
        popupLayer_->hide();
        popupLayer_->deleteLater();
        popupLayer_ = nullptr;
    }
    if (window_)
        window_->hide();
    if (parentView_)
        parentView_->removeEventFilter(this);
}

void RVActivityHUDController::setNeedslayoutPopupLayer() {
    if (!popupLayer_ || !window_)
        return;
    const QSizeF size = popupLayer_->sizeToFit();
    const QPointF centre(window_->width() / 2.0, window_->height() / 2.0);
    // An overlay of 800 by 600 and a panel of 200 by 120 without offset give the origin (300,
    // 240).
    const QPointF origin = centre - QPointF(size.width() / 2, size.height() / 2) + popupOffset_;
    popupLayer_->setGeometry(int(std::round(origin.x())), int(std::round(origin.y())), int(size.width()),
                             int(size.height()));
    // Called explicitly because setGeometry brings no resize event when the size stays the same.
    // The accessibility widgets follow last, as they read the frames settled here.
    popupLayer_->layoutSublayers();
    layoutAXElements();
}

void RVActivityHUDController::setNeedslayoutWindow(bool display) {
    if (!window_ || !parentView_)
        return;
    QWidget* topLevel = parentView_->window();
    // The overlay is a child of the top-level window, not of the parent view, so its position has
    // to be in the window's coordinates.
    const QPoint origin = parentView_->mapTo(topLevel, QPoint(0, 0));
    window_->setGeometry(QRect(origin, parentView_->size()));
    if (display)
        window_->update();
    layoutAXElements();
}

void RVActivityHUDController::layoutAXElements() {
    if (!popupLayer_) {
        axCancelButton_->setGeometry(0, 0, 0, 0);
        return;
    }
    // The frames are relative to the panel, while the two accessibility widgets are its siblings
    // in the overlay; adding the panel's position converts between them.
    const QPoint panelOrigin = popupLayer_->pos();
    const QRectF cancel = popupLayer_->cancelButtonFrame();
    // Without a cancel button the frame is empty and the widget shrinks to nothing, so it takes no
    // clicks.
    axCancelButton_->setGeometry(cancel.isEmpty() ? QRect() : cancel.toRect().translated(panelOrigin));
    // The panel was created after these widgets and is stacked above them until they are raised.
    axCancelButton_->raise();
    axProgressView_->setGeometry(popupLayer_->activityIndicatorFrame().toRect().translated(panelOrigin));
    axProgressView_->raise();
}

void RVActivityHUDController::clickBtn() {
    if (cancellationBlock_) {
        // The block may dismiss the HUD or even delete this controller: call a copy.
        auto block = cancellationBlock_;
        block();
    }
}

void RVActivityHUDController::mouseDown(QPointF location) {
    if (!popupLayer_) {
        QApplication::beep();
        return;
    }
    // With the panel at (300, 240), a press at (310, 250) becomes (10, 10): on the panel but clear
    // of the indicator, so it stays silent.
    const QPointF inPanel = location - QPointF(popupLayer_->pos());
    if (popupLayer_->cancelButtonFrame().contains(inPanel)) {
        popupLayer_->setCancelImageOpacity(0.4);
        return;
    }
    const bool onPanel = popupLayer_->rect().contains(inPanel.toPoint());
    const bool onIndicator = popupLayer_->activityIndicatorFrame().contains(inPanel);
    if (!onPanel || onIndicator)
        QApplication::beep();
}

void RVActivityHUDController::mouseUp() {
    if (popupLayer_)
        popupLayer_->setCancelImageOpacity(1.0);
}

bool RVActivityHUDController::eventFilter(QObject* watched, QEvent* event) {
    // Resizing the overlay recentres the panel through its own resizeEvent; on a mere move the
    // panel travels along as a child. The event is only watched, and the parent view still
    // receives it.
    if (watched == parentView_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        setNeedslayoutWindow(true);
    return QObject::eventFilter(watched, event);
}
