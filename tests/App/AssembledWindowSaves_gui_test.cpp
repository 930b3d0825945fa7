// The assembled program saving and opening documents as a user meets it: a document changed on the disk by someone
// else is not overwritten without a question, a second start of the program hands its document to the running one,
// a package is one item in the file dialogs (Save As can replace one, Open opens one), missing movies are offered
// in one window whose Cancel changes nothing, and a document that is not there is said not to exist.
#include "MenuTestSupport.h"
#include "ModalAnswer.h"
#include "MovieProbe.h"
#include "SecondStartSupport.h"
#include "ShellTestSupport.h"
#include "TestFolder.h"
#include "VLDocumentPackageReader.h"
#include "VLDocumentPackageWriter.h"
#include "VLImageFilter.h"
#include "NSUndoManager.h"
#include "NSUserDefaults.h"
#include "VLImageTableView.h"
#include "VLMediaImportController.h"
#include "VLMissingMoviesWindow.h"
#include "VLPanesController.h"
#include "YKStackedView.h"

#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

/// A document of one picture, `width` pixels wide, whose image effect is a composition file: once saved, the
/// composition is the package's own.
fs::path writeDocumentWithEffect(const fs::path& package, int32_t width) {
    const auto builtins = VLImageFilter::builtinEffectPaths();
    const auto negative =
        std::find_if(builtins.begin(), builtins.end(), [](const fs::path& path) { return path.stem() == "Negative"; });
    if (negative == builtins.end()) {
        ADD_FAILURE() << "no built-in effect Negative";
        return package;
    }
    const fs::path effect = package.parent_path() / "Negative.qtz";
    fs::copy_file(*negative, effect);
    VLDocument document;
    document.setRenderSizeIgnoringProportion(width, 20);
    document.filter().setIsQuartzType(true);
    document.filter().setQuartzComposition(effect.string());
    VLDocumentPackageWriteOptions options;
    options.writesPreviews = false;
    std::string error;
    EXPECT_TRUE(VLWriteDocumentPackage(document, package, options, &error)) << error;
    fs::remove(effect);
    return package;
}

/// The render width of the package as it opens now; 0 when it does not open.
int32_t savedWidth(const fs::path& package) {
    VLDocument document;
    std::string error;
    if (!VLReadDocumentPackage(document, package, nullptr, &error))
        return 0;
    return document.renderWidth();
}

/// Chooses a menu item as the user does and lets the window act on it.
void chooseFromMenu(VLDocumentWindowController& window, const char* menuKey, const char* itemKey) {
    ASSERT_TRUE(chooseMenuItem(window, menuKey, itemKey)) << itemKey;
    QCoreApplication::processEvents();
}

/// A window of the program with the document at `package` opened through File > Open.
struct OpenedDocument {
    explicit OpenedDocument(const fs::path& package) {
        shell.prompts.openAnswer = package;
        VLDocumentWindowController* first = shell.documents.newDocument();
        chooseFromMenu(*first, "menu_file", "menu_open");
        for (auto* controller : shell.documents.documents())
            if (shell.documents.fileURL(controller) == package)
                window = controller;
        EXPECT_NE(window, nullptr) << package;
    }
    /// The document changed (its render width set to `width`), then File > Save chosen.
    void saveWithWidth(int32_t width) {
        window->document()->setRenderSizeIgnoringProportion(width, 20);
        chooseFromMenu(*window, "menu_file", "menu_save");
    }
    ShellFixture shell;
    VLDocumentWindowController* window = nullptr;
};

/// The file dialog's list, once it shows `path`: the row's place in the list view.
QRect rowShown(QFileDialog& dialog, const fs::path& path) {
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!list || !model) {
        ADD_FAILURE() << "the file dialog has no list";
        return {};
    }
    QRect shown;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QModelIndex row = model->index(qtext(path));
            shown = row.isValid() ? list->visualRect(row) : QRect();
            return shown.isValid() && list->viewport()->rect().contains(shown.center());
        },
        10000))
        << "the dialog lists " << path;
    return shown;
}

QListView* listOf(QFileDialog& dialog) { return dialog.findChild<QListView*>(QStringLiteral("listView")); }

QPushButton* acceptButtonOf(QFileDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return buttons ? buttons->button(dialog.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                    : QDialogButtonBox::Open)
                   : nullptr;
}

/// A double-click as the window system delivers it: press, release, then the second press as a double-click, and
/// its release.
void doubleClick(QWidget* widget, QPoint at) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

/// Whether `window` is what shows at its own centre, in front of every other window there.
bool inFront(QWidget& window) {
    QWidget* shown = QApplication::widgetAt(window.mapToGlobal(window.rect().center()));
    return shown && shown->window() == &window;
}

/// A document of one movie at `package`, whose movie is gone: opened, it offers the missing movies window. Answers
/// where the movie is now.
fs::path writeDocumentMissingItsMovie(const fs::path& package) {
    const fs::path movie = package.parent_path() / "clip.mov";
    EXPECT_EQ(MakeLosslessPatternMovie(movie, "40x30", 10, "0.5"), "");
    VLDocument document;
    EXPECT_EQ(document.importMediaFile(movie), VLMediaImport::added);
    VLDocumentPackageWriteOptions options;
    options.writesPreviews = false;
    EXPECT_TRUE(VLWriteDocumentPackage(document, package, options));
    const fs::path moved = package.parent_path() / "moved.mov";
    fs::rename(movie, moved);
    return moved;
}

/// The missing movies window of the document window `controller`, once it is on screen; nullptr when it did not come.
VLMissingMoviesWindow* shownMissingMovies(VLDocumentWindowController& controller) {
    VLMissingMoviesWindow* missing = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            missing = controller.window()->findChild<VLMissingMoviesWindow*>();
            return missing && missing->isVisible() && QTest::qWaitForWindowExposed(missing, 0);
        },
        10000);
    return shown ? missing : nullptr;
}

