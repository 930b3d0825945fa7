// The assembled program's questions, alerts and file dialogs as a user meets them, answered with the keys and
// buttons of the program's own dialogs. While another window shows an alert or a question of its own, Quit brings
// that forward and waits for it, then goes on: no window is closed under its own dialog, and a Cancel at a close
// question keeps every window with its work. A command whose dialog is up does not start a second time.
#include "MenuTestSupport.h"
#include "ModalAnswer.h"
#include "ShellTestSupport.h"
#include "TestFolder.h"
#include "VLDocument.h"
#include "VLDocumentController.h"
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"

#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

/// The program's question or alert over `window` that reads `text`, found among the top-level windows as the
/// user sees it; nullptr when none is shown.
QMessageBox* messageOver(const QWidget* window, const QString& text) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (box && box->isVisible() && box->parentWidget() == window && box->text() == text)
            return box;
    }
    return nullptr;
}

/// Whether `box` has the keyboard: the window the user's keys go to.
bool hasKeyboard(const QMessageBox* box) {
    return box && box->windowHandle() && QGuiApplication::focusWindow() == box->windowHandle();
}

/// Answers the message over `window` that reads `text` by `answer`, as the user does, once it is up and has the
/// keyboard (see ModalAnswer).
[[nodiscard]] ModalAnswer answerMessage(std::string what, const QWidget* window, const QString& text,
                                        std::function<void(QMessageBox&)> answer) {
    return answerModalWindow(
        std::move(what), [window, text](QWidget& shown) { return &shown == messageOver(window, text); },
        [answer = std::move(answer)](QWidget& shown) {
            QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(&shown);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !box || hasKeyboard(box); })) << "it never got the keyboard";
            if (box)
                answer(*box);
        });
}
std::function<void(QMessageBox&)> pressing(Qt::Key key) {
    return [key](QMessageBox&) { QTest::keyClick(QGuiApplication::focusWindow(), key); };
}
std::function<void(QMessageBox&)> clicking(QMessageBox::StandardButton button) {
    return [button](QMessageBox& box) { QTest::mouseClick(box.button(button), Qt::LeftButton); };
}

/// Two document windows of the program, asking with its own dialogs: A, a new document or one opened from a
/// package of the test, and B, a new document with unsaved changes.
struct TwoWindows {
    explicit TwoWindows(bool aFromPackage = false) {
        if (aFromPackage) {
            EXPECT_TRUE(writeEmptyDocuments(folder.path(), {"A"}));
            a = shell.documents.openDocumentAtPath(folder.path() / "A.velora");
        } else {
            a = shell.documents.newDocument();
        }
        b = shell.documents.newDocument();
        b->document()->addMorphTarget();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(a->window()));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(b->window()));
    }

    ShellFixture shell{ShellPrompts::program};
    TestFolder folder{"assembled-quit"};
    QPointer<VLDocumentWindowController> a, b;
    QSignalSpy quits{&shell.documents, &VLDocumentController::lastDocumentClosed};

    /// The question about the unsaved changes of `window`'s document.
    QString closeQuestion(const VLDocumentWindowController* window) const {
        return VLLocalizedText("save_changes_message", shell.documents.displayName(window));
    }
    static void activate(VLDocumentWindowController& window) {
        window.window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
    }
    /// Ctrl+Q pressed in `window`, which the user clicked first.
    static void pressQuitIn(VLDocumentWindowController& window) {
        activate(window);
        QTest::keyClick(window.window(), Qt::Key_Q, Qt::ControlModifier);
    }
    std::vector<VLDocumentWindowController*> open() const { return shell.documents.documents(); }
};

} // namespace

