// The helper that answers modal windows in window tests: it answers, and it never lets a test wait without end.
#include "ModalAnswer.h"
#include "QtTestApplication.h"
#include "TestFolder.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

constexpr std::chrono::milliseconds kShortLimit{300};
// What a run may take beyond the limit before it counts as not ending in time: the first showing of a file dialog
// alone takes seconds on a loaded machine.
constexpr qint64 kSlackMs = 15000;

/// The failures `run` reports, kept from the test's own result.
template <class Run> std::vector<std::string> failuresOf(Run run) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        run();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i)
        messages.push_back(results.GetTestPartResult(i).message());
    return messages;
}

} // namespace

TEST(ModalAnswer, ADialogItsAnswerLeavesOpenFailsTheTestNamingWhatItShowsAndIsClosedWithinTheLimit) {
    QtTestApplication();
    TestFolder folder("modal-left-open");
    std::ofstream(folder.path() / "b.png") << "x";
    QFileDialog dialog(nullptr, "Add");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(QString::fromStdString(folder.path().string()));

    int result = -1;
    QElapsedTimer clock;
    clock.start();
    const auto failures = failuresOf([&] {
        const ModalAnswer answering = answerModal<QFileDialog>([](QFileDialog&) {}, kShortLimit); // never answers
        result = dialog.exec();
    });
    EXPECT_LT(clock.elapsed(), kShortLimit.count() + kSlackMs);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_THAT(failures[0], HasSubstr("QFileDialog \"Add\" in " + folder.path().string()));
    EXPECT_THAT(failures[0], HasSubstr("with the file name \"\""));
    EXPECT_THAT(failures[0], HasSubstr("was still open 300 ms after its answer"));
}

TEST(ModalAnswer, AnotherModalWindowInTheWayFailsAndIsClosedAndTheMissingOneIsReported) {
    QtTestApplication();
    QMessageBox box(QMessageBox::Warning, "Trouble", "Something else came up", QMessageBox::Ok);
    bool answered = true;
    int result = -1;
    const auto failures = failuresOf([&] {
        const ModalAnswer answering =
            answerModal<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); }, kShortLimit);
        result = box.exec();
        answered = answering.answered();
    });
    EXPECT_NE(result, QMessageBox::Ok);
    EXPECT_FALSE(answered);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_THAT(failures[0], HasSubstr("QMessageBox \"Trouble\" saying \"Something else came up\" stood in the way "
                                       "of the awaited QFileDialog"));
    EXPECT_THAT(failures[1], HasSubstr("no QFileDialog came up"));
}

// An answer may itself run a modal window, which another answer deals with; both close without a failure.
TEST(ModalAnswer, AnswersThatRunModalWindowsOfTheirOwnAreAnsweredToo) {
    QtTestApplication();
    QDialog outer;
    outer.setWindowTitle("Outer");
    QString innerText;
    int result = -1;
    const auto failures = failuresOf([&] {
        const ModalAnswer inner = answerModal<QMessageBox>([&](QMessageBox& box) {
            innerText = box.text();
            box.button(QMessageBox::Ok)->click();
        });
        const ModalAnswer answering = answerModal<QDialog>([](QDialog& dialog) {
            QMessageBox box(QMessageBox::Question, "Inner", "Sure?", QMessageBox::Ok);
            box.exec();
            dialog.accept();
        });
        result = outer.exec();
    });
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(innerText, "Sure?");
}

// Typing the path chooses the file whenever the answer comes: at once, before the dialog has listed the folder it
// stands in (it lists in the background), or once its file name field has the focus, when selecting the file
// (QFileDialog::selectFile) is lost and the dialog stays open in the file's folder with an empty file name.
TEST(ModalAnswer, AFileTypedIntoAFileDialogIsChosenWhateverTheDialogShowsYet) {
    QtTestApplication();
    for (int round = 0; round < 10; ++round) {
        const bool afterFocus = round % 2 == 1;
        SCOPED_TRACE(afterFocus ? "once the field has the focus" : "at once");
        TestFolder shown("modal-shown-" + std::to_string(round));
        TestFolder other("modal-other-" + std::to_string(round));
        const fs::path file = other.path() / "apple.png";
        std::ofstream(file) << "x";
        QFileDialog dialog(nullptr, "Add");
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDirectory(QString::fromStdString(shown.path().string()));
        const ModalAnswer answering = answerModal<QFileDialog>([&](QFileDialog& open) {
            if (afterFocus) {
                auto* name = open.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                EXPECT_TRUE(QTest::qWaitFor([name] { return name->hasFocus(); }));
            }
            chooseInFileDialog(open, QString::fromStdString(file.string()));
        });
        ASSERT_EQ(dialog.exec(), QDialog::Accepted);
        ASSERT_EQ(dialog.selectedFiles().size(), 1);
        EXPECT_EQ(fs::path(dialog.selectedFiles()[0].toStdString()), file);
    }
}
