#include "ModalAnswer.h"
#include "NSUserDefaults.h"
#include "QtTestApplication.h"
#include "TestFolder.h"
#include "VLInterfaceText.h"
#include "VLResizeSheet.h"
#include "VLUserPrompts.h"
#include "YKInterfaceExtensions.h"
#include "YKWindowPlacement.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string_view>

namespace fs = std::filesystem;

namespace {

/// Runs `openDialog` while answering the file dialog it runs: expects the dialog to start in `expected`, then
/// chooses `answer` in it, or cancels it when `answer` is empty. Returns what `openDialog` returns.
template <class OpenDialog> auto startingIn(const fs::path& expected, const fs::path& answer, OpenDialog openDialog) {
    const ModalAnswer answering = answerModal<QFileDialog>([expected, answer](QFileDialog& dialog) {
        EXPECT_EQ(fs::path(dialog.directory().absolutePath().toStdString()), expected);
        if (!answer.empty())
            chooseInFileDialog(dialog, QString::fromStdString(answer.string()));
        else
            dialog.reject();
    });
    return openDialog();
}

} // namespace

TEST(VLQtUserPrompts, OpeningAPackageFolderChoosesItInsteadOfSteppingIn) {
    QtTestApplication();
    TestFolder folder("prompts-open");
    const fs::path package = folder.path() / "Chosen.velora";
    fs::create_directories(package);
    VLQtUserPrompts prompts;
    const ModalAnswer answering = answerModal<QFileDialog>(
        [&](QFileDialog& dialog) { chooseInFileDialog(dialog, QString::fromStdString(package.string())); });
    EXPECT_EQ(prompts.chooseDocumentToOpen(nullptr), package);
}

TEST(VLQtUserPrompts, SaveDialogCarriesTheCopyMoviesChoice) {
    QtTestApplication();
    TestFolder folder("prompts-save");
    VLQtUserPrompts prompts;
    const ModalAnswer answering = answerModal<QFileDialog>([&](QFileDialog& dialog) {
        auto boxes = dialog.findChildren<QCheckBox*>();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_FALSE(boxes[0]->isChecked());
        boxes[0]->setChecked(true);
        chooseInFileDialog(dialog, QString::fromStdString((folder.path() / "Saved").string()));
    });
    const auto destination = prompts.chooseSaveDestination(nullptr, "Untitled", false, {});
    ASSERT_TRUE(destination);
    EXPECT_EQ(destination->path.parent_path(), folder.path());
    EXPECT_EQ(destination->path.stem(), "Saved");
    EXPECT_TRUE(destination->copyMoviesIntoDocument);
}

TEST(VLQtUserPrompts, UnsavedChangesButtonsMapToTheirAnswers) {
    QtTestApplication();
    VLQtUserPrompts prompts;
    for (auto [button, answer] : {std::pair{QMessageBox::Save, VLSaveChangesAnswer::save},
                                  std::pair{QMessageBox::Discard, VLSaveChangesAnswer::dontSave},
                                  std::pair{QMessageBox::Cancel, VLSaveChangesAnswer::cancel}}) {
        const ModalAnswer answering = answerModal<QMessageBox>([button = button](QMessageBox& box) {
            EXPECT_TRUE(box.text().contains("Doc"));
            box.button(button)->click();
        });
        EXPECT_EQ(prompts.askSaveChanges(nullptr, "Doc"), answer);
    }
}

