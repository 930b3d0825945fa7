#pragma once
// Header-only: included by user-interface tests, which link Qt; the rest of the support code does not.
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

/// How long a modal window may stand before a test gives up on it: once answered, or while it is not the one
/// awaited. Far more than any dialog needs to come and go on a loaded machine, far less than a hung CI run.
inline constexpr std::chrono::milliseconds kModalAnswerLimit{10000};

/// What a modal window shows, for a failure message: its class and title, a message box's text, and where a file
/// dialog stands (folder, file name field, the first entries it lists).
inline std::string describeModalWindow(QWidget& window) {
    std::string text =
        std::string(window.metaObject()->className()) + " \"" + window.windowTitle().toStdString() + "\"";
    if (auto* box = qobject_cast<QMessageBox*>(&window))
        text += " saying \"" + box->text().toStdString() + "\"";
    if (auto* dialog = qobject_cast<QFileDialog*>(&window)) {
        text += " in " + dialog->directory().absolutePath().toStdString();
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            text += " with the file name \"" + name->text().toStdString() + "\"";
        if (auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView")); list && list->model()) {
            QStringList names;
            const QModelIndex folder = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(folder) && row < 10; ++row)
                names << list->model()->index(row, 0, folder).data().toString();
            text += ", listing [" + names.join(QStringLiteral(", ")).toStdString() + "]";
        }
    }
    return text;
}

/// Chooses `path` in a file dialog as a user typing it would: the whole path in the file-name field, then accept.
/// Selecting the file instead (QFileDialog::selectFile) depends on timing: once the file name field has the focus
/// it is left empty and the selection cleared, so the accept finds nothing to choose and the dialog stays open.
inline void chooseInFileDialog(QFileDialog& dialog, const QString& path) {
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) {
        ADD_FAILURE() << "the file dialog has no file name field to type " << path.toStdString() << " into";
        dialog.reject();
        return;
    }
    name->setText(path);
    static_cast<QDialog&>(dialog).accept(); // the dialog's own accept, as its Open or Save button calls it
}

/// Answers the next modal window of one class while the code under test runs its modal loop, and makes sure that
/// loop ends. The window is looked for on a timer from the moment this is made; the answer runs from the window's
/// own event loop, outside the timer, so that an answer which opens another modal window can be watched too.
///
/// No test waits without end: as long as this is kept, a window still open `limit` after its answer, or any other
/// modal window that stays on top that long, fails the test with what it shows and is closed (rejected), so its
/// loop returns. Ending the watch (the destructor) fails the test when no window of the class came up.
class ModalAnswer {
public:
    ModalAnswer(std::string awaited, std::function<bool(QWidget&)> answerIfAwaited, std::chrono::milliseconds limit)
        : state_(std::make_unique<State>()) {
        state_->awaited = std::move(awaited);
        state_->answerIfAwaited = std::move(answerIfAwaited);
        state_->limit = limit;
        State* state = state_.get();
        state->timer.setInterval(20);
        QObject::connect(&state->timer, &QTimer::timeout, &state->timer, [state] { state->look(); });
        state->timer.start();
    }
    ModalAnswer(ModalAnswer&&) = default;
    ModalAnswer& operator=(ModalAnswer&&) = delete;
    ~ModalAnswer() {
        if (state_ && !state_->answered)
            ADD_FAILURE() << "no " << state_->awaited << " came up to be answered";
    }

    /// Whether the awaited window came up and was answered.
    bool answered() const { return state_->answered; }

private:
    struct State {
        std::string awaited;
        std::function<bool(QWidget&)> answerIfAwaited;
        std::chrono::milliseconds limit{};
        QTimer timer;
        bool answered = false;
        QPointer<QWidget> answeredWindow;
        std::chrono::steady_clock::time_point answeredAt;
        QPointer<QWidget> onTop; // the modal window seen on top, and since when
        std::chrono::steady_clock::time_point onTopSince;
        int closingAttempts = 0;

