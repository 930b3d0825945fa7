#include "VLWindowBusy.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

/// The work running now, in the order it began.
std::vector<const VLWindowWork*>& runningWork() {
    static std::vector<const VLWindowWork*> work;
    return work;
}

/// What waits for some work to end, and the object it waits under.
struct Waiting {
    QPointer<QObject> context;
    std::function<void()> then;
};
std::vector<Waiting>& waitingForWork() {
    static std::vector<Waiting> waiting;
    return waiting;
}

/// Whether `widget` is `window` or belongs to it: its parent, or its parent's parent and so on, is `window`, across
/// windows (a question over a sheet over the window).
bool belongsTo(const QWidget* widget, const QWidget* window) {
    for (; widget && window; widget = widget->parentWidget())
        if (widget == window)
            return true;
    return false;
}

/// How many parents `widget` has: of two dialogs over one window, the one over the other has more.
int parentCount(const QWidget* widget) {
    int count = 0;
    for (widget = widget->parentWidget(); widget; widget = widget->parentWidget())
        ++count;
    return count;
}

/// Queues its call, once, under its context, when the dialog it watches hides or goes.
class DialogEndWatch : public QObject {
public:
    DialogEndWatch(QWidget& dialog, QObject* context, std::function<void()> then)
        : QObject(&dialog), context_(context), then_(std::move(then)) {
        dialog.installEventFilter(this);
    }
    ~DialogEndWatch() override { end(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            end();
            deleteLater();
        }
        return false;
    }

private:
    void end() {
        if (!then_)
            return;
        std::function<void()> then = std::move(then_);
        then_ = nullptr;
        // Two turns of the event loop later: the turn in which the dialog ended may still be one of its own loop,
        // and the code that ran it goes on (and may begin its next question or work) only once that loop returned.
        if (context_)
            QTimer::singleShot(0, context_.data(), [context = context_.data(), then = std::move(then)] {
                QTimer::singleShot(0, context, then);
            });
    }

    QPointer<QObject> context_;
    std::function<void()> then_;
};

} // namespace

VLWindowWork::VLWindowWork(QWidget* window) : window_(window) { runningWork().push_back(this); }

VLWindowWork::~VLWindowWork() {
    auto& work = runningWork();
    work.erase(std::find(work.begin(), work.end(), this));
    // Each waiting one looks again: other work may still run over its window.
    std::vector<Waiting> waiting = std::move(waitingForWork());
    waitingForWork().clear();
    for (Waiting& waiter : waiting)
        if (waiter.context)
            QTimer::singleShot(0, waiter.context.data(), std::move(waiter.then));
}

bool VLWindowWork::runsOver(const QWidget* window) {
    const auto& work = runningWork();
    return std::any_of(work.begin(), work.end(),
                       [window](const VLWindowWork* piece) { return belongsTo(piece->window_, window); });
}

QWidget* VLDialogOver(const QWidget* window) {
    QWidget* onTop = nullptr;
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
        if (candidate == window || !candidate->isVisible() || candidate->windowModality() == Qt::NonModal ||
            !belongsTo(candidate->parentWidget(), window))
            continue;
        if (!onTop || parentCount(candidate) > parentCount(onTop))
            onTop = candidate;
    }
    return onTop;
}

bool VLWindowIsBusy(const QWidget* window) { return VLDialogOver(window) || VLWindowWork::runsOver(window); }

void VLWhenWindowIsFree(QWidget* window, QObject* context, std::function<void()> then) {
    if (!VLWindowIsBusy(window)) {
        then();
        return;
    }
    // Looked at again once what keeps the window busy now ended: another question or work may follow it.
    auto again = [window = QPointer<QWidget>(window), context = QPointer<QObject>(context), then = std::move(then)] {
        if (!context)
            return;
        if (window)
            VLWhenWindowIsFree(window, context, then);
        else
            then();
    };
    if (QWidget* dialog = VLDialogOver(window))
        new DialogEndWatch(*dialog, context, std::move(again));
    else
        waitingForWork().push_back({context, std::move(again)});
}
