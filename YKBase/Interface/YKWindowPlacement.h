#pragma once

class QObject;
class QWidget;

/// Moves `window`, and shrinks it first when it is larger, so that its frame lies inside the available area of
/// its screen (the screen without its panels and docks). Maximized and full-screen windows are left alone.
void YKPlaceInsideScreen(QWidget* window);

/// From now on, every window and panel is placed inside its screen's available area each time it is shown, as
/// long as `owner` lives (the keeper is its child).
void YKKeepWindowsInsideScreens(QObject* owner);