// An alert or a question of the application over A, Ctrl+Q in B: A is not closed under its alert (the alert would
// go with the window inside its own event loop), the alert comes forward with the keyboard, and Quit waits for it;
// once it is answered, quitting goes on: A closes, and a Cancel at B's question keeps B with its unsaved work.
TEST(AssembledWindowDialogs, QuitWaitsForTheAlertOrQuestionOfAnotherWindowThenGoesOn) {
    struct Case {
        const char* what;
        bool aFromPackage; ///< and changed since, so that File > Revert to Saved applies
        const char* menuKey;
        const char* itemKey;
        const char* messageKey; ///< the text of the alert or question over A
        Qt::Key answer;         ///< how the user answers it
        bool asksAboutA;        ///< A still has unsaved changes then: quitting asks, and the user says Don't Save
    };
    const Case cases[] = {
        {"Help > Check for Updates, OK", false, "menu_help", "menu_check_updates", "check_updates_message",
         Qt::Key_Return, false},
        {"File > Revert to Saved, cancelled", true, "menu_file", "menu_revert", "revert_message", Qt::Key_Escape, true},
        {"File > Revert to Saved, reverted", true, "menu_file", "menu_revert", "revert_message", Qt::Key_Return, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoWindows w(c.aFromPackage);
        if (c.aFromPackage)
            w.a->document()->addMorphTarget();
        TwoWindows::activate(*w.a);
        const VLDocumentWindowController* originalA = w.a;

        const ModalAnswer bCancels = answerMessage("B's close question", w.b->window(), w.closeQuestion(w.b),
                                                   pressing(Qt::Key_Escape));
        std::optional<ModalAnswer> aDontSave;
        if (c.asksAboutA)
            aDontSave.emplace(answerMessage("A's close question", w.a->window(), w.closeQuestion(w.a),
                                            clicking(QMessageBox::Discard)));
        bool aOpenUnderItsAlert = false, bAskedBeforeTheAlertEnded = true;
        const ModalAnswer alert = answerMessage(c.messageKey, w.a->window(), VLLocalizedText(c.messageKey),
                                                [&](QMessageBox& box) {
                                                    QPointer<QMessageBox> shown = &box;
                                                    TwoWindows::pressQuitIn(*w.b);
                                                    // Quit brings the alert forward, with the keyboard.
                                                    EXPECT_TRUE(QTest::qWaitFor([&] { return hasKeyboard(shown); }));
                                                    aOpenUnderItsAlert = w.a && w.a->window()->isVisible();
                                                    bAskedBeforeTheAlertEnded = bCancels.answered();
                                                    if (hasKeyboard(shown))
                                                        QTest::keyClick(QGuiApplication::focusWindow(), c.answer);
                                                });

        ASSERT_TRUE(chooseMenuItem(*w.a, c.menuKey, c.itemKey));
        ASSERT_TRUE(alert.answered());
        EXPECT_TRUE(aOpenUnderItsAlert) << "no window is closed under its own alert";
        EXPECT_FALSE(bAskedBeforeTheAlertEnded) << "quitting waits for the alert";

        // Quitting went on once the alert was answered: A closed (or, reverted, its window made way for the saved
        // state's, which quitting reaches after B), B was asked, and the Cancel kept it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return bCancels.answered() && !w.shell.documents.isQuitting(); }));
        const auto open = w.open();
        EXPECT_EQ(std::count(open.begin(), open.end(), originalA), 0);
        ASSERT_TRUE(w.b);
        EXPECT_EQ(std::count(open.begin(), open.end(), w.b.data()), 1);
        EXPECT_TRUE(w.b->document()->isDocumentEdited()) << "B keeps its unsaved work";
        EXPECT_EQ(w.quits.count(), 0);
    }
}

// A's own close question is open (Ctrl+W on its unsaved changes), Ctrl+Q in B: Quit brings that question forward
// and waits for it. Answered Don't Save, quitting goes on to B, and the program ends; answered Cancel, A stays, B
// is not asked, and quitting is called off.
TEST(AssembledWindowDialogs, QuitWhileAWindowsCloseQuestionIsOpenWaitsForItsAnswerThenGoesOn) {
    struct Case {
        const char* what;
        QMessageBox::StandardButton aAnswer;
        bool quits;
    };
    const Case cases[] = {
        {"A's question answered Don't Save", QMessageBox::Discard, true},
        {"A's question answered Cancel", QMessageBox::Cancel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoWindows w;
        w.a->document()->addMorphTarget();
        std::optional<ModalAnswer> bDontSave;
        if (c.quits)
            bDontSave.emplace(answerMessage("B's close question", w.b->window(), w.closeQuestion(w.b),
                                            clicking(QMessageBox::Discard)));
        bool bAskedBeforeAAnswered = true;
        const ModalAnswer aAnswer =
            answerMessage("A's close question", w.a->window(), w.closeQuestion(w.a), [&](QMessageBox& box) {
                QPointer<QMessageBox> shown = &box;
                TwoWindows::pressQuitIn(*w.b);
                EXPECT_TRUE(QTest::qWaitFor([&] { return hasKeyboard(shown); })) << "Quit brings A's question forward";
                bAskedBeforeAAnswered = bDontSave && bDontSave->answered();
                if (shown)
                    QTest::mouseClick(shown->button(c.aAnswer), Qt::LeftButton);
            });

        TwoWindows::activate(*w.a);
        QTest::keyClick(w.a->window(), Qt::Key_W, Qt::ControlModifier);
        ASSERT_TRUE(aAnswer.answered());
        EXPECT_FALSE(bAskedBeforeAAnswered) << "Quit waits for A's answer";

        if (c.quits) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return w.open().empty(); })) << "quitting went on to B";
            EXPECT_EQ(w.quits.count(), 1) << "the program ends";
        } else {
            QCoreApplication::processEvents(); // where quitting would go on
            EXPECT_EQ(w.open(), (std::vector<VLDocumentWindowController*>{w.a, w.b}));
            EXPECT_FALSE(w.shell.documents.isQuitting()) << "a Cancel calls quitting off";
            EXPECT_EQ(messageOver(w.b->window(), w.closeQuestion(w.b)), nullptr);
            EXPECT_EQ(w.quits.count(), 0);
        }
    }
}