/// Answers the next question box by clicking its button titled `key`.
[[nodiscard]] ModalAnswer clickInQuestion(const char* key, QString* text = nullptr) {
    return answerModal<QMessageBox>([key, text](QMessageBox& box) {
        if (text)
            *text = box.text();
        for (QAbstractButton* button : box.buttons())
            if (button->text() == VLLocalizedText(key)) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << key << " in " << describeModalWindow(box);
        box.reject();
    });
}

} // namespace

TEST(AssembledWindowSaves, ADocumentChangedOnTheDiskIsNotOverwrittenWithoutAskingAndEachAnswerDoesWhatItSays) {
    const struct {
        VLChangedDocumentAnswer answer;
        int32_t widthThere;     // the package at its place afterwards
        bool savedElsewhere;    // our document went to another package
        bool stillEdited;       // the window still holds unsaved changes
    } cases[] = {
        {VLChangedDocumentAnswer::overwrite, 40, false, false},
        {VLChangedDocumentAnswer::saveElsewhere, 24, true, false},
        {VLChangedDocumentAnswer::cancel, 24, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        TestFolder folder("saves-changed-on-disk");
        const fs::path package = writeDocument(folder.path() / "Trip.velora", 16);
        OpenedDocument opened(package);
        ASSERT_NE(opened.window, nullptr);
        FakePrompts& prompts = opened.shell.prompts;
        VLDocument& document = *opened.window->document();

        // Saved here once: nobody else wrote, nothing is asked.
        opened.saveWithWidth(30);
        EXPECT_TRUE(prompts.changedDocumentAsked.empty());
        EXPECT_EQ(savedWidth(package), 30);

        // Another writer (another program, or this one from another start) saves the same document.
        writeDocument(package, 24);
        prompts.changedDocumentAnswer = c.answer;
        const fs::path elsewhere = folder.path() / "Trip copy.velora";
        prompts.saveAnswer = VLSaveDestination{elsewhere, false};
        opened.saveWithWidth(40);

        ASSERT_EQ(prompts.changedDocumentAsked.size(), 1u);
        EXPECT_EQ(prompts.changedDocumentAsked[0], "Trip");
        EXPECT_EQ(savedWidth(package), c.widthThere);
        EXPECT_EQ(prompts.saveAsked, c.savedElsewhere ? 1 : 0);
        EXPECT_EQ(fs::exists(elsewhere), c.savedElsewhere);
        if (c.savedElsewhere) {
            EXPECT_EQ(savedWidth(elsewhere), 40);
            EXPECT_EQ(opened.shell.documents.fileURL(opened.window), elsewhere);
        }
        EXPECT_EQ(document.isDocumentEdited(), c.stillEdited);
        EXPECT_TRUE(prompts.errors.empty());

        // What this window wrote last is what it knows: saving again asks nothing more, unless cancelled before.
        opened.saveWithWidth(50);
        EXPECT_EQ(prompts.changedDocumentAsked.size(), c.stillEdited ? 2u : 1u);
    }
}

TEST(AssembledWindowSaves, ADocumentMovedOrRenamedWhileOpenIsNotSavedAnewAtItsOldPlace) {
    const struct {
        const char* move;
        const char* to; // relative to the test's folder
        VLMovedDocumentAnswer answer;
    } cases[] = {
        {"renamed, then saved there", "Trip renamed.velora", VLMovedDocumentAnswer::saveThere},
        {"moved to another folder, then saved there", "Archive/Trip.velora", VLMovedDocumentAnswer::saveThere},
        {"renamed, then saved elsewhere", "Trip renamed.velora", VLMovedDocumentAnswer::saveElsewhere},
        {"renamed, then not saved", "Trip renamed.velora", VLMovedDocumentAnswer::cancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        TestFolder folder("saves-moved");
        const fs::path package = writeDocument(folder.path() / "Trip.velora", 16);
        OpenedDocument opened(package);
        ASSERT_NE(opened.window, nullptr);
        FakePrompts& prompts = opened.shell.prompts;
        VLDocument& document = *opened.window->document();

        // In a file manager, while the window is open.
        const fs::path moved = folder.path() / c.to;
        fs::create_directories(moved.parent_path());
        fs::rename(package, moved);
        prompts.movedDocumentAnswer = c.answer;
        const fs::path elsewhere = folder.path() / "Copy.velora";
        prompts.saveAnswer = VLSaveDestination{elsewhere, false};
        opened.saveWithWidth(40);

        ASSERT_EQ(prompts.movedDocumentAsked.size(), 1u);
        EXPECT_EQ(prompts.movedDocumentAsked[0].first, "Trip");
        EXPECT_EQ(prompts.movedDocumentAsked[0].second, moved);
        EXPECT_FALSE(fs::exists(package)) << "no new package at the old place";
        const bool savedThere = c.answer == VLMovedDocumentAnswer::saveThere;
        EXPECT_EQ(savedWidth(moved), savedThere ? 40 : 16);
        EXPECT_EQ(fs::exists(elsewhere), c.answer == VLMovedDocumentAnswer::saveElsewhere);
        EXPECT_EQ(document.isDocumentEdited(), c.answer == VLMovedDocumentAnswer::cancel);
        if (savedThere) {
            EXPECT_EQ(opened.shell.documents.fileURL(opened.window), moved);
            EXPECT_EQ(opened.window->window()->windowTitle(), QString::fromStdString(moved.stem().string()) + "[*]");
            // The window now knows where its package is: saving again asks nothing.
            opened.saveWithWidth(50);
            EXPECT_EQ(prompts.movedDocumentAsked.size(), 1u);
            EXPECT_EQ(savedWidth(moved), 50);
        }
        EXPECT_TRUE(prompts.changedDocumentAsked.empty());
        EXPECT_TRUE(prompts.errors.empty());
    }
}

TEST(AssembledWindowSaves, ADocumentMovedToAnotherDiskDeletedOrTrashedIsAskedAboutBeforeItIsSavedAgain) {
    const auto toAnotherDisk = [](const fs::path& package, const fs::path& folder) {
        // What a file manager does across disks: a copy there, then the original deleted.
        fs::create_directories(folder / "Stick");
        fs::copy(package, folder / "Stick" / package.filename(), fs::copy_options::recursive);
        fs::remove_all(package);
    };
    const struct {
        const char* how;
        std::function<void(const fs::path& package, const fs::path& folder)> away;
        const char* button; // nullptr: Return
        VLMovedDocumentAnswer answer;
    } cases[] = {
        {"moved to another disk, then saved at its old place again", toAnotherDisk, "gone_from_disk_save_again",
         VLMovedDocumentAnswer::saveThere},
        {"moved to another disk, then Return: Save As onto the copy there", toAnotherDisk, nullptr,
         VLMovedDocumentAnswer::saveElsewhere},
        {"deleted, then not saved", [](const fs::path& package, const fs::path&) { fs::remove_all(package); }, "Cancel",
         VLMovedDocumentAnswer::cancel},
        {"put in the trash, then saved at its old place again",
         [](const fs::path& package, const fs::path& folder) {
             fs::create_directories(folder / "Trash" / "files");
             fs::rename(package, folder / "Trash" / "files" / package.filename());
         },
         "gone_from_disk_save_again", VLMovedDocumentAnswer::saveThere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TestFolder folder("saves-gone");
        const fs::path package = writeDocumentWithEffect(folder.path() / "Trip.velora", 16);
        const fs::path onStick = folder.path() / "Stick" / "Trip.velora";
        OpenedDocument opened(package);
        ASSERT_NE(opened.window, nullptr);
        FakePrompts& prompts = opened.shell.prompts;
        VLDocument& document = *opened.window->document();

        c.away(package, folder.path());
        prompts.asksInAlerts = true;
        prompts.saveAnswer = VLSaveDestination{onStick, false};
        QString title, text;
        const ModalAnswer question = answerModal<QMessageBox>([&](QMessageBox& box) {
            title = box.windowTitle();
            text = box.text();
            if (!c.button) {
                QTest::keyClick(&box, Qt::Key_Return);
                return;
            }
            for (QAbstractButton* button : box.buttons())
                if (button->text() == VLLocalizedText(c.button))
                    button->click();
        });
        opened.saveWithWidth(40);

        // Asked once, saying where the document was; where it is now the window cannot know.
        ASSERT_EQ(prompts.movedDocumentAsked.size(), 1u);
        EXPECT_EQ(prompts.movedDocumentAsked[0].second, std::nullopt);
        EXPECT_EQ(title, VLLocalizedText("gone_from_disk_title", "Trip"));
        EXPECT_TRUE(text.contains(qtext(package))) << text.toStdString();
        switch (c.answer) {
        case VLMovedDocumentAnswer::saveThere:
            EXPECT_EQ(savedWidth(package), 40);
            EXPECT_EQ(opened.shell.documents.fileURL(opened.window), package);
            break;
        case VLMovedDocumentAnswer::saveElsewhere:
            EXPECT_EQ(prompts.saveAsked, 1);
            EXPECT_EQ(savedWidth(onStick), 40);
            EXPECT_EQ(opened.shell.documents.fileURL(opened.window), onStick);
            // The copy replaced was the window's own package: what it held of the document stays in it.
            EXPECT_TRUE(fs::is_regular_file(onStick / "Composition.qtz"));
            break;
        case VLMovedDocumentAnswer::cancel:
            break;
        }
        if (c.answer != VLMovedDocumentAnswer::saveThere)
            EXPECT_FALSE(fs::exists(package)) << "no new package at the old place";
        if (c.answer != VLMovedDocumentAnswer::saveElsewhere && fs::exists(onStick))
            EXPECT_EQ(savedWidth(onStick), 16) << "the copy moved away keeps what it held";
        EXPECT_EQ(document.isDocumentEdited(), c.answer == VLMovedDocumentAnswer::cancel);
        EXPECT_TRUE(prompts.changedDocumentAsked.empty());
        EXPECT_TRUE(prompts.errors.empty());

        // Saved somewhere, the window knows its package again: the next save asks nothing.
        if (c.answer != VLMovedDocumentAnswer::cancel) {
            opened.saveWithWidth(50);
            EXPECT_EQ(prompts.movedDocumentAsked.size(), 1u);
        }
    }
}

TEST(AssembledWindowSaves, ARenamedDocumentSavedThereOrElsewhereKeepsItsImageEffectsComposition) {
    const struct {
        const char* button;
        bool there; // saved where the package went, else elsewhere with Save As
    } cases[] = {{"moved_on_disk_save_there", true}, {"changed_on_disk_save_as", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        TestFolder folder("saves-renamed-effect");
        // Image effect "Composition file", saved once: the composition is the package's from then on.
        const fs::path package = writeDocumentWithEffect(folder.path() / "Trip.velora", 16);
        OpenedDocument opened(package);
        ASSERT_NE(opened.window, nullptr);
        FakePrompts& prompts = opened.shell.prompts;
        EXPECT_TRUE(prompts.alerts().empty());

        // Renamed in a file manager while open, then saved.
        const fs::path renamed = folder.path() / "Trip renamed.velora", elsewhere = folder.path() / "Copy.velora";
        fs::rename(package, renamed);
        prompts.asksInAlerts = true;
        prompts.saveAnswer = VLSaveDestination{elsewhere, false};
        const ModalAnswer question = answerModal<QMessageBox>([&](QMessageBox& box) {
            for (QAbstractButton* button : box.buttons())
                if (button->text() == VLLocalizedText(c.button))
                    button->click();
        });
        opened.saveWithWidth(40);
        const fs::path saved = c.there ? renamed : elsewhere;
        ASSERT_EQ(opened.shell.documents.fileURL(opened.window), saved);
        EXPECT_EQ(savedWidth(saved), 40);
        ASSERT_TRUE(fs::is_regular_file(saved / "Composition.qtz")) << "the composition went with the save";

        // Opened again, the effect is there, and nothing is said.
        const fs::path copy = folder.path() / "Reopened.velora";
        fs::copy(saved, copy, fs::copy_options::recursive);
        VLDocumentWindowController* reopened = opened.shell.documents.openDocumentAtPath(copy);
        ASSERT_NE(reopened, nullptr);
        EXPECT_TRUE(reopened->document()->filter().isQuartzType());
        EXPECT_TRUE(reopened->document()->filter().choosesEffect());
        EXPECT_EQ(reopened->document()->filter().effectProblem(), "");
        EXPECT_TRUE(prompts.alerts().empty());
    }
}

TEST(AssembledWindowSaves, ASaveItsDiskDidNotKeepIsToldAndTheDocumentStaysUnsaved) {
    TestFolder folder("saves-not-kept");
    const fs::path package = writeDocument(folder.path() / "Trip.velora", 16);
    OpenedDocument opened(package);
    ASSERT_NE(opened.window, nullptr);
    FakePrompts& prompts = opened.shell.prompts;
    // A disk that loses the content of a folder renamed on it: the saved package arrives empty.
    opened.shell.documents.setAfterPackageSwap([](const fs::path& arrived) {
        for (const auto& entry : fs::directory_iterator(arrived))
            fs::remove_all(entry.path());
    });
    opened.saveWithWidth(40);
    ASSERT_EQ(prompts.errors.size(), 1u);
    EXPECT_EQ(prompts.errors[0].first, VLLocalizedText("save_failed_title"));
    EXPECT_EQ(prompts.errors[0].second, VLLocalizedText("save_not_kept_by_disk", "Trip.velora"));
    opened.shell.documents.updateEditedMarks();
    EXPECT_TRUE(opened.window->document()->isDocumentEdited());
    EXPECT_TRUE(opened.window->window()->isWindowModified()) << "the window does not show it saved";
    EXPECT_EQ(savedWidth(package), 16) << "the document saved before is back";

    // On a disk that keeps it, the same save succeeds, with nothing said.
    opened.shell.documents.setAfterPackageSwap(nullptr);
    chooseFromMenu(*opened.window, "menu_file", "menu_save");
    EXPECT_EQ(prompts.errors.size(), 1u);
    EXPECT_EQ(savedWidth(package), 40);
    opened.shell.documents.updateEditedMarks();
    EXPECT_FALSE(opened.window->window()->isWindowModified());
}

TEST(AssembledWindowSaves, ADocumentWhoseEffectFileIsMissingIsSaidAtTheSaveToBeSavedWithoutIt) {
    TestFolder folder("saves-effect-missing");
    const fs::path package = writeDocumentWithEffect(folder.path() / "Trip.velora", 16);
    fs::remove(package / "Composition.qtz");
    OpenedDocument opened(package);
    ASSERT_NE(opened.window, nullptr);
    FakePrompts& prompts = opened.shell.prompts;
    prompts.informations.clear(); // what the open said of the effect

    opened.saveWithWidth(40);
    EXPECT_TRUE(prompts.errors.empty());
    ASSERT_EQ(prompts.informations.size(), 1u);
    EXPECT_EQ(prompts.informations[0].first, VLLocalizedText("saved_without_effect_title"));
    EXPECT_EQ(prompts.informations[0].second, VLLocalizedText("save_composition_missing", "Composition.qtz"));
    EXPECT_EQ(savedWidth(package), 40) << "the save itself succeeded";
    EXPECT_FALSE(opened.window->document()->isDocumentEdited());
}

TEST(AssembledWindowSaves, ASecondStartHandsItsDocumentToTheRunningProgramAndEnds) {
    ShellFixture shell;
    TestFolder folder("saves-second-start");
    const fs::path package = writeDocument(folder.path() / "Trip.velora", 16);
    // This test is the running program, as the first `velora` started on this desktop would be.
    RunningProgram running(shell);

    startVeloraAgain(folder.path(), running.runtime, {QStringLiteral("Trip.velora")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.documents.documents().size() == 1; }, 10000));
    ASSERT_EQ(shell.documents.documents().size(), 1u);
    VLDocumentWindowController* window = shell.documents.documents()[0];
    EXPECT_EQ(shell.documents.fileURL(window), package);
    EXPECT_TRUE(window->window()->isVisible());

    // Started again with the document open: its window comes forward, and there is still one.
    window->window()->showMinimized();
    startVeloraAgain(folder.path(), running.runtime, {QStringLiteral("Trip.velora")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->window()->isMinimized(); }, 10000));
    EXPECT_EQ(shell.documents.documents().size(), 1u);
}

TEST(AssembledWindowSaves, ADocumentHandedOverDuringASaveOpensSafelyAndTheSaveLandsInItsOwnDocument) {
    const struct {
        const char* when;
        bool whileAsked; // during the question about a document changed on the disk, else during the writing
    } cases[] = {{"while the package is written", false}, {"while the changed-on-disk question is asked", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        TestFolder folder("saves-handover-during-save");
        const fs::path trip = writeDocument(folder.path() / "Trip.velora", 16);
        const fs::path other = writeDocument(folder.path() / "Other.velora", 32);
        OpenedDocument opened(trip);
        ASSERT_NE(opened.window, nullptr);
        ShellFixture& shell = opened.shell;
        RunningProgram running(shell);
        const size_t windowsBefore = shell.documents.documents().size();
        const auto handedOver = [&]() -> VLDocumentWindowController* {
            for (auto* controller : shell.documents.documents())
                if (shell.documents.fileURL(controller) == other)
                    return controller;
            return nullptr;
        };
        VLDocument& document = *opened.window->document();
        document.setRenderSizeIgnoringProportion(40, 20);

        std::optional<HandoverWaiting> waiting;
        std::optional<ModalAnswer> question;
        bool progressShownAtHandover = false;
        if (c.whileAsked) {
            // Someone else saved the document: the save asks, and while it asks the program is started again.
            writeDocument(trip, 24);
            shell.prompts.asksInAlerts = true;
            question.emplace(answerModal<QMessageBox>(
                [&](QMessageBox& box) {
                    startVeloraAgain(folder.path(), running.runtime, {QStringLiteral("Other.velora")});
                    // The handed-over document opens at once, beside the question, which stays.
                    EXPECT_TRUE(QTest::qWaitFor([&] { return handedOver() != nullptr; }, 10000));
                    EXPECT_TRUE(box.isVisible());
                    for (QAbstractButton* button : box.buttons())
                        if (button->text() == VLLocalizedText("changed_on_disk_overwrite"))
                            button->click();
                },
                std::chrono::seconds(120)));
        } else {
            // Every save is slow enough to show its progress, whose event loop reads the request.
            shell.documents.setProgressClock([t = 0.0]() mutable { return t += 1.0; });
            running.instance.setHandler([&](const std::vector<fs::path>& documents) {
                progressShownAtHandover = shownProgress() != nullptr;
                VLOpenDocumentsHandedOver(shell.application, shell.documents, documents);
            });
            waiting.emplace(running, other);
        }
        chooseFromMenu(*opened.window, "menu_file", "menu_save");

        // The handed-over document opens once, now or as soon as the save is done.
        EXPECT_TRUE(QTest::qWaitFor([&] { return handedOver() != nullptr; }, 10000));
        if (!c.whileAsked)
            EXPECT_TRUE(progressShownAtHandover) << "the request came in while the package was written";
        ASSERT_EQ(shell.documents.documents().size(), windowsBefore + 1);
        EXPECT_EQ(handedOver()->document()->renderWidth(), 32);
        // The save went to its own document, as it was in its window, and nowhere else.
        EXPECT_EQ(shell.documents.fileURL(opened.window), trip);
        EXPECT_EQ(savedWidth(trip), 40);
        EXPECT_EQ(savedWidth(other), 32);
        EXPECT_FALSE(document.isDocumentEdited());
        EXPECT_EQ(opened.window->window()->windowTitle(), "Trip[*]");
        EXPECT_TRUE(shell.prompts.errors.empty());
    }
}

TEST(AssembledWindowSaves, SaveAsOntoAnExistingDocumentReplacesItOnceTheUserAgrees) {
    NewDocumentWindow w("saves-replace");
    const fs::path existing = writeDocument(w.folder.path() / "Existing.velora", 16);
    w.document.setRenderSizeIgnoringProportion(40, 20);
    w.shell.prompts.showsDocumentDialogs = true;

    QString replaceQuestion;
    bool enteredThePackage = false;
    const ModalAnswer inTheDialog = answerModal<QFileDialog>([&](QFileDialog& dialog) {
        dialog.setDirectory(qtext(w.folder.path()));
        const QRect row = rowShown(dialog, existing);
        // A click selects the document as a file would be: its name in the name field, Save still saying Save.
        QTest::mouseClick(listOf(dialog)->viewport(), Qt::LeftButton, {}, row.center());
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), "Existing.velora");
        ASSERT_NE(acceptButtonOf(dialog), nullptr);
        EXPECT_EQ(acceptButtonOf(dialog)->text(), QFileDialog::tr("&Save"));

        // A double-click asks to replace it, never steps into it; Cancel stays in the dialog, where it was.
        {
            const ModalAnswer cancel = clickInQuestion("Cancel", &replaceQuestion);
            doubleClick(listOf(dialog)->viewport(), row.center());
            EXPECT_TRUE(QTest::qWaitFor([&] { return cancel.answered() && QApplication::activeModalWidget() == &dialog; },
                                        10000));
        }
        enteredThePackage = fs::path(dialog.directory().absolutePath().toStdString()) != w.folder.path();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(name->text(), "Existing.velora");

        // Save, then Replace: the dialog ends with the existing document chosen.
        const ModalAnswer replace = clickInQuestion("replace_document_replace");
        acceptButtonOf(dialog)->click();
    });
    QAction* saveAs = itemNamed(menuNamed(*w.controller, "menu_file"), VLLocalizedText("menu_save_as"));
    ASSERT_NE(saveAs, nullptr);
    saveAs->trigger();

    EXPECT_FALSE(enteredThePackage);
    EXPECT_EQ(replaceQuestion, VLLocalizedText("replace_document_message", "Existing.velora"));
    EXPECT_EQ(w.shell.documents.fileURL(w.controller), existing);
    EXPECT_EQ(savedWidth(existing), 40);
    EXPECT_FALSE(w.document.isDocumentEdited());
    EXPECT_EQ(namesIn(w.folder.path()), std::vector<std::string>{"Existing.velora"}) << "replaced in place";
    EXPECT_TRUE(w.shell.prompts.errors.empty());
}

TEST(AssembledWindowSaves, SaveAsToATypedPathNamesThePackageThereAndAsksBeforeReplacingIt) {
    const struct {
        const char* typed;   // the path typed; "F" stands for the folder of the other document
        const char* answer;  // the button clicked in the replace question; nullptr: none is asked
        const char* savedAs; // where the document is saved, in F; nullptr: nowhere
    } cases[] = {
        {"F/other.velora", "replace_document_replace", "other.velora"},
        {"F/other", "replace_document_replace", "other.velora"},
        {"F/other.velora/", "replace_document_replace", "other.velora"},
        {"Documents/F/other.velora", "replace_document_replace", "other.velora"}, // from the dialog's own folder
        {"F/other.velora", "Cancel", nullptr},
        {"F/new.velora", nullptr, "new.velora"},
        {"F/new", nullptr, "new.velora"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        NewDocumentWindow w("saves-typed-path");
        const fs::path shown = w.folder.path(), folder = shown / "Documents" / "F";
        fs::create_directories(folder);
        const fs::path other = writeDocument(folder / "other.velora", 16);
        w.document.setRenderSizeIgnoringProportion(40, 20);
        w.shell.prompts.showsDocumentDialogs = true;
        QString typed = QString::fromUtf8(c.typed);
        if (typed.startsWith(QStringLiteral("F/")))
            typed = qtext(folder) + typed.mid(1);

        std::optional<QString> asked;
        bool stayedInTheDialog = false;
        const ModalAnswer inTheDialog = answerModal<QFileDialog>([&](QFileDialog& dialog) {
            dialog.setDirectory(qtext(shown));
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            // As the user does: all of the name selected, the path typed over it, Return.
            name->setFocus();
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(name, typed);
            std::optional<ModalAnswer> question;
            if (c.answer)
                question.emplace(answerModal<QMessageBox>([&](QMessageBox& box) {
                    asked = box.text();
                    for (QAbstractButton* button : box.buttons())
                        if (button->text() == VLLocalizedText(c.answer))
                            button->click();
                }));
            QTest::keyClick(name, Qt::Key_Return);
            if (question)
                EXPECT_TRUE(QTest::qWaitFor([&] { return question->answered(); }, 10000));
            if (c.savedAs)
                return;
            // Cancelled: still in the dialog, which then is cancelled too.
            stayedInTheDialog = QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &dialog; }, 10000) &&
                                dialog.isVisible();
            dialog.reject();
        });
        QAction* saveAs = itemNamed(menuNamed(*w.controller, "menu_file"), VLLocalizedText("menu_save_as"));
        ASSERT_NE(saveAs, nullptr);
        saveAs->trigger();

        if (c.answer) {
            ASSERT_TRUE(asked.has_value()) << "the replace question was asked";
            EXPECT_EQ(*asked, VLLocalizedText("replace_document_message", "other.velora"));
        } else {
            EXPECT_FALSE(asked.has_value());
        }
        if (c.savedAs) {
            EXPECT_EQ(w.shell.documents.fileURL(w.controller), folder / c.savedAs);
            EXPECT_EQ(savedWidth(folder / c.savedAs), 40);
            EXPECT_FALSE(w.document.isDocumentEdited());
        } else {
            EXPECT_TRUE(stayedInTheDialog);
            EXPECT_EQ(w.shell.documents.fileURL(w.controller), std::nullopt);
            EXPECT_TRUE(w.document.isDocumentEdited());
        }
        EXPECT_EQ(savedWidth(other), c.savedAs && std::string(c.savedAs) == "other.velora" ? 40 : 16);
        // Nothing went to the folder the dialog showed, nor beside the other document.
        EXPECT_EQ(namesIn(shown), std::vector<std::string>{"Documents"});
        std::vector<std::string> inFolder{"other.velora"};
        if (c.savedAs && std::string(c.savedAs) != "other.velora")
            inFolder.insert(inFolder.begin(), c.savedAs);
        EXPECT_EQ(namesIn(folder), inFolder);
        EXPECT_TRUE(w.shell.prompts.errors.empty());
    }
}

