/*
 * Drives the application controller, its launch sequence and its settings through real widgets,
 * with prompts answered by the fixture, and checks what the user would see. The launch cases set
 * the startup default and, where needed, open documents first, then call
 * applicationDidFinishLaunching and look at the resulting windows and documents. Settings, the
 * mesh wireframe flag, the engine tuning values and the current document belong to the process and
 * outlive a test, so tests that change them put a known value back or remove the key. Tables of
 * cases carry the inputs next to the expected counts and states.
 */
#include "NSArchiver.h"
#include "NSColor.h"
#include "NSNotificationCenter.h"
#include "NSUnarchiver.h"
#include "NSUserDefaults.h"
#include "PMEngineTuning.h"
#include "ScopedEnvironment.h"
#include "ShellTestSupport.h"
#include "TestFolder.h"
#include "UnwritableFolder.h"
#include "VLApplication.h"
#include "VLApplicationMain.h"
#include "VLDocument.h"
#include "VLDocumentPackageWriter.h"
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"
#include "VLMediaImportController.h"
#include "VLMorphTarget.h"
#include "VLPanesController.h"
#include "VLResizeSheet.h"
#include "VLStartupWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

/// Restores the startup-window default a test changed.
struct StartupWindowDefault {
    // Writes the value over the registered default, so the launch code reads it as if the user had
    // chosen it.
    explicit StartupWindowDefault(bool shows) { NSUserDefaults::standardUserDefaults().setBool(shows, key); }
    // Removes the key instead of writing an earlier value back, so later reads fall through to the
    // registered default, which is true.
    ~StartupWindowDefault() { NSUserDefaults::standardUserDefaults().removeObjectForKey(key); }
    static constexpr const char* key = "YKShowsStartupWindow";
};

// Stands in for the camera: the test fills in the fields beforehand, the overrides hand them back
// unchanged, and `shown` counts how often the capture window was asked for.
class FakeCamera : public YKCameraCaptureController {
public:
    int shown = 0;
    bool movie = false, picture = false;
    fs::path moviePathValue, picturePathValue;
    void showCaptureWindow() override { ++shown; }
    bool recordedMovie() const override { return movie; }
    fs::path moviePath() const override { return moviePathValue; }
    bool savedPicture() const override { return picture; }
    fs::path picturePath() const override { return picturePathValue; }
};

// Writes a complete picture file at `path`. The stream closes on return, so the file can be read
// at once.
void writePicture(const fs::path& path) {
    // A 2 x 2 binary PPM: a picture format the picture reader knows.
    std::ofstream out(path, std::ios::binary);
    // The header gives the format, width, height and largest sample value. Exactly one whitespace
    // byte may follow 255, because the pixel bytes start right after it.
    out << "P6 2 2 255\n";
    // Four pixels of three bytes make the 12 bytes that 2 x 2 needs. Red stays 200 and blue 10,
    // while green runs 0, 40, 80, 120, so the pixels differ from one another.
    for (int i = 0; i < 4; ++i)
        out.put(char(200)).put(char(i * 40)).put(char(10));
}

} // namespace

TEST(VLApplicationController, IsOneObjectWithTheRegisteredDefaults) {
    QtTestApplication();
    VLApplicationController& shared = VLApplicationController::sharedController();
    EXPECT_EQ(&shared, &VLApplicationController::sharedController());

    auto& defaults = NSUserDefaults::standardUserDefaults();
    struct Case {
        const char* key;
        bool value;
    } booleans[] = {{"VLDisableFullcreenWarning", false}, {"VLForceSoftwareRendering", false},
                    {"YKShowsStartupWindow", true},       {"openTargetDrawer", true},
                    {"showsInfoPaneAtLaunch", true},      {"showsTimelineAtLaunch", true},
                    {"VLDebug", true}};
    for (const auto& c : booleans) {
        // The key has to be present before its value means anything: a false from boolForKey alone
        // could not tell a registered false from a key nobody registered.
        ASSERT_TRUE(defaults.objectForKey(c.key)) << c.key;
        EXPECT_EQ(defaults.boolForKey(c.key), c.value) << c.key;
    }
    const auto movies = VLApplicationController::pathToMovieFolder();
    // The folder is optional and is dereferenced in the next check, so the test stops here when
    // there is none.
    ASSERT_TRUE(movies);
    EXPECT_EQ(defaults.stringForKey("moviePath"), (*movies / "Velora").string());

    // Holds only while no earlier test has left another choice stored, which is why the startup
    // window test sets 2 again after each of its rows.
    EXPECT_EQ(shared.startupChoice(), 2);
    EXPECT_TRUE(shared.usesAutoBezier());
    const auto selected = shared.selectedCurveColor();
    EXPECT_TRUE(selected->isCalibrated());
    EXPECT_DOUBLE_EQ(selected->redComponent(), 1.0);
    // The expected value must be the float literal: 0.45f widened to double is about 0.44999999,
    // which an exact comparison with 0.45 would reject.
    EXPECT_DOUBLE_EQ(selected->blueComponent(), 0.45f); // stored as floats in the archive
    EXPECT_DOUBLE_EQ(shared.normalCurveColor()->greenComponent(), 0.3f);
}

