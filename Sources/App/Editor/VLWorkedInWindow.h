#pragma once
#include <QObject>
#include <QPointer>

class QWidget;
class VLOpenGLEditorView;

/// Follows which window of a document window's family the user works in (the document window, or a tool window
/// it owns: the blend and motion editor, the channel editor panel), and the editor pane that had the keyboard
/// focus last. Opening the document window's menu with the mouse brings that window to the front (the window
/// system activates it) with its focus: that does not count. A key, a click, or a focus that the user or the
/// program gives does; a tool window counts from its activation too, since it comes up only when the user asks
/// for it. Clicks and keys in menus, and alerts, do not count.
class VLWorkedInWindow : public QObject {
    Q_OBJECT
public:
    /// Watches the application's events for `documentWindow`'s family; a child of `parent`.
    VLWorkedInWindow(QWidget* documentWindow, QObject* parent);

    /// The window worked in last, while it is on screen; else null.
    QWidget* window() const;
    /// The document window's pane that had the keyboard focus last, or null.
    VLOpenGLEditorView* lastPane() const { return lastPane_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void note(QWidget* window);

    QPointer<QWidget> main_;
    QPointer<QWidget> window_;
    QPointer<VLOpenGLEditorView> lastPane_;
};

/// Whether `window` is `documentWindow` or a window it owns.
bool VLIsOfDocumentWindow(const QWidget* window, const QWidget* documentWindow);