TEST(AssembledWindowSaves, AFolderClickedInSaveAsIsSteppedIntoWhateverTheNameFieldSays) {
    NewDocumentWindow w("saves-click-folder");
    writeDocument(w.folder.path() / "Existing.velora", 16);
    const fs::path archive = w.folder.path() / "Archive";
    fs::create_directories(archive);
    w.document.setRenderSizeIgnoringProportion(40, 20);
    w.shell.prompts.showsDocumentDialogs = true;

    bool steppedIn = false;
    const ModalAnswer inTheDialog = answerModal<QFileDialog>([&](QFileDialog& dialog) {
        dialog.setDirectory(qtext(w.folder.path()));
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // The name of an existing document, then a folder clicked and Save: the folder is entered, nothing asked.
        name->setText(QStringLiteral("Existing"));
        QTest::mouseClick(listOf(dialog)->viewport(), Qt::LeftButton, {}, rowShown(dialog, archive).center());
        acceptButtonOf(dialog)->click();
        steppedIn = QTest::qWaitFor(
            [&] { return fs::path(dialog.directory().absolutePath().toStdString()) == archive; }, 10000);
        chooseInFileDialog(dialog, QStringLiteral("New"));
    });
    QAction* saveAs = itemNamed(menuNamed(*w.controller, "menu_file"), VLLocalizedText("menu_save_as"));
    ASSERT_NE(saveAs, nullptr);
    saveAs->trigger();

    EXPECT_TRUE(steppedIn);
    EXPECT_EQ(w.shell.documents.fileURL(w.controller), archive / "New.velora");
    EXPECT_EQ(savedWidth(w.folder.path() / "Existing.velora"), 16);
    EXPECT_TRUE(w.shell.prompts.errors.empty());
}

