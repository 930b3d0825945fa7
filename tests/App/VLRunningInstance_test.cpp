// A second start of the program and the running one, over a runtime folder of the test's own: a document is opened
// by one program only, however late the running program reads the request. The second start runs on a thread of
// its own, as it would in its own process: it only blocks, while the running program answers from its event loop.
#include "TestRuntimeFolder.h"
#include "VLRunningInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace fs = std::filesystem;

namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "velora-test";
    static char* argv[] = {name, nullptr};
    // The plain event dispatcher: it holds back the socket events a pass is told to leave, which the other one
    // serves all the same.
    qputenv("QT_NO_GLIB", "1");
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

/// Runs the event loop until `done` holds; false when it did not within a limit far beyond any answer.
template <typename Done> bool runEventsUntil(Done done) {
    const QDeadlineTimer limit(60000);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

/// Serves the event loop one pass at a time, of the events `flags` lets through, until `done` holds; false when it
/// did not within the same limit.
template <typename Done> bool servePassesUntil(QEventLoop::ProcessEventsFlags flags, Done done) {
    const QDeadlineTimer limit(60000);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(flags);
        QThread::msleep(1);
    }
    return true;
}

} // namespace

TEST(VLRunningInstance, ADocumentIsOpenedByOneProgramOnlyHoweverLateTheRunningOneReadsTheRequest) {
    application();
    /// How the running program's event loop runs while the second start waits for its answer.
    enum class Loop {
        answers,
        /// Held until the second start stopped waiting.
        busy,
        /// Held, once the connection was taken, past the time the request had; coming back, it serves that time's
        /// end before the bytes that came meanwhile, while the second start still waits for them to be answered.
        timeRanOut,
    };
    const struct {
        const char* what;
        Loop loop;
        VLRunningInstance::Start secondStart;
        bool openedByTheRunningProgram;
    } cases[] = {
        {"a running program that answers", Loop::answers, VLRunningInstance::Start::handedOver, true},
        {"a running program too busy to answer in time", Loop::busy, VLRunningInstance::Start::alone, false},
        {"a running program whose time for the request ran out while it was busy", Loop::timeRanOut,
         VLRunningInstance::Start::handedOver, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestRuntimeFolder folder;
        VLRunningInstance running(folder.text());
        ASSERT_EQ(running.start({}), VLRunningInstance::Start::running);
        if (c.loop == Loop::timeRanOut)
            running.setConversationMilliseconds(200);
        std::vector<std::vector<fs::path>> opened;
        running.setHandler([&](const std::vector<fs::path>& documents) { opened.push_back(documents); });
        int conversations = 0;
        QObject::connect(&running, &VLRunningInstance::conversationEnded, [&] { ++conversations; });

        std::atomic<bool> ended = false;
        VLRunningInstance::Start second{};
        std::thread secondStart([&] {
            VLRunningInstance instance(folder.text());
            // Waiting the full quarter of a minute would prove nothing more.
            if (c.loop == Loop::busy)
                instance.setAnswerMilliseconds(300);
            second = instance.start({"/home/ann/Trip.velora"});
            ended = true;
        });
        switch (c.loop) {
        case Loop::answers:
            EXPECT_TRUE(runEventsUntil([&] { return ended.load(); }));
            break;
        case Loop::busy:
            break;
        case Loop::timeRanOut:
            EXPECT_TRUE(servePassesUntil(QEventLoop::AllEvents,
                                         [&] { return !running.findChildren<QLocalSocket*>().empty(); }));
            EXPECT_TRUE(servePassesUntil(QEventLoop::ExcludeSocketNotifiers, [&] { return ended.load(); }));
            break;
        }
        secondStart.join();
        EXPECT_EQ(second, c.secondStart);

        // The running program reads what it was sent, whenever its loop comes back.
        EXPECT_TRUE(runEventsUntil([&] { return conversations == 1; }));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(opened.size(), c.openedByTheRunningProgram ? 1u : 0u);
        if (!opened.empty())
            EXPECT_EQ(opened[0], std::vector<fs::path>{"/home/ann/Trip.velora"});
    }
}
