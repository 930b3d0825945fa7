#include "VLEditorCommands.h"

#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLFullscreenController.h"
#include "VLOpenGLEditorView.h"
#include "VLWorkedInWindow.h"
#include "YKChannelView.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QTextEdit>

namespace {

using Command = VLCurveClipboard::Command;

VLWorkedInWindow* workedInOf(const QPointer<VLDocumentWindowController>& owner) {
    return owner ? owner->findChild<VLWorkedInWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

/// The window the user works in, of the document window and those it owns: the one worked in last; else the
/// active one of them; else the document window.
QWidget* workingWindow(const QPointer<VLDocumentWindowController>& owner) {
    if (!owner)
        return nullptr;
    QWidget* main = owner->window();
    if (const VLWorkedInWindow* workedIn = workedInOf(owner); workedIn && workedIn->window())
        return workedIn->window();
    if (QWidget* active = QApplication::activeWindow(); active && VLIsOfDocumentWindow(active, main))
        return active;
    return main;
}

/// The widget with the keyboard focus in the window the user works in.
QWidget* focusedWidget(const QPointer<VLDocumentWindowController>& owner) {
    QWidget* window = workingWindow(owner);
    return window ? window->focusWidget() : nullptr;
}

VLOpenGLEditorView* focusedPane(const QPointer<VLDocumentWindowController>& owner) {
    return qobject_cast<VLOpenGLEditorView*>(focusedWidget(owner));
}

/// A curve view of the transition's channels with the focus; its keys are what the Edit menu acts on then.
YKChannelView* focusedCurves(const QPointer<VLDocumentWindowController>& owner) {
    auto* view = qobject_cast<YKChannelView*>(focusedWidget(owner));
    return view && view->isEnabled() ? view : nullptr;
}

/// Whether `widget` has a text or a selection of its own, which the Edit menu must not take for the curves'.
bool hasOwnSelection(const QWidget* widget) {
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const YKChannelView*>(widget);
}

QList<VLOpenGLEditorView*> panesOf(const QPointer<VLDocumentWindowController>& owner) {
    return owner ? owner->window()->findChildren<VLOpenGLEditorView*>() : QList<VLOpenGLEditorView*>();
}

/// The pane under the pointer, while no pane has the focus: the Delete and Backspace keys go there.
/// The pointer's place is asked of the window system at the moment of the key: the enter and leave
/// notices behind underMouse() arrive later, so just after the pointer moved they still name the old pane.
VLOpenGLEditorView* paneUnderPointer(const QPointer<VLDocumentWindowController>& owner) {
    const QPoint pointer = QCursor::pos();
    for (VLOpenGLEditorView* pane : panesOf(owner))
        if (pane->isVisible() && pane->rect().contains(pane->mapFromGlobal(pointer)))
            return pane;
    return nullptr;
}

/// The pane that takes the Edit menu's commands: the focused one; while no view of the document window has the
/// focus (after a menu command such as Detect Face, or a click on a button), the pane that had it last, else the
/// first. Null while a field, a list or a curve view has the focus, or the user works in another window.
VLOpenGLEditorView* commandPane(const QPointer<VLDocumentWindowController>& owner) {
    if (VLOpenGLEditorView* pane = focusedPane(owner))
        return pane;
    if (!owner || workingWindow(owner) != owner->window())
        return nullptr;
    if (const QWidget* focus = focusedWidget(owner); focus && hasOwnSelection(focus))
        return nullptr;
    if (const VLWorkedInWindow* workedIn = workedInOf(owner); workedIn && workedIn->lastPane())
        return workedIn->lastPane();
    const auto panes = panesOf(owner);
    return panes.isEmpty() ? nullptr : panes.front();
}

/// The split view holding the panes: the nearest splitter above the first pane.
QWidget* editorAreaOf(const QPointer<VLDocumentWindowController>& owner) {
    const auto panes = panesOf(owner);
    for (QWidget* up = panes.isEmpty() ? nullptr : panes.front()->parentWidget(); up; up = up->parentWidget())
        if (qobject_cast<QSplitter*>(up))
            return up;
    return nullptr;
}

/// The window's full-screen controller, made on first use (a child of the window controller).
VLFullscreenController* fullscreenOf(const QPointer<VLDocumentWindowController>& owner) {
    if (!owner)
        return nullptr;
    if (VLFullscreenController* made = owner->fullscreenController())
        return made;
    QWidget* area = editorAreaOf(owner);
    if (!area)
        return nullptr;
    auto* controller = new VLFullscreenController(*owner->document(), area, owner);
    for (VLOpenGLEditorView* pane : panesOf(owner))
        QObject::connect(pane, &VLOpenGLEditorView::exitFullscreenRequested, controller,
                         &VLFullscreenController::exitFullscreen);
    return controller;
}

} // namespace

void VLInstallEditorCommands(VLDocumentWindowController& controller) {
    QPointer<VLDocumentWindowController> owner(&controller);
    new VLWorkedInWindow(controller.window(), &controller);
    // In a curve view of a transition's channels the clipboard holds the whole curve (as the curve view's own
    // type); Cut has no sense there, as it would take away only the selected keys of what it copied.
    const struct {
        const char* name;
        Command command;
        void (VLOpenGLEditorView::*perform)();
        void (YKChannelView::*performOnCurves)();
    } clipboardCommands[] = {
        {"cut:", Command::cut, &VLOpenGLEditorView::cut, nullptr},
        {"copy:", Command::copy, &VLOpenGLEditorView::copy, &YKChannelView::copy},
        {"paste:", Command::paste, &VLOpenGLEditorView::paste, &YKChannelView::paste},
        {"selectAll:", Command::selectAll, &VLOpenGLEditorView::selectAll, &YKChannelView::selectAllKeys},
    };
    for (const auto& c : clipboardCommands) {
        VLWindowAction action;
        action.perform = [owner, c] {
            if (VLOpenGLEditorView* pane = commandPane(owner))
                (pane->*c.perform)();
            else if (YKChannelView* curves = focusedCurves(owner); curves && c.performOnCurves &&
                                                                    curves->validateUserInterfaceItem(c.name))
                (curves->*c.performOnCurves)();
        };
        action.isEnabled = [owner, c] {
            if (VLOpenGLEditorView* pane = commandPane(owner))
                return pane->validateMenuItem(c.command);
            YKChannelView* curves = focusedCurves(owner);
            return curves && c.performOnCurves && curves->validateUserInterfaceItem(c.name);
        };
        controller.windowActions[c.name] = action;
    }
    // A focused pane takes Delete and Backspace itself, and so does a focused curve view. Without either, the keys
    // reach the menu's Delete: over a pane they act there as they would in it, on the selected point first; else
    // the menu's Delete removes the selected curves.
    VLWindowAction deleteCommand;
    deleteCommand.perform = [owner] {
        if (VLOpenGLEditorView* pane = focusedPane(owner))
            pane->deleteCurves();
        else if (YKChannelView* curves = focusedCurves(owner))
            curves->deleteSelectedKeys();
        else if (VLOpenGLEditorView* standIn = commandPane(owner)) {
            if (VLOpenGLEditorView* hovered = paneUnderPointer(owner))
                hovered->deleteSelection();
            else
                standIn->deleteCurves();
        }
    };
    deleteCommand.isEnabled = [owner] {
        if (VLOpenGLEditorView* pane = focusedPane(owner))
            return pane->validateMenuItem(Command::deleteCurves);
        if (YKChannelView* curves = focusedCurves(owner))
            return curves->validateUserInterfaceItem("delete:");
        VLOpenGLEditorView* pane = commandPane(owner);
        if (VLOpenGLEditorView* hovered = pane ? paneUnderPointer(owner) : nullptr)
            pane = hovered;
        return pane && pane->validateMenuItem(Command::deleteCurves);
    };
    controller.windowActions["delete:"] = deleteCommand;

    VLWindowAction hideCurves;
    hideCurves.perform = [owner] {
        const auto panes = panesOf(owner);
        const bool hide = !panes.isEmpty() && !panes.front()->pane().hideCurves;
        for (VLOpenGLEditorView* pane : panes)
            pane->changeHideCurves(hide);
    };
    hideCurves.isEnabled = [owner] { return !panesOf(owner).isEmpty(); };
    hideCurves.isChecked = [owner] {
        const auto panes = panesOf(owner);
        return !panes.isEmpty() && panes.front()->pane().hideCurves;
    };
    controller.windowActions["changeHideCurves:"] = hideCurves;

    VLWindowAction fullscreen;
    fullscreen.perform = [owner] {
        if (VLFullscreenController* controller = fullscreenOf(owner))
            controller->toggleFullscreen();
    };
    fullscreen.isEnabled = [owner] { return editorAreaOf(owner) != nullptr; };
    fullscreen.isChecked = [owner] { return owner && owner->document()->isFullscreen(); };
    controller.windowActions["enterFullscreen:"] = fullscreen;
}