TEST(AssembledWindowSaves, FileOpenChoosingAPackageOpensItRatherThanEnteringIt) {
    const struct {
        const char* how;
        std::function<void(QFileDialog&, const QRect&, const fs::path&)> choose;
    } ways[] = {
        {"a double-click",
         [](QFileDialog& dialog, const QRect& row, const fs::path&) {
             doubleClick(listOf(dialog)->viewport(), row.center());
         }},
        {"a click, then Open",
         [](QFileDialog& dialog, const QRect& row, const fs::path&) {
             QTest::mouseClick(listOf(dialog)->viewport(), Qt::LeftButton, {}, row.center());
             acceptButtonOf(dialog)->click();
         }},
        {"its path typed",
         [](QFileDialog& dialog, const QRect&, const fs::path& package) { chooseInFileDialog(dialog, qtext(package)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        NewDocumentWindow w("saves-open-package");
        const fs::path package = writeDocument(w.folder.path() / "Trip.velora", 24);
        w.shell.prompts.showsDocumentDialogs = true;
        const ModalAnswer inTheDialog = answerModal<QFileDialog>([&](QFileDialog& dialog) {
            dialog.setDirectory(qtext(w.folder.path()));
            way.choose(dialog, rowShown(dialog, package), package);
        });
        QAction* open = itemNamed(menuNamed(*w.controller, "menu_file"), VLLocalizedText("menu_open"));
        ASSERT_NE(open, nullptr);
        open->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.shell.documents.documents().size() == 2; }, 10000));
        ASSERT_EQ(w.shell.documents.documents().size(), 2u);
        VLDocumentWindowController* opened = w.shell.documents.documents()[1];
        EXPECT_EQ(w.shell.documents.fileURL(opened), package);
        EXPECT_EQ(opened->document()->renderWidth(), 24);
        EXPECT_TRUE(w.shell.prompts.errors.empty());
    }
}

