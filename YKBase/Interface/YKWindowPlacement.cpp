#include "YKWindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

QScreen* screenOf(const QWidget* window) {
    if (QScreen* under = QGuiApplication::screenAt(window->frameGeometry().center()))
        return under;
    if (const QWidget* parent = window->parentWidget(); parent && parent->window()->screen())
        return parent->window()->screen();
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

/// Sees every window as it is shown.
class ScreenKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow())
                YKPlaceInsideScreen(widget);
        }
        return false;
    }
};

} // namespace

void YKPlaceInsideScreen(QWidget* window) {
    if (!window || !window->isWindow() || window->isMaximized() || window->isFullScreen())
        return;
    switch (window->windowType()) {
    case Qt::Popup: // menus and pop-up lists place themselves
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return;
    default:
        break;
    }
    QScreen* screen = screenOf(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    if (area.isEmpty())
        return;
    // The window manager's frame is known once the window has been on screen; before, it counts as none.
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const QSize decoration(frame.width() - inner.width(), frame.height() - inner.height());
    const QSize largest = (area.size() - decoration).expandedTo(window->minimumSize());
    if (inner.width() > largest.width() || inner.height() > largest.height())
        window->resize(std::min(inner.width(), largest.width()), std::min(inner.height(), largest.height()));
    const QSize size = window->frameGeometry().size();
    const int x = std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    const int y = std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    if (x != frame.x() || y != frame.y())
        window->move(x, y);
}

void YKKeepWindowsInsideScreens(QObject* owner) {
    if (!owner || !qApp)
        return;
    qApp->installEventFilter(new ScreenKeeper(owner));
}
