#pragma once
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QObject;
class QWidget;

/// Where a window goes: the corner of its frame (the window manager's title bar and borders included) and the
/// size of its content.
struct YKWindowPlace {
    QPoint frameTopLeft;
    QSize size;
    bool operator==(const YKWindowPlace&) const = default;
};

/// The place of a window whose content of `size` the window manager frames with `frame`, wanted with its frame's
/// corner at `wanted`, so that the whole frame lies inside `area`: the content first shrinks to what the area
/// leaves it (never below `minimum`), then the frame moves in no further than it must. A window that fits stays
/// where it is wanted, at its size.
YKWindowPlace YKPlaceInsideArea(const QRect& area, const QMargins& frame, const QPoint& wanted, const QSize& size,
                                const QSize& minimum);

/// The frame the window manager puts around `window`: as measured once the window is on screen; before, the
/// frame measured on another window of the same kind, or else an estimate of a title bar and thin borders.
/// None for frameless windows, menus and tool tips.
QMargins YKWindowFrameMargins(const QWidget& window);

/// Moves `window`, and shrinks it first when it is larger, so that its frame lies inside the available area of
/// its screen (the screen without its panels and docks). Maximized and full-screen windows are left alone.
void YKPlaceInsideScreen(QWidget* window);

/// Keeps `panel` whole inside its screen and clear of the menu bar of the window it belongs to (its parent's
/// window, when that is a main window with a menu bar): a panel whose frame covers part of that bar goes down just
/// below it, shrunk when the room left below is smaller than it. A panel clear of the bar stays where it is.
void YKPlaceClearOfMenuBar(QWidget* panel);

/// Moves `panel` so that its frame is centred on `anchor`'s frame, or on its screen's available area without a
/// visible anchor; then inside the screen.
void YKCenterOverWindow(QWidget* panel, const QWidget* anchor);

/// From now on, as long as `owner` lives (the keeper is its child), every window and panel is placed inside its
/// screen's available area each time it is shown, and again once the window manager has framed it when that frame
/// differs from the one it was placed with. A panel the program did not place itself opens centred over the window
/// it belongs to (its parent's window, else the active document window) the first time, and afterwards where the
/// user left it.
void YKKeepWindowsInsideScreens(QObject* owner);
