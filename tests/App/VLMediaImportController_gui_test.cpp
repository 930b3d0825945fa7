#include "MovieProbe.h"
#include "NSBitmapImageRep.h"
#include "NSUndoManager.h"
#include "PMMovieTexture.h"
#include "QTMovie.h"
#include "QtTestApplication.h"
#include "SolidBitmap.h"
#include "TestFolder.h"
#include "VLDocument.h"
#include "VLMediaDrop.h"
#include "VLMediaImportController.h"
#include "VLModelStrings.h"
#include "VLMissingMoviesWindow.h"
#include "VLMorphTarget.h"
#include "VLResizeSheet.h"
#include "YKPictureFile.h"

#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// A document window (a plain widget here) with its import controller, and picture files to give it.
struct ImportWindow {
    QApplication& application = QtTestApplication();
    TestFolder folder{"velora-import-window"};
    VLDocument document;
    VLMorphTarget* target = document.selectedMorphTarget();
    QWidget window;
    VLMediaImportController import{&document, &window};

    ImportWindow() {
        window.resize(500, 400);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    fs::path picture(const std::string& name, int w, int h) {
        const fs::path path = folder.path() / name;
        auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
        std::fill(rep->bitmapData(), rep->bitmapData() + rep->byteCount(), uint8_t(200));
        std::string error;
        EXPECT_TRUE(YKWritePictureFile(*rep, path, {}, &error)) << error;
        return path;
    }
    std::vector<int> nativeSize(size_t index) const {
        int size[2] = {0, 0};
        target->textures().at(index)->getNativeImageSize(size);
        return {size[0], size[1]};
    }
};

} // namespace

TEST(VLMediaImportController, TheFirstPictureTakesThePlaceholdersPlaceWithoutASheetAndTheSecondGoesToPaneOne) {
    ImportWindow f;
    ASSERT_FALSE(f.target->hasRealTexture());
    f.import.importFiles({f.picture("first.png", 64, 48)});
    EXPECT_EQ(f.import.resizeSheet(), nullptr);
    EXPECT_EQ(f.import.failureAlert(), nullptr);
    ASSERT_EQ(f.target->textureCount(), 1u);
    EXPECT_TRUE(f.target->hasRealTexture());
    EXPECT_EQ(f.nativeSize(0), (std::vector<int>{64, 48}));
    EXPECT_EQ(f.document.renderWidth(), 64);
    EXPECT_EQ(f.document.renderHeight(), 48);

    // A picture of the render size joins at once and shows in the middle pane.
    f.import.importFiles({f.picture("second.png", 64, 48)});
    EXPECT_EQ(f.import.resizeSheet(), nullptr);
    EXPECT_EQ(f.target->textureCount(), 2u);
    EXPECT_EQ(f.target->channelForEditor(1), 1);
}

TEST(VLMediaImportController, APictureOfAnotherSizeWaitsForTheSizeSheetWhoseTagChoosesThePlacement) {
    struct Case {
        int tag;
        bool added;
        int resizeMode;
    };
    for (const Case& c : {Case{0, false, -1}, Case{1, true, 0}, Case{2, true, 1}, Case{3, true, 2}}) {
        ImportWindow f;
        f.import.importFiles({f.picture("first.png", 64, 48)});
        f.import.importFiles({f.picture("other.png", 30, 40)});
        VLResizeSheet* sheet = f.import.resizeSheet();
        ASSERT_NE(sheet, nullptr) << c.tag;
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(sheet->isModal());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(f.target->textureCount(), 1u);
        ASSERT_NE(f.document.droppedImage(), nullptr);

        QTest::mouseClick(sheet->buttonWithTag(c.tag), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.import.resizeSheet(), nullptr) << c.tag;
        EXPECT_EQ(f.target->textureCount(), c.added ? 2u : 1u) << c.tag;
        if (c.added) {
            EXPECT_EQ(f.target->textures()[1]->resizeMode(), c.resizeMode) << c.tag;
            EXPECT_EQ(f.nativeSize(1), (std::vector<int>{30, 40})) << c.tag;
            EXPECT_EQ(f.document.droppedImage(), nullptr) << c.tag;
        }
        // The render size stays the first picture's.
        EXPECT_EQ(f.document.renderWidth(), 64) << c.tag;
    }
}

