// The document window as the program assembles it, telling the user of a problem: a damaged or foreign file given
// to the Images pane or dropped on an editor, a folder opened as a document, a save or an export that cannot
// write, the help that does not open. Each problem is one alert with a short title, and one sentence in the
// program's own words that names the file; what a library or the system said stays in the log.
#include "CapturedLog.h"
#include "FileBytes.h"
#include "MenuTestSupport.h"
#include "ModalAnswer.h"
#include "MovieProbe.h"
#include "NSUserDefaults.h"
#include "ShellTestSupport.h"
#include "SolidBitmap.h"
#include "TestFolder.h"
#include "VLDocument.h"
#include "VLDocumentPackageLayout.h"
#include "VLDocumentPackageWriter.h"
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"
#include "VLMediaImportController.h"
#include "VLMorphTarget.h"
#include "VLOpenGLEditorView.h"
#include "VLPanesController.h"
#include "VLRenderSheet.h"
#include "YKPictureFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

/// Bytes of the file, cut to `fraction` of their length.
std::string bytesOf(const fs::path& path, double fraction = 1.0) {
    // The product is cut toward zero when it becomes an offset, so a file of 100 bytes at 2/3
    // gives its first 66, and the default fraction of 1.0 gives the whole file. A fraction above 1
    // would run past the end of the vector.
    const std::vector<uint8_t> bytes = FileBytes(path);
    return {bytes.begin(), bytes.begin() + std::ptrdiff_t(double(bytes.size()) * fraction)};
}

/// A picture with detail everywhere, written to `path` in the format its extension names.
fs::path writeDetailedPicture(const fs::path& path) {
    // The checks in the helpers that return a path are EXPECT, because googletest's ASSERT returns
    // without a value and so compiles only in void functions. The path is therefore returned even
    // when writing failed, with the writer's error in the test's output.
    std::string error;
    EXPECT_TRUE(YKWritePictureFile(*detailedBitmap(64, 48), path, {}, &error)) << error;
    return path;
}

/// The same picture as `sound`, cut to two thirds of its bytes, at `path`.
fs::path writeCutPicture(const fs::path& path, const fs::path& sound) {
    // The sound picture gets a file of its own, whose extension chooses the format, and stays in
    // the folder beside the cut one. The two paths must differ, because this stream empties `path`
    // on opening, before the sound picture is written and read back.
    std::ofstream(path, std::ios::binary) << bytesOf(writeDetailedPicture(sound), 2.0 / 3);
    return path;
}

/// Words of the system and of the picture, movie and archive libraries, which the user must never read.
const char* const libraryWords[] = {
    "Invalid argument", "Invalid data",  "No such file", "Permission denied",
    "Not a directory",  "Premature end", "Corrupt JPEG", "damaged JPEG",
    "Not a JPEG",       "libpng",        "IDAT",         "TIFF",
    "Could not open",   "error:",        "Exception",    "VLDocumentPackage",
    "data.archive",     "not a folder",  "errno",        "failed",
};

/// The one alert the prompts were told: a short title that is no sentence, and one sentence of the program's own
/// that names `name` (unless empty).
void expectOneAlertInOneSentence(const FakePrompts& prompts, const QString& name) {
    const auto alerts = prompts.alerts();
    // An ASSERT here leaves only this helper, not the test that called it. That is why tests which
    // go on to read `alerts().front()` first check again that there is an alert.
    ASSERT_EQ(alerts.size(), 1u);
    const auto& [title, message] = alerts.front();
    SCOPED_TRACE("title: " + title.toStdString() + "\nmessage: " + message.toStdString());
    EXPECT_FALSE(title.isEmpty());
    EXPECT_FALSE(title.contains('.')) << "no sentence in the title";
    EXPECT_LE(title.size(), 50) << "a window manager shows a short title whole";
    EXPECT_FALSE(message.contains('\n'));
    EXPECT_TRUE(message.endsWith('.'));
    // A mark counts as the end of a sentence only before white space or at the end of the text, so
    // the dot inside a file name is not counted. "The file notes.jpg is no picture." has one end,
    // although it has two dots.
    static const QRegularExpression sentenceEnd(R"([.!?](\s|$))");
    EXPECT_EQ(message.count(sentenceEnd), 1) << "one sentence";
    if (!name.isEmpty())
        EXPECT_TRUE(message.contains(name)) << "names " << name.toStdString();
    // The message holds the name as well, so a name or path handed to this helper must have no
    // parentheses of its own.
    EXPECT_FALSE(message.contains('(') || message.contains(')')) << "no reason in parentheses";
    // The comparison respects case and covers the message alone, not the title. A name or path
    // quoted in the message is searched too, so test files and folders must not contain one of
    // these words.
    for (const char* words : libraryWords)
        EXPECT_FALSE(message.contains(QLatin1String(words))) << words;
}