TEST(VLApplicationController, CurveColourChangeIsStoredCalibratedAndPostedOnce) {
    QtTestApplication();
    const PreferencesKept kept; // the colours are the process's: the tests after draw with the built-in ones
    VLApplicationController& shared = VLApplicationController::sharedController();
    int posts = 0;
    // The null object means that posts from any sender are counted.
    auto token = NSNotificationCenter::defaultCenter().addObserverForName(VLDrawingContentDidChange, nullptr,
                                                                         [&](const NSNotification&) { ++posts; });
    VLDocument document; // every open document redraws on the notification
    // Cleared first, so that a true after the colour change can only come from that change.
    document.setNeedsDisplay(false);

    // A device colour goes in and a calibrated one has to come out. The components 0.25, 0.5 and
    // 0.75 are exact in binary, so storing them as floats loses nothing and the alpha can be
    // compared exactly.
    shared.setSelectedCurveColor(NSColor::colorWithDeviceRed(0.25, 0.5, 0.75, 0.5));
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(document.needsDisplay());
    EXPECT_FALSE(document.isDocumentEdited()); // a preference, not an edit to save
    EXPECT_TRUE(shared.selectedCurveColor()->isCalibrated());
    EXPECT_DOUBLE_EQ(shared.selectedCurveColor()->alphaComponent(), 0.5);
    shared.setNormalCurveColor(NSColor::colorWithCalibratedRed(0.0, 1.0, 0.0, 1.0));
    EXPECT_EQ(posts, 2);
    // A null colour is ignored without a notification, so the count stays at 2.
    shared.setNormalCurveColor(nullptr);
    EXPECT_EQ(posts, 2);

    // The next start reads them back from the settings.
    auto stored = NSUserDefaults::standardUserDefaults().dataForKey("selectedCurveColor");
    ASSERT_TRUE(stored);
    // Unarchiving yields a general object. The cast gives null for any other class, which the next
    // check catches before the colour is used.
    auto color = std::dynamic_pointer_cast<NSColor>(NSUnarchiver::unarchiveObjectWithData(*stored));
    ASSERT_TRUE(color);
    EXPECT_TRUE(color->isCalibrated());
    EXPECT_FLOAT_EQ(float(color->blueComponent()), 0.75f);
}

TEST(VLApplicationController, SmartFitRedrawsOnlyTheCurrentDocument) {
    QtTestApplication();
    const PreferencesKept kept;
    VLApplicationController& shared = VLApplicationController::sharedController();
    // With no current document the setter has nothing to redraw and must still store the value.
    VLApplication::setCurrentDocument(nullptr);
    // Turned on first so that turning it off below is a real change.
    shared.setUsesSmartFit(true);
    EXPECT_TRUE(shared.usesSmartFit());

    auto document = std::make_shared<VLDocument>();
    document->setNeedsDisplay(false);
    VLApplication::setCurrentDocument(document);
    shared.setUsesSmartFit(false);
    EXPECT_FALSE(shared.usesSmartFit());
    EXPECT_TRUE(document->needsDisplay());
    EXPECT_FALSE(document->isDocumentEdited());
    // The current document is shared by the process, so the tests after this one must not find
    // this document there.
    VLApplication::setCurrentDocument(nullptr);
}