TEST(VLMediaImportController, FilesWaitBehindASheetAndAreTakenAfterTheAnswer) {
    ImportWindow f;
    f.import.importFiles({f.picture("first.png", 64, 48)});
    f.import.importFiles({f.picture("other.png", 30, 40), f.picture("same.png", 64, 48)});
    ASSERT_NE(f.import.resizeSheet(), nullptr);
    EXPECT_EQ(f.import.pendingFileCount(), 1u);
    EXPECT_EQ(f.target->textureCount(), 1u);
    QTest::mouseClick(f.import.resizeSheet()->buttonWithTag(3), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.import.pendingFileCount(), 0u);
    ASSERT_EQ(f.target->textureCount(), 3u);
    EXPECT_EQ(f.nativeSize(1), (std::vector<int>{30, 40}));
    EXPECT_EQ(f.nativeSize(2), (std::vector<int>{64, 48}));
    // The files given together are one step, the question between them included.
    NSUndoManager& undo = *f.document.undoManager();
    EXPECT_EQ(undo.undoActionName(), VLLocalizedString("undo_add_images"));
    undo.undo();
    EXPECT_EQ(f.target->textureCount(), 1u);
    EXPECT_EQ(undo.undoActionName(), VLLocalizedString("undo_add_image")) << "the first file's step";
}

TEST(VLMediaImportController, AnEditMadeElsewhereWhileASizeQuestionWaitsStaysAStepOfItsOwn) {
    ImportWindow f;
    NSUndoManager& undo = *f.document.undoManager();
    f.import.importFiles({f.picture("first.png", 64, 48)});
    f.import.importFiles({f.picture("other.png", 30, 40), f.picture("same.png", 64, 48)});
    ASSERT_NE(f.import.resizeSheet(), nullptr);
    // Another window of the document edits it meanwhile.
    int undone = 0;
    undo.registerUndo([&undone] { ++undone; });
    undo.setActionName("Elsewhere");
    QTest::mouseClick(f.import.resizeSheet()->buttonWithTag(1), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(f.target->textureCount(), 3u);
    EXPECT_EQ(undo.groupingLevel(), 0);
    while (f.target->textureCount() > 1 && undo.canUndo())
        undo.undo();
    EXPECT_EQ(undone, 0) << "the edit was not taken back with the pictures";
    EXPECT_EQ(undo.undoActionName(), "Elsewhere");
    undo.undo();
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(f.target->textureCount(), 1u);
}

TEST(VLMediaImportController, PictureBytesDroppedWhileASizeQuestionWaitsAreRefusedAndTheWaitingPictureKept) {
    ImportWindow f;
    f.import.importFiles({f.picture("first.png", 64, 48)});
    f.import.importFiles({f.picture("other.png", 30, 40)});
    VLResizeSheet* sheet = f.import.resizeSheet();
    ASSERT_NE(sheet, nullptr);
    const auto waiting = f.document.droppedImage();
    QMimeData bytes;
    bytes.setImageData(QImage(20, 20, QImage::Format_ARGB32));
    EXPECT_FALSE(f.import.acceptDrop(bytes));
    EXPECT_EQ(f.document.droppedImage(), waiting);
    EXPECT_EQ(f.import.resizeSheet(), sheet);
    EXPECT_EQ(f.import.failureAlert(), nullptr);

    QTest::mouseClick(sheet->buttonWithTag(1), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(f.target->textureCount(), 2u);
    EXPECT_EQ(f.nativeSize(1), (std::vector<int>{30, 40}));
    // With the question answered the same drop is taken (and asks about its own size).
    EXPECT_TRUE(f.import.acceptDrop(bytes));
    EXPECT_NE(f.import.resizeSheet(), nullptr);
}

TEST(VLMediaImportController, TakingManyFilesShowsProgressOnceItTakesAWhileAndClosesIt) {
    ImportWindow f;
    std::vector<fs::path> files;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
        files.push_back(f.picture(name, 64, 48));
    // The dialog lets the window repaint between files: a timer sees what it shows then.
    QStringList labelsSeen;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(widget); dialog && dialog->isVisible())
                labelsSeen << dialog->labelText();
    });
    watcher.start(0);
    const auto noProgressShown = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog*>(widget) && widget->isVisible())
                return false;
        return true;
    };

    double now = 0;
    f.import.setProgressClock([&] { return now += 0.3; });
    f.import.importFiles(files);
    EXPECT_EQ(f.target->textureCount(), 4u);
    // The dialog appeared once half a second had gone by, named the file being read, and went with the work.
    ASSERT_FALSE(labelsSeen.isEmpty());
    EXPECT_TRUE(labelsSeen.back().contains("d.png")) << labelsSeen.back().toStdString();
    EXPECT_TRUE(labelsSeen.back().startsWith("Importing pictures and movies")) << labelsSeen.back().toStdString();
    EXPECT_TRUE(noProgressShown());

    // Quick work shows nothing.
    labelsSeen.clear();
    f.import.setProgressClock([] { return 0.0; });
    f.import.importFiles({f.picture("e.png", 64, 48), f.picture("f.png", 64, 48)});
    EXPECT_EQ(f.target->textureCount(), 6u);
    EXPECT_TRUE(labelsSeen.isEmpty());
    EXPECT_TRUE(noProgressShown());
}

