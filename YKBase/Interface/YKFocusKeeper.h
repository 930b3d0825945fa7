#pragma once

class QWidget;

/// When `control` is disabled while it has the keyboard focus (the Remove button of a list whose last removable
/// row it just removed), the focus goes to `instead` (the list), not to the next control of the window: Qt hands
/// it to the next control in the tab order, a field of another section whose text it selects, and the next key
/// typed would change that field. The keeper lives as long as `control`; `instead` must be focusable.
void YKKeepFocusNearWhenDisabled(QWidget* control, QWidget* instead);
