/*
 * Drives the render sheet through its own widgets and checks what reaches the document, the
 * prompts and the disk. SheetFixture puts a sheet over a window, with recorders in place of
 * dialogs and of the program that would open a movie. Most exports follow one path: set the output
 * and a short range, click Render, run the event loop until renderFinished, then compare the
 * result, the files in a temporary folder and the messages shown. While frames come in, a slot on
 * frameRendered collects the count texts. The last window test goes through the document window's
 * command instead of the fixture.
 */
#include "../Model/DocumentExportFixture.h"
#include "NSUndoManager.h"
#include "QtTestApplication.h"
#include "RVSpinningProgressIndicatorLayer.h"
#include "ShellTestSupport.h"
#include "TestFolder.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"
#include "VLRenderCommands.h"
#include "VLRenderSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

/// A sheet over a stand-in window, on the small two-picture document (5 s at 24 frames per second, 48 x 32).
struct SheetFixture {
    SheetFixture() : folder("render-sheet") {
        window.resize(300, 200);
        window.show();
        sheet = new VLRenderSheet(fixture.document, &window);
        // The URL is only recorded, so a test can tell whether a movie would have been opened
        // without starting a player.
        sheet->openOutput = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        sheet->setPrompts(&prompts);
        sheet->showOutputCheckBox()->setChecked(true);
        // Read during each frame, because afterwards the spinner has stopped and only the last
        // count is left. The spinner flag starts true and one false reading keeps it false, so it
        // says something only when frames were rendered.
        QObject::connect(sheet, &VLRenderSheet::frameRendered, [this](int, int) {
            counts.push_back(sheet->countText()->text());
            spinnerRunning = spinnerRunning && sheet->progressIndicator()->isRunning();
        });
        sheet->open();
    }

    /// Starts the export with the Render button and waits for its end.
    bool renderAndWait() {
        // The spy has to exist before the click, or an early signal would be missed. If the sheet
        // declines to start, the method returns false at once instead of waiting out the minute. A
        // job that starts and is then refused, fails or is stopped still ends with the signal and
        // gives true, so callers check lastResult() as well.
        QSignalSpy finished(sheet, &VLRenderSheet::renderFinished);
        QTest::mouseClick(sheet->renderButton(), Qt::LeftButton);
        if (!sheet->isRendering())
            return false;
        return finished.wait(60000);
    }

    // The check box comes first: turning it on resets the range to the whole project, which would
    // wipe values entered earlier. The end is exclusive: 0 to 0.25 s at 24 frames per second is 6
    // frames, 0 to 5. No order is imposed, so a reversed range can be set too.
    void setRange(double from, double to) {
        sheet->partialCheckBox()->setChecked(true);
        sheet->fromField()->setValue(from);
        sheet->toField()->setValue(to);
    }

    // Bare names, sorted because a directory is listed in no particular order, so that tests can
    // compare the complete content of the folder. Subfolders are listed as well as files.
    std::vector<fs::path> filesIn() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            files.push_back(entry.path().filename());
        std::sort(files.begin(), files.end());
        return files;
    }

    // Members are initialised in the order they stand here, whatever the constructor writes, so
    // this line has to stay above the window and everything else that needs an application.
    QApplication& application = QtTestApplication(); // before any widget
    TestFolder folder;
    export_fixture::MorphDocument fixture;
    QMainWindow window;
    FakePrompts prompts;
    VLRenderSheet* sheet = nullptr;
    std::vector<QUrl> opened;
    std::vector<QString> counts;
    bool spinnerRunning = true;
};

// The count as the sheet words it, built from the same localized text so that the tests hold in
// any language.
QString countText(int number, int of) {
    return QString::number(number) + VLLocalizedText("out_of") + QString::number(of);
}

} // namespace