TEST(VLQtUserPrompts, AChangedOrMovedDocumentIsSavedAsTheUserAnswers) {
    QtTestApplication();
    VLQtUserPrompts prompts;
    const fs::path place = "/home/ann/Moved/Trip.velora", former = "/home/ann/Trip.velora";
    // Each question with the answer it gives as an int, its title and its text.
    const struct {
        const char* what;
        std::function<int()> ask;
        QString title;
        QString text;
    } questions[] = {
        {"changed on the disk", [&] { return int(prompts.askReplaceChangedDocument(nullptr, "Trip")); },
         VLLocalizedText("changed_on_disk_title"), VLLocalizedText("changed_on_disk_message", "Trip")},
        {"moved on the disk", [&] { return int(prompts.askSaveMovedDocument(nullptr, "Trip", place, former)); },
         VLLocalizedText("moved_on_disk_title", "Trip"),
         // The path shows whole, on a line of its own.
         yk_alertTextKeepingPathsWhole(
             VLLocalizedText("moved_on_disk_message", QString::fromStdString(place.string())))},
        {"gone from the disk", [&] { return int(prompts.askSaveMovedDocument(nullptr, "Trip", std::nullopt, former)); },
         VLLocalizedText("gone_from_disk_title", "Trip"),
         yk_alertTextKeepingPathsWhole(
             VLLocalizedText("gone_from_disk_message", QString::fromStdString(former.string())))},
    };
    const struct {
        const char* question;
        const char* button; // a key of the string table; nullptr: Return, "": Escape
        int answer;
    } cases[] = {
        {"changed on the disk", "changed_on_disk_overwrite", int(VLChangedDocumentAnswer::overwrite)},
        {"changed on the disk", "changed_on_disk_save_as", int(VLChangedDocumentAnswer::saveElsewhere)},
        {"changed on the disk", "Cancel", int(VLChangedDocumentAnswer::cancel)},
        {"changed on the disk", nullptr, int(VLChangedDocumentAnswer::saveElsewhere)}, // both versions are kept
        {"changed on the disk", "", int(VLChangedDocumentAnswer::cancel)},
        {"moved on the disk", "moved_on_disk_save_there", int(VLMovedDocumentAnswer::saveThere)},
        {"moved on the disk", "changed_on_disk_save_as", int(VLMovedDocumentAnswer::saveElsewhere)},
        {"moved on the disk", "Cancel", int(VLMovedDocumentAnswer::cancel)},
        {"moved on the disk", nullptr, int(VLMovedDocumentAnswer::saveThere)}, // the package where it is now
        {"moved on the disk", "", int(VLMovedDocumentAnswer::cancel)},
        {"gone from the disk", "gone_from_disk_save_again", int(VLMovedDocumentAnswer::saveThere)},
        {"gone from the disk", "changed_on_disk_save_as", int(VLMovedDocumentAnswer::saveElsewhere)},
        {"gone from the disk", "Cancel", int(VLMovedDocumentAnswer::cancel)},
        {"gone from the disk", nullptr, int(VLMovedDocumentAnswer::saveElsewhere)}, // finds it where it is now
        {"gone from the disk", "", int(VLMovedDocumentAnswer::cancel)},
    };
    for (const auto& c : cases) {
        const auto& question = *std::find_if(std::begin(questions), std::end(questions),
                                             [&c](const auto& q) { return std::string_view(q.what) == c.question; });
        SCOPED_TRACE(std::string(c.question) + ": " + (c.button ? c.button : "Return"));
        const ModalAnswer answering = answerModal<QMessageBox>([&c, &question](QMessageBox& box) {
            EXPECT_EQ(box.windowTitle(), question.title);
            EXPECT_EQ(box.text(), question.text);
            if (!c.button) {
                QTest::keyClick(&box, Qt::Key_Return);
                return;
            }
            if (!*c.button) {
                QTest::keyClick(&box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* button : box.buttons())
                if (button->text() == VLLocalizedText(c.button))
                    return button->click();
            ADD_FAILURE() << "no button " << c.button;
            box.reject();
        });
        EXPECT_EQ(question.ask(), c.answer);
    }
}

TEST(VLQtUserPrompts, FileDialogsStartInTheLastFolderUsedElseThePicturesOrDocumentsFolder) {
    QtTestApplication();
    NSUserDefaults::standardUserDefaults().removeObjectForKey("VLLastMediaFolder");
    NSUserDefaults::standardUserDefaults().removeObjectForKey("VLLastDocumentFolder");
    const fs::path home = std::getenv("HOME");
    fs::create_directories(home / "Pictures");
    fs::create_directories(home / "Documents");
    TestFolder folder("prompts-folders");
    std::ofstream(folder.path() / "apple.png") << "x";
    VLQtUserPrompts prompts;
    const auto media = [&] { return prompts.chooseMediaFile(nullptr, "Add", "*.png"); };
    const auto document = [&] { return prompts.chooseDocumentToOpen(nullptr); };
    const auto save = [&] { return prompts.chooseSaveDestination(nullptr, "Untitled", false, {}); };

    // Never the working folder of the process: Pictures for media, Documents for documents.
    EXPECT_FALSE(startingIn(home / "Pictures", {}, media));
    EXPECT_FALSE(startingIn(home / "Documents", {}, document));
    EXPECT_FALSE(startingIn(home / "Documents", {}, save));

    // A picture chosen elsewhere makes that folder the start of the next media dialog, not of document ones.
    EXPECT_EQ(startingIn(home / "Pictures", folder.path() / "apple.png", media), folder.path() / "apple.png");
    EXPECT_FALSE(startingIn(folder.path(), {}, media));
    EXPECT_FALSE(startingIn(home / "Documents", {}, document));

    // A folder that went away is not offered again.
    const fs::path gone = folder.path() / "gone";
    fs::create_directories(gone);
    std::ofstream(gone / "b.png") << "x";
    EXPECT_EQ(startingIn(folder.path(), gone / "b.png", media), gone / "b.png");
    fs::remove_all(gone);
    EXPECT_FALSE(startingIn(home / "Pictures", {}, media));
}

TEST(VLQtUserPrompts, AFileToWriteStartsAtTheSuggestedPlaceAndLeavesReplacingToTheCaller) {
    QtTestApplication();
    TestFolder folder("prompts-write");
    const fs::path existing = folder.path() / "Morph.mov";
    std::ofstream(existing) << "x";
    VLQtUserPrompts prompts;
    const ModalAnswer answering = answerModal<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(fs::path(dialog.directory().absolutePath().toStdString()), folder.path());
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        ASSERT_EQ(dialog.selectedFiles().size(), 1);
        EXPECT_EQ(fs::path(dialog.selectedFiles()[0].toStdString()), existing);
        static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(prompts.chooseFileToWrite(nullptr, "Render", "*.mov", existing), existing);
}

TEST(VLQtUserPrompts, AFileToWriteInAFolderThatIsNotThereStartsInTheNearestFolderOnItsWay) {
    QtTestApplication();
    NSUserDefaults::standardUserDefaults().removeObjectForKey("VLLastMediaFolder");
    const fs::path home = std::getenv("HOME");
    fs::create_directories(home / "Pictures");
    TestFolder folder("prompts-write-missing");
    fs::create_directories(folder.path() / "here");
    VLQtUserPrompts prompts;
    const auto write = [&](const fs::path& suggested) {
        return [&prompts, suggested] { return prompts.chooseFileToWrite(nullptr, "Render", "*.mov", suggested); };
    };

    // A new document's render folder is made by its first export: the dialog starts in the folder that would
    // hold it, and accepted as it stands it chooses the file suggested.
    const fs::path suggested = folder.path() / "missing" / "deeper" / "Morph.mov";
    const ModalAnswer answering = answerModal<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(fs::path(dialog.directory().absolutePath().toStdString()), folder.path());
        static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(write(suggested)(), suggested);

    // A relative folder would be read against the working folder of the process, which means nothing to the
    // user, even where a folder of that name happens to be there; nor does the root of the disk, when nothing
    // else on the way is there.
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    EXPECT_FALSE(startingIn(home / "Pictures", {}, write(fs::path("here") / "Morph.mov")));
    fs::current_path(previous);
    EXPECT_FALSE(startingIn(home / "Pictures", {}, write("/velora-no-such-folder/renders/Morph.mov")));
}

// Return, pressed as the user presses it (to the window with the keyboard), answers every alert with its default
// button, the one that goes on (OK, Save, Fill), whichever window of the program had the keyboard when it came up:
// the window it is about, or a panel of that window (a still panel, a media browser). Each alert opens over the
// middle of that window, placed as the program places its windows, and its title shows whole in a title bar.
TEST(VLQtUserPrompts, ReturnAnswersEveryAlertWithItsDefaultButton) {
    QtTestApplication();
    QObject placement;
    YKKeepWindowsInsideScreens(&placement);
    QMainWindow window;
    window.setGeometry(
        QRect(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(500, 200), QSize(900, 600)));
    window.show();
    QWidget panel(&window, Qt::Tool);
    panel.resize(200, 150);
    panel.show();
    VLQtUserPrompts prompts;
    struct Case {
        const char* name;
        std::function<int()> ask; // what the alert answered, as a number
        int answer;
    };
    const Case cases[] = {
        {"a problem over a window", [&] { prompts.reportError(&window, "Title", "Message."); return 0; }, 0},
        {"a problem of the application", [&] { prompts.reportError(nullptr, "Title", "Message."); return 0; }, 0},
        {"a piece of information", [&] { prompts.inform(&window, "Title", "Message."); return 0; }, 0},
        {"a question", [&] { return int(prompts.confirm(&window, "Title", "Message.")); }, 1},
        {"a question of the application", [&] { return int(prompts.confirm(nullptr, "Title", "Message.")); }, 1},
        {"unsaved changes", [&] { return int(prompts.askSaveChanges(&window, "Doc")); },
         int(VLSaveChangesAnswer::save)},
        {"a picture of another size", [&] { return VLResizeSheet(&window).exec(); }, 2}, // Fill
        {"a movie of another size",
         [&] {
             const std::unique_ptr<QMessageBox> alert(VLMovieSizeAlert(&window));
             alert->exec();
             return int(alert->clickedButton() == alert->defaultButton());
         },
         1},
    };
    // A title bar keeps its buttons and some room on both sides of a centred title: a title of more than half the
    // alert's width is cut on some desktops.
    const QFontMetrics titleFont([] {
        QFont bold = QApplication::font();
        bold.setBold(true);
        return bold;
    }());
    const auto inspect = [&](QMessageBox& alert) {
        EXPECT_LE(2 * titleFont.horizontalAdvance(alert.windowTitle()), alert.width())
            << "the title \"" << alert.windowTitle().toStdString() << "\" shows whole";
        const QPoint offset = alert.frameGeometry().center() - window.frameGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 40)
            << "the alert stands " << offset.x() << ", " << offset.y() << " off the middle of its window";
    };
    for (QWidget* keyboard : {static_cast<QWidget*>(&window), &panel}) {
        SCOPED_TRACE(keyboard == &panel ? "a panel of the window has the keyboard" : "the window has the keyboard");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            keyboard->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(keyboard));
            const ModalAnswer answering = answerModalWithKey<QMessageBox>(Qt::Key_Return, inspect);
            EXPECT_EQ(c.ask(), c.answer);
        }

        // Told without waiting: the alert stays until Return closes it.
        keyboard->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(keyboard));
        QPointer<QMessageBox> sheet = prompts.reportErrorInSheet(&window, "Title", "Message.");
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == sheet->windowHandle(); }))
            << "the alert has the keyboard";
        inspect(*sheet);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