        void look() {
            const auto now = std::chrono::steady_clock::now();
            QWidget* modal = QApplication::activeModalWidget();
            if (!answered && modal && answerIfAwaited(*modal)) {
                answered = true;
                answeredWindow = modal;
                answeredAt = now;
                return;
            }
            if (!modal) {
                onTop = nullptr;
                return;
            }
            if (modal != onTop) {
                onTop = modal;
                onTopSince = now;
                closingAttempts = 0;
            }
            // A window on top that is not going away: the answered one, or another above it or in its place.
            const bool answeredStillOpen = answeredWindow && answeredWindow->isVisible();
            if (now - onTopSince <= limit && !(answeredStillOpen && now - answeredAt > limit))
                return;
            if (modal == answeredWindow)
                ADD_FAILURE() << "the " << describeModalWindow(*modal) << " was still open " << limit.count()
                              << " ms after its answer; closed to end the test";
            else
                ADD_FAILURE() << "the " << describeModalWindow(*modal) << " stood in the way "
                              << (answered ? "after the answered " : "of the awaited ") << awaited << " for "
                              << limit.count() << " ms; closed to end the test";
            close(*modal);
            onTopSince = answeredAt = now;
        }

        // Rejects the window; one that refuses (an overridden reject or close) is ended by its base class.
        void close(QWidget& window) {
            auto* dialog = qobject_cast<QDialog*>(&window);
            if (dialog && closingAttempts++ == 0)
                dialog->reject();
            else if (dialog)
                dialog->QDialog::done(QDialog::Rejected);
            else if (closingAttempts++ == 0)
                window.close();
            else
                window.hide();
        }
    };
    std::unique_ptr<State> state_;
};

/// Answers the next modal window that `matches` accepts with `act` (see ModalAnswer); `awaited` names the window in
/// failure messages. For modal windows that are no dialog class of their own; keep the result until the code that
/// runs the window has returned.
[[nodiscard]] inline ModalAnswer answerModalWindow(std::string awaited, std::function<bool(QWidget&)> matches,
                                                   std::function<void(QWidget&)> act,
                                                   std::chrono::milliseconds limit = kModalAnswerLimit) {
    return ModalAnswer(
        std::move(awaited),
        [matches = std::move(matches), act = std::move(act)](QWidget& window) {
            if (!matches(window))
                return false;
            // From the window's event loop, not from inside the timer that found it: Qt does not fire a timer
            // again while its own call is still running, and the answer may open a modal window of its own.
            QMetaObject::invokeMethod(
                &window,
                [act, window = QPointer<QWidget>(&window)] {
                    if (window && window->isVisible())
                        act(*window);
                },
                Qt::QueuedConnection);
            return true;
        },
        limit);
}

/// Answers the next modal window of class `Dialog` with `act` (see ModalAnswer); keep the result until the code
/// that runs the window has returned.
template <class Dialog>
[[nodiscard]] ModalAnswer answerModal(std::function<void(Dialog&)> act,
                                      std::chrono::milliseconds limit = kModalAnswerLimit) {
    return answerModalWindow(
        Dialog::staticMetaObject.className(), [](QWidget& window) { return qobject_cast<Dialog*>(&window) != nullptr; },
        [act = std::move(act)](QWidget& window) { act(*qobject_cast<Dialog*>(&window)); }, limit);
}

/// Answers the next modal window of class `Dialog` with `key`, pressed as the user presses it: the key goes to the
/// window that has the keyboard focus, which must be the dialog within `limit` (a dialog that never gets the
/// keyboard fails the test, and the key goes nowhere). `inspect` looks at the dialog first.
template <class Dialog>
[[nodiscard]] ModalAnswer answerModalWithKey(Qt::Key key, std::function<void(Dialog&)> inspect = {},
                                             std::chrono::milliseconds limit = kModalAnswerLimit) {
    return answerModal<Dialog>(
        [key, inspect = std::move(inspect), limit](Dialog& dialog) {
            if (inspect)
                inspect(dialog);
            QPointer<Dialog> open(&dialog);
            const bool focused = QTest::qWaitFor(
                [&] { return !open || (open->windowHandle() && QGuiApplication::focusWindow() == open->windowHandle()); },
                int(limit.count()));
            if (!open)
                return;
            if (!focused || !QGuiApplication::focusWindow()) {
                ADD_FAILURE() << "the " << describeModalWindow(dialog) << " never got the keyboard";
                return;
            }
            QTest::keyClick(QGuiApplication::focusWindow(), key);
        },
        limit);
}