/// A new document's window, as the program opens it.
struct AlertWindow : NewDocumentWindow {
    AlertWindow() : NewDocumentWindow("assembled-alerts") {}

    // Buttons are found by the text they show in the current language, so the key must be the one
    // the pane uses for its label. The first match wins, and null comes back when there is none,
    // which the caller has to check.
    QPushButton* button(const char* key) const {
        for (auto* found : controller->window()->findChildren<QPushButton*>())
            if (found->text() == VLLocalizedText(key))
                return found;
        return nullptr;
    }
    /// The Images pane's Add Image… or Add Movie… button, clicked, with `file` chosen in the dialog.
    void addThroughImagesPane(const char* buttonKey, const fs::path& file) {
        QPushButton* add = button(buttonKey);
        ASSERT_NE(add, nullptr) << buttonKey;
        // The answer has to be in place before the click, because the dialog is asked while the
        // click is being handled. The events processed afterwards let queued work run before the
        // caller looks at the alerts.
        shell.prompts.mediaAnswer = file;
        QTest::mouseClick(add, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    void dropFile(const fs::path& file) {
        // The drop carries only the file's URL and no picture bytes, so the program has to read
        // the file itself. Cases that need bytes or an image build their own data and call
        // `dropOnEditor` directly.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(qtext(file))});
        dropOnEditor(data);
    }
    /// An item of the menu bar, chosen.
    void choose(const char* menuKey, const char* itemKey) {
        QAction* item = itemNamed(menuNamed(*controller, menuKey), VLLocalizedText(itemKey));
        ASSERT_NE(item, nullptr) << itemKey;
        // Whatever the item will ask for, such as `openAnswer` or `saveAnswer`, must be set in the
        // prompts before this call. With an unknown item the ASSERT leaves this method only, and
        // the test goes on.
        item->trigger();
        QCoreApplication::processEvents();
    }
};

/// A document package of one picture, saved by the program.
fs::path writeDocument(const fs::path& package, const fs::path& picture) {
    VLDocument document;
    // The picture is written outside the package, at `picture`, and must be newly added for the
    // package to hold it. Tests that damage the package afterwards rely on it being sound at this
    // point.
    EXPECT_EQ(document.importMediaFile(writeGreyPicture(picture, 32, 24)), VLMediaImport::added);
    std::string error;
    VLDocumentPackageWriteOptions options;
    options.writesPreviews = false;
    EXPECT_TRUE(VLWriteDocumentPackage(document, package, options, &error)) << error;
    return package;
}

} // namespace

TEST(AssembledWindowAlerts, PicturesAndMoviesThatCannotBeTakenWhole) {
    struct Case {
        const char* what;
        std::function<void(AlertWindow&)> give;
        // This name is looked for twice: in the alert's message, and in at least one line of the
        // log.
        QString names;
        const char* titleKey;
        // Whether the document holds a real picture after the case, not whether the given file was
        // accepted. The undecodable movie has true here because the sound movie added before it
        // stays.
        bool taken;
    };
    const Case cases[] = {
        {"a text file named .jpg, added",
         [](AlertWindow& w) {
             const fs::path file = w.folder.path() / "notes.jpg";
             // The stream is a temporary, so it is closed and its text written out at the end of
             // this statement, before the pane opens the file.
             std::ofstream(file) << "a shopping list, not a picture";
             w.addThroughImagesPane("inspector_add_image", file);
         },
         "notes.jpg", "import_failed_title", false},
        {"a JPEG cut short, added",
         [](AlertWindow& w) {
             w.addThroughImagesPane("inspector_add_image",
                                    writeCutPicture(w.folder.path() / "cut.jpg", w.folder.path() / "sound.jpg"));
         },
         "cut.jpg", "import_damaged_title", true},
        {"a PNG cut short, added",
         [](AlertWindow& w) {
             // The same cut that leaves a JPEG usable, with the title for damage, leaves nothing
             // of a PNG: the import fails and the document stays without a picture.
             w.addThroughImagesPane("inspector_add_image",
                                    writeCutPicture(w.folder.path() / "cut.png", w.folder.path() / "sound.png"));
         },
         "cut.png", "import_failed_title", false},
        {"a damaged TIFF, dropped",
         [](AlertWindow& w) {
             const fs::path file = w.folder.path() / "scan.tiff";
             // The length is given because the text contains a zero byte. Built from the bare
             // literal, the string would end before that byte and the file would start with three
             // bytes instead of four.
             std::ofstream(file, std::ios::binary) << std::string("II*\0", 4) << "a damaged picture";
             w.dropFile(file);
         },
         "scan.tiff", "import_failed_title", false},
        {"a JPEG cut short, dropped as bytes that name their file",
         [](AlertWindow& w) {
             const fs::path cut = writeCutPicture(w.folder.path() / "photo.jpg", w.folder.path() / "sound.jpg");
             QMimeData data;
             // The same picture is offered in two forms, as bytes and as a URL. It must still lead
             // to one alert, and that alert must have the name, which only the URL carries.
             data.setData("image/jpeg", QByteArray::fromStdString(bytesOf(cut)));
             data.setUrls({QUrl::fromLocalFile(qtext(cut))});
             w.dropOnEditor(data);
         },
         "photo.jpg", "import_damaged_title", true},
        {"a movie that is no movie, added",
         [](AlertWindow& w) {
             const fs::path file = w.folder.path() / "holiday.mov";
             std::ofstream(file) << "these bytes are no movie";
             w.addThroughImagesPane("inspector_add_movie", file);
         },
         "holiday.mov", "import_failed_title", false},
        {"a movie of another size whose frames cannot be decoded, added and scaled",
         [](AlertWindow& w) {
             const fs::path first = w.folder.path() / "first.mov";
             // The movie makers return an error text, which is empty on success. This first movie
             // has to be sound and add no alert, so that the single alert counted at the end
             // belongs to the second one.
             ASSERT_EQ(MakeLosslessPatternMovie(first, "40x30", 10, "0.3"), "");
             w.addThroughImagesPane("inspector_add_movie", first);
             ASSERT_TRUE(w.shell.prompts.alerts().empty());
             const fs::path broken = w.folder.path() / "broken.mov";
             ASSERT_EQ(MakeUndecodablePatternMovie(broken, "20x16", 10, "0.3"), "");
             w.addThroughImagesPane("inspector_add_movie", broken);
             // The movie opens; only its pictures cannot be shown, which is found once the user agreed to scale it.
             QMessageBox* question = w.controller->panesController().mediaImportController()->movieSizeAlert();
             // The second movie is 20 by 16 where the first is 40 by 30, so the question about the
             // size is open at this point. No alert may have been told yet, since the frames have
             // not been found undecodable.
             ASSERT_NE(question, nullptr);
             ASSERT_TRUE(w.shell.prompts.alerts().empty());
             QTest::mouseClick(question->defaultButton(), Qt::LeftButton);
             QCoreApplication::processEvents();
             // The failed movie must leave nothing behind, neither an empty texture nor a part of
             // its frames, so the count stays at one.
             EXPECT_EQ(w.document.selectedMorphTarget()->textureCount(), 1u) << "only the first movie";
         },
         "broken.mov", "import_failed_title", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new window and document, because the alerts are counted from the
        // window's start and `taken` is judged on a document that began empty.
        AlertWindow w;
        // The capture has to begin before the file is given, or the reader's line would be written
        // before anyone collects it.
        auto log = CapturedLog::fresh();
        c.give(w);
        expectOneAlertInOneSentence(w.shell.prompts, c.names);
        ASSERT_FALSE(w.shell.prompts.alerts().empty());
        EXPECT_EQ(w.shell.prompts.alerts().front().first, VLLocalizedText(c.titleKey));
        EXPECT_EQ(w.document.selectedMorphTarget()->hasRealTexture(), c.taken);
        // The reader's own account is not lost: the log has it, with the file.
        const auto lines = log->takeLines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(c.names.toStdString()) != std::string::npos;
        }));
    }
}

