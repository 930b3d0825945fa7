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
