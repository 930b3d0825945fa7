#include "YKWindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Before the window manager has framed any window, a window is placed as if it had a title bar and thin borders
// of these sizes: a little more than the common desktops draw, so that an estimate too small never leaves the
// bottom of a window below the screen. Under a bare X server, which frames nothing, a window opens that much
// smaller than the screen.
constexpr QMargins EstimatedFrame(4, 40, 4, 4);

// The property that keeps the frame a window was last placed with (its absence: never placed).
constexpr const char* PlacedFrameProperty = "_yk_placedFrame";

// The frames measured on windows shown so far: one for windows with a full title bar, one for tool windows,
// whose title bar is often smaller.
QMargins measuredFrames[2];

/// Menus and pop-up lists, tool tips, splash screens and the desktop: never framed, and placed by themselves.
bool isPlacedByItsKind(const QWidget& window) {
    switch (window.windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return true;
    default:
        return false;
    }
}

bool hasNoFrame(const QWidget& window) {
    return isPlacedByItsKind(window) || window.windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool placesItself(const QWidget& window) {
    return !window.isWindow() || window.isMaximized() || window.isFullScreen() || isPlacedByItsKind(window);
}

QMargins& measuredFrameFor(const QWidget& window) {
    return measuredFrames[window.windowType() == Qt::Tool ? 1 : 0];
}

/// The frame as the window system reports it now: none until the window manager has framed the window.
QMargins currentFrame(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

QScreen* screenOf(const QWidget* window) {
    if (QScreen* under = QGuiApplication::screenAt(window->frameGeometry().center()))
        return under;
    if (const QWidget* parent = window->parentWidget(); parent && parent->window()->screen())
        return parent->window()->screen();
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

/// The window a panel belongs to: its parent's window; for a panel of the whole application, the document window
/// the user works in (the active one, else any document window on screen), else whatever window is active.
const QWidget* anchorOf(const QWidget& panel) {
    if (const QWidget* parent = panel.parentWidget())
        return parent->window();
    QWidget* active = QApplication::activeWindow();
    if (active && active != &panel && qobject_cast<QMainWindow*>(active))
        return active;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != &panel && window->isVisible() && qobject_cast<QMainWindow*>(window))
            return window;
    return active != &panel ? active : nullptr;
}

/// Sees every window as it is shown, and as the window manager frames it.
class ScreenKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShowToParent && type != QEvent::Move && type != QEvent::Resize &&
            type != QEvent::WindowActivate)
            return false;
        if (!watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || placesItself(*window))
            return false;
        const QVariant placed = window->property(PlacedFrameProperty);
        // Once the window's own show handling has run, not at its show event: an alert takes its size there,
        // and one centred with the size it had before would stand off its window's middle, towards the left.
        if (type == QEvent::ShowToParent) {
            // The first showing of a panel that the program did not place itself: over its window, or in the
            // middle of the screen when it belongs to none. Being moved, a dialog is no longer centred by Qt at
            // each showing (with no frame for the window manager's title bar): later showings keep the place the
            // user left it at. Document windows open where the window manager puts them.
            if (!placed.isValid() && !window->testAttribute(Qt::WA_Moved) && !qobject_cast<QMainWindow*>(window))
                YKCenterOverWindow(window, anchorOf(*window));
            YKPlaceInsideScreen(window);
            return false;
        }
        // Once on screen, the window manager's frame becomes known: when it is not the one the window was placed
        // with, the window is placed again. A window the user moved or resized keeps its frame, and its place.
        if (placed.isValid() && window->isVisible() && currentFrame(*window) != placed.value<QMargins>() &&
            !currentFrame(*window).isNull())
            YKPlaceInsideScreen(window);
        return false;
    }
};

} // namespace

YKWindowPlace YKPlaceInsideArea(const QRect& area, const QMargins& frame, const QPoint& wanted, const QSize& size,
                                const QSize& minimum) {
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    const QSize fitting = size.boundedTo(room).expandedTo(minimum);
    const QSize outer(fitting.width() + frame.left() + frame.right(), fitting.height() + frame.top() + frame.bottom());
    const int x = std::clamp(wanted.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
    const int y = std::clamp(wanted.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
    return {QPoint(x, y), fitting};
}

QMargins YKWindowFrameMargins(const QWidget& window) {
    if (hasNoFrame(window))
        return {};
    if (const QMargins current = currentFrame(window); !current.isNull()) {
        measuredFrameFor(window) = current;
        return current;
    }
    const QMargins measured = measuredFrameFor(window);
    return measured.isNull() ? EstimatedFrame : measured;
}

void YKPlaceInsideScreen(QWidget* window) {
    if (!window || placesItself(*window))
        return;
    QScreen* screen = screenOf(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    if (area.isEmpty())
        return;
    const QMargins frame = YKWindowFrameMargins(*window);
    window->setProperty(PlacedFrameProperty, QVariant::fromValue(frame));
    // A window's position is its frame's corner, as soon as the window manager has framed it and before.
    const YKWindowPlace place = YKPlaceInsideArea(area, frame, window->pos(), window->size(), window->minimumSize());
    if (place.size != window->size())
        window->resize(place.size);
    if (place.frameTopLeft != window->pos())
        window->move(place.frameTopLeft);
}

void YKPlaceClearOfMenuBar(QWidget* panel) {
    YKPlaceInsideScreen(panel);
    if (!panel || placesItself(*panel) || !panel->parentWidget())
        return;
    const auto* window = qobject_cast<const QMainWindow*>(panel->parentWidget()->window());
    const QWidget* bar = window ? window->menuWidget() : nullptr;
    QScreen* screen = screenOf(panel);
    if (!bar || !bar->isVisible() || !screen)
        return;
    const QRect barArea(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    const QMargins frame = YKWindowFrameMargins(*panel);
    if (!QRect(panel->pos(), panel->size().grownBy(frame)).intersects(barArea))
        return;
    QRect below = screen->availableGeometry();
    below.setTop(std::max(below.top(), barArea.bottom() + 1));
    if (below.height() <= frame.top() + frame.bottom())
        return; // no room below the bar: the panel stays on screen where it is
    const YKWindowPlace place =
        YKPlaceInsideArea(below, frame, QPoint(panel->pos().x(), below.top()), panel->size(), panel->minimumSize());
    if (place.size != panel->size())
        panel->resize(place.size);
    panel->move(place.frameTopLeft);
}

void YKCenterOverWindow(QWidget* panel, const QWidget* anchor) {
    if (!panel)
        return;
    QRect over;
    if (anchor && anchor->isVisible())
        over = anchor->frameGeometry();
    else if (QScreen* screen = screenOf(panel))
        over = screen->availableGeometry();
    else
        return;
    const QMargins frame = YKWindowFrameMargins(*panel);
    const QSize outer(panel->width() + frame.left() + frame.right(), panel->height() + frame.top() + frame.bottom());
    panel->move(over.center() - QPoint(outer.width() / 2, outer.height() / 2));
    YKPlaceInsideScreen(panel);
}

void YKKeepWindowsInsideScreens(QObject* owner) {
    if (!owner || !qApp)
        return;
    qApp->installEventFilter(new ScreenKeeper(owner));
}