TEST(VLMediaImportController, AFileThatCannotBeOpenedIsReportedOnTheWindowAndChangesNothing) {
    ImportWindow f;
    const fs::path broken = f.folder.path() / "broken.png";
    std::ofstream(broken) << "these bytes are no picture";
    const fs::path unknown = f.folder.path() / "notes.xyz";
    std::ofstream(unknown) << "nor these";
    QSignalSpy failures(&f.import, &VLMediaImportController::importFailed);

    f.import.importFiles({broken, unknown});
    QMessageBox* alert = f.import.failureAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    // One alert names every file that failed.
    EXPECT_TRUE(alert->text().contains("broken.png")) << alert->text().toStdString();
    EXPECT_TRUE(alert->text().contains("notes.xyz")) << alert->text().toStdString();
    EXPECT_EQ(failures.count(), 1);
    EXPECT_FALSE(f.target->hasRealTexture());
    EXPECT_FALSE(f.document.srcImageSet());
    EXPECT_FALSE(f.document.undoManager()->canUndo());

    // A drop of picture bytes that do not decode is refused and reported too.
    QMimeData garbage;
    garbage.setData("image/png", "not a png");
    EXPECT_FALSE(f.import.acceptDrop(garbage));
    EXPECT_EQ(failures.count(), 2);
    ASSERT_NE(f.import.failureAlert(), nullptr);
    EXPECT_FALSE(f.target->hasRealTexture());
}

// A 64 x 48 JPEG with detail everywhere, so that most of its file is coded pixels: cut short, it lacks pixels.
// Written to `sound`; answers its bytes.
std::string writeDetailedJpeg(const fs::path& sound) {
    std::string error;
    EXPECT_TRUE(YKWritePictureFile(*detailedBitmap(64, 48), sound, {}, &error)) << error;
    std::ifstream in(sound, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(VLMediaImportController, ADamagedPictureThatWasTakenIsNamedInAWarningNotAFailure) {
    ImportWindow f;
    const fs::path sound = f.folder.path() / "sound.jpg";
    const std::string bytes = writeDetailedJpeg(sound);
    ASSERT_FALSE(bytes.empty());
    const fs::path cut = f.folder.path() / "cut.jpg";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
    QSignalSpy failures(&f.import, &VLMediaImportController::importFailed);

    f.import.importFiles({sound});
    EXPECT_EQ(f.import.failureAlert(), nullptr) << "a sound picture is taken without a word";
    f.import.importFiles({cut});
    EXPECT_EQ(f.target->textureCount(), 2u) << "the damaged picture is taken";
    QMessageBox* alert = f.import.failureAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), QString::fromStdString(VLLocalizedString("import_damaged_title")));
    EXPECT_EQ(failures.count(), 0);
    // In the program's words, once: the decoder's own account is for the log.
    const QString fileText = alert->text();
    EXPECT_EQ(fileText, QString::fromStdString(VLLocalizedString("import_damaged_message", "cut.jpg")));

    // Dropped as bytes, the same: taken, and the user told in the same words, by name where the drop gives one.
    alert->accept();
    QMimeData cutBytes;
    cutBytes.setData("image/jpeg", QByteArray::fromStdString(bytes.substr(0, bytes.size() * 2 / 3)));
    EXPECT_TRUE(f.import.acceptDrop(cutBytes));
    EXPECT_EQ(f.target->textureCount(), 3u);
    ASSERT_NE(f.import.failureAlert(), nullptr);
    EXPECT_EQ(f.import.failureAlert()->windowTitle(),
              QString::fromStdString(VLLocalizedString("import_damaged_title")));
    EXPECT_EQ(f.import.failureAlert()->text(),
              QString::fromStdString(VLLocalizedString("import_drop_damaged_message")));
    f.import.failureAlert()->accept();
    cutBytes.setUrls({QUrl::fromLocalFile(QString::fromStdString(cut.string()))});
    EXPECT_TRUE(f.import.acceptDrop(cutBytes));
    EXPECT_EQ(f.target->textureCount(), 4u);
    ASSERT_NE(f.import.failureAlert(), nullptr);
    EXPECT_EQ(f.import.failureAlert()->text(), fileText);
    EXPECT_EQ(failures.count(), 0);

    // A "data:" address (a picture dragged out of a web page) names no file: its end is encoded picture.
    f.import.failureAlert()->accept();
    cutBytes.setUrls({QUrl("data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ")});
    EXPECT_TRUE(f.import.acceptDrop(cutBytes));
    ASSERT_NE(f.import.failureAlert(), nullptr);
    EXPECT_EQ(f.import.failureAlert()->text(),
              QString::fromStdString(VLLocalizedString("import_drop_damaged_message")));
}

