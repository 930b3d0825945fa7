#pragma once
#include "VLWindowBusy.h"

#include <QPointer>
#include <QString>

#include <functional>

class QProgressDialog;
class QWidget;

/// The busy pointer over the whole program while it lives: shown at once for work that blocks the event loop.
class VLBusyPointer {
public:
    VLBusyPointer();
    ~VLBusyPointer();
    VLBusyPointer(const VLBusyPointer&) = delete;
    VLBusyPointer& operator=(const VLBusyPointer&) = delete;
};

/// A progress dialog for a long operation that runs on the main thread (opening, saving, importing a movie): the
/// pointer is busy at once, and the dialog appears only once the operation has taken half a second, so quick ones
/// never flash a window. The operation calls `step` between its pieces of work; each call updates the dialog and
/// lets it repaint. With a step count of 0 the bar is indeterminate. The dialog goes with the object. While it
/// lives, its window counts as busy (VLWindowWork): it is not closed under the operation.
class VLDelayedProgress {
public:
    /// Seconds on a steady clock; tests pass their own.
    using Clock = std::function<double()>;
    static constexpr double showDelay = 0.5;

    VLDelayedProgress(QWidget* parent, const QString& title, int stepCount = 0, Clock clock = {});
    ~VLDelayedProgress();
    VLDelayedProgress(const VLDelayedProgress&) = delete;
    VLDelayedProgress& operator=(const VLDelayedProgress&) = delete;

    /// Shows the dialog at the first step, without waiting: for an operation known to be long before it starts,
    /// whose steps may be seconds apart.
    void showAtFirstStep() { delay_ = 0; }
    /// The operation reached its next piece of work, described by `label`.
    void step(const QString& label);
    /// The operation reached a piece of work, described by `label`, with `done` pieces of `count` finished: the
    /// bar shows that many of that many (a count known only once the work has begun).
    void step(const QString& label, int done, int count);
    /// The dialog, once shown; nullptr before, and after it went with its window until the next step.
    QProgressDialog* dialog() const;
    /// The work is done: the dialog goes now, before what the work made takes the screen, and no later step shows
    /// it again.
    void close();

private:
    /// Makes the dialog, not yet shown.
    void makeDialog();

    VLBusyPointer busy_;
    VLWindowWork work_;
    /// The steps let the event loop run, in which the window may close and go, with the dialog it holds: the next
    /// step then shows the dialog anew, over no window.
    QPointer<QWidget> parent_;
    QString title_;
    int stepCount_;
    int stepsDone_ = 0;
    Clock clock_;
    double start_;
    double delay_ = showDelay;
    QPointer<QProgressDialog> dialog_;
    bool closed_ = false;
};