TEST(AssembledWindowSaves, MissingMoviesAreOfferedOnceAndCancelChangesNothing) {
    TestFolder folder("saves-missing-movie");
    const fs::path package = folder.path() / "Clip.velora";
    const fs::path moved = writeDocumentMissingItsMovie(package);

    // Opened with the movie gone: the missing movies window, and no alert that speaks of anything else.
    const auto openWithMissingMovie = [&](OpenedDocument& opened) -> VLMissingMoviesWindow* {
        EXPECT_NE(opened.window, nullptr);
        if (!opened.window)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(opened.window->window()));
        VLMissingMoviesWindow* missing = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (missing = opened.window->window()->findChild<VLMissingMoviesWindow*>()) && missing->isVisible(); },
            10000));
        EXPECT_TRUE(opened.shell.prompts.alerts().empty())
            << opened.shell.prompts.alerts().front().first.toStdString();
        return missing;
    };

    {
        OpenedDocument opened(package);
        VLMissingMoviesWindow* missing = openWithMissingMovie(opened);
        ASSERT_NE(missing, nullptr);
        ASSERT_EQ(missing->list()->count(), 1);
        // Named by its whole path, not by the package's path to it ("../clip.mov").
        EXPECT_EQ(missing->list()->item(0)->text(), qtext(folder.path() / "clip.mov"));
        VLDocument& document = *opened.window->document();
        const auto textures = document.morphTargets().front()->textures();
        QPointer<VLMissingMoviesWindow> closing(missing);
        QTest::mouseClick(missing->cancelButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !closing || !closing->isVisible(); }, 10000));
        EXPECT_EQ(document.morphTargets().front()->textures(), textures) << "the movie stays in its target";
        EXPECT_EQ(document.missingTextures().size(), 1u);
        EXPECT_FALSE(document.isDocumentEdited());
        EXPECT_FALSE(document.undoManager()->canUndo());
    }

    // Found again: the window closes and the images list names the movie found.
    OpenedDocument opened(package);
    VLMissingMoviesWindow* missing = openWithMissingMovie(opened);
    ASSERT_NE(missing, nullptr);
    missing->setMovieChooser([&](QWidget*, const QString&) { return std::optional<fs::path>(moved); });
    QPointer<VLMissingMoviesWindow> closing(missing);
    QTest::mouseClick(missing->chooseButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !closing || !closing->isVisible(); }, 10000));
    VLDocument& document = *opened.window->document();
    EXPECT_TRUE(document.missingTextures().empty());
    QAbstractItemModel* images = opened.window->panesController().imageTV()->model();
    ASSERT_GE(images->rowCount(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return images->index(0, 1).data().toString() == "moved.mov"; }, 10000))
        << images->index(0, 1).data().toString().toStdString();
    // Saved, the document refers to the movie where it is now.
    chooseFromMenu(*opened.window, "menu_file", "menu_save");
    VLDocument reopened;
    VLDocumentPackageReadReport report;
    ASSERT_TRUE(VLReadDocumentPackage(reopened, package, &report));
    EXPECT_TRUE(report.missingMovies.empty());
}

