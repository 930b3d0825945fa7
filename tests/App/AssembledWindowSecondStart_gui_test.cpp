// The program started again while it runs, as a user meets it from a shell or a file manager: a second start waits
// for a running program busy with a long task, or stopped, for as long as it lives, says so in one small window whose
// Cancel gives up, and never opens the document itself; only a running program that ended lets it run on its own.
// A document opens once however it is asked for: handed over during an import, or reopened after its package was
// renamed, it is the window already open.
#include "FileListDrop.h"
#include "MenuTestSupport.h"
#include "NSUserDefaults.h"
#include "SecondStartSupport.h"
#include "ScopedEnvironment.h"
#include "ShellTestSupport.h"
#include "TestFolder.h"
#include "UnwritableFolder.h"
#include "VLImageTableView.h"
#include "VLMediaImportController.h"
#include "VLPanesController.h"
#include "VLRunningProgramBusyNotice.h"

#include <QDropEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// The windows of `shell` whose document is the package at `package`.
std::vector<VLDocumentWindowController*> windowsOf(ShellFixture& shell, const fs::path& package) {
    std::vector<VLDocumentWindowController*> windows;
    for (auto* controller : shell.documents.documents())
        if (shell.documents.fileURL(controller) == package)
            windows.push_back(controller);
    return windows;
}

/// A program stopped as by `kill -STOP`, and let go on again or ended for good however the test ends.
class Stopped {
public:
    explicit Stopped(pid_t pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
    ~Stopped() { goOn(); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;
    void goOn() {
        if (pid_ > 0)
            ::kill(pid_, SIGCONT);
        pid_ = 0;
    }

private:
    pid_t pid_;
};

} // namespace

TEST(AssembledWindowSecondStart, StartsWaitForARunningProgramBusyWithALongTaskAndNeitherOpensTheDocumentItself) {
    ShellFixture shell;
    TestFolder folder("second-start-busy");
    const fs::path trip = writeDocument(folder.path() / "Trip.velora", 16);
    const fs::path other = writeDocument(folder.path() / "Other.velora", 32);
    RunningProgram running(shell);

    // This program is held in a long task (its event loop does not run) while the program is started twice, a moment
    // apart, from a shell: each waits, and says so.
    StartedVelora first(folder.path(), running.runtime, {QStringLiteral("Trip.velora")});
    ASSERT_TRUE(first.says(saysItWaitsForTheRunningProgram)) << first.output.toStdString();
    StartedVelora second(folder.path(), running.runtime, {QStringLiteral("Trip.velora"), QStringLiteral("Other.velora")});
    ASSERT_TRUE(second.says(saysItWaitsForTheRunningProgram)) << second.output.toStdString();
    EXPECT_TRUE(first.isRunning()) << "it waits for as long as the running program lives";

    // Back from its task, this program takes both; each document opens once, here.
    EXPECT_TRUE(first.endsWell()) << first.output.toStdString();
    EXPECT_TRUE(second.endsWell()) << second.output.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowsOf(shell, other).size() == 1; }, 10000));
    EXPECT_EQ(windowsOf(shell, trip).size(), 1u);
    EXPECT_EQ(shell.documents.documents().size(), 2u);
    // Neither became the running program in its place.
    EXPECT_EQ(runningProcessIn(running.runtime), ::getpid());
}

TEST(AssembledWindowSecondStart, AStoppedRunningProgramIsWaitedForUntilItGoesOnOrEndsAndTheWaitCanBeGivenUp) {
    TestFolder folder("second-start-stopped");
    const fs::path trip = writeDocument(folder.path() / "Trip.velora", 16);
    TestRuntimeFolder runtime;
    // The program running on the desktop, started first.
    StartedVelora running(folder.path(), runtime, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return runningProcessIn(runtime) == running.pid(); }, 120000))
        << running.output.toStdString();

    {
        // Stopped, then let go on: the start that waited hands its document over and ends.
        Stopped stopped(running.pid());
        StartedVelora waiting(folder.path(), runtime, {QStringLiteral("Trip.velora")});
        ASSERT_TRUE(waiting.says(saysItWaitsForTheRunningProgram)) << waiting.output.toStdString();
        stopped.goOn();
        EXPECT_TRUE(waiting.endsWell()) << waiting.output.toStdString();
        EXPECT_EQ(runningProcessIn(runtime), running.pid());
    }

    Stopped stopped(running.pid());
    {
        // A start that waits says so in one small window, whose Cancel gives the wait up: nothing is opened by it.
        VLRunningInstance start(runtime.text());
        const VLRunningProgramBusyNotice notice(start, {trip});
        QString title, message;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            QMessageBox* window = notice.window();
            if (!window || !window->isVisible() || !title.isEmpty())
                return;
            title = window->windowTitle();
            message = window->text();
            QTest::mouseClick(window->button(QMessageBox::Cancel), Qt::LeftButton);
        });
        user.start(10);
        EXPECT_EQ(start.start({trip}), VLRunningInstance::Start::cancelled);
        EXPECT_EQ(title, VLLocalizedText("running_program_busy_title"));
        EXPECT_EQ(message, VLLocalizedText("running_program_busy_document", QStringLiteral("Trip")));
        EXPECT_EQ(notice.window(), nullptr) << "the window goes with the wait";
        EXPECT_EQ(runningProcessIn(runtime), running.pid());
    }

    // Ended while a start waits for it: that start becomes the running program and opens the document itself.
    StartedVelora waiting(folder.path(), runtime, {QStringLiteral("Trip.velora")});
    ASSERT_TRUE(waiting.says(saysItWaitsForTheRunningProgram)) << waiting.output.toStdString();
    running.process.kill();
    ASSERT_TRUE(running.process.waitForFinished(30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return runningProcessIn(runtime) == waiting.pid(); }, 120000))
        << waiting.output.toStdString();
    EXPECT_TRUE(waiting.isRunning());
}

