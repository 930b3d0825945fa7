#include "NSUserDefaults.h"
#include "QtTestApplication.h"
#include "TestFolder.h"
#include "VLUserPrompts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

/// Runs `act` on the modal dialog once it is up (the dialog's own event loop keeps running meanwhile).
template <class Dialog> void whenShown(std::function<void(Dialog&)> act) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start();
}

/// Expects the next file dialog to start in `expected`, then chooses `answer` in it, or cancels it when empty.
void startsIn(const fs::path& expected, const fs::path& answer = {}) {
    whenShown<QFileDialog>([expected, answer](QFileDialog& dialog) {
        EXPECT_EQ(fs::path(dialog.directory().absolutePath().toStdString()), expected);
        if (!answer.empty()) {
            dialog.selectFile(QString::fromStdString(answer.string()));
            QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
        } else {
            QMetaObject::invokeMethod(&dialog, "reject", Qt::QueuedConnection);
        }
    });
}

} // namespace

TEST(VLQtUserPrompts, OpeningAPackageFolderChoosesItInsteadOfSteppingIn) {
    QtTestApplication();
    TestFolder folder("prompts-open");
    const fs::path package = folder.path() / "Chosen.velora";
    fs::create_directories(package);
    VLQtUserPrompts prompts;
    whenShown<QFileDialog>([&](QFileDialog& dialog) {
        dialog.setDirectory(QString::fromStdString(folder.path().string()));
        dialog.selectFile(QStringLiteral("Chosen.velora"));
        QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
    });
    EXPECT_EQ(prompts.chooseDocumentToOpen(nullptr), package);
}

TEST(VLQtUserPrompts, SaveDialogCarriesTheCopyMoviesChoice) {
    QtTestApplication();
    TestFolder folder("prompts-save");
    VLQtUserPrompts prompts;
    whenShown<QFileDialog>([&](QFileDialog& dialog) {
        auto boxes = dialog.findChildren<QCheckBox*>();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_FALSE(boxes[0]->isChecked());
        boxes[0]->setChecked(true);
        dialog.setDirectory(QString::fromStdString(folder.path().string()));
        dialog.selectFile(QStringLiteral("Saved"));
        QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
    });
    const auto destination = prompts.chooseSaveDestination(nullptr, "Untitled", false);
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
        whenShown<QMessageBox>([button = button](QMessageBox& box) {
            EXPECT_TRUE(box.text().contains("Doc"));
            box.button(button)->click();
        });
        EXPECT_EQ(prompts.askSaveChanges(nullptr, "Doc"), answer);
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

    // Never the working folder of the process: Pictures for media, Documents for documents.
    startsIn(home / "Pictures");
    EXPECT_FALSE(prompts.chooseMediaFile(nullptr, "Add", "*.png"));
    startsIn(home / "Documents");
    EXPECT_FALSE(prompts.chooseDocumentToOpen(nullptr));
    startsIn(home / "Documents");
    EXPECT_FALSE(prompts.chooseSaveDestination(nullptr, "Untitled", false));

    // A picture chosen elsewhere makes that folder the start of the next media dialog, not of document ones.
    startsIn(home / "Pictures", folder.path() / "apple.png");
    EXPECT_EQ(prompts.chooseMediaFile(nullptr, "Add", "*.png"), folder.path() / "apple.png");
    startsIn(folder.path());
    EXPECT_FALSE(prompts.chooseMediaFile(nullptr, "Add", "*.png"));
    startsIn(home / "Documents");
    EXPECT_FALSE(prompts.chooseDocumentToOpen(nullptr));

    // A folder that went away is not offered again.
    const fs::path gone = folder.path() / "gone";
    fs::create_directories(gone);
    std::ofstream(gone / "b.png") << "x";
    startsIn(folder.path(), gone / "b.png");
    prompts.chooseMediaFile(nullptr, "Add", "*.png");
    fs::remove_all(gone);
    startsIn(home / "Pictures");
    EXPECT_FALSE(prompts.chooseMediaFile(nullptr, "Add", "*.png"));
}

TEST(VLQtUserPrompts, AFileToWriteStartsAtTheSuggestedPlaceAndLeavesReplacingToTheCaller) {
    QtTestApplication();
    TestFolder folder("prompts-write");
    const fs::path existing = folder.path() / "Morph.mov";
    std::ofstream(existing) << "x";
    VLQtUserPrompts prompts;
    whenShown<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(fs::path(dialog.directory().absolutePath().toStdString()), folder.path());
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        ASSERT_EQ(dialog.selectedFiles().size(), 1);
        EXPECT_EQ(fs::path(dialog.selectedFiles()[0].toStdString()), existing);
        QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
    });
    EXPECT_EQ(prompts.chooseFileToWrite(nullptr, "Render", "*.mov", existing), existing);
}

TEST(VLQtUserPrompts, AFileToWriteInAFolderThatIsNotThereStartsWhereMediaDialogsStart) {
    QtTestApplication();
    NSUserDefaults::standardUserDefaults().removeObjectForKey("VLLastMediaFolder");
    const fs::path home = std::getenv("HOME");
    fs::create_directories(home / "Pictures");
    TestFolder folder("prompts-write-fallback");
    std::ofstream(folder.path() / "apple.png") << "x";
    fs::create_directories(folder.path() / "here");
    VLQtUserPrompts prompts;
    startsIn(home / "Pictures", folder.path() / "apple.png");
    ASSERT_EQ(prompts.chooseMediaFile(nullptr, "Add", "*.png"), folder.path() / "apple.png");

    startsIn(folder.path());
    EXPECT_FALSE(prompts.chooseFileToWrite(nullptr, "Render", "*.mov", folder.path() / "missing" / "Morph.mov"));

    // A relative folder would be read against the working folder of the process, which means nothing to the
    // user, even where a folder of that name happens to be there.
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    startsIn(folder.path());
    EXPECT_FALSE(prompts.chooseFileToWrite(nullptr, "Render", "*.mov", fs::path("here") / "Morph.mov"));
    fs::current_path(previous);

    NSUserDefaults::standardUserDefaults().removeObjectForKey("VLLastMediaFolder");
    startsIn(home / "Pictures");
    EXPECT_FALSE(prompts.chooseFileToWrite(nullptr, "Render", "*.mov", folder.path() / "missing" / "Morph.mov"));
}
