// A second start of the program and the running one, over a runtime folder of the test's own: a document is opened
// by one program only, however long the running program takes to read the request; a start waits for a running
// program that is busy for as long as it lives, says so, and can be given up; the running program holds a bounded
// number of connections. Each second start runs on a thread of its own, as it would in its own process, while the
// running program answers from this thread's event loop, or does not while the test holds it busy.
#include "TestRuntimeFolder.h"
#include "VLHandoverRequest.h"
#include "VLRunningInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <optional>
#include <memory>

namespace fs = std::filesystem;
using Start = VLRunningInstance::Start;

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

/// A limit far beyond any answer, for states a test waits for.
constexpr int limitMilliseconds = 60000;

/// Runs the event loop until `done` holds; false when it did not within the limit.
template <typename Done> bool runEventsUntil(Done done) {
    const QDeadlineTimer limit(limitMilliseconds);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

/// Serves the event loop one pass at a time, of the events `flags` lets through, until `done` holds; false when it
/// did not within the limit.
template <typename Done> bool servePassesUntil(QEventLoop::ProcessEventsFlags flags, Done done) {
    const QDeadlineTimer limit(limitMilliseconds);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(flags);
        QThread::msleep(1);
    }
    return true;
}

/// Keeps the running program busy, its event loop not run at all, until `done` holds; false when it did not
/// within the limit.
template <typename Done> bool holdBusyUntil(Done done) {
    const QDeadlineTimer limit(limitMilliseconds);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

/// This test as the program running on the desktop, noting what it was handed.
struct RunningProgram {
    explicit RunningProgram(const TestRuntimeFolder& folder) : instance(folder.text()) {
        EXPECT_EQ(instance.start({}), Start::running);
        instance.setHandler([this](const std::vector<fs::path>& documents) { opened.push_back(documents); });
        QObject::connect(&instance, &VLRunningInstance::conversationEnded, [this] { ++conversations; });
    }
    VLRunningInstance instance;
    std::vector<std::vector<fs::path>> opened;
    int conversations = 0;
};

/// A second start handing `documents` over, on a thread of its own. It says at once that the running program is busy
/// when it did not take them straight away; `cancels` answers that with Cancel, as the user would.
class SecondStart {
public:
    SecondStart(const TestRuntimeFolder& folder, std::vector<fs::path> documents, bool cancels = false)
        : thread_(QThread::create([this, name = folder.text(), documents = std::move(documents), cancels] {
              VLRunningInstance instance(name);
              instance.setBusyNoticeMilliseconds(20);
              QObject::connect(&instance, &VLRunningInstance::runningProgramBusy, [&] {
                  saidBusy = true;
                  if (cancels)
                      instance.cancelWaiting();
              });
              QObject::connect(&instance, &VLRunningInstance::waitEnded, [&] { saidWaitEnded = true; });
              result_ = instance.start(documents);
              ended = true;
          })) {
        thread_->start();
    }
    ~SecondStart() { thread_->wait(); }
    SecondStart(const SecondStart&) = delete;
    SecondStart& operator=(const SecondStart&) = delete;

    /// What the start came to, once it ended.
    std::optional<Start> result() const { return ended ? std::optional(result_) : std::nullopt; }

    std::atomic<bool> saidBusy = false, saidWaitEnded = false, ended = false;

private:
    Start result_{};
    std::unique_ptr<QThread> thread_;
};

} // namespace

