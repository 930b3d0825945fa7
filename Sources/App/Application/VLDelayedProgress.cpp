#include "VLDelayedProgress.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QProgressDialog>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include <chrono>

namespace {
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// The room a title bar takes beside its title, for its buttons and margins, in lines of its text.
constexpr int titleBarButtonsInLines = 8;

/// How long a dialog just shown may take to come on screen before the work goes on without it.
constexpr int onScreenMilliseconds = 250;

/// Ends `loop` when `window` comes on screen.
class ExposureWatch : public QObject {
public:
    ExposureWatch(QWindow& window, QEventLoop& loop) : loop_(loop) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            loop_.quit();
        return false;
    }

private:
    QEventLoop& loop_;
};

/// Lets the window system put `dialog`, just shown, on screen: returns once it is exposed, once it went (its
/// window closed meanwhile), or after `onScreenMilliseconds`. Only repaints and the window system's answers run
/// meanwhile, never the user's input.
void waitUntilOnScreen(QProgressDialog& dialog) {
    QWindow* window = dialog.windowHandle();
    if (!window || window->isExposed())
        return;
    QEventLoop loop;
    const ExposureWatch watch(*window, loop);
    QObject::connect(&dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(onScreenMilliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

VLBusyPointer::VLBusyPointer() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

VLBusyPointer::~VLBusyPointer() {
    QApplication::restoreOverrideCursor();
}

VLDelayedProgress::VLDelayedProgress(QWidget* parent, const QString& title, int stepCount, Clock clock)
    : work_(parent), parent_(parent), title_(title), stepCount_(stepCount < 0 ? 0 : stepCount),
      clock_(clock ? std::move(clock) : Clock(steadySeconds)), start_(clock_()) {}

VLDelayedProgress::~VLDelayedProgress() {
    delete dialog_;
}

void VLDelayedProgress::close() {
    closed_ = true;
    delete dialog_;
}

QProgressDialog* VLDelayedProgress::dialog() const {
    return dialog_;
}

void VLDelayedProgress::makeDialog() {
    // The work cannot be interrupted half way (a half-read document, a half-written package), so the dialog has
    // no Cancel button.
    dialog_ = new QProgressDialog(title_, QString(), 0, stepCount_, parent_);
    dialog_->setWindowTitle(title_);
    dialog_->setWindowModality(parent_ ? Qt::WindowModal : Qt::ApplicationModal);
    dialog_->setMinimumDuration(0);
    // The window manager shortens a title longer than its bar ("Openi… rge"): the dialog is wide enough for the
    // whole title, in the bold face title bars use, beside the bar's buttons.
    QFont titleFont = dialog_->font();
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    dialog_->setMinimumWidth(std::max(dialog_->sizeHint().width(),
                                      title.horizontalAdvance(title_) + titleBarButtonsInLines * title.height()));
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
}

void VLDelayedProgress::step(const QString& label, int done, int count) {
    stepCount_ = std::max(count, 0);
    if (dialog_ && dialog_->maximum() != stepCount_)
        dialog_->setRange(0, stepCount_);
    // The step below counts the piece it reaches.
    stepsDone_ = std::clamp(done, 0, stepCount_) - 1;
    step(label);
}

void VLDelayedProgress::step(const QString& label) {
    ++stepsDone_;
    if (closed_)
        return;
    if (!dialog_) {
        if (clock_() - start_ < delay_)
            return;
        makeDialog();
    }
    dialog_->setLabelText(label.isEmpty() ? title_ : title_ + QStringLiteral("\n") + label);
    if (stepCount_ > 0)
        dialog_->setValue(std::min(stepsDone_, stepCount_));
    if (!dialog_->isVisible()) {
        dialog_->show();
        // The window system puts it on screen when it answers; the next step may be seconds away, and until the
        // dialog is drawn the user sees nothing of it.
        waitUntilOnScreen(*dialog_);
    }
    // Repaint only: the user must not start another operation on the document in the middle of this one.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
