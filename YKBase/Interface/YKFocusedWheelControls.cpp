/*
 * Redirects wheel events from unfocused spin boxes, combo boxes and sliders to the scroll area
 * that contains them. Each area has at most one guard, created on the first call to either public
 * function and found again by name afterwards. The guard filters the events of the whole
 * application, which is how it also reaches controls added later. A wheel event over a focused
 * control goes to the watchers and then on to the control; over an unfocused one it is resent to
 * the viewport and consumed.
 */
#include "YKFocusedWheelControls.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include <utility>
#include <vector>

namespace {

/// Watches the application's events for the controls of one scroll area.
class WheelGuard : public QObject {
public:
    static constexpr const char* name = "YKWheelGuard";

    explicit WheelGuard(QAbstractScrollArea* area) : QObject(area), area_(area) {
        setObjectName(name);
        // Controls already in the area may have been polished before the guard existed, so they
        // are adjusted here. Later ones are caught by their Polish event.
        for (QWidget* child : area->findChildren<QWidget*>())
            if (isGuarded(child))
                keepWheelFromFocusing(child);
        qApp->installEventFilter(this);
    }

    void addWatcher(YKFocusedWheelStepWatcher watcher) { watchers_.push_back(std::move(watcher)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel && event->type() != QEvent::Polish)
            return false;
        // An application-wide filter also sees objects that are not widgets, such as windows and
        // timers.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !isGuarded(widget))
            return false;
        if (event->type() == QEvent::Polish) {
            keepWheelFromFocusing(widget);
            return false;
        }
        if (widget->hasFocus()) {
            // The focused control takes the step: those who watch it hear of the step before the control acts.
            for (const auto& watcher : watchers_)
                watcher(widget, *static_cast<QWheelEvent*>(event));
            return false;
        }
        // The panel scrolls as if the pointer were over its background.
        auto* wheel = static_cast<QWheelEvent*>(event);
        QWidget* viewport = area_->viewport();
        // The position is mapped again from global coordinates, because the original one is
        // relative to the control.
        QWheelEvent scroll(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                           wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                           wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
        // This event passes through the same filter again, but the viewport is not a guarded
        // control, so it is let through and does not loop.
        QCoreApplication::sendEvent(viewport, &scroll);
        event->accept();
        return true;
    }

private:
    bool isGuarded(QWidget* widget) const {
        // Scroll bars are sliders by class, but they are exempt so that the wheel still works over
        // them.
        const bool control = qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QComboBox*>(widget) ||
                             (qobject_cast<QAbstractSlider*>(widget) && !qobject_cast<QScrollBar*>(widget));
        return control && area_ && area_->isAncestorOf(widget);
    }
    static void keepWheelFromFocusing(QWidget* control) {
        // WheelFocus is several bits, some shared with the tab and click policies, so all of them
        // must be present. StrongFocus keeps tab and click focus and drops only the wheel.
        if ((control->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
            control->setFocusPolicy(Qt::StrongFocus);
    }

    QPointer<QAbstractScrollArea> area_;
    std::vector<YKFocusedWheelStepWatcher> watchers_;
};

WheelGuard* guardOf(QAbstractScrollArea* area) {
    if (!area)
        return nullptr;
    // Found by its name: it is the one child of the area that bears it.
    if (auto* guard = area->findChild<QObject*>(WheelGuard::name, Qt::FindDirectChildrenOnly))
        return static_cast<WheelGuard*>(guard);
    return new WheelGuard(area);
}

} // namespace

void YKScrollWheelOverUnfocusedControls(QAbstractScrollArea* area) {
    guardOf(area);
}

void YKWatchFocusedWheelSteps(QAbstractScrollArea* area, YKFocusedWheelStepWatcher watcher) {
    if (auto* guard = guardOf(area))
        guard->addWatcher(std::move(watcher));
}