TEST(VLRunningInstance, ADocumentIsOpenedByOneProgramOnlyHoweverLongTheRunningOneTakesToReadTheRequest) {
    application();
    /// How the running program's event loop runs while the second start waits for its answer.
    enum class Loop {
        answers,
        /// Held until the second start said that the running program is busy, then served.
        busy,
        /// Held until the second start said so and the user gave up there.
        givenUp,
        /// Held, once the connection was taken, past the time the request had; coming back, it serves that time's
        /// end before the bytes that came meanwhile.
        timeRanOut,
        /// Held until the second start said it is busy, then the running program ends.
        ends,
    };
    const struct {
        const char* what;
        Loop loop;
        Start secondStart;
        std::optional<bool> saidBusy; // not known when it answers at once, which may take a moment all the same
        size_t openedByTheRunningProgram;
    } cases[] = {
        {"a running program that answers", Loop::answers, Start::handedOver, std::nullopt, 1},
        {"a running program busy for long", Loop::busy, Start::handedOver, true, 1},
        {"a running program busy for long, and the user gives up", Loop::givenUp, Start::cancelled, true, 0},
        {"a running program whose time for the request ran out while it was busy", Loop::timeRanOut,
         Start::handedOver, true, 1},
        {"a running program that ends while the start waits", Loop::ends, Start::running, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestRuntimeFolder folder;
        std::optional<RunningProgram> running(std::in_place, folder);
        if (c.loop == Loop::timeRanOut)
            running->instance.setConversationMilliseconds(200);
        {
            SecondStart second(folder, {"/home/ann/Trip.velora"}, c.loop == Loop::givenUp);
            switch (c.loop) {
            case Loop::answers:
                break;
            case Loop::busy:
                EXPECT_TRUE(holdBusyUntil([&] { return second.saidBusy.load(); }));
                EXPECT_FALSE(second.ended) << "it waits for as long as the running program lives";
                break;
            case Loop::givenUp:
                EXPECT_TRUE(holdBusyUntil([&] { return second.ended.load(); }));
                break;
            case Loop::timeRanOut:
                EXPECT_TRUE(servePassesUntil(QEventLoop::AllEvents, [&] {
                    return !running->instance.findChildren<QLocalSocket*>().empty();
                }));
                EXPECT_TRUE(servePassesUntil(QEventLoop::ExcludeSocketNotifiers, [&] { return second.ended.load(); }));
                break;
            case Loop::ends:
                EXPECT_TRUE(holdBusyUntil([&] { return second.saidBusy.load(); }));
                running.reset();
                break;
            }
            EXPECT_TRUE(runEventsUntil([&] { return second.ended.load(); }));
            EXPECT_EQ(second.result(), c.secondStart);
            if (c.saidBusy)
                EXPECT_EQ(second.saidBusy, *c.saidBusy);
            EXPECT_EQ(second.saidWaitEnded, second.saidBusy.load()) << "what was said goes when the wait ends";
        }
        if (!running)
            continue;
        // The running program reads what it was sent, whenever its loop comes back, and opens it once if it was
        // handed over.
        EXPECT_TRUE(runEventsUntil([&] { return running->conversations == 1; }));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(running->opened.size(), c.openedByTheRunningProgram);
        if (!running->opened.empty())
            EXPECT_EQ(running->opened[0], std::vector<fs::path>{"/home/ann/Trip.velora"});
    }
}

TEST(VLRunningInstance, StartsWaitingTogetherForABusyProgramAllHandOverAndNoneRunsOnItsOwn) {
    application();
    TestRuntimeFolder folder;
    RunningProgram running(folder);
    const std::vector<fs::path> documents = {"/a/One.velora", "/b/Two.velora", "/a/One.velora"};
    std::list<SecondStart> starts;
    for (const auto& document : documents)
        starts.emplace_back(folder, std::vector<fs::path>{document});
    // However long the running program is busy, each start waits for it.
    EXPECT_TRUE(holdBusyUntil([&] {
        return std::all_of(starts.begin(), starts.end(), [](const SecondStart& s) { return s.saidBusy.load(); });
    }));
    EXPECT_TRUE(runEventsUntil([&] {
        return std::all_of(starts.begin(), starts.end(), [](const SecondStart& s) { return s.ended.load(); });
    }));
    for (const SecondStart& start : starts)
        EXPECT_EQ(start.result(), Start::handedOver);
    EXPECT_TRUE(runEventsUntil([&] { return running.conversations == 3; }));
    QCoreApplication::sendPostedEvents();
    // Each request reaches the running program once (it brings forward a document it opened already).
    std::vector<fs::path> opened;
    for (const auto& request : running.opened)
        opened.insert(opened.end(), request.begin(), request.end());
    std::sort(opened.begin(), opened.end());
    std::vector<fs::path> expected = documents;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(opened, expected);
}

TEST(VLRunningInstance, TheRunningProgramHoldsABoundedNumberOfConnectionsAndClosesMoreUnread) {
    application();
    TestRuntimeFolder folder;
    RunningProgram running(folder);
    running.instance.setConversationMilliseconds(limitMilliseconds);
    const QString name = VLRunningInstance::serverName(folder.text());
    // Seen at every pass of the event loop.
    int mostHeld = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { mostHeld = std::max(mostHeld, running.instance.conversationCount()); });
    watch.start(0);

    // Connections that say nothing hold every place; those beyond, whatever they send, are closed unread.
    std::list<QLocalSocket> silent, beyond;
    for (int i = 0; i < VLRunningInstance::maximumConversations; ++i) {
        silent.emplace_back().connectToServer(name);
        ASSERT_TRUE(silent.back().waitForConnected(10000));
        ASSERT_TRUE(runEventsUntil([&] { return running.instance.conversationCount() == i + 1; }));
    }
    const std::string request = VLEncodeHandoverRequest({"/beyond.velora"}) + std::string(VLHandoverCommit);
    for (int i = 0; i < 4; ++i) {
        QLocalSocket& socket = beyond.emplace_back();
        socket.connectToServer(name);
        ASSERT_TRUE(socket.waitForConnected(10000));
        socket.write(request.data(), qint64(request.size()));
        ASSERT_TRUE(socket.waitForBytesWritten(10000));
    }
    EXPECT_TRUE(runEventsUntil([&] {
        return std::all_of(beyond.begin(), beyond.end(),
                           [](const QLocalSocket& s) { return s.state() == QLocalSocket::UnconnectedState; });
    }));
    EXPECT_EQ(running.instance.conversationCount(), VLRunningInstance::maximumConversations);

    // A second start meanwhile waits, asking again, and hands over once places are free.
    SecondStart second(folder, {"/home/ann/Trip.velora"});
    EXPECT_TRUE(runEventsUntil([&] { return second.saidBusy.load(); }));
    EXPECT_FALSE(second.ended);
    for (int i = 0; i < 2; ++i) {
        silent.front().abort();
        silent.pop_front();
    }
    EXPECT_TRUE(runEventsUntil([&] { return second.ended.load(); }));
    EXPECT_EQ(second.result(), Start::handedOver);
    EXPECT_TRUE(runEventsUntil([&] { return running.opened.size() == 1; }));
    EXPECT_EQ(running.opened[0], std::vector<fs::path>{"/home/ann/Trip.velora"}) << "nothing sent beyond is opened";
    EXPECT_LE(mostHeld, VLRunningInstance::maximumConversations);
    silent.clear();
    EXPECT_TRUE(runEventsUntil([&] { return running.instance.conversationCount() == 0; }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(running.opened.size(), 1u);
}
