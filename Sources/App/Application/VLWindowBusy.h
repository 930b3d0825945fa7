#pragma once
#include <QPointer>

#include <functional>

class QObject;
class QWidget;

/// What keeps a window from closing: a question, alert, dialog or sheet of its own on screen, or work of its own
/// that lets the event loop run (a read, a write or an import with its progress). Those run with the window as
/// their parent, and their callers hold it and what it owns; deleting the window under them would leave them
/// dangling. Such a window is closed after they ended. Main thread only.

/// Marks `window` busy while it lives: for work over the window that lets the event loop run without a dialog of
/// its own on screen all along, such as a progress (its first half second) or a command of the window's menu
/// (between its questions, and in the work that follows them). Those waiting for the window (VLWhenWindowIsFree)
/// go on once the last such work over it ended.
class VLWindowWork {
public:
    explicit VLWindowWork(QWidget* window);
    ~VLWindowWork();
    VLWindowWork(const VLWindowWork&) = delete;
    VLWindowWork& operator=(const VLWindowWork&) = delete;

    /// Whether work runs over `window` now.
    static bool runsOver(const QWidget* window);

private:
    QPointer<QWidget> window_;
};

/// The modal window shown over `window` and waiting for the user: a question, alert, file dialog, sheet or
/// progress whose parent is `window` or a window of its own. The one on top when several are (a question over a
/// sheet); nullptr when none is.
QWidget* VLDialogOver(const QWidget* window);

/// Whether `window` cannot be closed now: a dialog over it (VLDialogOver) or work of its own (VLWindowWork).
bool VLWindowIsBusy(const QWidget* window);

/// Calls `then` once `window` is no longer busy: at once when it is not, else from the event loop once what
/// kept it busy ended (also when the window itself went meanwhile). Nothing is called once `context` went.
void VLWhenWindowIsFree(QWidget* window, QObject* context, std::function<void()> then);
