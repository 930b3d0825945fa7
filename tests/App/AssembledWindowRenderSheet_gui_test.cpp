// The render sheet as File > Render… opens it over the document window: Return renders wherever the keyboard is in
// it, Browse… starts in the folder the sheet shows, a finished movie is shown only when the user asks for it (and
// the one message says when nothing can play it), and a time typed into it is the time the export takes.
#include "MenuTestSupport.h"
#include "ModalAnswer.h"
#include "RenderSheetDriving.h"
#include "ShellTestSupport.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"
#include "VLRenderSheet.h"
#include "VLUserPrompts.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

/// A new document's window with one picture of 32 x 24, its movie set to the first two frames.
struct SheetWindow : NewDocumentWindow {
    SheetWindow() : NewDocumentWindow("render-sheet-window") {
        shell.prompts.mediaAnswer = writeGreyPicture(folder.path() / "first.ppm", 32, 24);
        controller->windowActions.at("addImage:").perform();
        document.setHasPartialRendering(true);
        document.setRenderFrom(0);
        document.setRenderTo(2.0f / 24);
        QCoreApplication::processEvents();
    }

    /// The sheet as File > Render… opens it, with the keyboard.
    VLRenderSheet* openSheet() {
        VLRenderSheet* sheet = openRenderSheet(*controller);
        return sheet && QTest::qWaitForWindowActive(sheet) ? sheet : nullptr;
    }
    /// `key` pressed as the user presses it: to the window that has the keyboard.
    static void press(Qt::Key key) { QTest::keyClick(QGuiApplication::focusWindow(), key); }
};

} // namespace

TEST(AssembledWindowRenderSheet, ReturnRendersAndBrowseStartsInTheFolderShownUnderOutput) {
    SheetWindow w;
    // A new document's render folder is made by its first export.
    const fs::path movie = w.folder.path() / "renders" / "Morph.mov";
    w.document.setOutputPath(movie.string());
    VLRenderSheet* sheet = w.openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->pathField()->text(), qtext(movie));

    // Browse… starts where the output shown would go, with its name, in the program's own dialog.
    VLQtUserPrompts dialogs;
    sheet->setPrompts(&dialogs);
    {
        const ModalAnswer answering = answerModal<QFileDialog>([&](QFileDialog& dialog) {
            EXPECT_EQ(fs::path(dialog.directory().absolutePath().toStdString()), w.folder.path());
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->text(), "renders/Morph.mov");
            dialog.reject();
        });
        QTest::mouseClick(sheet->browseButton(), Qt::LeftButton);
    }
    sheet->setPrompts(&w.shell.prompts);
    EXPECT_EQ(sheet->pathField()->text(), qtext(movie)) << "a cancelled Browse… keeps the output";

    // Return renders, with the keyboard where the sheet put it when it opened and in one of its fields.
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    for (QWidget* keyboard : {sheet->focusWidget(), static_cast<QWidget*>(sheet->hardwareCheckBox())}) {
        ASSERT_NE(keyboard, nullptr);
        SCOPED_TRACE(keyboard->metaObject()->className());
        if (!sheet->isVisible())
            ASSERT_EQ(w.openSheet(), sheet);
        keyboard->setFocus();
        QSignalSpy finished(sheet, &VLRenderSheet::renderFinished);
        SheetWindow::press(Qt::Key_Return);
        EXPECT_EQ(w.shell.prompts.fileToWriteAsked, 0) << "Browse… was not pressed";
        ASSERT_TRUE(sheet->isRendering() || !finished.isEmpty()) << "Render was pressed";
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000));
        EXPECT_EQ(sheet->lastResult().status, VLRenderJobResult::finished) << sheet->lastResult().message;
        EXPECT_TRUE(fs::exists(movie));
    }
}

TEST(AssembledWindowRenderSheet, AMovieIsShownOnlyWhenAskedAndOneSentenceSaysWhenNothingPlaysIt) {
    SheetWindow w;
    const fs::path movie = w.folder.path() / "Clip.mov";
    w.document.setOutputPath(movie.string());
    std::vector<QUrl> opened;
    bool viewerInstalled = true;
    w.shell.application.setUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return viewerInstalled;
    });
    const struct Case {
        const char* what;
        bool showOutput;
        bool viewer;
        const char* messageKey;
    } cases[] = {
        {"not asked for", false, true, "render_done_movie"},
        {"asked for", true, true, "render_done_movie"},
        {"asked for, with nothing to play it", true, false, "render_done_movie_no_viewer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        w.shell.prompts.informations.clear();
        viewerInstalled = c.viewer;
        VLRenderSheet* sheet = w.openSheet();
        ASSERT_NE(sheet, nullptr);
        QCheckBox* showOutput = sheet->showOutputCheckBox();
        if (showOutput->isChecked() != c.showOutput) // a click on its box
            QTest::mouseClick(showOutput, Qt::LeftButton, {},
                              QPoint(showOutput->height() / 2, showOutput->height() / 2));
        ASSERT_EQ(sheet->showOutputCheckBox()->isChecked(), c.showOutput);
        ASSERT_TRUE(renderAndWait(*sheet));
        ASSERT_EQ(sheet->lastResult().status, VLRenderJobResult::finished) << sheet->lastResult().message;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.shell.prompts.informations.empty(); }));

        EXPECT_EQ(opened.size(), c.showOutput ? 1u : 0u);
        if (!opened.empty())
            EXPECT_EQ(opened[0], QUrl::fromLocalFile(qtext(movie)));
        ASSERT_EQ(w.shell.prompts.alerts().size(), 1u) << "one message";
        const QString message = w.shell.prompts.informations[0].second;
        EXPECT_EQ(message, VLLocalizedText(c.messageKey, qtext(movie)));
        EXPECT_EQ(message.count(QRegularExpression(R"([.!?](\s|$))")), 1) << "one sentence: " << message.toStdString();
    }
}

