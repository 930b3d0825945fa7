#include "YKWheelUndoGrouping.h"

#include "NSUndoManager.h"
#include "YKFocusedWheelControls.h"

#include <QApplication>
#include <QEvent>
#include <QWheelEvent>
#include <QWidget>

#include <utility>

YKWheelUndoGrouping::YKWheelUndoGrouping(QWidget* area, std::function<NSUndoManager*()> undoManager)
    : QObject(area), area_(area), undoManager_(std::move(undoManager)) {
    rest_.setSingleShot(true);
    rest_.setInterval(restInterval);
    connect(&rest_, &QTimer::timeout, this, &YKWheelUndoGrouping::endGesture);
    // A spin box hands its focus to its text field: focus inside the control stays in the gesture.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (control_ && now != control_ && !control_->isAncestorOf(now))
            endGesture();
    });
    qApp->installEventFilter(this);
}

YKWheelUndoGrouping::~YKWheelUndoGrouping() {
    endGesture();
}

bool YKWheelUndoGrouping::holdsOpenGroup() const {
    return manager_ && manager_->groupingLevel() > 0 && manager_->changeToken() == token_;
}

void YKWheelUndoGrouping::endGesture() {
    rest_.stop();
    const bool open = holdsOpenGroup();
    NSUndoManager* manager = std::exchange(manager_, nullptr);
    control_ = nullptr;
    if (open)
        manager->endUndoGrouping();
}

void YKWheelUndoGrouping::wheelStepOn(QWidget* control) {
    if (control != control_ || !holdsOpenGroup()) {
        endGesture();
        NSUndoManager* manager = undoManager_ ? undoManager_() : nullptr;
        if (!manager)
            return;
        manager->beginUndoGrouping();
        manager_ = manager;
        token_ = manager->changeToken();
        control_ = control;
    }
    rest_.start();
}

bool YKWheelUndoGrouping::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Wheel: {
        // The group opens before the control sees the step: the edit the step makes is inside it.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !YKIsWheelEditedControl(widget) || !area_ || !area_->isAncestorOf(widget) ||
            !widget->isEnabled() || !widget->hasFocus())
            break;
        if (static_cast<QWheelEvent*>(event)->phase() == Qt::ScrollEnd)
            endGesture();
        else
            wheelStepOn(widget);
        break;
    }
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
        endGesture();
        break;
    default:
        break;
    }
    return false;
}
