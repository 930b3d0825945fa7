#pragma once

class QAbstractScrollArea;
class QWidget;

/// Whether `widget` is a control that changes its value on the wheel: a spin box, a pop-up or a slider (a scroll
/// bar is none).
bool YKIsWheelEditedControl(const QWidget* widget);

/// In a scrolling panel of controls, the mouse wheel scrolls the panel: a spin box, pop-up or slider inside
/// `area` takes the wheel only while it has the keyboard focus, and the wheel never gives it the focus. Without
/// this, scrolling down a panel changes whatever control passes under the pointer, one undoable edit per notch.
/// Controls added to `area` later are covered as they are shown. The guard lives as long as `area`.
void YKScrollWheelOverUnfocusedControls(QAbstractScrollArea* area);
