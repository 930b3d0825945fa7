#include "YKWheelUndoGrouping.h"

#include "YKFocusedWheelControls.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QWheelEvent>
#include <QWidget>

namespace {
std::chrono::milliseconds wheelRestInterval{500};
} // namespace

std::chrono::milliseconds YKWheelUndoGrouping::restInterval() {
    return wheelRestInterval;
}

void YKWheelUndoGrouping::setRestInterval(std::chrono::milliseconds interval) {
    wheelRestInterval = interval;
}

YKWheelUndoGrouping::YKWheelUndoGrouping(QAbstractScrollArea* area, std::function<NSUndoManager*()> undoManager)
    : QObject(area), area_(area), undoManager_(std::move(undoManager)) {
    rest_.setSingleShot(true);
    connect(&rest_, &QTimer::timeout, this, &YKWheelUndoGrouping::endGesture);
    // A spin box hands its focus to its text field: focus inside the control stays in the gesture.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (control_ && now != control_ && !control_->isAncestorOf(now))
            endGesture();
    });
    YKWatchFocusedWheelSteps(area,
                             [self = QPointer<YKWheelUndoGrouping>(this)](QWidget* control, const QWheelEvent& step) {
                                 if (self)
                                     self->wheelStep(control, step);
                             });
}

YKWheelUndoGrouping::~YKWheelUndoGrouping() {
    endGesture();
}

void YKWheelUndoGrouping::endGesture() {
    rest_.stop();
    if (qApp)
        qApp->removeEventFilter(this);
    control_ = nullptr;
    group_.close();
}

void YKWheelUndoGrouping::wheelStep(QWidget* control, const QWheelEvent& step) {
    if (step.phase() == Qt::ScrollEnd) {
        endGesture();
        return;
    }
    if (!control->isEnabled())
        return;
    // The group opens before the control takes the step: the edit the step makes is inside it. A step told
    // twice (the guard may be asked again for the same event) finds its group open and changes nothing.
    if (control != control_ || !group_.isOpen()) {
        endGesture();
        NSUndoManager* manager = undoManager_ ? undoManager_() : nullptr;
        if (!manager)
            return;
        // Any edit that does not come from the wheel, however it is made, ends the gesture first.
        group_.open(*manager, [this] { endGesture(); });
        control_ = control;
        // So does whatever else the user does: watched only while a gesture is open.
        qApp->installEventFilter(this);
    }
    // The control takes the step when this returns, perhaps in several edits: they belong to the gesture until
    // the events of this step are done, which is when the posted call runs.
    group_.setTaking(true);
    QMetaObject::invokeMethod(
        this, [this] { group_.setTaking(false); }, Qt::QueuedConnection);
    rest_.start(restInterval());
}

bool YKWheelUndoGrouping::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Hide: // the control, or the window closing
        if (control_ && (watched == control_ || watched == area_))
            endGesture();
        break;
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: // a shortcut (Undo, Save) runs without a key press reaching any widget
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
    case QEvent::Drop:             // seen before the widget it is dropped on takes it
    case QEvent::WindowDeactivate: // the user turned to another window, of this program or another
    case QEvent::ApplicationDeactivate:
        endGesture();
        break;
    default:
        break;
    }
    return false;
}
