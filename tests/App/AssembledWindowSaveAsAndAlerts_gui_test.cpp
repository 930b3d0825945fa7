// The program's own dialogs and alerts over the assembled document window: Save As starts beside the document
// and has its keys on every desktop, and an alert shows its whole title and comes up over the middle of its
// window, also one that a window manager maximises while the alert comes up.
#include "MenuTestSupport.h"
#include "NSUserDefaults.h"
#include "ModalAnswer.h"
#include "ShellTestSupport.h"
#include "TestFolder.h"
#include "VLDialogFolders.h"
#include "VLInterfaceText.h"
#include "VLUserPrompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace fs = std::filesystem;

namespace {

/// The folder the next document dialog starts in, opened with Ctrl+Shift+S in `window` and cancelled.
QString saveAsStartsIn(VLDocumentWindowController& window) {
    window.window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
    QString folder;
    const ModalAnswer answer = answerModal<QFileDialog>([&](QFileDialog& dialog) {
        folder = dialog.directory().absolutePath();
        dialog.reject();
    });
    QTest::keyClick(window.window(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !folder.isEmpty(); }));
    return folder;
}

} // namespace

TEST(AssembledWindowSaveAsAndAlerts, SaveAsWithCtrlShiftSStartsBesideTheDocumentNotInTheLastMediaFolder) {
    NewDocumentWindow w("dialogs-save-as");
    const fs::path mine = w.folder.path() / "mine", media = w.folder.path() / "media",
                   other = w.folder.path() / "other";
    for (const fs::path& folder : {mine, media, other})
        fs::create_directories(folder);
    // The user last took a picture from one folder and last chose a document in another.
    VLNoteDialogChoice(VLDialogFolderKind::media, media / "picture.png");
    VLNoteDialogChoice(VLDialogFolderKind::documents, other / "Other.velora");

    // A document never saved starts where documents were last chosen.
    w.shell.prompts.showsDocumentDialogs = true;
    EXPECT_EQ(saveAsStartsIn(*w.controller), qtext(other));

    // Saved in a folder of its own, it starts there.
    w.shell.prompts.showsDocumentDialogs = false;
    w.shell.prompts.saveAnswer = VLSaveDestination{mine / "Mine.velora", false};
    ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_file", "menu_save"));
    ASSERT_TRUE(fs::exists(mine / "Mine.velora"));
    VLNoteDialogChoice(VLDialogFolderKind::documents, other / "Other.velora");
    w.shell.prompts.showsDocumentDialogs = true;
    EXPECT_EQ(saveAsStartsIn(*w.controller), qtext(mine));
    EXPECT_EQ(w.shell.prompts.saveFolder, mine);
}

TEST(AssembledWindowSaveAsAndAlerts, AnAlertWithAShortMessageIsWideEnoughForItsTitleBesideTheTitleBarsButtons) {
    NewDocumentWindow w("dialogs-title");
    // The export's closing message for a movie at a short path: the title is longer than the words.
    const QString title = VLLocalizedText("render_done_title");
    const QString message = VLLocalizedText("render_done_movie", QStringLiteral("/m.mov"));
    int width = 0, needed = 0;
    QString shownTitle;
    const ModalAnswer answer = answerModal<QMessageBox>([&](QMessageBox& alert) {
        shownTitle = alert.windowTitle();
        width = alert.width();
        // The title in a bold title-bar font a size up, as window managers draw it, with room for an icon and
        // three buttons as wide as the bar is high.
        QFont font = QApplication::font("QMdiSubWindowTitleBar");
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.25);
        const QFontMetrics metrics(font);
        needed = metrics.horizontalAdvance(title) + 4 * 2 * metrics.height();
        alert.accept();
    });
    VLQtUserPrompts().inform(w.controller->window(), title, message);
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(shownTitle, title);
    EXPECT_GE(width, needed);
}

TEST(AssembledWindowSaveAsAndAlerts, TheUnsavedChangesAlertComesUpOverTheMiddleOfItsWindowAndFollowsItWhenMaximised) {
    NewDocumentWindow w("dialogs-placement");
    QMainWindow* window = w.controller->window();
    // Where the window was before the user maximised it: the lower right of the screen.
    const QRect free = window->screen()->availableGeometry();
    window->setGeometry(free.x() + free.width() / 2, free.y() + free.height() / 2, free.width() / 3, free.height() / 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->geometry().topLeft().x() >= free.width() / 2 - 50; }));
    const auto offCentre = [window](const QWidget& alert) {
        return (alert.frameGeometry().center() - window->frameGeometry().center()).manhattanLength();
    };
    int first = -1, afterMaximising = -1;
    bool inside = false;
    const ModalAnswer answer = answerModal<QMessageBox>([&](QMessageBox& alert) {
        QTest::qWaitFor([&] { return offCentre(alert) <= 4; });
        first = offCentre(alert);
        // The window manager gives the window its maximised size only now.
        window->setGeometry(free);
        QTest::qWaitFor([&] { return window->geometry() == free && offCentre(alert) <= 4; });
        afterMaximising = offCentre(alert);
        inside = window->frameGeometry().contains(alert.frameGeometry());
        alert.button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(VLQtUserPrompts().askSaveChanges(window, QStringLiteral("Untitled")), VLSaveChangesAnswer::cancel);
    ASSERT_TRUE(answer.answered());
    EXPECT_LE(first, 4) << "over the middle of its window";
    EXPECT_LE(afterMaximising, 4) << "still over the middle once the window is maximised";
    EXPECT_TRUE(inside);
}

TEST(AssembledWindowSaveAsAndAlerts, CtrlSOnAnUntitledWindowNeverEditedAsksWhereToSaveIt) {
    NewDocumentWindow w("dialogs-ctrl-s");
    ASSERT_FALSE(w.document.isDocumentEdited());
    w.shell.prompts.showsDocumentDialogs = true;
    w.controller->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.controller->window()));
    bool asked = false;
    const ModalAnswer answer = answerModal<QFileDialog>([&](QFileDialog& dialog) {
        asked = dialog.acceptMode() == QFileDialog::AcceptSave;
        chooseInFileDialog(dialog, qtext(w.folder.path() / "First"));
    });
    QTest::keyClick(w.controller->window(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.answered(); }, 10000));
    EXPECT_TRUE(asked);
    EXPECT_EQ(w.shell.documents.fileURL(w.controller), w.folder.path() / "First.velora");
    EXPECT_TRUE(fs::is_directory(w.folder.path() / "First.velora"));
}