TEST(AssembledWindowAlerts, APictureAboveTheSizeLimitIsTakenReducedAndSaysSoWithItsNewSize) {
    struct Case {
        const char* what;
        std::function<void(AlertWindow&)> give;
        // With an empty name `expectOneAlertInOneSentence` leaves out its search for the name but
        // still checks the form of the sentence.
        QString names; ///< empty: a picture without a name
    };
    const Case cases[] = {
        {"a wide picture, added",
         [](AlertWindow& w) {
             w.addThroughImagesPane("inspector_add_image", writeGreyPicture(w.folder.path() / "wide.ppm", 8192, 16));
         },
         "wide.ppm"},
        {"a wide picture, dropped as a file",
         [](AlertWindow& w) { w.dropFile(writeGreyPicture(w.folder.path() / "banner.ppm", 8192, 16)); }, "banner.ppm"},
        {"a wide picture, dropped as an image without a name",
         [](AlertWindow& w) {
             QImage picture(8192, 16, QImage::Format_RGB32);
             picture.fill(QColor(90, 90, 90));
             QMimeData data;
             data.setImageData(picture);
             w.dropOnEditor(data);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlertWindow w;
        c.give(w);
        const auto& texture = *w.document.selectedMorphTarget()->textures().at(0);
        ASSERT_TRUE(w.document.selectedMorphTarget()->hasRealTexture());
        // The width of 8192 is halved to reach 4096, and the height follows in proportion from 16
        // to 8. The document's render size must take the reduced size, not that of the file.
        EXPECT_EQ(texture.imageWidth(), 4096);
        // The extra parentheses keep the preprocessor from taking the comma between the braces as
        // a separator of macro arguments.
        EXPECT_EQ(w.document.renderSize(), (NSSize{4096, 8}));
        expectOneAlertInOneSentence(w.shell.prompts, c.names);
        ASSERT_EQ(w.shell.prompts.errorSheets.size(), 1u) << "told on the window, without waiting for an answer";
        EXPECT_EQ(w.shell.prompts.errorSheets[0].first, VLLocalizedText("import_reduced_title"));
        // The multiplication sign lies outside ASCII, so the text is decoded explicitly as UTF-8.
        // The message must show the size after the reduction, with a space on each side of the
        // sign.
        EXPECT_TRUE(w.shell.prompts.errorSheets[0].second.contains(QString::fromUtf8("4096 × 8")))
            << w.shell.prompts.errorSheets[0].second.toStdString();
    }

    // A picture within the limit is taken without a word.
    AlertWindow w;
    // A width of exactly 4096 is the edge of the limit and counts as within it: the picture is
    // taken and no alert is told.
    w.addThroughImagesPane("inspector_add_image", writeGreyPicture(w.folder.path() / "square.ppm", 4096, 16));
    EXPECT_TRUE(w.document.selectedMorphTarget()->hasRealTexture());
    EXPECT_TRUE(w.shell.prompts.alerts().empty());
}

TEST(AssembledWindowAlerts, APictureOfAKindVeloraDoesNotReadIsToldForWhatItIsNotAsDamaged) {
    const struct {
        const char* name;
        // A std::string rather than a C string, because both contents have zero bytes in them. The
        // cases pass the lengths, 12 and 26, so that the files are written whole.
        std::string content;
        const char* key;
    } cases[] = {
        {"photo.jxl", std::string("\xff\x0a\xfa\x7f\x01\x90\x08\x06\x01\x00\x48\x01", 12), "import_jpeg_xl_message"},
        {"layers.psd", std::string("8BPS\0\1\0\0\0\0\0\0\0\3\0\0\0\x40\0\0\0\x40\0\x08\0\3", 26),
         "import_photoshop_message"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AlertWindow w;
        const fs::path file = w.folder.path() / c.name;
        std::ofstream(file, std::ios::binary) << c.content;
        w.addThroughImagesPane("inspector_add_image", file);
        ASSERT_EQ(w.shell.prompts.errorSheets.size(), 1u);
        // The whole message is compared, with the file's name filled in, so falling back to the
        // general text of a failed import would not pass.
        EXPECT_EQ(w.shell.prompts.errorSheets[0].second, VLLocalizedText(c.key, c.name));
        EXPECT_FALSE(w.shell.prompts.errorSheets[0].second.contains("damaged"));
        EXPECT_FALSE(w.document.selectedMorphTarget()->hasRealTexture());
    }
}

TEST(AssembledWindowAlerts, TheTextFileNamedJpegIsToldInTheProgramsWordsWhileTheLogKeepsTheReaders) {
    AlertWindow w;
    const fs::path file = w.folder.path() / "notes.jpg";
    std::ofstream(file) << "a shopping list, not a picture";
    auto log = CapturedLog::fresh();
    w.addThroughImagesPane("inspector_add_image", file);
    ASSERT_EQ(w.shell.prompts.errorSheets.size(), 1u);
    EXPECT_EQ(w.shell.prompts.errorSheets[0].second, VLLocalizedText("import_failed_message", "notes.jpg"));
    const auto lines = log->takeLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        // The path and the reader's reason must stand in the same log line, so that the log tells
        // which file the reason belongs to. "Invalid argument" is also among `libraryWords`, which
        // alerts must not contain.
        return line.find("Could not open file: " + file.string() + " (") != std::string::npos &&
               line.find("Invalid argument") != std::string::npos;
    }));
}

