/*
 * Sees the application's events through one filter and keeps two weak pointers from them: the
 * window last worked in and the pane last focused. The filter decides which events count, then
 * note() decides which windows do. It returns false throughout, so events go on to their receivers
 * unchanged.
 */
#include "VLWorkedInWindow.h"

#include "VLOpenGLEditorView.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace {

// Climbs the parents, so a widget embedded in a menu counts as part of it.
bool isInMenu(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget())
        if (qobject_cast<const QMenu*>(widget) || qobject_cast<const QMenuBar*>(widget))
            return true;
    return false;
}

} // namespace

bool VLIsOfDocumentWindow(const QWidget* window, const QWidget* documentWindow) {
    // parentWidget() crosses window borders, so a window owned by a tool window of the document
    // belongs too. A null `window` gives false.
    for (; window; window = window->parentWidget())
        if (window == documentWindow)
            return true;
    return false;
}

VLWorkedInWindow::VLWorkedInWindow(QWidget* documentWindow, QObject* parent) : QObject(parent), main_(documentWindow) {
    QCoreApplication::instance()->installEventFilter(this);
}

QWidget* VLWorkedInWindow::window() const {
    // A hidden window is masked, not forgotten: shown again, it is returned again.
    return window_ && window_->isVisible() ? window_.data() : nullptr;
}

bool VLWorkedInWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: // a key that a menu's shortcut takes never arrives as a key press
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && !isInMenu(widget))
            note(widget->window());
        break;
    case QEvent::FocusIn:
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                note(widget->window());
            // Outside the reason test on purpose: a pane that gets its focus back by activation is
            // still the last one focused.
            if (auto* pane = qobject_cast<VLOpenGLEditorView*>(widget); pane && pane->window() == main_)
                lastPane_ = pane;
        }
        break;
    case QEvent::WindowActivate:
        // Qt passes an activation on to child widgets as well; isWindow() leaves those out.
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow() && widget != main_)
            note(widget);
        break;
    default:
        break;
    }
    return false;
}

void VLWorkedInWindow::note(QWidget* window) {
    // The document window, or a tool window it owns; its alerts and menus only pass.
    if (main_ && (window == main_ || (window->windowType() == Qt::Tool && VLIsOfDocumentWindow(window, main_))))
        window_ = window;
}