// A runtime folder nobody can write to (made read-only, or on a file system mounted so): the programs meet in the
// runtime folder taken when the session names none, one of the user's own in the temporary folder, and a second start
// still hands its document over instead of opening it in a window of its own over the running program's.
TEST(AssembledWindowSecondStart, WithARuntimeFolderNobodyCanWriteToASecondStartStillHandsItsDocumentOver) {
    ShellFixture shell;
    TestFolder folder("second-start-read-only");
    const fs::path trip = writeDocument(folder.path() / "Trip.velora", 16);
    TestRuntimeFolder runtime;
    TestRuntimeFolder temporary; // this test's own, where the programs' fallback is made
    const UnwritableFolder readOnly(runtime.path());
    if (!readOnly.holds())
        GTEST_SKIP() << "this file system cannot make a folder read-only";
    // This test as the program running on the desktop, and the program started again, take both from the
    // environment, as any program of the session does.
    ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", runtime.path().c_str());
    environment.set("TMPDIR", temporary.path().c_str());
    const QString meeting = VLRunningInstance::serverName();
    ASSERT_TRUE(meeting.startsWith(temporary.text() + QLatin1Char('/'))) << meeting.toStdString();
    VLRunningInstance running;
    ASSERT_EQ(running.start({}), VLRunningInstance::Start::running) << "the running program can be reached";
    running.setHandler([&shell](const std::vector<fs::path>& documents) {
        VLOpenDocumentsHandedOver(shell.application, shell.documents, documents);
    });

    StartedVelora second(folder.path(), runtime, {QStringLiteral("Trip.velora")});
    EXPECT_TRUE(second.endsWell()) << "it handed the document over and ended: " << second.output.toStdString();
    EXPECT_FALSE(second.output.contains(QStringLiteral("runs on its own"))) << second.output.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowsOf(shell, trip).size() == 1; }, 10000))
        << "the running program opened it";
    EXPECT_EQ(shell.documents.documents().size(), 1u);
    EXPECT_EQ(runningProcessAt(meeting), ::getpid());
}

TEST(AssembledWindowSecondStart, ARenamedDocumentOpenedAgainIsTheWindowAlreadyOpenAndANewOneAtItsOldPlaceIsAnother) {
    const struct {
        const char* how;
        std::function<void(ShellFixture&, VLDocumentWindowController& first, const fs::path&, const RunningProgram&)>
            open;
    } ways[] = {
        {"File > Open",
         [](ShellFixture& shell, VLDocumentWindowController& first, const fs::path& package, const RunningProgram&) {
             shell.prompts.openAnswer = package;
             ASSERT_TRUE(chooseMenuItem(first, "menu_file", "menu_open"));
         }},
        {"a second start",
         [](ShellFixture&, VLDocumentWindowController&, const fs::path& package, const RunningProgram& running) {
             startVeloraAgain(package.parent_path(), running.runtime, {qtext(package.filename())});
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        TestFolder folder("second-start-renamed");
        const fs::path trip = writeDocument(folder.path() / "Trip.velora", 16);
        ShellFixture shell;
        RunningProgram running(shell);
        VLDocumentWindowController* first = shell.documents.newDocument();
        way.open(shell, *first, trip, running);
        ASSERT_TRUE(QTest::qWaitFor([&] { return windowsOf(shell, trip).size() == 1; }, 10000));
        VLDocumentWindowController* window = windowsOf(shell, trip)[0];

        // Renamed in a file manager while its window is open (and out of the way), then opened again by its new name.
        const fs::path renamed = folder.path() / "Trip renamed.velora";
        fs::rename(trip, renamed);
        window->window()->showMinimized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->window()->isMinimized(); }, 10000));
        way.open(shell, *first, renamed, running);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->window()->isMinimized(); }, 10000))
            << "its window comes forward";
        EXPECT_EQ(shell.documents.documents().size(), 2u) << "and no second window comes";

        // Another document saved at the old name since is not that window's.
        writeDocument(trip, 48);
        way.open(shell, *first, trip, running);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell.documents.documents().size() == 3; }, 10000));
        VLDocumentWindowController* opened = shell.documents.documents()[2];
        EXPECT_NE(opened, window);
        EXPECT_EQ(opened->document()->renderWidth(), 48);
        EXPECT_EQ(window->document()->renderWidth(), 16);
        EXPECT_TRUE(shell.prompts.errors.empty());
    }
}

