#pragma once
#include "YKSplitView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSplitterHandle>

/// Drags divider `divider` of `view` with the left button from `from` to `to` (the view's coordinates), as the
/// user's pointer does: press, one move, release on the divider's handle.
inline void DragDivider(YKSplitView& view, int divider, QPoint from, QPoint to) {
    QSplitterHandle* handle = view.handle(divider + 1);
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        const QPointF local = handle->mapFrom(&view, at);
        QMouseEvent event(type, local, handle->mapToGlobal(local),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}
