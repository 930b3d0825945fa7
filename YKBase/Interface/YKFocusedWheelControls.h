#pragma once
#include <functional>

class QAbstractScrollArea;
class QWheelEvent;
class QWidget;

/// In a scrolling panel of controls, the mouse wheel scrolls the panel: a spin box, pop-up or slider inside
/// `area` takes the wheel only while it has the keyboard focus, and the wheel never gives it the focus. Without
/// this, scrolling down a panel changes whatever control passes under the pointer, one undoable edit per notch.
/// Controls added to `area` later are covered as they are shown. The guard lives as long as `area`.
void YKScrollWheelOverUnfocusedControls(QAbstractScrollArea* area);

/// Told of a wheel step that a focused control inside a guarded area is about to take: the control and the step.
using YKFocusedWheelStepWatcher = std::function<void(QWidget* control, const QWheelEvent& step)>;
/// Guards `area` as YKScrollWheelOverUnfocusedControls does and tells `watcher` of every wheel step a focused
/// control inside it takes, before the control changes its value. The watcher lives as long as the guard.
void YKWatchFocusedWheelSteps(QAbstractScrollArea* area, YKFocusedWheelStepWatcher watcher);
