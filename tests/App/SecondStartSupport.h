#pragma once
// The window tests' second starts of the program: the real `velora` started again beside the test, which plays the
// program already running, or a second start's bytes sent from the test itself. Each meets only the programs of a
// runtime folder of the test's own.
#include "BuiltProgram.h"
#include "ShellTestSupport.h"
#include "TestRuntimeFolder.h"
#include "VLHandoverRequest.h"
#include "VLRunningInstance.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressDialog>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/types.h>

#include <filesystem>
#include <vector>

/// `velora` started again as the desktop entry starts it (`velora %F`), from `folder`, with `arguments` (the
/// documents' names relative to it), meeting the running program in `runtime`; not waited for. Ended, if it still
/// runs, when the object goes.
class StartedVelora {
public:
    /// With `shellWords`, the arguments are instead what a shell makes of those words (`"$(printf '\\377')"` gives
    /// any bytes, which arguments given as text cannot carry). With `configFolder`, it keeps its settings there.
    StartedVelora(const std::filesystem::path& folder, const TestRuntimeFolder& runtime, const QStringList& arguments,
                  const QString& shellWords = {}, const std::filesystem::path& configFolder = {}) {
        const std::filesystem::path program = BuiltProgram("velora");
        EXPECT_TRUE(std::filesystem::exists(program)) << program;
        process.setWorkingDirectory(qtext(folder));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.text());
        if (!configFolder.empty())
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), qtext(configFolder));
        // What the second start's libraries keep is not what these tests are about, and cannot be told apart: the
        // toolkit unloads its plugins before the leak check runs.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        process.setProcessEnvironment(environment);
        // What it logs is read as it comes, from both channels.
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (shellWords.isEmpty())
            process.start(qtext(program), arguments);
        else
            process.start(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), QStringLiteral("exec \"$0\" ") + shellWords, qtext(program)});
        EXPECT_TRUE(process.waitForStarted(30000));
    }
    ~StartedVelora() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30000);
        }
    }
    StartedVelora(const StartedVelora&) = delete;
    StartedVelora& operator=(const StartedVelora&) = delete;

    /// Reads what the program logs until it has said `words`, without running this process's event loop (a running
    /// program busy with a long task does not either); false when it ended or did not say them within a limit far
    /// beyond any start.
    bool says(const QString& words) {
        const QDeadlineTimer limit(120000);
        while (!output.contains(words)) {
            if (process.state() == QProcess::NotRunning || limit.hasExpired())
                return false;
            if (process.waitForReadyRead(int(std::min<qint64>(limit.remainingTime(), 1000))))
                output += QString::fromLocal8Bit(process.readAll());
        }
        return true;
    }
    /// Waits, running the event loop, until the program ended; true when it ended of itself with status 0.
    bool endsWell() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 120000));
        output += QString::fromLocal8Bit(process.readAll());
        return process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
    bool isRunning() const { return process.state() != QProcess::NotRunning; }
    pid_t pid() const { return pid_t(process.processId()); }

    QProcess process;
    QString output;
};

/// What a second start logs once it has waited a while for a running program that did not take its documents.
inline const QString saysItWaitsForTheRunningProgram = QStringLiteral("has not taken the documents yet");

/// The program started again, and waited for without blocking the running program's event loop, from which it
/// answers: it must hand its documents over and end.
inline void startVeloraAgain(const std::filesystem::path& folder, const TestRuntimeFolder& runtime,
                             const QStringList& arguments) {
    StartedVelora second(folder, runtime, arguments);
    EXPECT_TRUE(second.endsWell()) << second.output.toStdString();
}

/// The process that takes connections at the socket `serverName` now (the running program), as the system names the
/// peer of a connection; 0 when none does.
inline pid_t runningProcessAt(const QString& serverName) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(1000))
        return 0;
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool known = ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    socket.abort();
    return known ? peer.pid : 0;
}

/// The process that takes connections in `runtime` now (the running program); 0 when none does.
inline pid_t runningProcessIn(const TestRuntimeFolder& runtime) {
    return runningProcessAt(VLRunningInstance::serverName(runtime.text()));
}

/// This test as the program running on the desktop, the one a second start hands its documents to.
struct RunningProgram {
    explicit RunningProgram(ShellFixture& shell) : instance(runtime.text()) {
        EXPECT_EQ(instance.start({}), VLRunningInstance::Start::running);
        instance.setHandler([&shell](const std::vector<std::filesystem::path>& documents) {
            VLOpenDocumentsHandedOver(shell.application, shell.documents, documents);
        });
    }
    TestRuntimeFolder runtime;
    VLRunningInstance instance;
};

/// A second start handing `document` over, as its bytes reach the running program: the request is waiting in the
/// connection from the moment this is made, and is read whenever the running program's event loop next runs.
class HandoverWaiting {
public:
    HandoverWaiting(const RunningProgram& running, const std::filesystem::path& document) {
        socket_.connectToServer(VLRunningInstance::serverName(running.runtime.text()));
        EXPECT_TRUE(socket_.waitForConnected(10000));
        // It confirms once the running program took the request, as a second start does.
        QObject::connect(&socket_, &QLocalSocket::readyRead, &socket_, [this] {
            if (socket_.readAll().startsWith(QByteArray(VLHandoverAcknowledgement.data())))
                socket_.write(VLHandoverCommit.data(), qint64(VLHandoverCommit.size()));
        });
        const std::string request = VLEncodeHandoverRequest({document});
        socket_.write(request.data(), qint64(request.size()));
        EXPECT_TRUE(socket_.waitForBytesWritten(10000));
    }

private:
    QLocalSocket socket_;
};

/// The progress dialog of a save, an open or an import while it is shown.
inline QProgressDialog* shownProgress() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<QProgressDialog*>(window); progress && progress->isVisible())
            return progress;
    return nullptr;
}