TEST(AssembledWindowSaves, TheMissingMoviesWindowComesInFrontOfItsDocumentWindowHoweverTheDocumentOpens) {
    const struct {
        const char* how;
        std::function<void(ShellFixture&, VLDocumentWindowController& first, const fs::path& package,
                           const RunningProgram&)>
            open;
    } ways[] = {
        {"File > Open",
         [](ShellFixture& shell, VLDocumentWindowController& first, const fs::path& package, const RunningProgram&) {
             shell.prompts.openAnswer = package;
             chooseFromMenu(first, "menu_file", "menu_open");
         }},
        {"File > Open Recent",
         [](ShellFixture& shell, VLDocumentWindowController& first, const fs::path& package, const RunningProgram&) {
             // Opened and closed once, so that it is a recent document.
             VLDocumentWindowController* once = shell.documents.openDocumentAtPath(package);
             ASSERT_NE(once, nullptr);
             once->window()->close();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             QMenu* recent = itemNamed(menuNamed(first, "menu_file"), VLLocalizedText("menu_open_recent"))->menu();
             ASSERT_NE(recent, nullptr);
             QAction* entry = itemNamed(recent, "Clip");
             ASSERT_NE(entry, nullptr);
             entry->trigger();
         }},
        {"a second start",
         [](ShellFixture&, VLDocumentWindowController&, const fs::path& package, const RunningProgram& running) {
             startVeloraAgain(package.parent_path(), running.runtime, {QStringLiteral("Clip.velora")});
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        TestFolder folder("saves-missing-movie-in-front");
        const fs::path package = folder.path() / "Clip.velora";
        writeDocumentMissingItsMovie(package);
        ShellFixture shell;
        RunningProgram running(shell);
        VLDocumentWindowController* first = shell.documents.newDocument();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(first->window()));
        way.open(shell, *first, package, running);

        VLDocumentWindowController* opened = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (auto* controller : shell.documents.documents())
                    if (shell.documents.fileURL(controller) == package)
                        opened = controller;
                return opened != nullptr;
            },
            10000));
        VLMissingMoviesWindow* missing = shownMissingMovies(*opened);
        ASSERT_NE(missing, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return inFront(*missing); }, 10000));

        // Behind another window, then asked for again by another start: the window comes forward with the movies
        // window still in front of it.
        VLDocumentController::bringForward(first->window());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !inFront(*missing); }, 10000));
        int conversations = 0;
        QObject::connect(&running.instance, &VLRunningInstance::conversationEnded, [&] { ++conversations; });
        const HandoverWaiting again(running, package);
        EXPECT_TRUE(QTest::qWaitFor([&] { return conversations == 1; }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return inFront(*missing); }, 10000));
        EXPECT_EQ(shell.documents.documents().size(), 2u);
    }
}