TEST(AssembledWindowAlerts, DocumentsThatCannotBeOpenedWhole) {
    // Each package is a document of one picture the program saved, then damaged.
    struct Case {
        const char* what;
        std::function<void(const fs::path& package)> damage;
        const char* titleKey;
        const char* names; // the package, or the file in it that the user must hear of
    };
    const Case cases[] = {
        {"an empty .velora folder",
         [](const fs::path& package) {
             // The package is removed and made again as a bare folder, so the path still exists
             // and has the right extension, but none of the files the program saved are in it.
             fs::remove_all(package);
             fs::create_directory(package);
         },
         "open_failed_title", "Trip.velora"},
        {"a package whose data is damaged",
         [](const fs::path& package) { std::ofstream(package / "data.archive", std::ios::trunc) << "bplist00 cut"; },
         "open_failed_title", "Trip.velora"},
        {"a package from a newer program",
         [](const fs::path& package) {
             // The version is counted from the current one, so the case stays one step ahead when
             // the program's own version is raised.
             const auto newer = VLDocumentPackage::versionData(VLDocumentPackage::currentVersion + 1);
             std::ofstream(package / "version", std::ios::trunc | std::ios::binary)
                 .write(reinterpret_cast<const char*>(newer.data()), std::streamsize(newer.size()));
         },
         "open_failed_title", "Trip.velora"},
        {"a package with a damaged picture",
         [](const fs::path& package) { std::ofstream(package / "Image1.tiff", std::ios::trunc) << "no picture"; },
         "open_unreadable_pictures_title", "Image1.tiff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlertWindow w;
        // The package is written anew for each case, in the folder of that case's window, so the
        // damage done by one case cannot reach the next. For the damaged picture the alert must
        // name the file inside the package, not the beach.ppm it was made from.
        const fs::path package = writeDocument(w.folder.path() / "Trip.velora", w.folder.path() / "beach.ppm");
        c.damage(package);
        w.shell.prompts.openAnswer = package;
        w.choose("menu_file", "menu_open");
        expectOneAlertInOneSentence(w.shell.prompts, c.names);
        ASSERT_FALSE(w.shell.prompts.alerts().empty());
        EXPECT_EQ(w.shell.prompts.alerts().front().first, VLLocalizedText(c.titleKey));
    }
}

TEST(AssembledWindowAlerts, ASaveThatCannotWriteNamesTheDocument) {
    AlertWindow w;
    // Nothing can be created below a regular file, whatever the rights of the user who runs the
    // test. Taking away write permission would not stop an administrator's account.
    std::ofstream(w.folder.path() / "notes") << "a file where the folder should be";
    w.shell.prompts.saveAnswer = VLSaveDestination{w.folder.path() / "notes" / "Doc.velora", false};
    w.choose("menu_file", "menu_save_as");
    expectOneAlertInOneSentence(w.shell.prompts, "Doc.velora");
    // A failed save is recorded in `errors`, whereas the failed imports and exports in these tests
    // arrive in `errorSheets`. The general check through `alerts()` does not tell the two apart.
    ASSERT_EQ(w.shell.prompts.errors.size(), 1u);
    EXPECT_EQ(w.shell.prompts.errors[0].first, VLLocalizedText("save_failed_title"));
}

TEST(AssembledWindowAlerts, AnExportThatCannotWriteItsImagesSaysWhere) {
    AlertWindow w;
    w.addThroughImagesPane("inspector_add_image", writeGreyPicture(w.folder.path() / "first.ppm", 32, 24));
    ASSERT_TRUE(w.shell.prompts.alerts().empty());
    // The folder is named but never created here, so the export has no place for its images.
    const fs::path missing = w.folder.path() / "missing";
    w.document.setOutputPath((missing / "Morph.mov").string());
    w.document.setRenderOutputFormat(3); // an image sequence
    w.document.setHasPartialRendering(true);
    w.document.setRenderFrom(0);
    w.document.setRenderTo(2.0f / 24);

    w.choose("menu_file", "menu_render");
    auto* sheet = w.controller->window()->findChild<VLRenderSheet*>();
    ASSERT_NE(sheet, nullptr);
    // The spy is connected before the click, because the rendering may end while the click is
    // still being handled. In that case `isRendering()` is false and the wait is skipped, since
    // `wait` looks for a new signal and would run to its limit of 60 seconds.
    QSignalSpy finished(sheet, &VLRenderSheet::renderFinished);
    QTest::mouseClick(sheet->renderButton(), Qt::LeftButton);
    if (sheet->isRendering())
        ASSERT_TRUE(finished.wait(60000));
    // For an image sequence the alert must name the folder the images go to, not the Morph.mov at
    // the end of the output path.
    expectOneAlertInOneSentence(w.shell.prompts, qtext(missing));
    ASSERT_EQ(w.shell.prompts.errorSheets.size(), 1u);
    EXPECT_EQ(w.shell.prompts.errorSheets[0].first, VLLocalizedText("render_failed_title"));
}

TEST(AssembledWindowAlerts, AnExportStoppedByAnUnforeseenErrorNamesTheMovieOrTheImagesFolder) {
    // The export draws in the software context at the render size, which its graphics claim to take but cannot
    // make a frame of: preparing the frames fails as no export step foresees.
    struct WideMovies {
        // The setting lives in the defaults shared by the whole process. Removing it in a
        // destructor clears it even when an ASSERT leaves the test early, so later tests do not
        // run with the raised width.
        WideMovies() { NSUserDefaults::standardUserDefaults().setInteger(100000, "maxMovieRenderWidth"); }
        ~WideMovies() { NSUserDefaults::standardUserDefaults().removeObjectForKey("maxMovieRenderWidth"); }
    } wideMovies;
    struct Case {
        const char* what;
        int64_t format;
        const char* output;
        const char* named; // relative to the test's folder
    } cases[] = {
        {"a movie", 0, "Clip.mov", "Clip.mov"},
        {"images", 3, "frames/Clip.mov", "frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlertWindow w;
        w.addThroughImagesPane("inspector_add_image", writeGreyPicture(w.folder.path() / "first.ppm", 32, 24));
        ASSERT_TRUE(w.shell.prompts.alerts().empty());
        // Both cases get the folder, though only the second writes to it, because the check at the
        // end asks whether it is empty and `is_empty` throws for a path that does not exist.
        fs::create_directories(w.folder.path() / "frames");
        w.document.setOutputPath((w.folder.path() / c.output).string());
        w.document.setRenderOutputFormat(c.format);
        w.document.setHasPartialRendering(true);
        w.document.setRenderFrom(0);
        w.document.setRenderTo(2.0f / 24);
        w.document.softwareContext();
        w.document.setMaxSoftwareRenderSize({100000, 100000});
        // The width of 40000 lies below both limits raised to 100000, the one in the defaults and
        // that of the software context, so the size alone is no reason to refuse the export
        // beforehand.
        w.document.setRenderSize({40000, 24});

        w.choose("menu_file", "menu_render");
        auto* sheet = w.controller->window()->findChild<VLRenderSheet*>();
        ASSERT_NE(sheet, nullptr);
        // The limit raised above is that of the software context, so the hardware must be switched
        // off for the export to draw there.
        sheet->hardwareCheckBox()->setChecked(false);
        QSignalSpy finished(sheet, &VLRenderSheet::renderFinished);
        auto log = CapturedLog::fresh();
        QTest::mouseClick(sheet->renderButton(), Qt::LeftButton);
        if (sheet->isRendering())
            ASSERT_TRUE(finished.wait(60000));
        EXPECT_EQ(sheet->lastResult().status, VLRenderJobResult::failed);
        expectOneAlertInOneSentence(w.shell.prompts, qtext(w.folder.path() / c.named));
        ASSERT_EQ(w.shell.prompts.errorSheets.size(), 1u);
        EXPECT_EQ(w.shell.prompts.errorSheets[0].first, VLLocalizedText("render_failed_title"));
        // A failed export leaves nothing behind: no started movie at the top of the folder, and no
        // first image in the folder for images. Both are checked in either case.
        EXPECT_FALSE(fs::exists(w.folder.path() / "Clip.mov"));
        EXPECT_TRUE(fs::is_empty(w.folder.path() / "frames"));
        // What went wrong is in the log.
        const auto lines = log->takeLines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("Rendering failed") != std::string::npos;
        }));
    }
}