TEST(VLApplicationController, DebugActionSetsTheWireframeOnlyForTagZeroOn) {
    QtTestApplication();
    VLApplicationController& shared = VLApplicationController::sharedController();
    // Tag 0 turns the flag on for Checked and off for both other states, so a partly checked box
    // counts as off. Another tag leaves the flag as it was: with 1 before, tag 7 and Unchecked, it
    // is still 1 after.
    struct Case {
        int before;
        int tag;
        Qt::CheckState state;
        int after;
    } cases[] = {
        {0, 0, Qt::Checked, 1},          {1, 0, Qt::Unchecked, 0}, {1, 0, Qt::PartiallyChecked, 0},
        {0, 1, Qt::Checked, 0},          {1, 7, Qt::Unchecked, 1},
    };
    for (const auto& c : cases) {
        // Set directly for each row, so that a row does not depend on what the row before left
        // behind.
        VLShowsMeshWireframe = c.before;
        shared.debugAction(c.tag, c.state);
        EXPECT_EQ(VLShowsMeshWireframe, c.after) << c.tag << " " << c.state;
    }
    VLShowsMeshWireframe = 0;
}

TEST(VLApplicationController, TuningAccessorsReachTheEngineSettings) {
    QtTestApplication();
    VLApplicationController& shared = VLApplicationController::sharedController();
    // The values 12 and 30 differ from the 10 and 60 written at the end, so a setter that did
    // nothing would show.
    shared.setDiffusionGridSize(12);
    shared.setDiffusionIterations(30);
    shared.setEnableDiffusion(false);
    shared.setEnableRelaxation(true);
    EXPECT_EQ(VLDiffusionGridSize, 12);
    EXPECT_EQ(VLDiffusionIterations, 30);
    // The getters answer with integers, 0 for off and 1 for on, though the setters are given
    // booleans.
    EXPECT_EQ(shared.enableDiffusion(), 0);
    EXPECT_EQ(shared.enableRelaxation(), 1);
    // The engine settings are globals that outlive the test, so it leaves them at 10, 60,
    // diffusion on and relaxation off.
    shared.setDiffusionGridSize(10);
    shared.setDiffusionIterations(60);
    shared.setEnableDiffusion(true);
    shared.setEnableRelaxation(false);
}

TEST(VLApplicationLaunch, DocumentOpenedAtLaunchShowsNoStartupWindowAndNoUntitledDocument) {
    ShellFixture shell;
    // The startup window is switched on, so its absence below comes from the opened document and
    // not from the setting.
    StartupWindowDefault shows(true);
    TestFolder folder("launch-open");
    {
        // This document exists only to write the package and is gone at the end of the block, so
        // what opens below is read from disk.
        VLDocument document;
        VLDocumentPackageWriteOptions options;
        options.writesPreviews = false;
        ASSERT_TRUE(VLWriteDocumentPackage(document, folder.path() / "Opened.velora", options));
    }
    // As the desktop entry starts the program: `velora %F`.
    const QStringList arguments{"velora", QString::fromStdString((folder.path() / "Opened.velora").string())};
    // The paths must be opened before applicationDidFinishLaunching, which decides between the
    // startup window, an untitled document and neither by what is open by then.
    for (const auto& path : VLDocumentPathsFromArguments(arguments))
        shell.documents.openDocumentAtPath(path);
    shell.application.applicationDidFinishLaunching();
    EXPECT_EQ(shell.application.startupWindow(), nullptr);
    ASSERT_EQ(shell.documents.documents().size(), 1u);
    // The display name is the file name without its extension: Opened.velora gives "Opened".
    EXPECT_EQ(shell.documents.displayName(shell.documents.documents()[0]).toStdString(), "Opened");
}

TEST(VLApplicationLaunch, WithoutTheStartupWindowOneUntitledDocumentOpens) {
    ShellFixture shell;
    StartupWindowDefault shows(false);
    shell.application.applicationDidFinishLaunching();
    EXPECT_EQ(shell.application.startupWindow(), nullptr);
    ASSERT_EQ(shell.documents.documents().size(), 1u);
    EXPECT_EQ(shell.documents.displayName(shell.documents.documents()[0]).toStdString(), "Untitled");
}