TEST(AssembledWindowRenderSheet, ATimeTypedIntoTheRangeIsTheTimeTheExportTakes) {
    SheetWindow w;
    VLRenderSheet* sheet = w.openSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->partialCheckBox()->isChecked());
    const struct Case {
        const char* what;
        QDoubleSpinBox* field;
        const char* typed;
        std::function<float()> stored;
        double seconds;
    } cases[] = {
        {"from", sheet->fromField(), "3.3", [&] { return w.document.renderFrom(); }, 3.3},
        {"to", sheet->toField(), "4.25", [&] { return w.document.renderTo(); }, 4.25},
        {"from, again", sheet->fromField(), "0.125", [&] { return w.document.renderFrom(); }, 0.125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.field->hasFocus(); }));
        // Typed over what the field shows, a key at a time, then the field is left.
        c.field->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), c.typed);
        SheetWindow::press(Qt::Key_Tab);
        EXPECT_FLOAT_EQ(c.stored(), float(c.seconds));
        EXPECT_DOUBLE_EQ(c.field->value(), c.seconds);
        EXPECT_EQ(c.field->text(), QString::number(c.seconds, 'f', 3) + VLLocalizedText("render_seconds_suffix"));
    }
}

TEST(AssembledWindowRenderSheet, ItsTimesSayWhatIsExportedTheyAreNamedAndItShowsNoFrameOfAnExportBefore) {
    SheetWindow w;
    w.document.setHasPartialRendering(false);
    const double whole = w.document.totalDurationInSeconds();
    ASSERT_GT(whole, 0);
    VLRenderSheet* sheet = w.openSheet();
    ASSERT_NE(sheet, nullptr);
    // Without "Only from" the whole document goes out, and the two times say so.
    EXPECT_FALSE(sheet->partialCheckBox()->isChecked());
    EXPECT_DOUBLE_EQ(sheet->fromField()->value(), 0);
    EXPECT_NEAR(sheet->toField()->value(), whole, 0.0005);
    EXPECT_FALSE(sheet->toField()->isEnabled());
    // Each time field has a name of its own for the screen reader.
    QString names[2];
    int field = 0;
    for (QDoubleSpinBox* time : {sheet->fromField(), sheet->toField()}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(time);
        ASSERT_NE(accessible, nullptr);
        names[field++] = accessible->text(QAccessible::Name);
    }
    EXPECT_FALSE(names[0].isEmpty());
    EXPECT_FALSE(names[1].isEmpty());
    EXPECT_NE(names[0], names[1]);
    // The range the user turns on starts as the whole document.
    QTest::mouseClick(sheet->partialCheckBox(), Qt::LeftButton, {},
                      QPoint(sheet->partialCheckBox()->height() / 2, sheet->partialCheckBox()->height() / 2));
    ASSERT_TRUE(w.document.hasPartialRendering());
    EXPECT_NEAR(sheet->toField()->value(), whole, 0.0005);

    // An export with its frames shown, then the sheet opened again: it shows none of them.
    sheet->toField()->setValue(1.0 / 24);
    sheet->showOutputCheckBox()->setChecked(true);
    w.shell.prompts.folderAnswer = w.folder.path();
    sheet->outputFormatPopUp()->setCurrentIndex(sheet->outputFormatPopUp()->findData(qint64(3)));
    QTest::mouseClick(sheet->browseButton(), Qt::LeftButton);
    ASSERT_TRUE(renderAndWait(*sheet));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.shell.prompts.informations.empty(); }));
    EXPECT_FALSE(sheet->previewView()->pixmap().isNull()) << "the frames were shown while they were written";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isVisible(); }));
    VLRenderSheet* again = w.openSheet();
    ASSERT_EQ(again, sheet);
    EXPECT_TRUE(again->previewView()->pixmap().isNull());
}