TEST(AssembledWindowAlerts, TheHelpSaysWhetherItsFileIsMissingOrNothingOpensWebPages) {
    AlertWindow w;
    std::vector<QUrl> asked;
    // The opener records each address and reports that it could not open it. It stays in place for
    // the second half of the test, where an empty list shows that it was not called at all.
    w.shell.application.setUrlOpener([&](const QUrl& url) {
        asked.push_back(url);
        return false; // no browser on this computer
    });

    // The guide is there: the user is told so, and where, to open it in a browser of their own.
    w.choose("menu_help", "menu_help_contents");
    ASSERT_EQ(asked.size(), 1u);
    const QString guide = asked[0].toLocalFile();
    EXPECT_TRUE(QFileInfo::exists(guide));
    expectOneAlertInOneSentence(w.shell.prompts, guide);
    ASSERT_EQ(w.shell.prompts.informations.size(), 1u);
    EXPECT_EQ(w.shell.prompts.informations[0].first, VLLocalizedText("help_not_opened_title"));
    EXPECT_EQ(w.shell.prompts.informations[0].second, VLLocalizedText("help_not_opened_msg", guide));

    // The guide is not installed: that is what the user hears, and nothing is handed to a browser.
    w.shell.prompts.informations.clear();
    asked.clear();
    // The folder is empty and must outlive the menu choice below, which looks for the guide in it.
    TestFolder noGuides("assembled-alerts-no-guides");
    w.shell.application.setGuidesFolder(noGuides.path());
    w.choose("menu_help", "menu_help_contents");
    EXPECT_TRUE(asked.empty());
    expectOneAlertInOneSentence(w.shell.prompts, "velora.html");
    ASSERT_EQ(w.shell.prompts.informations.size(), 1u);
    EXPECT_EQ(w.shell.prompts.informations[0].second, VLLocalizedText("help_missing_msg", "velora.html"));
}