TEST(AssembledWindowSaveAsAndAlerts, TheSaveDialogsButtonSaysSaveForAnExistingDocumentsNameTyped) {
    NewDocumentWindow w("dialogs-save-words");
    writeDocument(w.folder.path() / "Existing.velora", 16);
    w.shell.prompts.showsDocumentDialogs = true;
    QStringList buttonTexts;
    const ModalAnswer answer = answerModal<QFileDialog>([&](QFileDialog& dialog) {
        dialog.setDirectory(qtext(w.folder.path()));
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_TRUE(name && buttons);
        QPushButton* save = buttons->button(QDialogButtonBox::Save);
        ASSERT_NE(save, nullptr);
        // The name of an existing document typed, with and without its extension: the button saves (and asks
        // to replace), it does not open the package as a folder.
        for (const QString& typed : {QStringLiteral("Existing.velora"), QStringLiteral("Existing")}) {
            name->setFocus();
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(name, typed);
            // Once the dialog's list has caught up with the typing.
            EXPECT_TRUE(QTest::qWaitFor([&] { return save->text() == QFileDialog::tr("&Save"); }, 10000)) << typed.toStdString();
            QCoreApplication::processEvents();
            buttonTexts << save->text();
        }
        dialog.reject();
    });
    QAction* saveAs = itemNamed(menuNamed(*w.controller, "menu_file"), VLLocalizedText("menu_save_as"));
    ASSERT_NE(saveAs, nullptr);
    saveAs->trigger();
    EXPECT_EQ(buttonTexts, QStringList({QFileDialog::tr("&Save"), QFileDialog::tr("&Save")}));
}

TEST(AssembledWindowSaveAsAndAlerts, OpenRecentNamesTheFolderOfDocumentsOfTheSameName) {
    NewDocumentWindow w("dialogs-recent");
    for (const char* folder : {"a", "b"}) {
        fs::create_directories(w.folder.path() / folder);
        ASSERT_NE(w.shell.documents.openDocumentAtPath(writeDocument(w.folder.path() / folder / "doc.velora", 16)),
                  nullptr);
    }
    ASSERT_NE(w.shell.documents.openDocumentAtPath(writeDocument(w.folder.path() / "other.velora", 16)), nullptr);
    QMenu* recent = itemNamed(menuNamed(*w.controller, "menu_file"), VLLocalizedText("menu_open_recent"))->menu();
    ASSERT_NE(recent, nullptr);
    emit recent->aboutToShow();
    QStringList titles;
    for (QAction* item : recent->actions())
        if (!item->isSeparator())
            titles << withoutAccessLetter(item->text());
    // The home folder is written "~", as a shell writes it.
    QString shown = qtext(w.folder.path());
    if (shown.startsWith(QDir::homePath() + QLatin1Char('/')))
        shown = QStringLiteral("~") + shown.mid(QDir::homePath().size());
    EXPECT_EQ(titles.mid(0, 3), QStringList({QStringLiteral("other"), QStringLiteral("doc — ") + shown + "/b",
                                             QStringLiteral("doc — ") + shown + "/a"}));
    NSUserDefaults::standardUserDefaults().removeObjectForKey("VLRecentDocuments");
}

TEST(AssembledWindowSaveAsAndAlerts, QuestionsNameTheirActionOnTheirButton) {
    NewDocumentWindow w("dialogs-question-words");
    const fs::path package = w.folder.path() / "Trip.velora";
    w.shell.prompts.saveAnswer = VLSaveDestination{package, false};
    ASSERT_TRUE(w.shell.documents.saveDocument(w.controller));
    w.document.setRenderSizeIgnoringProportion(40, 20);
    QStringList buttons;
    const ModalAnswer answer = answerModal<QMessageBox>([&](QMessageBox& box) {
        for (QAbstractButton* button : box.buttons())
            buttons << button->text();
        box.reject();
    });
    // Revert to Saved, asked in the program's own alert.
    VLQtUserPrompts program;
    EXPECT_FALSE(program.confirm(w.controller->window(), VLLocalizedText("revert_title", QStringLiteral("Trip")),
                                 VLLocalizedText("revert_message"), VLLocalizedText("revert_button")));
    EXPECT_TRUE(answer.answered());
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({VLLocalizedText("Cancel"), VLLocalizedText("revert_button")}));
    // The window's own commands name the buttons of their questions.
    w.shell.prompts.confirmAnswer = false;
    ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_file", "menu_revert"));
    ASSERT_EQ(w.shell.prompts.confirmActions.size(), 1u);
    EXPECT_EQ(w.shell.prompts.confirmActions[0], VLLocalizedText("revert_button"));
}