TEST(VLRenderSheet, EveryControlWritesItsDocumentField) {
    SheetFixture f;
    VLDocument& document = f.fixture.document;
    VLRenderSheet& sheet = *f.sheet;
    EXPECT_TRUE(sheet.isModal() || sheet.windowModality() == Qt::WindowModal);
    // Export options are not saved with the document, so changing them is no edit to undo.
    document.undoManager()->removeAllActions();

    // Chosen by the value stored with the entry, not by its position in the list. Value 2 gives a
    // movie and 3 an image sequence, which is why the image format is enabled only for the latter.
    sheet.outputFormatPopUp()->setCurrentIndex(sheet.outputFormatPopUp()->findData(qint64(2)));
    EXPECT_EQ(document.renderOutputFormat(), 2);
    EXPECT_FALSE(sheet.imageFormatPopUp()->isEnabled()) << "image formats belong to sequences";
    sheet.outputFormatPopUp()->setCurrentIndex(sheet.outputFormatPopUp()->findData(qint64(3)));
    EXPECT_EQ(document.renderOutputFormat(), 3);
    EXPECT_TRUE(sheet.imageFormatPopUp()->isEnabled());
    sheet.imageFormatPopUp()->setCurrentIndex(0);
    EXPECT_EQ(document.renderImageFormat(), 0);
    sheet.imageFormatPopUp()->setCurrentIndex(1);
    EXPECT_EQ(document.renderImageFormat(), 1);

    const std::vector<std::pair<QCheckBox*, std::function<bool()>>> flags = {
        {sheet.backAndForthCheckBox(), [&] { return document.rendersBackAndForth(); }},
        {sheet.matteCheckBox(), [&] { return document.hasMatteRendering(); }},
        {sheet.hardwareCheckBox(), [&] { return document.useHardware(); }},
    };
    // Each box is flipped twice, so both directions are checked whatever the starting value, and
    // the document ends up as it began.
    for (const auto& [box, field] : flags) {
        SCOPED_TRACE(box->text().toStdString());
        box->setChecked(!box->isChecked());
        EXPECT_EQ(field(), box->isChecked());
        box->setChecked(!box->isChecked());
        EXPECT_EQ(field(), box->isChecked());
    }
    sheet.matteCheckBox()->setChecked(true);
    EXPECT_TRUE(sheet.matteStackField()->isEnabled());
    sheet.matteStackField()->setValue(1);
    EXPECT_EQ(document.matteStackIndex(), 1);

    // Turning the partial range on starts it as the whole project, and the fields show it.
    document.setRenderFrom(3);
    document.setRenderTo(4);
    // The range was written straight to the document, so the sheet is told to read it again. The 3
    // and 4 are there to be overwritten: they differ from the 0 and 5 that the check box must put
    // in their place.
    sheet.refreshRenderSheet();
    EXPECT_FALSE(sheet.fromField()->isEnabled());
    sheet.partialCheckBox()->setChecked(true);
    EXPECT_TRUE(document.hasPartialRendering());
    EXPECT_EQ(document.renderFrom(), 0);
    EXPECT_FLOAT_EQ(document.renderTo(), float(document.totalDurationInSeconds()));
    // The document holds a float, and the field has to show exactly that value widened to double.
    // The 1.5 and 2.25 used below are exact in both types.
    EXPECT_DOUBLE_EQ(sheet.toField()->value(), double(document.renderTo()));
    EXPECT_TRUE(sheet.fromField()->isEnabled());
    sheet.fromField()->setValue(1.5);
    sheet.toField()->setValue(2.25);
    EXPECT_FLOAT_EQ(document.renderFrom(), 1.5f);
    EXPECT_FLOAT_EQ(document.renderTo(), 2.25f);
    // The history was emptied before the first change, so a single undoable edit by any control
    // above would show here.
    EXPECT_FALSE(document.undoManager()->canUndo());
}