// A command that shows a dialog, chosen again while its dialog is up (the second click of a double click on its
// menu item, which reaches the menu behind the dialog; its shortcut in the other window) does not start again
// inside its own dialog: one dialog stays up, it has the keyboard, and Escape ends it and the command.
TEST(AssembledWindowDialogs, ACommandWhoseDialogIsUpDoesNotStartAgain) {
    struct Case {
        const char* what;
        const char* menuKey;
        const char* itemKey;
        /// Chooses the command again while its dialog is up: `menu` is the menu it was chosen in, at `item`.
        std::function<void(TwoWindows&, QMenu& menu, QPoint item)> chooseAgain;
        /// Whether a top-level window is that command's dialog.
        std::function<bool(QWidget&)> isItsDialog;
    };
    const auto fileDialog = [](QWidget& window) { return qobject_cast<QFileDialog*>(&window) != nullptr; };
    const auto updatesAlert = [](QWidget& window) {
        auto* box = qobject_cast<QMessageBox*>(&window);
        return box && box->text() == VLLocalizedText("check_updates_message");
    };
    const auto clickAgain = [](TwoWindows&, QMenu& menu, QPoint item) {
        QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, item);
    };
    const auto shortcutInB = [](QKeySequence::StandardKey command) {
        return [command](TwoWindows& w, QMenu&, QPoint) {
            TwoWindows::activate(*w.b);
            const QKeyCombination keys = QKeySequence(command)[0];
            QTest::keyClick(w.b->window(), keys.key(), keys.keyboardModifiers());
        };
    };
    const Case cases[] = {
        {"File > Open, double-clicked", "menu_file", "menu_open", clickAgain, fileDialog},
        {"File > Open, then Ctrl+O in the other window", "menu_file", "menu_open",
         shortcutInB(QKeySequence::Open), fileDialog},
        {"Help > Check for Updates, double-clicked", "menu_help", "menu_check_updates", clickAgain, updatesAlert},
        {"File > Save As, double-clicked", "menu_file", "menu_save_as", clickAgain, fileDialog},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoWindows w;
        TwoWindows::activate(*w.a);
        const auto shownDialogs = [&] {
            std::vector<QWidget*> shown;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && c.isItsDialog(*top))
                    shown.push_back(top);
            return shown;
        };
        // A second dialog is counted, and closed at once, so that the first one can be answered.
        size_t most = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const auto shown = shownDialogs();
            most = std::max(most, shown.size());
            if (shown.size() > 1)
                if (auto* second = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    second->reject();
        });
        watch.start(10);

        QMenu* menu = clickMenuTitle(*w.a, c.menuKey);
        ASSERT_NE(menu, nullptr);
        QAction* item = itemReading(*menu, VLLocalizedText(c.itemKey));
        ASSERT_NE(item, nullptr);
        const QPoint at = menu->actionGeometry(item).center();
        bool typedIntoIt = false;
        const ModalAnswer answer = answerModalWindow(c.what, c.isItsDialog, [&](QWidget& dialog) {
            QPointer<QWidget> first = &dialog;
            c.chooseAgain(w, *menu, at);
            most = std::max(most, shownDialogs().size());
            // The one dialog has the keyboard: Escape, typed as the user types it, ends it.
            typedIntoIt = QTest::qWaitFor([&] {
                return first && first->windowHandle() && QGuiApplication::focusWindow() == first->windowHandle();
            });
            if (typedIntoIt)
                QTest::keyClick(first, Qt::Key_Escape);
        });
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(answer.answered());
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownDialogs().empty(); })) << "Escape ended the command";
        EXPECT_EQ(most, 1u) << "one dialog at a time";
        EXPECT_TRUE(typedIntoIt) << "the dialog has the keyboard";
    }
}