TEST(VLApplicationLaunch, StartupWindowChoicesAct) {
    StartupWindowDefault shows(true);
    TestFolder folder("launch-choices");
    const fs::path picture = folder.path() / "picture.ppm";
    writePicture(picture);
    // Each row names the button to click, then what must hold after Continue: the number of open
    // documents, how often the open and media prompts were asked, and whether a startup window is
    // there again.
    struct Case {
        int choice;
        size_t documents;
        int openAsked;
        int mediaAsked;
        bool startupWindowBack;
    } cases[] = {
        {VLStartupWindow::newDocument, 1, 0, 0, false},
        {VLStartupWindow::openDocument, 0, 1, 0, true}, // the open dialog cancelled: back to the choices
        {VLStartupWindow::newDocumentWithImage, 1, 0, 1, false},
    };
    for (const auto& c : cases) {
        // A new fixture for each row starts the prompt counters and the document list from
        // nothing.
        ShellFixture shell;
        // Given to every row, though only the picture choice should ask for it. The expected count
        // of 0 in the other rows shows that they do not.
        shell.prompts.mediaAnswer = picture;
        shell.application.applicationDidFinishLaunching();
        VLStartupWindow* startup = shell.application.startupWindow();
        ASSERT_NE(startup, nullptr);
        EXPECT_TRUE(startup->isModal());
        EXPECT_TRUE(shell.documents.documents().empty());
        QTest::mouseClick(startup->choiceButton(c.choice), Qt::LeftButton);
        // The choice is stored on the click itself, before Continue acts on it.
        EXPECT_EQ(shell.application.startupChoice(), c.choice);
        QTest::mouseClick(startup->continueButton(), Qt::LeftButton);
        EXPECT_EQ(shell.documents.documents().size(), c.documents) << c.choice;
        EXPECT_EQ(shell.prompts.openAsked, c.openAsked) << c.choice;
        EXPECT_EQ(shell.prompts.mediaAsked, c.mediaAsked) << c.choice;
        EXPECT_EQ(shell.application.startupWindow() != nullptr, c.startupWindowBack) << c.choice;
        if (c.choice == VLStartupWindow::newDocumentWithImage) {
            VLDocument& document = *shell.documents.documents()[0]->document();
            EXPECT_TRUE(document.srcImageSet());
            // The first picture sets the render size of a new document, so the 2 x 2 picture gives
            // a width of 2.
            EXPECT_EQ(document.renderWidth(), 2);
            EXPECT_TRUE(shell.prompts.errors.empty());
        }
        // The choice outlives the fixture, so without this the next row and later tests would
        // start from the button clicked here.
        shell.application.setStartupChoice(2);
    }
}

TEST(VLApplicationLaunch, ASettingThatCannotBeKeptIsSaidOnceInTheWindow) {
    StartupWindowDefault shows(true);
    ShellFixture shell;
    shell.application.applicationDidFinishLaunching();
    VLStartupWindow* startup = shell.application.startupWindow();
    ASSERT_NE(startup, nullptr);
    QCheckBox* showAtLaunch = startup->showAtLaunchBox();
    ASSERT_TRUE(showAtLaunch->isChecked());

    // A home, or settings folder, that cannot be written.
    NSUserDefaults& defaults = NSUserDefaults::standardUserDefaults();
    const fs::path settings = defaults.storeFile().parent_path();
    // The settings folder may not exist before the first write. The call does nothing when it is
    // already there.
    fs::create_directories(settings);
    {
        UnwritableFolder readOnly(settings);
        // Where the folder can still be written, the setting would be kept and there would be
        // nothing to report, so the test is skipped instead of failing.
        if (!readOnly.holds())
            GTEST_SKIP() << "this file system cannot keep a folder from being written";
        QTest::mouseClick(showAtLaunch, Qt::LeftButton);
        ASSERT_FALSE(showAtLaunch->isChecked());
        // The report may come some time after the click, so the event loop runs for up to ten
        // seconds until the first sheet arrives.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.prompts.errorSheets.empty(); }, 10000)) << "said in the window";
        EXPECT_EQ(shell.prompts.errorSheets[0].first, VLLocalizedText("settings_not_kept_title"));
        EXPECT_EQ(shell.prompts.errorSheets[0].second,
                  VLLocalizedText("settings_not_kept_message", qtext(defaults.storeFile())));
        // The value in memory changes even though the file could not be written, so the program
        // goes on with what the user chose.
        EXPECT_FALSE(defaults.boolForKey(StartupWindowDefault::key)) << "kept for this run";

        // Said once in a run, however many settings cannot be kept after it.
        QTest::mouseClick(showAtLaunch, Qt::LeftButton);
        // Two more clicks turn the box on and off again, which makes two further settings that
        // cannot be written.
        QTest::mouseClick(showAtLaunch, Qt::LeftButton);
        // Delivers whatever the clicks have queued, so that a second report still waiting would be
        // counted below.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(shell.prompts.errorSheets.size(), 1u);
        EXPECT_TRUE(shell.prompts.errors.empty() && shell.prompts.informations.empty());
    }
    startup->hide();
}