// The extension follows the format, whatever was typed: a missing one is added and a different one
// replaced, so clip.avi with format 0 is shown as clip.mov. A sequence drops the extension, adds
// -xxxx where the frame number will go, and ends in .png for image format 1 or .tiff for 0. The
// field and actualOutputPath() must agree on the result.
TEST(VLRenderSheet, ThePathShownIsThePathWritten) {
    SheetFixture f;
    VLDocument& document = f.fixture.document;
    struct Case {
        const char* outputPath;
        int64_t outputFormat;
        int32_t imageFormat;
        const char* shown;
    };
    const Case cases[] = {
        {"/movies/Morph.mov", 0, 1, "/movies/Morph.mov"}, {"/movies/clip", 2, 1, "/movies/clip.mov"},
        {"/movies/clip.avi", 0, 1, "/movies/clip.mov"},   {"/movies/Morph.mov", 3, 1, "/movies/Morph-xxxx.png"},
        {"/movies/clip", 3, 0, "/movies/clip-xxxx.tiff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        document.setOutputPath(c.outputPath);
        document.setRenderOutputFormat(c.outputFormat);
        document.setRenderImageFormat(c.imageFormat);
        f.sheet->refreshRenderSheet();
        EXPECT_EQ(f.sheet->actualOutputPath(), fs::path(c.shown));
        EXPECT_EQ(f.sheet->pathField()->text(), QString(c.shown));
    }
}

TEST(VLRenderSheet, BrowseAsksForAMovieFileOrTheFolderOfASequence) {
    SheetFixture f;
    VLDocument& document = f.fixture.document;
    FakePrompts& prompts = f.prompts;
    document.setOutputPath("/old/Morph.mov");
    // A movie: a save dialog that starts at the output shown.
    prompts.fileToWriteAnswer = fs::path("/new/place/clip.mov");
    QTest::mouseClick(f.sheet->browseButton(), Qt::LeftButton);
    EXPECT_EQ(prompts.fileToWriteAsked, 1);
    EXPECT_EQ(prompts.fileToWriteSuggested, fs::path("/old/Morph.mov"));
    EXPECT_EQ(document.outputPath(), "/new/place/clip.mov");
    EXPECT_EQ(f.sheet->pathField()->text(), "/new/place/clip.mov");
    prompts.fileToWriteAnswer.reset(); // cancelled: the output stays
    QTest::mouseClick(f.sheet->browseButton(), Qt::LeftButton);
    EXPECT_EQ(document.outputPath(), "/new/place/clip.mov");

    // An image sequence: the folder it goes into, its images named as the output is.
    document.setRenderOutputFormat(3);
    document.setRenderImageFormat(1);
    // The sheet has not been refreshed since the format changed, so Browse has to go by the
    // document's current format to ask for a folder here.
    prompts.folderAnswer = f.folder.path();
    QTest::mouseClick(f.sheet->browseButton(), Qt::LeftButton);
    EXPECT_EQ(prompts.folderAsked, 1);
    EXPECT_EQ(prompts.folderStart, fs::path("/new/place"));
    // Only the folder changes. The file name clip.mov stays in the document, and the sequence name
    // clip-xxxx.png is derived from it.
    EXPECT_EQ(document.outputPath(), (f.folder.path() / "clip.mov").string());
    EXPECT_EQ(f.sheet->actualOutputPath(), f.folder.path() / "clip-xxxx.png");
    EXPECT_TRUE(prompts.confirmations.empty()) << "nothing there to replace";
    // Two from the movie part, the cancelled one included; choosing a folder adds none.
    EXPECT_EQ(prompts.fileToWriteAsked, 2);
}

TEST(VLRenderSheet, TheOutputFieldShowsThePathWithoutInvitingTyping) {
    SheetFixture f;
    f.fixture.document.setOutputPath("/movies/Morph.mov");
    f.sheet->refreshRenderSheet();
    QLineEdit* field = f.sheet->pathField();
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_FALSE(field->hasFrame());
    EXPECT_EQ(field->toolTip(), "/movies/Morph.mov");
    // Keys are sent to the widget itself, so this checks that typing has no effect, beyond the
    // read-only flag being set.
    QTest::keyClicks(field, "typed");
    EXPECT_EQ(field->text(), "/movies/Morph.mov");
}

TEST(VLRenderSheet, AnExistingOutputIsReplacedOnlyWhenTheUserAgrees) {
    // The existing file is not always named like the output: clip is written as clip.mov, and a
    // sequence named after Morph.mov meets Morph-0117.png. That image counts although the export
    // renders frame 0 only, so a numbered image of the same name is enough to ask.
    struct Case {
        const char* name;
        int64_t format;
        const char* existing; // in the test's folder
        const char* output;
    } cases[] = {
        {"movie", 0, "Morph.mov", "Morph.mov"},
        {"movie named without its extension", 2, "clip.mov", "clip"},
        {"image sequence", 3, "Morph-0117.png", "Morph.mov"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetFixture f;
        VLDocument& document = f.fixture.document;
        const fs::path existing = f.folder.path() / c.existing;
        // The temporary stream closes at the end of this statement, so the ten characters are on
        // disk before the sheet looks for the file.
        std::ofstream(existing) << "the user's";
        document.setRenderOutputFormat(c.format);
        document.setRenderImageFormat(1);
        document.setOutputPath((f.folder.path() / c.output).string());
        // One twenty-fourth of a second is a single frame, which keeps the three exports short.
        f.setRange(0, 1.0 / 24);

        f.prompts.confirmAnswer = false;
        // A refusal is reported by the return value, and the export never starts. The question
        // must name the file that is in the way, not the path typed.
        EXPECT_FALSE(f.sheet->render());
        EXPECT_FALSE(f.sheet->isRendering());
        ASSERT_EQ(f.prompts.confirmations.size(), 1u);
        EXPECT_TRUE(f.prompts.confirmations[0].second.contains(QString::fromStdString(existing.string())));
        EXPECT_EQ(fs::file_size(existing), 10u) << "left as it was";

        // Agreed to when the output is chosen, it is not asked about again for that export.
        f.prompts.confirmAnswer = true;
        if (c.format == 3)
            f.prompts.folderAnswer = f.folder.path();
        else
            f.prompts.fileToWriteAnswer = f.folder.path() / c.output;
        // This question is the second one. The count must still be 2 after the export, which shows
        // that the agreement given to Browse was carried over to Render.
        QTest::mouseClick(f.sheet->browseButton(), Qt::LeftButton);
        EXPECT_EQ(f.prompts.confirmations.size(), 2u);
        ASSERT_TRUE(f.renderAndWait());
        EXPECT_EQ(f.prompts.confirmations.size(), 2u);
        EXPECT_EQ(f.sheet->lastResult().status, VLRenderJobResult::finished) << f.sheet->lastResult().message;

        // The next export into the same place asks again.
        f.sheet->open();
        f.prompts.confirmAnswer = false;
        EXPECT_FALSE(f.sheet->render());
        EXPECT_EQ(f.prompts.confirmations.size(), 3u);
    }
}

TEST(VLRenderSheet, BrowsingToAnExistingOutputAsksAndARefusalKeepsTheOldOne) {
    SheetFixture f;
    VLDocument& document = f.fixture.document;
    const fs::path taken = f.folder.path() / "taken.mov";
    std::ofstream(taken) << "x";
    document.setOutputPath((f.folder.path() / "Morph.mov").string());
    f.prompts.fileToWriteAnswer = taken;
    f.prompts.confirmAnswer = false;
    // The new path is stored only after the question is answered with yes, so a refusal leaves
    // Morph.mov in the document.
    QTest::mouseClick(f.sheet->browseButton(), Qt::LeftButton);
    ASSERT_EQ(f.prompts.confirmations.size(), 1u);
    EXPECT_EQ(document.outputPath(), (f.folder.path() / "Morph.mov").string());
}

TEST(VLRenderSheet, ExportsAPngSequenceCountingFramesAndShowingThem) {
    SheetFixture f;
    VLDocument& document = f.fixture.document;
    document.setOutputPath((f.folder.path() / "Morph.mov").string());
    f.sheet->outputFormatPopUp()->setCurrentIndex(f.sheet->outputFormatPopUp()->findData(qint64(3)));
    f.sheet->imageFormatPopUp()->setCurrentIndex(1);
    f.setRange(0, 0.25); // frames 0 ... 5 at 24 per second

    ASSERT_TRUE(f.renderAndWait());
    EXPECT_EQ(f.sheet->lastResult().status, VLRenderJobResult::finished) << f.sheet->lastResult().message;
    // 0.25 s x 24 = 6 images, numbered from 0 with four digits. The comparison covers the whole
    // folder, so a stray file would fail it too.
    const std::vector<fs::path> expected = {"Morph-0000.png", "Morph-0001.png", "Morph-0002.png",
                                            "Morph-0003.png", "Morph-0004.png", "Morph-0005.png"};
    EXPECT_EQ(f.filesIn(), expected);
    ASSERT_EQ(f.counts.size(), 6u);
    // The user sees counts from 1, while the files are numbered from 0: Morph-0000.png goes with 1
    // of 6.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(f.counts[size_t(i)], countText(i + 1, 6));
    ASSERT_NE(f.sheet->previewView()->pixmap().toImage().size(), QSize(0, 0)) << "show output shows each frame";
    EXPECT_TRUE(f.spinnerRunning);
    EXPECT_FALSE(f.sheet->progressIndicator()->isRunning());
    EXPECT_FALSE(f.sheet->isVisible()) << "a finished export closes the sheet";
    EXPECT_FALSE(document.isRendering());
    EXPECT_TRUE(f.opened.empty()) << "only movies are opened";
    ASSERT_EQ(f.prompts.informations.size(), 1u) << "the user hears where the images are";
    EXPECT_EQ(f.prompts.informations[0].second,
              VLLocalizedText("render_done_images", QString::fromStdString(f.folder.path().string())));
}

TEST(VLRenderSheet, ExportsAMovieUnderTheShownNameAndOpensItOnlyWhenAskedTo) {
    SheetFixture f;
    VLDocument& document = f.fixture.document;
    document.setOutputPath((f.folder.path() / "clip").string());
    f.sheet->outputFormatPopUp()->setCurrentIndex(0);
    // The fixture switches this on, so it has to be turned off before the export to see that
    // neither a preview nor a player appears.
    f.sheet->showOutputCheckBox()->setChecked(false);
    f.setRange(1, 1.125); // frames 24, 25, 26

    ASSERT_TRUE(f.renderAndWait());
    EXPECT_EQ(f.sheet->lastResult().status, VLRenderJobResult::finished) << f.sheet->lastResult().message;
    // The count is relative to the range: frames 24 to 26 of the project are shown as 1 to 3 of 3.
    EXPECT_EQ(f.counts, (std::vector<QString>{countText(1, 3), countText(2, 3), countText(3, 3)}));
    EXPECT_TRUE(f.sheet->previewView()->pixmap().isNull()) << "no preview without show output";
    const fs::path movie = f.folder.path() / "clip.mov";
    EXPECT_EQ(f.filesIn(), std::vector<fs::path>{"clip.mov"});
    EXPECT_GT(fs::file_size(movie), 0u);
    EXPECT_TRUE(f.opened.empty()) << "Show output is off";
    ASSERT_EQ(f.prompts.informations.size(), 1u);
    EXPECT_EQ(f.prompts.informations[0].second,
              VLLocalizedText("render_done_movie", QString::fromStdString(movie.string())));

    // With Show output on, the movie is opened once it is finished.
    f.prompts.informations.clear();
    f.sheet->open();
    f.sheet->showOutputCheckBox()->setChecked(true);
    // The first export left clip.mov in place, so this one replaces it, with the prompts'
    // confirmation answer left as the fixture has it. The same sheet and range are used again.
    ASSERT_TRUE(f.renderAndWait());
    ASSERT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.opened[0], QUrl::fromLocalFile(QString::fromStdString(movie.string())));
}

TEST(VLRenderSheet, StopEndsAfterTheFrameInProgressAndKeepsTheSheetOpen) {
    SheetFixture f;
    VLDocument& document = f.fixture.document;
    document.setOutputPath((f.folder.path() / "Morph.mov").string());
    document.setRenderOutputFormat(3);
    f.sheet->refreshRenderSheet();
    // Connected after the fixture's slot and therefore called after it, so the count of the
    // current frame is already recorded when Stop is clicked.
    QObject::connect(f.sheet, &VLRenderSheet::frameRendered, [&](int position, int) {
        EXPECT_TRUE(f.sheet->stopButton()->isEnabled());
        EXPECT_FALSE(f.sheet->renderButton()->isEnabled());
        // Positions start at 0, so this is the second frame. The click arrives while that frame is
        // being reported, and its image still counts: 0000 and 0001 are on disk and the text reads
        // 2 of 120, the 120 being 5 s at 24 frames per second.
        if (position == 1)
            QTest::mouseClick(f.sheet->stopButton(), Qt::LeftButton);
    });

    ASSERT_TRUE(f.renderAndWait());
    EXPECT_EQ(f.sheet->lastResult().status, VLRenderJobResult::stopped);
    EXPECT_EQ(f.filesIn(), (std::vector<fs::path>{"Morph-0000.tiff", "Morph-0001.tiff"}));
    EXPECT_EQ(f.counts.back(), countText(2, 120));
    EXPECT_TRUE(f.sheet->isVisible());
    EXPECT_TRUE(f.sheet->renderButton()->isEnabled());
    EXPECT_FALSE(f.sheet->stopButton()->isEnabled());
    EXPECT_FALSE(document.isRendering());
    // Stopping is the user's choice, not a failure, so it is told as information and no error
    // sheet appears.
    EXPECT_TRUE(f.prompts.errorSheets.empty());
    ASSERT_EQ(f.prompts.informations.size(), 1u) << "the frames rendered so far are somewhere too";
    EXPECT_EQ(f.prompts.informations[0].first, VLLocalizedText("render_stopped_title"));
}

TEST(VLRenderSheet, ASheetClosedWithItsWindowEndsTheExport) {
    SheetFixture f;
    VLDocument& document = f.fixture.document;
    document.setOutputPath((f.folder.path() / "clip.mov").string());
    ASSERT_TRUE(f.sheet->render());
    QSignalSpy frames(f.sheet, &VLRenderSheet::frameRendered);
    // Runs the event loop until a frame has been rendered. With no partial range set there are
    // many more to come, so the deletion below falls in the middle of the export.
    ASSERT_TRUE(frames.wait(20000));
    // Stands for the window taking its sheet along. The pointer dangles from here on, so only the
    // document and the fixture's own lists may be read. The destructor has to end the job and
    // clear the document's rendering flag.
    delete f.sheet;
    EXPECT_FALSE(document.isRendering());
    EXPECT_TRUE(f.opened.empty());
}

// Refusals come from two places. The sheet itself turns down a range outside the document, so no
// job starts and renderAndWait() gives false. A reversed range, or a single frame to be played
// back and forth, is turned down by the job, which ends with the status refused, so
// renderAndWait() gives true.
TEST(VLRenderSheet, RefusedExportsAreShownAsAMessage) {
    struct Case {
        const char* name;
        double from, to;
        bool backAndForth;
        const char* messageKey;
    };
    const Case cases[] = {
        {"reversed", 3, 1, false, "render_range_reversed"},
        {"one frame back and forth", 0, 1.0 / 24, true, "render_back_and_forth_too_short"},
    };
    // A range past the document's end is said by the sheet, before any export starts.
    {
        SheetFixture f;
        f.fixture.document.setOutputPath((f.folder.path() / "Morph.mov").string());
        // The document lasts 5 s, so the whole range lies beyond its end.
        f.setRange(20, 30);
        EXPECT_FALSE(f.renderAndWait());
        ASSERT_EQ(f.prompts.errorSheets.size(), 1u);
        EXPECT_EQ(f.prompts.errorSheets[0].first, VLLocalizedText("render_range_title"));
        EXPECT_EQ(f.prompts.errorSheets[0].second, f.sheet->rangeNote()->text());
        // A widget counts as visible only when its parents are, so this also shows that the sheet
        // has stayed open.
        EXPECT_TRUE(f.sheet->rangeNote()->isVisible());
        EXPECT_TRUE(f.filesIn().empty());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetFixture f;
        f.fixture.document.setOutputPath((f.folder.path() / "Morph.mov").string());
        f.setRange(c.from, c.to);
        f.sheet->backAndForthCheckBox()->setChecked(c.backAndForth);
        ASSERT_TRUE(f.renderAndWait());
        EXPECT_EQ(f.sheet->lastResult().status, VLRenderJobResult::refused);
        ASSERT_EQ(f.prompts.errorSheets.size(), 1u);
        EXPECT_EQ(f.prompts.errorSheets[0].first, VLLocalizedText("render_failed_title"));
        EXPECT_EQ(f.prompts.errorSheets[0].second, VLLocalizedText(c.messageKey));
        EXPECT_TRUE(f.sheet->isVisible());
        EXPECT_TRUE(f.filesIn().empty());
        // No count was collected, so the job refused before rendering a first frame.
        EXPECT_TRUE(f.counts.empty());
    }
}

TEST(VLRenderSheet, TheWindowsRenderCommandOpensTheSheetOverTheWindow) {
    QtTestApplication();
    auto document = std::make_shared<VLDocument>();
    VLDocumentWindowController controller(document);
    VLInstallRenderCommands(controller);
    controller.window()->show();
    ASSERT_TRUE(controller.windowActions.count("render:"));
    ASSERT_TRUE(controller.windowActions["render:"].isEnabled());
    controller.windowActions["render:"].perform();
    // Found among the window's children, which is also how the check for reuse below counts the
    // sheets.
    auto* sheet = controller.window()->findChild<VLRenderSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // Closes the sheet without an export. The command must then bring back the same one instead of
    // adding a second child.
    sheet->reject();
    controller.windowActions["render:"].perform();
    EXPECT_EQ(controller.window()->findChildren<VLRenderSheet*>().size(), 1) << "one sheet per window, reused";
    document->setIsRendering(true);
    // The command follows the document's flag at the moment it is asked, so a second export cannot
    // be started from the window during a first.
    EXPECT_FALSE(controller.windowActions["render:"].isEnabled());
    document->setIsRendering(false);
    sheet->reject();
}

// Images that cannot all be written (a folder stands where the fourth should go) fail the export: the sheet
// says so in the job's sentence, which tells that the images written were removed, and none is left in the
// folder, while a picture of an earlier export under one of their names keeps its content.
TEST(VLRenderSheet, AFailedSequenceIsRemovedAndTheMessageSaysSo) {
    SheetFixture f;
    VLDocument& document = f.fixture.document;
    document.setOutputPath((f.folder.path() / "Morph.mov").string());
    f.sheet->outputFormatPopUp()->setCurrentIndex(f.sheet->outputFormatPopUp()->findData(qint64(3)));
    f.sheet->imageFormatPopUp()->setCurrentIndex(1);
    f.setRange(0, 0.25); // frames 0 ... 5 at 24 per second
    std::ofstream(f.folder.path() / "Morph-0001.png") << "an earlier export";
    // A folder of that name cannot be opened as a file, so frames 0 to 2 can be rendered and the
    // export breaks at frame 3.
    fs::create_directory(f.folder.path() / "Morph-0003.png");

    ASSERT_TRUE(f.renderAndWait());
    EXPECT_EQ(f.sheet->lastResult().status, VLRenderJobResult::failed);
    ASSERT_EQ(f.prompts.errorSheets.size(), 1u);
    EXPECT_EQ(f.prompts.errorSheets[0].first, VLLocalizedText("render_failed_title"));
    EXPECT_EQ(f.prompts.errorSheets[0].second,
              VLLocalizedText("render_images_not_written", QString::fromStdString(f.folder.path().string())));
    EXPECT_TRUE(f.prompts.errorSheets[0].second.contains("removed")) << f.prompts.errorSheets[0].second.toStdString();
    // Morph-0000.png and Morph-0002.png are gone again. What remains was there before the export:
    // the older picture, whose content is checked next, and the folder.
    EXPECT_EQ(f.filesIn(), (std::vector<fs::path>{"Morph-0001.png", "Morph-0003.png"}));
    std::ifstream earlier(f.folder.path() / "Morph-0001.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier export");
    EXPECT_TRUE(f.prompts.informations.empty());
    EXPECT_TRUE(f.sheet->isVisible());
    EXPECT_FALSE(document.isRendering());
}

TEST(VLRenderSheet, FailuresAreShownWithTheJobsMessage) {
    SheetFixture f;
    VLDocument& document = f.fixture.document;
    // Images into a folder that is not there: the first file cannot be written.
    document.setOutputPath((f.folder.path() / "missing" / "Morph.mov").string());
    document.setRenderOutputFormat(3);
    document.setRenderImageFormat(1);
    f.setRange(0, 0.25);
    ASSERT_TRUE(f.renderAndWait());
    EXPECT_EQ(f.sheet->lastResult().status, VLRenderJobResult::failed);
    ASSERT_EQ(f.prompts.errorSheets.size(), 1u);
    // The sheet passes on the job's sentence unchanged, and that sentence names the missing folder
    // rather than the file.
    EXPECT_EQ(f.prompts.errorSheets[0].second.toStdString(), f.sheet->lastResult().message);
    EXPECT_EQ(f.prompts.errorSheets[0].second,
              VLLocalizedText("render_images_folder_missing",
                              QString::fromStdString((f.folder.path() / "missing").string())));
    EXPECT_TRUE(f.sheet->isVisible());
    EXPECT_FALSE(document.isRendering());

    // Without an output path nothing starts.
    document.setOutputPath("");
    // The failed export left the sheet open, so its button can be clicked again. The error list
    // keeps growing, which makes the new message the second entry.
    QTest::mouseClick(f.sheet->renderButton(), Qt::LeftButton);
    EXPECT_FALSE(f.sheet->isRendering());
    ASSERT_EQ(f.prompts.errorSheets.size(), 2u);
    EXPECT_EQ(f.prompts.errorSheets[1].second, VLLocalizedText("render_no_output_path"));
}