TEST(AssembledWindowAlerts, TheHelpMessageShowsItsPathWholeOverItsWindow) {
    AlertWindow w;
    w.shell.application.setPrompts(nullptr); // the program's own alerts
    w.shell.application.setUrlOpener([](const QUrl&) { return false; });
    // Installed deep down, as a user's own build may be: the path is longer than a line of the alert's words.
    TestFolder guides("assembled-alerts-help");
    const fs::path folder = guides.path() / "a-folder-with-a-long-name" / "and-another-one" / "share" / "help";
    fs::create_directories(folder);
    std::ofstream(folder / "velora.html") << "<title>Velora Help</title>";
    w.shell.application.setGuidesFolder(folder);
    const QString path = qtext(folder / "velora.html");
    QStringList lines;
    QPoint offset;
    // The handler is set up before the menu item is chosen, because the choice does not return
    // while the alert is open. It copies the lines and the offset out, so that they can be checked
    // once the alert has gone.
    const ModalAnswer answering = answerModal<QMessageBox>([&](QMessageBox& alert) {
        // The lines the alert's text takes at the width it has, as its label lays them out.
        auto* label = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label) {
            QTextDocument text;
            text.setDefaultFont(label->font());
            // A QTextDocument has a margin of its own by default, which would narrow the lines and
            // could break them elsewhere than the label does.
            text.setDocumentMargin(0);
            label->textFormat() == Qt::RichText ? text.setHtml(label->text()) : text.setPlainText(label->text());
            text.setTextWidth(label->contentsRect().width());
            // The layout is worked out lazily, and asking for its size forces it. Without this
            // call the blocks could report no lines yet.
            text.documentLayout()->documentSize();
            for (QTextBlock block = text.begin(); block.isValid(); block = block.next())
                for (int line = 0; line < block.layout()->lineCount(); ++line)
                    lines << block.text().mid(block.layout()->lineAt(line).textStart(),
                                              block.layout()->lineAt(line).textLength());
        }
        // This measures from centre to centre, frames included, so the alert's own size does not
        // matter. The check below adds the two distances: 25 across and 15 down make 40 and still
        // pass.
        offset = alert.frameGeometry().center() - w.controller->window()->frameGeometry().center();
        alert.accept();
    });
    w.choose("menu_help", "menu_help_contents");
    ASSERT_TRUE(answering.answered());
    // A path broken over two lines would be spread over two entries of `lines`, and none of them
    // would contain it whole.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(path); }))
        << "the path " << path.toStdString() << " is whole on a line of:\n"
        << lines.join('\n').toStdString();
    EXPECT_LE(offset.manhattanLength(), 40) << "over the middle of its window";
}

