#pragma once
#include "YKHeldUndoGroup.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

class NSUndoManager;
class QWheelEvent;
class QAbstractScrollArea;
class QWidget;

/// Makes the wheel steps a user turns on one control inside `area` (a spin box, pop-up or slider that has the
/// keyboard focus) one undo step, as a slider's drag is one: the gesture's first step opens an undo group on the
/// manager `undoManager` answers then, and the gesture's end closes it. A gesture ends when the wheel rests for
/// `restInterval()`, when the focus leaves the control, when another control takes a wheel step (which starts a
/// gesture of its own), when the user presses a key or a mouse button anywhere in the application, drops
/// something (from another program too) or a window loses activation, when the control or the area is hidden (its
/// window closing), and before any edit that the wheel did not make is recorded on that manager (a timer's, a
/// drop's); the next step starts a new undo step. A typed or dropped edit therefore never joins a wheel gesture,
/// and one Undo never reverts a wheel gesture together with anything else. A group that something else closed
/// meanwhile (an undo closes the open group before it undoes it) is left alone.
///
/// The steps come from the area's wheel guard (YKWatchFocusedWheelSteps), which this sets up when the area has
/// none; the rest of the application's events are watched only while a gesture is open.
///
/// Belongs to `area` and ends its open gesture when it goes; the undo manager must outlive the area or the gesture
/// must be ended (`endGesture`) before the manager goes.
class YKWheelUndoGrouping : public QObject {
    Q_OBJECT
public:
    /// How long the wheel rests before its gesture ends: half a second unless set. Process-wide; a gesture
    /// under way keeps the interval it started its rest with.
    static std::chrono::milliseconds restInterval();
    /// Tests set a rest that a busy machine never reaches, or one they can wait for.
    static void setRestInterval(std::chrono::milliseconds interval);

    YKWheelUndoGrouping(QAbstractScrollArea* area, std::function<NSUndoManager*()> undoManager);
    ~YKWheelUndoGrouping() override;

    /// Closes the open gesture's undo group, if one is still open; the next wheel step starts a new undo step.
    void endGesture();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wheelStep(QWidget* control, const QWheelEvent& step);

    QPointer<QAbstractScrollArea> area_;
    std::function<NSUndoManager*()> undoManager_;
    QPointer<QWidget> control_;
    // The open gesture's group; taking from a wheel step until the events it was delivered with are done.
    YKHeldUndoGroup group_;
    QTimer rest_;
};