TEST(AssembledWindowSecondStart, ADocumentHandedOverWhilePicturesAreImportedOpensOnceAllAreTaken) {
    NewDocumentWindow w("second-start-during-import");
    RunningProgram running(w.shell);
    const fs::path other = writeDocument(w.folder.path() / "Other.velora", 32);
    std::vector<fs::path> pictures;
    for (int i = 0; i < 8; ++i)
        pictures.push_back(writeGreyPicture(w.folder.path() / ("p" + std::to_string(i) + ".png"), 32, 24));
    // Every file is taken late enough to show the import's progress, whose event loop reads the request.
    w.controller->panesController().mediaImportController()->setProgressClock([t = 0.0]() mutable { return t += 1.0; });
    bool progressShownAtHandover = false;
    running.instance.setHandler([&](const std::vector<fs::path>& documents) {
        progressShownAtHandover = shownProgress() != nullptr;
        VLOpenDocumentsHandedOver(w.shell.application, w.shell.documents, documents);
    });
    std::optional<size_t> picturesWhenOpened;
    QObject::connect(&w.shell.documents, &VLDocumentController::documentOpened,
                     [&] { picturesWhenOpened = w.target->textureCount(); });
    const HandoverWaiting waiting(running, other);

    // The pictures dropped on the Images pane, as from a file manager.
    const auto dropped = fileListDropData(pictures);
    QWidget* table = w.controller->panesController().imageTV()->viewport();
    const QPoint where(table->width() / 2, table->height() - 4);
    QDragEnterEvent enter(where, Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table, &enter);
    QDropEvent drop(where, Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table, &drop);

    EXPECT_TRUE(progressShownAtHandover) << "the request came in while the pictures were imported";
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowsOf(w.shell, other).size() == 1; }, 10000));
    EXPECT_EQ(picturesWhenOpened, pictures.size()) << "it opened once the import was done";
    EXPECT_EQ(w.target->textureCount(), pictures.size());
    EXPECT_EQ(windowsOf(w.shell, other)[0]->document()->renderWidth(), 32);
    EXPECT_EQ(w.shell.documents.documents().size(), 2u);
    EXPECT_TRUE(w.shell.prompts.errors.empty());
}

TEST(AssembledWindowSecondStart, ADocumentInAFolderWhoseNameIsNotUtf8OpensFromTheCommandLineAndIsHandedOver) {
    TestFolder folder("second-start-bytes");
    // A folder made with `mkdir $'\xff\xfe'`: its name is bytes, not text.
    const fs::path odd = folder.path() / std::string("\xff\xfe");
    ASSERT_TRUE(fs::create_directory(odd));
    const fs::path package = writeDocument(odd / "Trip.velora", 16);
    // The shell's words for that path from the test's folder: the program gets the name's own bytes.
    const QString words = QStringLiteral("\"$(printf '\\377\\376')/Trip.velora\"");

    {
        // The first start opens it itself, and notes it among its recent documents (only a document it opened is).
        TestRuntimeFolder runtime;
        const fs::path config = folder.path() / "config";
        StartedVelora first(folder.path(), runtime, {}, words, config);
        ASSERT_TRUE(QTest::qWaitFor([&] { return runningProcessIn(runtime) == first.pid(); }, 120000))
            << first.output.toStdString();
        std::vector<std::string> recent;
        const bool noted = QTest::qWaitFor(
            [&] {
                recent.clear();
                std::error_code notYet;
                for (fs::recursive_directory_iterator entries(config, notYet), end; !notYet && entries != end;
                     entries.increment(notYet))
                    if (const fs::directory_entry& entry = *entries; entry.path().extension() == ".plist") {
                        NSUserDefaults settings(entry.path(), {});
                        const auto list = settings.objectForKey("VLRecentDocuments");
                        if (const auto* paths = list ? list->get<NSPropertyListArray>() : nullptr)
                            for (const auto& path : *paths)
                                if (const auto* text = path.get<std::string>())
                                    recent.push_back(*text);
                    }
                return !recent.empty();
            },
            120000);
        ASSERT_TRUE(noted) << "the started program opened no document: " << first.output.toStdString();
        EXPECT_EQ(recent, std::vector<std::string>{package.string()});
    }

    // A second start hands it to the running program, which opens it.
    ShellFixture shell;
    RunningProgram running(shell);
    StartedVelora second(folder.path(), running.runtime, {}, words);
    EXPECT_TRUE(second.endsWell()) << second.output.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowsOf(shell, package).size() == 1; }, 10000));
    EXPECT_TRUE(shell.prompts.errors.empty()) << (shell.prompts.errors.empty() ? "" : shell.prompts.errors[0].second.toStdString());
}
