/*
 * Runs the document controller through its commands in a shell whose prompts give answers set
 * beforehand and record what they were asked. A typical test writes a package into a temporary
 * folder, opens it, adds a morph target as the edit, runs a command and then compares the prompts,
 * the open documents and the disk. The number of targets tells the states apart: one more than was
 * written means that the edit is there. The answers have to be set before the command, because the
 * prompts are asked while it runs. Some tests also close a window in the middle of a command.
 */
#include "PMTexture.h"
#include "ShellTestSupport.h"
#include "TestFolder.h"
#include "UnwritableFolder.h"
#include "VLDocument.h"
#include "VLDocumentPackageReader.h"
#include "VLDocumentPackageWriter.h"
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"
#include "VLMorphTarget.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace {

/// A saved document of `targets` targets at `package`, written through the model's own writer.
void writePackage(const fs::path& package, int targets) {
    fs::create_directories(package.parent_path());
    VLDocument document;
    // A new document already has one target, so counting starts at 1: for `targets` = 3 the loop
    // adds two.
    for (int i = 1; i < targets; ++i)
        document.addMorphTarget();
    VLDocumentPackageWriteOptions options;
    options.writesPreviews = false;
    std::string error;
    // This assertion needs a function that returns void. A failure leaves this helper but not the
    // test that called it, which goes on without the package.
    ASSERT_TRUE(VLWriteDocumentPackage(document, package, options, &error)) << error;
}

} // namespace

// Follows one document from its creation through two saves and a close to two reopenings. The
// steps build on each other: the counts of questions asked add up over the whole test.
TEST(VLDocumentController, SavedDocumentReopensWithItsTargetsFromThePackageOrAFileInsideIt) {
    ShellFixture shell;
    TestFolder folder("shell-roundtrip");
    VLDocumentWindowController* controller = shell.documents.newDocument();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(shell.documents.displayName(controller).toStdString(), "Untitled");
    controller->document()->addMorphTarget();
    controller->document()->addMorphTarget();
    EXPECT_TRUE(controller->document()->isDocumentEdited());

    // A new document asks where to go; the name gets the package extension.
    shell.prompts.saveAnswer = VLSaveDestination{folder.path() / "Three", false};
    ASSERT_TRUE(shell.documents.saveDocument(controller));
    EXPECT_EQ(shell.prompts.saveAsked, 1);
    const fs::path package = folder.path() / "Three.velora";
    EXPECT_TRUE(fs::is_directory(package));
    EXPECT_FALSE(controller->document()->isDocumentEdited());
    EXPECT_EQ(shell.documents.fileURL(controller), package);
    EXPECT_EQ(shell.documents.displayName(controller).toStdString(), "Three");
    EXPECT_TRUE(controller->window()->windowTitle().startsWith("Three"));

    // Saved once, a save goes to the same place without asking.
    controller->document()->addMorphTarget();
    ASSERT_TRUE(shell.documents.saveDocument(controller));
    EXPECT_EQ(shell.prompts.saveAsked, 1);

    ASSERT_TRUE(shell.documents.closeDocument(controller));
    EXPECT_TRUE(shell.prompts.saveChangesAsked.empty()); // nothing unsaved
    EXPECT_TRUE(shell.documents.documents().empty());

    for (const fs::path& chosen : {package, package / "data.archive"}) {
        shell.prompts.openAnswer = chosen;
        VLDocumentWindowController* reopened = shell.documents.openDocument();
        ASSERT_NE(reopened, nullptr) << chosen;
        // One target from the start, two added before the first save and one before the second
        // make four, so both saves reached the disk.
        EXPECT_EQ(reopened->document()->countOfMorphTargets(), 4u);
        EXPECT_FALSE(reopened->document()->isDocumentEdited());
        // The document's place is the package even when data.archive inside it was chosen;
        // otherwise the next line would open a second window for the same document.
        EXPECT_EQ(shell.documents.fileURL(reopened), package);
        // Opening it again only brings its window forward.
        EXPECT_EQ(shell.documents.openDocumentAtPath(package), reopened);
        EXPECT_EQ(shell.documents.documents().size(), 1u);
        // Closed before the next round, which would otherwise find the document open and only
        // bring its window forward instead of reading the package.
        ASSERT_TRUE(shell.documents.closeDocument(reopened));
    }
    EXPECT_TRUE(shell.prompts.errors.empty());
}