// A picture or movie of another size than the render size waits for the user's answer in an alert over the middle
// of the window, which has the keyboard: Return takes the default, filling the frame with the picture or adding the
// movie scaled, as one undo step.
TEST(AssembledWindowAlerts, ReturnAnswersTheSizeQuestionsOverTheWindow) {
    struct Case {
        const char* what;
        const char* buttonKey;
        std::function<fs::path(const fs::path& folder)> write;
        // The question for a picture and the one for a movie are reached through different members
        // of the import controller, so each case brings its own way to the box.
        std::function<QMessageBox*(VLMediaImportController&)> alert;
        int resizeMode; // of the image added
    };
    const Case cases[] = {
        {"a picture", "inspector_add_image",
         [](const fs::path& folder) { return writeGreyPicture(folder / "tall.ppm", 24, 48); },
         [](VLMediaImportController& import) { return static_cast<QMessageBox*>(import.resizeSheet()); }, 1},
        {"a movie", "inspector_add_movie",
         [](const fs::path& folder) {
             const fs::path movie = folder / "wide.mov";
             EXPECT_EQ(MakeLosslessPatternMovie(movie, "64x24", 10, "0.3"), "");
             return movie;
         },
         [](VLMediaImportController& import) { return import.movieSizeAlert(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlertWindow w;
        // The first picture sets the render size to 32 by 24. The second file, 24 by 48 or 64 by
        // 24, then differs from it in shape as well, which brings up the question.
        w.addThroughImagesPane("inspector_add_image", writeGreyPicture(w.folder.path() / "first.ppm", 32, 24));
        ASSERT_EQ(w.document.selectedMorphTarget()->textureCount(), 1u);
        w.addThroughImagesPane(c.buttonKey, c.write(w.folder.path()));
        // A QPointer turns null when the box is deleted, so the checks after the answer can still
        // ask about it without touching a deleted object.
        QPointer<QMessageBox> alert = c.alert(*w.controller->panesController().mediaImportController());
        ASSERT_TRUE(alert);
        // The window system hands over the keyboard some time after the box appears, so the test
        // waits for it. The condition looks at the pointer first, because the box may go away
        // while events are processed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return alert && QGuiApplication::focusWindow() == alert->windowHandle(); }))
            << "the alert has the keyboard";
        const QPoint offset = alert->frameGeometry().center() - w.controller->window()->frameGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 40) << "over the middle of the window";

        // The key goes to whichever window has the focus, not straight to the alert, so it arrives
        // the way a user's key would.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !alert || !alert->isVisible(); }));
        ASSERT_EQ(w.document.selectedMorphTarget()->textureCount(), 2u) << "added";
        EXPECT_EQ(w.document.selectedMorphTarget()->textures()[1]->resizeMode(), c.resizeMode);
        // A single undo must take the count from two back to one. If adding the file and setting
        // its resize mode were separate steps, the new texture would still be there.
        w.document.undoManager()->undo();
        EXPECT_EQ(w.document.selectedMorphTarget()->textureCount(), 1u);
    }
}
