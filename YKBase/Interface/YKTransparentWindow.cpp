/*
 * Lets the user drag a frameless window by its own surface: a press records the pointer's offset
 * from the window's origin, and each move with the left button held restores that offset.
 */
#include "YKTransparentWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

YKTransparentWindow::YKTransparentWindow(const QRect& contentRect, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowOpacity(1.0);
    if (!contentRect.isNull())
        setGeometry(contentRect);
}

void YKTransparentWindow::mousePressEvent(QMouseEvent* event) {
    initialLocation_ = event->globalPosition().toPoint() - pos();
}

void YKTransparentWindow::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        dragTo(QCursor::pos()); // where the pointer is now, not where this event left it
}

void YKTransparentWindow::dragTo(const QPoint& globalPointer) {
    QPoint origin = globalPointer - initialLocation_;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect frame = screen->geometry();
        // With the screen's top at 0, a pointer at y 5 and an offset of 20 give -15, which becomes
        // 0.
        if (origin.y() < frame.top())
            origin.setY(frame.top());
    }
    move(origin);
}