// From inner/file.tiff the walk passes `inner` and ends at A.velora. A folder with no package
// above it gives no result, and neither does a path that has the right extension but no folder
// behind it.
TEST(VLDocumentController, PackageForChosenPathWalksUpToThePackage) {
    TestFolder folder("shell-package-path");
    const fs::path package = folder.path() / "A.velora";
    fs::create_directories(package / "inner");
    // The stream is a temporary, so the file is written and closed by the end of this statement.
    std::ofstream(package / "inner" / "file.tiff") << "x";
    struct Case {
        fs::path chosen;
        std::optional<fs::path> expected;
    } cases[] = {
        {package, package},
        {package.string() + "/", package},
        {package / "inner" / "file.tiff", package},
        {package / "inner", package},
        {folder.path(), std::nullopt},
        {folder.path() / "missing.velora", std::nullopt}, // not a folder
    };
    for (const auto& c : cases)
        EXPECT_EQ(VLDocumentController::packageForChosenPath(c.chosen), c.expected) << c.chosen;
}

// Each answer decides two things separately: whether the window closes and whether a package
// appears on the disk. Only `save` does both, and `cancel` does neither.
TEST(VLDocumentController, UnsavedChangesQuestionDoesWhatEachAnswerSays) {
    TestFolder folder("shell-unsaved");
    struct Case {
        VLSaveChangesAnswer answer;
        bool closes;
        bool saved;
    } cases[] = {
        {VLSaveChangesAnswer::save, true, true},
        {VLSaveChangesAnswer::dontSave, true, false},
        {VLSaveChangesAnswer::cancel, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh shell for each answer, so that the recorded questions and the open documents
        // start from nothing.
        ShellFixture shell;
        // Each round has a name of its own, Doc1 to Doc3, so that the check for the file cannot
        // find the package saved by an earlier round.
        const fs::path target = folder.path() / ("Doc" + std::to_string(++n) + ".velora");
        VLDocumentWindowController* controller = shell.documents.newDocument();
        controller->document()->addMorphTarget();
        shell.prompts.saveChangesAnswer = c.answer;
        // The document has no place yet, so the answer `save` leads on to the save panel, which
        // needs this destination. The other two answers leave it unused.
        shell.prompts.saveAnswer = VLSaveDestination{target, false};

        // The title-bar button takes the same way as the Close command.
        const bool closed = controller->window()->close();
        EXPECT_EQ(closed, c.closes) << n;
        ASSERT_EQ(shell.prompts.saveChangesAsked.size(), 1u);
        EXPECT_EQ(shell.prompts.saveChangesAsked[0].toStdString(), "Untitled");
        EXPECT_EQ(shell.documents.documents().size(), c.closes ? 0u : 1u);
        EXPECT_EQ(fs::exists(target), c.saved) << n;
        // After a cancel the edit must still be there and still be marked as unsaved, or the next
        // close would drop it without a question.
        if (!c.closes) {
            EXPECT_TRUE(controller->window()->isVisible());
            EXPECT_TRUE(controller->document()->isDocumentEdited());
        }
    }
}

// Closing depends on the save the user asked for. If that save does not happen, whether by choice
// or by failure, closeDocument() answers false and the document stays open with its changes.
TEST(VLDocumentController, SaveAnsweredButCancelledOrFailedKeepsTheWindowOpen) {
    ShellFixture shell;
    VLDocumentWindowController* controller = shell.documents.newDocument();
    controller->document()->addMorphTarget();
    shell.prompts.saveChangesAnswer = VLSaveChangesAnswer::save;
    shell.prompts.saveAnswer = std::nullopt; // the save panel cancelled
    EXPECT_FALSE(shell.documents.closeDocument(controller));
    EXPECT_EQ(shell.documents.documents().size(), 1u);

    // A place that cannot be written: the user hears which document, the document stays unsaved.
    shell.prompts.saveAnswer = VLSaveDestination{"/proc/velora-cannot-write-here/Doc.velora", false};
    EXPECT_FALSE(shell.documents.closeDocument(controller));
    // One error after two attempts: the failed write was reported, while the cancelled panel
    // before it was not treated as an error.
    ASSERT_EQ(shell.prompts.errors.size(), 1u);
    EXPECT_EQ(shell.prompts.errors[0].first, VLLocalizedText("save_failed_title"));
    // What the system said: nothing there is a matter of room on the disk.
    EXPECT_EQ(shell.prompts.errors[0].second.toStdString(),
              VLLocalizedStringWithArguments("save_document_refused",
                                             {"Doc.velora", VLLocalizedString("save_cause_no_folder")}));
    EXPECT_TRUE(controller->document()->isDocumentEdited());
    EXPECT_EQ(shell.documents.documents().size(), 1u);
}

// A save in place is impossible here, so the command explains why, asks for another place and
// still succeeds if it gets one.
TEST(VLDocumentController, ADocumentInAFolderThatCannotBeWrittenSaysSoBeforeItAsksForAnotherPlace) {
    ShellFixture shell;
    TestFolder folder("shell-locked");
    const fs::path locked = folder.path() / "Shared";
    writePackage(locked / "Team.velora", 1);
    VLDocumentWindowController* controller = shell.documents.openDocumentAtPath(locked / "Team.velora");
    ASSERT_NE(controller, nullptr);
    controller->document()->addMorphTarget();
    // Locked only now, because the package had to be written into the folder first. Permissions
    // may not stop a superuser, which is why the test asks holds() and skips itself when the lock
    // has no effect.
    UnwritableFolder unwritable(locked);
    if (!unwritable.holds())
        GTEST_SKIP() << "this file system cannot keep the superuser out of a folder";

    shell.prompts.saveAnswer = VLSaveDestination{folder.path() / "Mine", false};
    ASSERT_TRUE(shell.documents.saveDocument(controller));
    ASSERT_EQ(shell.prompts.informations.size(), 1u);
    EXPECT_EQ(shell.prompts.informations[0].first, VLLocalizedText("save_in_place_impossible_title"));
    EXPECT_TRUE(shell.prompts.informations[0].second.contains(QString::fromStdString(locked.string())))
        << shell.prompts.informations[0].second.toStdString();
    // Asked once, although the document already had a place: the panel is the way out of the
    // locked folder.
    EXPECT_EQ(shell.prompts.saveAsked, 1);
    EXPECT_TRUE(shell.prompts.errors.empty());
    // The document moves to the new place, so later saves go there and not back to the locked
    // folder.
    EXPECT_EQ(shell.documents.fileURL(controller), folder.path() / "Mine.velora");
    EXPECT_FALSE(controller->document()->isDocumentEdited());
}

// The save has to reach the package behind the link without asking for a place and without putting
// a package where the link is.
TEST(VLDocumentController, ADocumentOpenedThroughALinkIsSavedInPlace) {
    ShellFixture shell;
    TestFolder folder("shell-link");
    const fs::path real = folder.path() / "Documents" / "Real.velora";
    writePackage(real, 1);
    const fs::path link = folder.path() / "Link.velora";
    fs::create_directory_symlink(real, link);
    VLDocumentWindowController* controller = shell.documents.openDocumentAtPath(link);
    ASSERT_NE(controller, nullptr);
    controller->document()->addMorphTarget();
    ASSERT_TRUE(shell.documents.saveDocument(controller));
    EXPECT_EQ(shell.prompts.saveAsked, 0);
    EXPECT_TRUE(shell.prompts.errors.empty());
    EXPECT_TRUE(shell.prompts.informations.empty());
    // If the save replaced what lies at the link's path, a folder would stand here instead of the
    // link, and the real package would keep its old content.
    EXPECT_TRUE(fs::is_symlink(link));
    ASSERT_TRUE(shell.documents.closeDocument(controller));
    VLDocumentWindowController* reopened = shell.documents.openDocumentAtPath(real);
    ASSERT_NE(reopened, nullptr);
    // One target as written and one added: the change arrived in the real package, which is opened
    // here by its own path.
    EXPECT_EQ(reopened->document()->countOfMorphTargets(), 2u);
}

TEST(VLDocumentController, UnreadableDocumentIsReportedInASentenceThatNamesIt) {
    ShellFixture shell;
    TestFolder folder("shell-unreadable");
    const fs::path broken = folder.path() / "Broken.velora";
    // A folder with the right extension and nothing in it: it passes for a package but holds no
    // data to read.
    fs::create_directories(broken);
    const fs::path garbage = folder.path() / "Garbage.velora";
    fs::create_directories(garbage);
    std::ofstream(garbage / "data.archive") << "not an archive at all";
    std::ofstream(garbage / "version") << "nonsense";
    const fs::path missing = folder.path() / "Missing.velora";
    // Pairs a path with the key of the expected sentence and the name put into it: the file name
    // where a package was found, the full path where there was none.
    const struct {
        fs::path package;
        const char* says;
        fs::path named; // what the sentence names
    } cases[] = {
        {broken, "open_document_no_data", broken.filename()},
        {garbage, "open_document_damaged", garbage.filename()},
        // Nothing there: said so, with the place where it was looked for.
        {missing, "open_document_missing", missing},
        {folder.path() / "Gone" / "Missing.velora", "open_document_missing", folder.path() / "Gone" / "Missing.velora"},
    };
    for (const auto& c : cases) {
        // Cleared in each round, so that the count of one below belongs to this case alone.
        shell.prompts.errors.clear();
        EXPECT_EQ(shell.documents.openDocumentAtPath(c.package), nullptr) << c.package;
        ASSERT_EQ(shell.prompts.errors.size(), 1u) << c.package;
        EXPECT_EQ(shell.prompts.errors[0].first, VLLocalizedText("open_failed_title"));
        EXPECT_EQ(shell.prompts.errors[0].second, VLLocalizedText(c.says, QString::fromStdString(c.named.string())));
    }
    EXPECT_TRUE(shell.documents.documents().empty());
    // front() must not be called on an empty list, so emptiness is tested first. A document that
    // failed to open must not be at the head of the recent ones.
    EXPECT_TRUE(shell.documents.recentDocuments().empty() ||
                shell.documents.recentDocuments().front().filename() != "Broken.velora");
}

// A damaged picture does not keep the document from opening. The loss is told as an information
// and not as an error, and the controller still returns the window.
TEST(VLDocumentController, PicturesThatCouldNotBeReadAreNamedWhenTheDocumentOpens) {
    ShellFixture shell;
    TestFolder folder("shell-unreadable-picture");
    const fs::path package = folder.path() / "Damaged.velora";
    writePackage(package, 2);
    // Replaces the second target's picture with text and leaves data.archive as it was, so the
    // document can be read and one picture cannot.
    std::ofstream(package / "Image2.tiff", std::ios::trunc) << "not a picture";

    VLDocumentWindowController* controller = shell.documents.openDocumentAtPath(package);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(shell.prompts.errors.empty());
    // Searched by title, so that the test does not depend on what else the user was told or in
    // which order.
    const auto told =
        std::find_if(shell.prompts.informations.begin(), shell.prompts.informations.end(), [](const auto& information) {
            return information.first == VLLocalizedText("open_unreadable_pictures_title");
        });
    // Keeps the end iterator from being dereferenced below if no such information was given.
    ASSERT_NE(told, shell.prompts.informations.end());
    // Named, without the decoder's words.
    EXPECT_EQ(told->second, VLLocalizedText("open_unreadable_picture_message", "“Image2.tiff”"));
    EXPECT_FALSE(told->second.contains("Image1.tiff")) << "the picture that was read is not named";
}

// An example opens like a document but has no place of its own to save to, so its first save asks.
// The test goes through a cancelled save, an answered one and one in place.
TEST(VLDocumentController, ExampleAsksForAPlaceWhenSavedAndKeepsItAfterwards) {
    ShellFixture shell;
    TestFolder folder("shell-example");
    const fs::path example = folder.path() / "Examples" / "Faces.velora";
    writePackage(example, 2);
    // The time of the last write is used as the sign of a change: while it stays the same, no save
    // has gone into the example's data.
    const auto before = fs::last_write_time(example / "data.archive");
    VLDocumentWindowController* controller = shell.documents.openExampleAtPath(example);
    ASSERT_NE(controller, nullptr);
    controller->document()->addMorphTarget();
    shell.prompts.saveAnswer = std::nullopt;
    // With the panel cancelled the save fails rather than falling back on the example's own
    // package.
    EXPECT_FALSE(shell.documents.saveDocument(controller));
    EXPECT_EQ(shell.prompts.saveAsked, 1);
    EXPECT_EQ(fs::last_write_time(example / "data.archive"), before);

    shell.prompts.saveAnswer = VLSaveDestination{folder.path() / "My Faces.velora", false};
    ASSERT_TRUE(shell.documents.saveDocument(controller));
    // The count adds up over the test: the cancelled panel and the answered one make 2, and the
    // save in place further down leaves it there.
    EXPECT_EQ(shell.prompts.saveAsked, 2);
    EXPECT_EQ(shell.documents.fileURL(controller), folder.path() / "My Faces.velora");
    // Now the user's own document: saved in place.
    controller->document()->addMorphTarget();
    ASSERT_TRUE(shell.documents.saveDocument(controller));
    EXPECT_EQ(shell.prompts.saveAsked, 2);
    EXPECT_EQ(fs::last_write_time(example / "data.archive"), before);
}

TEST(VLDocumentController, SaveAsCarriesTheCopyMoviesChoiceToTheDocument) {
    ShellFixture shell;
    TestFolder folder("shell-save-as");
    VLDocumentWindowController* controller = shell.documents.newDocument();
    // The second value is the panel's choice to copy movies; the other tests pass false here.
    shell.prompts.saveAnswer = VLSaveDestination{folder.path() / "Copy.velora", true};
    ASSERT_TRUE(shell.documents.saveDocumentAs(controller));
    EXPECT_TRUE(controller->document()->copyMoviesIntoDocument());
    shell.prompts.saveAnswer = std::nullopt;
    // A cancelled Save As must leave the document where it was, as the next check shows.
    EXPECT_FALSE(shell.documents.saveDocumentAs(controller));
    EXPECT_EQ(shell.documents.fileURL(controller), folder.path() / "Copy.velora");
}

// A revert asks first. Refused, it returns null and changes nothing; confirmed, it returns a
// different window controller, and the one passed in must no longer be used.
TEST(VLDocumentController, RevertReplacesTheDocumentByItsSavedState) {
    ShellFixture shell;
    TestFolder folder("shell-revert");
    writePackage(folder.path() / "Two.velora", 2);
    VLDocumentWindowController* controller = shell.documents.openDocumentAtPath(folder.path() / "Two.velora");
    ASSERT_NE(controller, nullptr);
    controller->document()->addMorphTarget();

    shell.prompts.confirmAnswer = false;
    EXPECT_EQ(shell.documents.revertDocument(controller), nullptr);
    // The two targets from the disk and the one added: the refusal kept the edit.
    EXPECT_EQ(controller->document()->countOfMorphTargets(), 3u);

    shell.prompts.confirmAnswer = true;
    // Set up right before the revert, so that it counts this command's signals alone. Closing the
    // sole document before its replacement is listed would send this signal, as closing the last
    // document does.
    QSignalSpy quits(&shell.documents, &VLDocumentController::lastDocumentClosed);
    VLDocumentWindowController* reverted = shell.documents.revertDocument(controller);
    ASSERT_NE(reverted, nullptr);
    EXPECT_EQ(quits.count(), 0); // the old window was never the last one
    // The confirmation already covered the loss of the edit, so closing the old window must not
    // ask about it again.
    EXPECT_TRUE(shell.prompts.saveChangesAsked.empty());
    ASSERT_EQ(shell.documents.documents().size(), 1u);
    EXPECT_EQ(shell.documents.documents()[0], reverted);
    EXPECT_EQ(reverted->document()->countOfMorphTargets(), 2u);
    EXPECT_EQ(shell.documents.fileURL(reverted), folder.path() / "Two.velora");
}

// Each command here stops for a question, and the window it works on is closed and deleted before
// the answer comes back. The command then has to give up, although the answer tells it to go on,
// and must leave the other document and the disk alone.
TEST(VLDocumentController, AWindowClosedWhileItsCommandWaitsForTheUserEndsThatCommandAndNothingElse) {
    const struct {
        const char* command;
        /// Runs the command on the window of the package `trip` in `folder`; whether it answered success.
        std::function<bool(ShellFixture&, VLDocumentWindowController*, const fs::path& folder, const fs::path& trip)>
            run;
    } cases[] = {
        {"Revert",
         [](ShellFixture& shell, VLDocumentWindowController* window, const fs::path&, const fs::path&) {
             // A revert answers with the new window, so null means that it did not happen.
             return shell.documents.revertDocument(window) != nullptr;
         }},
        {"Save As",
         [](ShellFixture& shell, VLDocumentWindowController* window, const fs::path& folder, const fs::path&) {
             shell.prompts.saveAnswer = VLSaveDestination{folder / "Elsewhere.velora", false};
             return shell.documents.saveDocumentAs(window);
         }},
        {"Save over a document changed on the disk",
         [](ShellFixture& shell, VLDocumentWindowController* window, const fs::path&, const fs::path& trip) {
             // Writing the package again behind the open document makes the save ask what to do.
             // It gets one target as before, so that the count checked at the end holds for this
             // case too.
             writePackage(trip, 1);
             shell.prompts.changedDocumentAnswer = VLChangedDocumentAnswer::overwrite;
             return shell.documents.saveDocument(window);
         }},
        {"Save of a document moved on the disk",
         [](ShellFixture& shell, VLDocumentWindowController* window, const fs::path& folder, const fs::path& trip) {
             // The package now lies under another name, so the save has to ask whether to follow
             // it there.
             fs::rename(trip, folder / "Moved.velora");
             shell.prompts.movedDocumentAnswer = VLMovedDocumentAnswer::saveThere;
             return shell.documents.saveDocument(window);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ShellFixture shell;
        TestFolder folder("shell-closed-while-asked");
        const fs::path trip = folder.path() / "Trip.velora";
        writePackage(trip, 1);
        // A second document shows that nothing else is closed, and keeps the closed window from
        // being the last one.
        VLDocumentWindowController* other = shell.documents.newDocument();
        VLDocumentWindowController* window = shell.documents.openDocumentAtPath(trip);
        ASSERT_NE(window, nullptr);
        // The packages on the disk hold one target and the window now holds two, so a write that
        // went through by mistake would show up in the count.
        window->document()->addMorphTarget();
        // Closed behind the question (from another window's Quit, say), and gone before the question returns.
        const auto closeTheWindow = [&] {
            // Without this callback close() is not held up by a question about the unsaved change.
            window->shouldClose = nullptr;
            window->window()->close();
            // The window's deletion waits as a posted event. Sending such events now destroys the
            // window while the command is still in the middle of its question.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // Set on both hooks, because the commands ask different kinds of question; whichever one
        // is asked closes the window.
        shell.prompts.whileConfirming = closeTheWindow;
        shell.prompts.whileAskedAboutADocument = closeTheWindow;

        EXPECT_FALSE(c.run(shell, window, folder.path(), trip));
        EXPECT_EQ(shell.documents.documents(), std::vector<VLDocumentWindowController*>{other});
        // Nothing was written anywhere: the packages on the disk are those made before the command.
        EXPECT_EQ(namesIn(folder.path()).size(), 1u);
        // The names come from the folder and not from `trip`, since the last case has renamed the
        // package. Each one found is read back through the reader, which also shows that it is
        // still whole.
        for (const auto& name : namesIn(folder.path())) {
            VLDocument saved;
            ASSERT_TRUE(VLReadDocumentPackage(saved, folder.path() / name)) << name;
            EXPECT_EQ(saved.countOfMorphTargets(), 1u) << name;
        }
        EXPECT_TRUE(shell.prompts.errors.empty());
    }
}

// Here the window goes during the reading or writing itself. The clock gains a second at each
// reading, more than the half second the progress waits, so the dialog appears at once and its
// steps give the event loop the chance to close the window.
TEST(VLDocumentController, AWindowThatGoesWhileItsPackageIsWrittenOrReadLeavesTheWorkWhole) {
    const struct {
        const char* command;
        std::function<bool(ShellFixture&, VLDocumentWindowController*)> run; // whether it answered success
        bool succeeds;       // a save lands; a revert has no window left to revert
        size_t targetsSaved; // in the package afterwards
    } cases[] = {
        {"Save",
         [](ShellFixture& shell, VLDocumentWindowController* window) { return shell.documents.saveDocument(window); },
         true, 2},
        {"Revert",
         [](ShellFixture& shell, VLDocumentWindowController* window) {
             return shell.documents.revertDocument(window) != nullptr;
         },
         false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ShellFixture shell;
        shell.prompts.confirmAnswer = true;
        // Every read and write is late enough to show its progress, whose steps let the event loop run.
        shell.documents.setProgressClock([t = 0.0]() mutable { return t += 1.0; });
        TestFolder folder("shell-gone-while-working");
        const fs::path trip = folder.path() / "Trip.velora";
        writePackage(trip, 1);
        // Stays open throughout, so that the list of documents can be compared with exactly this
        // one afterwards.
        VLDocumentWindowController* other = shell.documents.newDocument();
        // A QPointer turns null when the window is deleted, so the test can ask about it
        // afterwards without touching a destroyed object.
        QPointer<VLDocumentWindowController> window = shell.documents.openDocumentAtPath(trip);
        ASSERT_NE(window, nullptr);
        window->document()->addMorphTarget();
        // Closed from that event loop, and gone, with the progress it shows, by the next step.
        QTimer::singleShot(0, window, [&window] {
            // A timer of 0 fires when the event loop next runs, which is inside the command's own
            // steps. Removing the callback lets the window close without a question about the
            // edit.
            window->shouldClose = nullptr;
            window->window()->close();
        });

        // The save finishes without its window: it answers true and the package holds 1 + 1 = 2
        // targets. The revert has no window left to replace, so it answers false and the package
        // keeps its 1.
        EXPECT_EQ(c.run(shell, window), c.succeeds);
        // Carries out deletions that are still waiting, so that the next check does not depend on
        // when the event loop last ran.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window);
        EXPECT_EQ(shell.documents.documents(), std::vector<VLDocumentWindowController*>{other});
        VLDocument saved;
        ASSERT_TRUE(VLReadDocumentPackage(saved, trip));
        EXPECT_EQ(saved.countOfMorphTargets(), c.targetsSaved);
        EXPECT_TRUE(shell.prompts.errors.empty());
    }
}

// Opening a document puts it at the head of the list. The test covers the order, a repeated entry,
// a deleted package, the upper limit and the clearing.
TEST(VLDocumentController, RecentDocumentsListMostRecentFirstWithoutDuplicatesOrVanishedPackages) {
    ShellFixture shell;
    // Emptied first, so that entries from before this test cannot disturb the comparisons.
    shell.documents.clearRecentDocuments();
    TestFolder folder("shell-recent");
    for (const char* name : {"A.velora", "B.velora", "C.velora"})
        writePackage(folder.path() / name, 1);
    // A is opened twice. The list goes from B, A to A, B when A returns to the head, and C then
    // makes it C, A, B, with A in it once.
    for (const char* name : {"A.velora", "B.velora", "A.velora", "C.velora"}) {
        auto* controller = shell.documents.openDocumentAtPath(folder.path() / name);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(shell.documents.closeDocument(controller));
    }
    auto names = [&] {
        std::vector<std::string> result;
        for (const auto& path : shell.documents.recentDocuments())
            result.push_back(path.filename().string());
        return result;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"C.velora", "A.velora", "B.velora"}));
    fs::remove_all(folder.path() / "A.velora");
    // No command ran between the deletion and this check, so recentDocuments() itself leaves out
    // what no longer exists.
    EXPECT_EQ(names(), (std::vector<std::string>{"C.velora", "B.velora"}));

    // Opens two more than the limit, from N0 upwards. The last one is N11, the twelfth, which fits
    // a limit of ten; the oldest entries have to fall out.
    for (size_t i = 0; i < VLDocumentController::maximumRecentDocuments + 2; ++i) {
        const fs::path package = folder.path() / ("N" + std::to_string(i) + ".velora");
        writePackage(package, 1);
        ASSERT_TRUE(shell.documents.closeDocument(shell.documents.openDocumentAtPath(package)));
    }
    EXPECT_EQ(shell.documents.recentDocuments().size(), VLDocumentController::maximumRecentDocuments);
    EXPECT_EQ(names().front(), "N11.velora");
    shell.documents.clearRecentDocuments();
    EXPECT_TRUE(shell.documents.recentDocuments().empty());
}

// Covers two things that follow the windows: which document counts as current, and the signal sent
// once no document is left.
TEST(VLDocumentController, ActivatedWindowMakesItsDocumentCurrentAndClosingTheLastOneQuits) {
    ShellFixture shell;
    QSignalSpy lastClosed(&shell.documents, &VLDocumentController::lastDocumentClosed);
    VLDocumentWindowController* first = shell.documents.newDocument();
    VLDocumentWindowController* second = shell.documents.newDocument();
    EXPECT_EQ(shell.documents.displayName(second).toStdString(), "Untitled 2");
    // The signal is sent by hand, so the result does not hang on whether the window system really
    // activates the window.
    emit first->becameMain(first);
    EXPECT_EQ(shell.application.currentDocument(), first->document().get());
    EXPECT_FALSE(first->document()->isDocumentEdited()); // activation is no edit
    EXPECT_EQ(shell.documents.currentController(), first);

    ASSERT_TRUE(shell.documents.closeDocument(first));
    // With the current document closed none is current, although the second one is still open.
    EXPECT_EQ(shell.application.currentDocument(), nullptr);
    // One document remains, so the signal must wait; it comes exactly once, after the second is
    // closed.
    EXPECT_EQ(lastClosed.count(), 0);
    ASSERT_TRUE(shell.documents.closeDocument(second));
    EXPECT_EQ(lastClosed.count(), 1);
}

// The window's modified mark trails the model, so the test polls for it for up to ten seconds
// instead of reading it right after the edit.
TEST(VLDocumentController, WindowsShowUnsavedChangesAndQuittingStopsAtTheFirstCancel) {
    ShellFixture shell;
    TestFolder folder("shell-quit");
    VLDocumentWindowController* first = shell.documents.newDocument();
    VLDocumentWindowController* second = shell.documents.newDocument();
    first->document()->addMorphTarget();
    second->document()->addMorphTarget();
    // The edited marks follow the model on a short timer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->window()->isWindowModified(); }, 10000));

    shell.prompts.saveChangesAnswer = VLSaveChangesAnswer::cancel;
    // Both documents have unsaved changes, so without the cancel there would be two questions. The
    // first cancel ends the whole command and both stay open.
    EXPECT_FALSE(shell.documents.closeAllDocuments());
    EXPECT_EQ(shell.prompts.saveChangesAsked.size(), 1u); // the second document was never asked about
    EXPECT_EQ(shell.documents.documents().size(), 2u);

    shell.prompts.saveChangesAnswer = VLSaveChangesAnswer::save;
    shell.prompts.saveAnswer = VLSaveDestination{folder.path() / "First.velora", false};
    // Saving one document must take the mark from its own window alone, which the last two checks
    // compare.
    ASSERT_TRUE(shell.documents.saveDocument(first));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !first->window()->isWindowModified(); }, 10000));
    EXPECT_TRUE(second->window()->isWindowModified());
}