TEST(VLMediaImportController, ADamagedDroppedPictureIsToldOfAfterItsSizeQuestion) {
    // One sheet at a time: the size question of a dropped picture of another size comes first, the damage after.
    ImportWindow f;
    f.import.importFiles({f.picture("first.png", 30, 40)});
    const std::string bytes = writeDetailedJpeg(f.folder.path() / "sound.jpg");
    QMimeData cutBytes;
    cutBytes.setData("image/jpeg", QByteArray::fromStdString(bytes.substr(0, bytes.size() * 2 / 3)));
    EXPECT_TRUE(f.import.acceptDrop(cutBytes));
    ASSERT_NE(f.import.resizeSheet(), nullptr);
    EXPECT_EQ(f.import.failureAlert(), nullptr) << "no second sheet over the size question";

    QTest::mouseClick(f.import.resizeSheet()->buttonWithTag(3), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.target->textureCount(), 2u);
    ASSERT_NE(f.import.failureAlert(), nullptr);
    EXPECT_EQ(f.import.failureAlert()->windowTitle(),
              QString::fromStdString(VLLocalizedString("import_damaged_title")));
    EXPECT_EQ(f.import.failureAlert()->text(),
              QString::fromStdString(VLLocalizedString("import_drop_damaged_message")));
}

TEST(VLMediaImportController, AddTakesEveryChosenFileAsOneStepAndReplaceTheOneChosenFile) {
    ImportWindow f;
    std::vector<fs::path> chosen;
    QString filter;
    f.import.setFileChooser([&](QWidget*, const QString&, const QString& nameFilter) {
        filter = nameFilter;
        return chosen;
    });
    chosen = {f.picture("first.png", 64, 48)};
    f.import.addImage();
    EXPECT_TRUE(filter.contains("*.png"));
    // AVIF pictures open when their path is typed, so the filter shows them too.
    EXPECT_TRUE(filter.split(' ').contains("*.avif"));
    // The dialog offers every picture file a drop would take.
    for (const auto& extension : VLPictureFileExtensions())
        EXPECT_TRUE(filter.split(' ').contains("*." + QString::fromStdString(extension))) << extension;
    EXPECT_TRUE(f.target->hasRealTexture());
    // Several files are all added, as one step; none changes nothing.
    chosen = {f.picture("b.png", 64, 48), f.picture("c.png", 64, 48)};
    f.import.addImage();
    EXPECT_EQ(f.target->textureCount(), 3u);
    EXPECT_EQ(f.document.undoManager()->undoActionName(), VLLocalizedString("undo_add_images"));
    f.document.undoManager()->undo();
    EXPECT_EQ(f.target->textureCount(), 1u);
    chosen = {};
    f.import.addImage();
    EXPECT_EQ(f.target->textureCount(), 1u);

    chosen = {f.picture("d.png", 64, 48)};
    f.import.addImage();
    ASSERT_EQ(f.target->textureCount(), 2u);
    const auto second = f.target->textures()[1];
    chosen = {f.picture("e.png", 64, 48)};
    f.import.replaceImage(1);
    ASSERT_EQ(f.target->textureCount(), 2u);
    EXPECT_NE(f.target->textures()[1], second);
    // One image is replaced by one file: several change nothing.
    chosen = {f.picture("f.png", 64, 48), f.picture("g.png", 64, 48)};
    const auto replaced = f.target->textures()[1];
    f.import.replaceImage(1);
    EXPECT_EQ(f.target->textures()[1], replaced);
    // With no image selected in the list, replacing adds.
    chosen = {f.picture("e.png", 64, 48)};
    f.import.replaceImage(VLNotFound);
    EXPECT_EQ(f.target->textureCount(), 3u);
    f.import.addMovie();
    EXPECT_TRUE(filter.contains("*.mov"));
}