TEST(AssembledWindowSaves, ADocumentHandedOverWhileTheStartupWindowIsUpEndsItAndCanBeUsedAtOnce) {
    TestFolder folder("saves-handover-at-startup");
    writeDocument(folder.path() / "Trip.velora", 16);
    ShellFixture shell;
    NSUserDefaults::standardUserDefaults().setBool(true, "YKShowsStartupWindow");
    shell.application.applicationDidFinishLaunching();
    NSUserDefaults::standardUserDefaults().removeObjectForKey("YKShowsStartupWindow");
    ASSERT_NE(shell.application.startupWindow(), nullptr);
    RunningProgram running(shell);

    startVeloraAgain(folder.path(), running.runtime, {QStringLiteral("Trip.velora")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.documents.documents().size() == 1; }, 10000));
    EXPECT_EQ(shell.application.startupWindow(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The document's window takes the keyboard at once: Ctrl+Q quits, closing it.
    QMainWindow* window = shell.documents.documents()[0]->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.documents.documents().empty(); }, 10000));
}

TEST(AssembledWindowSaves, ALargeDocumentShowsThatItIsBeingOpenedFromItsFirstPicture) {
    TestFolder folder("saves-large-open");
    const fs::path package = folder.path() / "Large.velora";
    {
        // Two pictures of noise, which no compression makes small: a package of tens of megabytes.
        VLDocument document;
        std::mt19937 noise(7);
        for (const char* name : {"a.ppm", "b.ppm"}) {
            const fs::path picture = folder.path() / name;
            std::ofstream out(picture, std::ios::binary);
            out << "P6\n2048 2048\n255\n";
            std::string pixels(size_t(2048) * 2048 * 3, '\0');
            for (char& byte : pixels)
                byte = char(noise());
            out.write(pixels.data(), std::streamsize(pixels.size()));
            out.close();
            ASSERT_EQ(document.importMediaFile(picture), VLMediaImport::added);
        }
        VLDocumentPackageWriteOptions options;
        options.writesPreviews = false;
        ASSERT_TRUE(VLWriteDocumentPackage(document, package, options));
    }
    NewDocumentWindow w("saves-large-open-window");

    // What the user sees while the document is read: watched from the event loop the progress runs.
    std::optional<QString> firstLabel;
    bool busyWhileShown = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QProgressDialog* progress = shownProgress();
        if (!progress)
            return;
        if (!firstLabel)
            firstLabel = progress->labelText();
        busyWhileShown = busyWhileShown && QApplication::overrideCursor() &&
                         QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    watch.start(0);
    w.shell.prompts.openAnswer = package;
    chooseFromMenu(*w.controller, "menu_file", "menu_open");
    watch.stop();

    ASSERT_EQ(w.shell.documents.documents().size(), 2u);
    ASSERT_TRUE(firstLabel.has_value()) << "no progress was shown";
    EXPECT_EQ(*firstLabel, VLLocalizedText("opening_document", "Large") + "\nImage1.tiff");
    EXPECT_TRUE(busyWhileShown);
    // Done: the window is there, the progress gone and the pointer back.
    EXPECT_EQ(shownProgress(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w.shell.prompts.errors.empty());
}

TEST(AssembledWindowSaves, MissingPicturesAreToldInTheWindowsWords) {
    TestFolder folder("saves-missing-picture");
    const fs::path package = folder.path() / "Pictures.velora";
    {
        VLDocument document;
        ASSERT_EQ(document.importMediaFile(writeGreyPicture(folder.path() / "a.ppm", 32, 24)), VLMediaImport::added);
        ASSERT_EQ(document.importMediaFile(writeGreyPicture(folder.path() / "b.ppm", 32, 24)), VLMediaImport::added);
        VLDocumentPackageWriteOptions options;
        options.writesPreviews = false;
        ASSERT_TRUE(VLWriteDocumentPackage(document, package, options));
    }
    fs::remove(package / "Image2.tiff");
    OpenedDocument opened(package);
    ASSERT_NE(opened.window, nullptr);
    const auto alerts = opened.shell.prompts.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, VLLocalizedText("open_missing_pictures_title"));
    EXPECT_EQ(alerts[0].second, VLLocalizedText("open_missing_picture_message", "“Image2.tiff”"));
    // It speaks of what the window has: the inspector's section that holds the images and its Replace… button.
    EXPECT_TRUE(alerts[0].second.contains(VLLocalizedText("inspector_channels")));
    EXPECT_TRUE(alerts[0].second.contains(VLLocalizedText("inspector_replace_image")));
    const YKStackedView& inspector = *opened.window->inspectorStackView();
    auto* replace = opened.window->window()->findChild<QPushButton*>(QStringLiteral("replaceImage"));
    ASSERT_NE(replace, nullptr);
    ASSERT_EQ(replace->text(), VLLocalizedText("inspector_replace_image"));
    bool inTheSectionNamed = false;
    for (size_t index = 0; index < inspector.viewCount(); ++index)
        if (inspector.itemAtIndex(index).labelView()->label() == VLLocalizedText("inspector_channels").toStdString())
            inTheSectionNamed = inspector.itemAtIndex(index).contentView()->isAncestorOf(replace);
    EXPECT_TRUE(inTheSectionNamed) << "the button is in the section the message names";
    EXPECT_EQ(opened.window->window()->findChild<VLMissingMoviesWindow*>(), nullptr);
}

TEST(AssembledWindowSaves, ADocumentThatIsNotThereIsSaidNotToExist) {
    NewDocumentWindow w("saves-not-there");
    const fs::path package = writeDocument(w.folder.path() / "Gone.velora", 16);
    ASSERT_NE(w.shell.documents.openDocumentAtPath(package), nullptr);
    w.shell.documents.documents()[1]->window()->close();
    QCoreApplication::processEvents();

    // Listed among the recent documents when the menu opened, deleted before the click.
    QMenu* recent = itemNamed(menuNamed(*w.controller, "menu_file"), VLLocalizedText("menu_open_recent"))->menu();
    ASSERT_NE(recent, nullptr);
    QAction* entry = itemNamed(recent, "Gone");
    ASSERT_NE(entry, nullptr);
    fs::remove_all(package);
    entry->trigger();
    QCoreApplication::processEvents();

    ASSERT_EQ(w.shell.prompts.errors.size(), 1u);
    EXPECT_EQ(w.shell.prompts.errors[0].first, VLLocalizedText("open_failed_title"));
    EXPECT_EQ(w.shell.prompts.errors[0].second, VLLocalizedText("open_document_missing", qtext(package)));
    EXPECT_EQ(w.shell.documents.documents().size(), 1u);
}