// Watches the progress dialog from outside while openDocumentAtPath() runs, records the states it
// shows and judges them afterwards.
TEST(VLDocumentController, OpeningShowsHowManyOfThePicturesAreReadAndAFullBarOnlyOnceTheWindowIsReady) {
    ShellFixture shell;
    // Late enough at once to show the progress.
    shell.documents.setProgressClock([t = 0.0]() mutable { return t += 1.0; });
    TestFolder folder("shell-open-progress");
    const fs::path trip = folder.path() / "Trip.velora";
    writePackage(trip, 3); // three targets, a picture each
    // What the bar shows at each step, seen from the event loop the steps let run, and whether the window was
    // on screen meanwhile.
    std::vector<std::pair<int, int>> shown; // value, maximum
    // Set if the bar was seen full while no document was listed yet, which would promise an end
    // that had not come.
    bool fullBeforeTheWindowWasMade = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The dialog belongs to the running command, so it is looked for among the application's
        // top-level windows. A state is recorded when it differs from the one before, because the
        // timer fires more often than the bar moves.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(window); progress && progress->isVisible())
                if (shown.empty() || shown.back() != std::pair{progress->value(), progress->maximum()}) {
                    shown.emplace_back(progress->value(), progress->maximum());
                    fullBeforeTheWindowWasMade = fullBeforeTheWindowWasMade ||
                                                 (progress->value() == progress->maximum() &&
                                                  shell.documents.documents().empty());
                }
    });
    // With an interval of 0 the timer fires whenever the event loop runs, and during the opening
    // that happens within the steps.
    watch.start(0);
    VLDocumentWindowController* opened = shell.documents.openDocumentAtPath(trip);
    ASSERT_NE(opened, nullptr);
    watch.stop();
    // Three pictures' steps and the end of the bar make at least four. This has to hold before the
    // first three are taken out below.
    ASSERT_GE(shown.size(), 4u);
    // Each picture's step shows those read before it, of all the work: the reading is the first part of it.
    const int steps = shown[0].second;
    EXPECT_EQ(std::vector(shown.begin(), shown.begin() + 3),
              (std::vector<std::pair<int, int>>{{0, steps}, {1, steps}, {2, steps}}));
    EXPECT_GT(steps, 3) << "the window's making and its pictures' preparing are counted too";
    // Starts at 1, since each state is compared with the one before it. The value has to grow
    // strictly, while the maximum stays what it was at the first sight of the dialog.
    for (size_t i = 1; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].second, steps) << "one bar from start to end";
        EXPECT_GT(shown[i].first, shown[i - 1].first) << "never back";
    }
    EXPECT_EQ(shown.back(), std::pair(steps, steps)) << "the bar runs to its end";
    EXPECT_FALSE(fullBeforeTheWindowWasMade);
    // A movie texture is let through as it is; the others need a proxy for the document's hardware
    // pool by the time the opening returns.
    for (const auto& texture : opened->document()->selectedMorphTarget()->textures())
        EXPECT_TRUE(texture->isMovieTexture() || texture->proxyForPool(&opened->document()->hardwarePool()))
            << "the pictures the window shows first are ready to draw";
}