TEST(VLApplicationLaunch, DocumentPathsFromTheCommandLine) {
    // The program name is dropped and options are left out. YES after -VLDebug is taken as its
    // value, while the arguments after -LogRender and -YKLoggerIncludeTiming are still paths.
    // After "--" everything is a path, even a name that begins with a dash.
    struct Case {
        QStringList arguments;
        std::vector<fs::path> paths;
    } cases[] = {
        {{"velora"}, {}},
        {{"velora", "/a/One.velora", "Two.velora"}, {"/a/One.velora", "Two.velora"}},
        {{"velora", "-VLDebug", "YES", "One.velora"}, {"One.velora"}},
        {{"velora", "-LogRender", "One.velora", "-YKLoggerIncludeTiming", "Two.velora"}, {"One.velora", "Two.velora"}},
        {{"velora", "--", "-odd name.velora"}, {"-odd name.velora"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VLDocumentPathsFromArguments(c.arguments), c.paths) << c.arguments.join(' ').toStdString();
    // The process's own bytes: a name that is not UTF-8 comes through as it is.
    const std::string odd = "\xff\xfe/Trip.velora";
    // The bytes ff and fe never occur in UTF-8, so a trip through QString would not preserve them.
    // This overload takes plain byte strings and must return the name byte for byte.
    EXPECT_EQ(VLDocumentPathsFromArguments(std::vector<std::string>{"velora", "-VLDebug", "YES", odd, "--", "-x"}),
              (std::vector<fs::path>{odd, "-x"}));
}

TEST(VLApplicationController, RenderFolderChoiceIsStoredAndACancelKeepsTheOldOne) {
    ShellFixture shell;
    auto& defaults = NSUserDefaults::standardUserDefaults();
    const auto before = defaults.stringForKey("moviePath");
    // No answer stands for the cancelled dialog, which must leave the stored folder alone.
    shell.prompts.folderAnswer = std::nullopt;
    shell.application.chooseRenderPath();
    EXPECT_EQ(defaults.stringForKey("moviePath"), before);
    shell.prompts.folderAnswer = fs::path("/tmp/renders");
    shell.application.chooseRenderPath();
    EXPECT_EQ(defaults.stringForKey("moviePath"), "/tmp/renders");
    // A document made after the choice takes the new folder for its output and adds its own file
    // name, Morph.mov.
    EXPECT_EQ(VLDocument().outputPath(), "/tmp/renders/Morph.mov");
    defaults.removeObjectForKey("moviePath");
    // Both calls asked, the cancelled one included.
    EXPECT_EQ(shell.prompts.folderAsked, 2);
}

TEST(VLApplicationController, UserGuideAsksOnceBeforeTheBrowserAndUpdatesPointToThePackageManager) {
    struct Case {
        bool desktopHasOpener, accept;
        size_t questions, opened, informations;
    } cases[] = {
        {true, true, 1, 1, 0},   // told that the browser opens, then it does
        {true, false, 1, 0, 0},  // Cancel opens nothing and says nothing more
        {false, true, 0, 1, 1},  // nothing to hand it to: one message, no question before it
    };
    for (const auto& c : cases) {
        ShellFixture shell;
        std::vector<QUrl> opened;
        // The opener records the address and reports whether it could be opened. The second
        // argument tells the controller the same beforehand, which is how it knows to leave out
        // the question in the last row, where the attempt fails and one message follows.
        shell.application.setUrlOpener(
            [&](const QUrl& url) {
                opened.push_back(url);
                return c.desktopHasOpener;
            },
            c.desktopHasOpener);
        shell.prompts.confirmAnswer = c.accept;
        shell.application.getUserGuide();
        EXPECT_EQ(shell.prompts.confirmations.size(), c.questions);
        // Stops the test on a wrong count, since the first entry is looked at below.
        ASSERT_EQ(opened.size(), c.opened);
        EXPECT_EQ(shell.prompts.informations.size(), c.informations);
        if (!opened.empty()) {
            EXPECT_TRUE(opened[0].isLocalFile()) << "the guide installed with the program";
            EXPECT_TRUE(opened[0].toLocalFile().endsWith("/userguide.html"));
        }
    }

    ShellFixture shell;
    shell.application.checkForUpdates();
    ASSERT_EQ(shell.prompts.informations.size(), 1u);
    EXPECT_TRUE(shell.prompts.informations[0].second.contains("package manager"));
}

TEST(VLApplicationController, CameraCaptureOffersOnlyWhatWasRecordedOrSaved) {
    TestFolder folder("camera");
    const fs::path picture = folder.path() / "capture.ppm";
    writePicture(picture);
    struct Case {
        bool hasDocument;
        bool movie, picture;
        bool accept;
        size_t questions;
        bool imported;
        bool reported;
    } cases[] = {
        {true, false, false, true, 0, false, false},  // nothing recorded, nothing saved: no question
        {false, false, true, true, 0, false, false},  // no current document: nothing offered
        {true, false, true, false, 1, false, false},  // declined
        {true, false, true, true, 1, true, false},    // the picture joins the document
        {true, true, true, true, 1, false, true},     // the movie comes first; an unreadable one is reported
    };
    for (const auto& c : cases) {
        ShellFixture shell;
        // The plain pointer lets the test read `shown` after ownership has passed to the
        // controller. The factory may therefore run only once in a row: a second call would give
        // the same object a second owner.
        auto* camera = new FakeCamera;
        camera->movie = c.movie;
        camera->picture = c.picture;
        camera->picturePathValue = picture;
        // No file is ever written under this name, so importing the movie fails and has to be
        // reported.
        camera->moviePathValue = folder.path() / "missing.mov";
        shell.application.setCameraCaptureFactory([camera] { return std::unique_ptr<YKCameraCaptureController>(camera); });
        VLDocumentWindowController* controller = c.hasDocument ? shell.documents.newDocument() : nullptr;
        // Clears a current document that may be left from before, so the row really runs without
        // one.
        if (!controller)
            VLApplication::setCurrentDocument(nullptr);
        shell.prompts.confirmAnswer = c.accept;
        shell.application.showCameraCaptureWindow();
        EXPECT_EQ(camera->shown, 1);
        EXPECT_EQ(shell.prompts.confirmations.size(), c.questions);
        if (controller) {
            // Only the accepted picture reaches the document. In the last row the movie is tried
            // and fails, and the picture is not used in its place.
            EXPECT_EQ(controller->document()->srcImageSet(), c.imported);
            // Reported on the window by its import, as a drop would be.
            EXPECT_EQ(shell.prompts.errorSheets.size(), c.reported ? 1u : 0u);
        }
        EXPECT_TRUE(shell.prompts.errors.empty());
    }
}

TEST(VLApplicationController, WithoutACameraNothingHappens) {
    ShellFixture shell;
    shell.documents.newDocument();
    // An empty pointer from the factory means that there is no camera.
    shell.application.setCameraCaptureFactory([] { return std::unique_ptr<YKCameraCaptureController>(); });
    shell.application.showCameraCaptureWindow();
    EXPECT_TRUE(shell.prompts.confirmations.empty());
    EXPECT_EQ(shell.prompts.informations.size(), 1u); // the user hears why nothing opens
}

TEST(VLApplicationController, AddImageGoesThroughTheWindowsImportWithItsSizeQuestionAndReports) {
    ShellFixture shell;
    TestFolder folder("add-image");
    VLDocumentWindowController* controller = shell.documents.newDocument();
    // The resize sheet is looked for on the window's own import controller, which shows that
    // adding an image takes that route.
    VLMediaImportController& import = *controller->panesController().mediaImportController();
    VLDocument& document = *controller->document();

    shell.prompts.mediaAnswer = folder.path() / "not-a-picture.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // import reads it.
    std::ofstream(*shell.prompts.mediaAnswer) << "text";
    shell.application.addImageToDocument(*controller);
    EXPECT_EQ(shell.prompts.mediaAsked, 1);
    EXPECT_TRUE(shell.prompts.mediaFilter.contains("*.ppm"));
    ASSERT_EQ(shell.prompts.errorSheets.size(), 1u); // the failed import is reported, not only logged
    EXPECT_TRUE(shell.prompts.errorSheets[0].second.contains("not-a-picture.txt"));
    EXPECT_FALSE(document.srcImageSet());

    shell.prompts.mediaAnswer = folder.path() / "first.ppm";
    writePicture(*shell.prompts.mediaAnswer);
    shell.application.addImageToDocument(*controller);
    EXPECT_TRUE(document.srcImageSet());
    // The document had no picture yet, so the size is taken over without a question.
    EXPECT_EQ(import.resizeSheet(), nullptr);

    // A picture of another size than the render size waits for the user's answer instead of vanishing.
    shell.prompts.mediaAnswer = folder.path() / "larger.ppm";
    {
        std::ofstream out(*shell.prompts.mediaAnswer, std::ios::binary);
        // Three pixels by one need 9 bytes. The size 3 x 1 differs from the 2 x 2 render size,
        // which is what brings up the question.
        out << "P6 3 1 255\n" << std::string(9, char(90));
    }
    shell.application.addImageToDocument(*controller);
    ASSERT_NE(import.resizeSheet(), nullptr);
    // Until the question is answered, the document holds the picture as the dropped one.
    EXPECT_NE(document.droppedImage(), nullptr);
    // The button with tag 3 adds the picture and keeps the render size: afterwards there are two
    // textures and the width is still 2.
    QTest::mouseClick(import.resizeSheet()->buttonWithTag(3), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(document.selectedMorphTarget()->textureCount(), 2u);
    EXPECT_EQ(document.renderWidth(), 2);
    EXPECT_TRUE(shell.prompts.errors.empty());
}

TEST(VLApplicationLaunch, EnvironmentAsksForXcbAndSoftwareOpenGLOnlyWhenNotOtherwiseChosen) {
    QtTestApplication();
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // A platform chosen by the variable or by the argument wins over xcb. With the argument the
    // variable stays unset, since Qt reads -platform itself. Software OpenGL is asked for only
    // when the default is on.
    struct Case {
        const char* platform;    // QT_QPA_PLATFORM before, or null
        bool platformArgument;   // "-platform wayland" among the arguments
        bool forceSoftware;      // the VLForceSoftwareRendering default
        const char* platformAfter;
        const char* softwareAfter; // LIBGL_ALWAYS_SOFTWARE after, or null
    } cases[] = {
        {nullptr, false, false, "xcb", nullptr},
        {"wayland", false, false, "wayland", nullptr},
        {nullptr, true, false, nullptr, nullptr},
        {nullptr, false, true, "xcb", "1"},
    };
    for (const auto& c : cases) {
        ScopedEnvironment environment;
        environment.set("QT_QPA_PLATFORM", c.platform);
        // Cleared for every row, so a value found afterwards must have been set by
        // prepareEnvironment.
        environment.set("LIBGL_ALWAYS_SOFTWARE", nullptr);
        // Must be set before prepareEnvironment, which reads it to decide on software rendering.
        defaults.setBool(c.forceSoftware, "VLForceSoftwareRendering");
        std::vector<std::string> arguments{"velora"};
        if (c.platformArgument)
            arguments.insert(arguments.end(), {"-platform", "wayland"});
        VLApplication::prepareEnvironment(arguments);
        // An optional string compares the text instead of the pointers and keeps an unset variable
        // apart from an empty one.
        auto value = [](const char* name) {
            const char* v = std::getenv(name);
            return v ? std::optional<std::string>(v) : std::nullopt;
        };
        auto expected = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
        EXPECT_EQ(value("QT_QPA_PLATFORM"), expected(c.platformAfter));
        EXPECT_EQ(value("LIBGL_ALWAYS_SOFTWARE"), expected(c.softwareAfter));
    }
    // Removing the key brings back the registered default, which is false.
    defaults.removeObjectForKey("VLForceSoftwareRendering");
}
