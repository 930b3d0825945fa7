#include "VLRunningInstance.h"

#include "VLApplicationController.h"
#include "VLDocumentController.h"
#include "VLDocumentWindowController.h"
#include "VLHandoverRequest.h"
#include "VLStartupWindow.h"
#include "YKDebug.h"

#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMainWindow>
#include <QWidget>
#include <QStandardPaths>
#include <QDeadlineTimer>
#include <QTimer>

#include <memory>
#include <string_view>

namespace fs = std::filesystem;

namespace {

/// How long a start waits for another that is becoming the running program at the same moment.
constexpr int lockWaitMilliseconds = 15000;
constexpr int connectMilliseconds = 2000;

/// The display this program shows its windows on, as a file-name part.
QString displayTag() {
    const QString platform = QGuiApplication::platformName();
    QString display = platform == QLatin1String("wayland") ? qEnvironmentVariable("WAYLAND_DISPLAY")
                                                            : qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        display = platform.isEmpty() ? QStringLiteral("none") : platform;
    for (QChar& c : display)
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return display;
}

QString usersRuntimeFolder() {
    // The user's own folder, closed to other users (Qt makes one when the session has none).
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

std::string_view viewOf(const QByteArray& bytes) { return {bytes.constData(), size_t(bytes.size())}; }

} // namespace

VLRunningInstance::VLRunningInstance(QObject* parent) : VLRunningInstance(usersRuntimeFolder(), parent) {}

VLRunningInstance::VLRunningInstance(const QString& runtimeFolder, QObject* parent)
    : QObject(parent), runtimeFolder_(runtimeFolder), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &VLRunningInstance::takeConnections);
}

VLRunningInstance::~VLRunningInstance() { server_->close(); }

QString VLRunningInstance::serverName() { return serverName(usersRuntimeFolder()); }

QString VLRunningInstance::serverName(const QString& runtimeFolder) {
    if (runtimeFolder.isEmpty() || !QDir(runtimeFolder).exists())
        return {};
    return runtimeFolder + QStringLiteral("/velora-") + displayTag() + QStringLiteral(".socket");
}

VLRunningInstance::Start VLRunningInstance::start(const std::vector<fs::path>& documents) {
    const QString name = serverName(runtimeFolder_);
    if (name.isEmpty()) {
        YKLogWarning("No runtime folder: this program runs on its own, beside any other");
        return Start::alone;
    }
    std::vector<fs::path> absolute;
    for (const auto& document : documents) {
        std::error_code error;
        const fs::path path = fs::absolute(document, error);
        absolute.push_back(error ? document : path.lexically_normal());
    }
    // Held while looking for the running program and, finding none, while becoming it.
    QLockFile lock(name + QStringLiteral(".lock"));
    if (!lock.tryLock(lockWaitMilliseconds)) {
        YKLogWarning("The lock {} is held elsewhere: this program runs on its own", (name + ".lock").toStdString());
        return Start::alone;
    }
    switch (handOver(name, absolute)) {
    case Handover::taken:
        return Start::handedOver;
    case Handover::notTaken:
        YKLogWarning("The running program did not take the documents in time; the request is withdrawn and this "
                     "program runs on its own");
        return Start::alone;
    case Handover::nobodyThere:
        break;
    }
    // Nobody answers: a socket left by a program that ended is in the way.
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) {
        YKLogWarning("Cannot listen at {} ({}): this program runs on its own", name.toStdString(),
                     server_->errorString().toStdString());
        return Start::alone;
    }
    return Start::running;
}

VLRunningInstance::Handover VLRunningInstance::handOver(const QString& name, const std::vector<fs::path>& documents) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(connectMilliseconds))
        return Handover::nobodyThere;
    // Closing without the commit withdraws the request: the running program, reading it later, opens nothing.
    const auto withdraw = [&socket] {
        socket.abort();
        return Handover::notTaken;
    };
    const QDeadlineTimer deadline(answerMilliseconds_);
    const std::string request = VLEncodeHandoverRequest(documents);
    socket.write(request.data(), qint64(request.size()));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return withdraw();
    QByteArray answer;
    while (answer.size() < qsizetype(VLHandoverAcknowledgement.size())) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return withdraw();
        answer += socket.readAll();
    }
    if (viewOf(answer) != VLHandoverAcknowledgement)
        return withdraw();
    socket.write(VLHandoverCommit.data(), qint64(VLHandoverCommit.size()));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(connectMilliseconds))
            return withdraw();
    // Not `abort`, which the socket's end would do: it could drop the commit on its way.
    socket.disconnectFromServer();
    return Handover::taken;
}

void VLRunningInstance::takeConnections() {
    using State = VLHandoverReceiver::State;
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        auto receiver = std::make_shared<VLHandoverReceiver>();
        // A conversation that stalls is dropped: the request has this long to arrive, the commit as long again
        // once the request was acknowledged.
        auto* limit = new QTimer(socket);
        limit->setSingleShot(true);
        const auto read = [this, socket, receiver, limit] {
            const State before = receiver->state();
            if (before == State::committed || before == State::refused)
                return;
            switch (receiver->take(viewOf(socket->readAll()))) {
            case State::readingRequest:
                return;
            case State::refused:
                YKLogWarning("A request to open documents was not understood and is ignored");
                socket->abort();
                return;
            case State::awaitingCommit:
                if (before == State::readingRequest) {
                    socket->write(VLHandoverAcknowledgement.data(), qint64(VLHandoverAcknowledgement.size()));
                    socket->flush();
                    limit->start(conversationMilliseconds_);
                }
                return;
            case State::committed:
                limit->stop();
                // From the event loop: opening a document runs dialogs of its own.
                QTimer::singleShot(0, this, [this, documents = receiver->documents()] {
                    if (handler_)
                        handler_(documents);
                });
                socket->disconnectFromServer();
                return;
            }
        };
        connect(socket, &QLocalSocket::readyRead, socket, read);
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, read, receiver] {
            // A commit that came with the end of the connection still counts.
            if (socket->bytesAvailable() > 0)
                read();
            if (receiver->state() == State::awaitingCommit)
                YKLogInfo("A second start withdrew its request to open documents: it opens them itself");
            socket->deleteLater();
            emit conversationEnded();
        });
        connect(limit, &QTimer::timeout, socket, [socket, receiver] {
            // Bytes that came while the loop was busy are read first: a commit on its way counts (the second start
            // sent it and ended), and a request that arrived whole was just answered and has its own time for the
            // commit. Only a conversation that went no further is dropped.
            const State before = receiver->state();
            socket->waitForReadyRead(0);
            if (receiver->state() == before)
                socket->abort();
        });
        limit->start(conversationMilliseconds_);
        if (socket->bytesAvailable() > 0)
            read();
    }
}

void VLOpenDocumentsHandedOver(VLApplicationController& application, VLDocumentController& documents,
                               const std::vector<fs::path>& paths) {
    // Not in the middle of a package being read or written: the request came through the event loop its progress
    // runs. The documents open once that is done.
    documents.whenIdle([&application, &documents, paths] {
        for (const auto& path : paths)
            documents.openDocumentAtPath(path);
        if (!paths.empty())
            return;
        QWidget* window = nullptr;
        if (VLDocumentWindowController* current = documents.currentController())
            window = current->window();
        else if (!documents.documents().empty())
            window = documents.documents().back()->window();
        else
            window = application.startupWindow();
        // Without one it is still starting: its first window is on its way.
        VLDocumentController::bringForward(window);
    });
}