namespace {

// A document read with one movie it could not open: the movie texture stands in the target, off its file.
struct DocumentWithMissingMovie : ImportWindow {
    std::shared_ptr<PMMovieTexture> missing;
    fs::path movieFile = folder.path() / "clip.mov";

    DocumentWithMissingMovie() {
        EXPECT_EQ(MakeLosslessPatternMovie(movieFile, "40x30", 10, "0.3"), "");
        std::string error;
        auto movie = QTMovie::movieWithFile(movieFile, &error);
        EXPECT_TRUE(movie) << error;
        missing = std::make_shared<PMMovieTexture>(movie);
        missing->unloadMovie();
        target->replaceTextureAtIndex(0, missing);
        document.missingTextures().push_back(missing);
        document.undoManager()->removeAllActions();
    }
};

} // namespace

TEST(VLMissingMoviesWindow, CancelLeavesTheMissingMoviesAsTheyAre) {
    EXPECT_EQ(VLMissingMoviesWindow::showIfNeeded(*std::make_unique<VLDocument>(), nullptr), nullptr);

    DocumentWithMissingMovie f;
    // A folder took the movie's place.
    fs::remove(f.movieFile);
    fs::create_directory(f.movieFile);
    QPointer<VLMissingMoviesWindow> window = VLMissingMoviesWindow::showIfNeeded(f.document, &f.window);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowModality(), Qt::WindowModal);
    ASSERT_EQ(window->list()->count(), 1);
    // The entry says why the movie is missing.
    EXPECT_EQ(window->list()->item(0)->toolTip().toStdString(), VLLocalizedString("media_file_is_folder", "clip.mov"));

    const bool editedBefore = f.document.isDocumentEdited();
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    // Still listed, still in its target: it can be found again or removed like any other image.
    EXPECT_EQ(f.document.missingTextures(), std::vector<std::shared_ptr<PMTexture>>{f.missing});
    ASSERT_EQ(f.target->textureCount(), 1u);
    EXPECT_EQ(f.target->textures()[0], f.missing);
    EXPECT_FALSE(f.document.undoManager()->canUndo());
    EXPECT_EQ(f.document.isDocumentEdited(), editedBefore);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window); // closed and gone
}

TEST(VLMissingMoviesWindow, ChooseAttachesAMovieThatOpensAndReportsOneThatDoesNot) {
    DocumentWithMissingMovie f;
    QPointer<VLMissingMoviesWindow> window = VLMissingMoviesWindow::showIfNeeded(f.document, &f.window);
    ASSERT_TRUE(window);
    const fs::path garbage = f.folder.path() / "garbage.mov";
    std::ofstream(garbage) << "no movie";
    fs::path answer = garbage;
    window->setMovieChooser([&](QWidget*, const QString&) { return std::optional<fs::path>(answer); });

    QTest::mouseClick(window->chooseButton(), Qt::LeftButton);
    EXPECT_EQ(f.document.missingTextures().size(), 1u);
    EXPECT_TRUE(window->isVisible());
    auto* alert = window->findChild<QMessageBox*>();
    ASSERT_NE(alert, nullptr);
    // One sentence of the program's own that names the file; the reader's reason is for the log.
    EXPECT_EQ(alert->text().toStdString(), VLLocalizedString("missing_movie_not_opened", "garbage.mov"));
    EXPECT_TRUE(alert->informativeText().isEmpty());
    alert->accept();

    answer = f.movieFile;
    QTest::mouseClick(window->chooseButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.document.missingTextures().empty());
    EXPECT_TRUE(f.missing->movie());
    EXPECT_EQ(f.target->textures()[0], f.missing);
    EXPECT_TRUE(!window || !window->isVisible());
}
