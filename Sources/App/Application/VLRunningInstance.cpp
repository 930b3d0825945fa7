#include "VLRunningInstance.h"

#include "VLApplicationController.h"
#include "VLDocumentController.h"
#include "VLDocumentWindowController.h"
#include "VLHandoverRequest.h"
#include "VLStartupWindow.h"
#include "YKDebug.h"

#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMainWindow>
#include <QWidget>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <optional>
#include <string_view>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int connectMilliseconds = 2000;
/// The pause before a start asks again, when the running program did not take its connection or another start is
/// becoming the running program: unnoticed by the user, and no strain on the program asked.
constexpr int retryMilliseconds = 100;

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

bool isWritableFolder(const QString& folder) {
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

/// The folder Qt takes when the session names no runtime folder: one of the user's own in the temporary folder,
/// made if need be. Empty when it cannot be made, or is not a real folder of this user's closed to others.
QString fallbackRuntimeFolder() {
    const uid_t self = ::geteuid();
    const passwd* user = ::getpwuid(self);
    const QString name = user && user->pw_name ? QString::fromLocal8Bit(user->pw_name) : QString::number(self);
    const QString folder = QDir::tempPath() + QStringLiteral("/runtime-") + name;
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // Someone else's folder, or a link to one, laid there beforehand, would let them in on the conversation.
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != self)
        return {};
    if ((status.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return {};
    return isWritableFolder(folder) ? folder : QString();
}

QString usersRuntimeFolder() {
    // The user's own folder, closed to other users (Qt makes one when the session has none).
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!folder.isEmpty() && isWritableFolder(folder))
        return folder;
    // One the socket and the lock cannot be made in (read-only, or on a file system mounted so) would leave every
    // start running on its own, two programs with the same document: all starts meet in the fallback instead, as
    // when the session names none.
    const QString fallback = fallbackRuntimeFolder();
    if (!folder.isEmpty() && !fallback.isEmpty())
        YKLogWarning("The runtime folder {} cannot be written to: the programs meet in {}", folder.toStdString(),
                     fallback.toStdString());
    return fallback;
}

std::string_view viewOf(const QByteArray& bytes) { return {bytes.constData(), size_t(bytes.size())}; }

/// Whether no program takes connections at `name`: there is no socket, or nobody listens at it (its program ended).
/// A program that is there but holds all it can take is somebody.
bool nobodyListensAt(const QString& name) {
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(connectMilliseconds)) {
        probe.abort();
        return false;
    }
    return probe.error() == QLocalSocket::ServerNotFoundError || probe.error() == QLocalSocket::ConnectionRefusedError;
}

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
    cancelled_ = false;
    // A running program busy with a long task, or stopped, takes the request only when it is back: said once the
    // wait is long, and waited for as long as that program lives. Were this start to open the documents itself, two
    // programs would hold them.
    QTimer notice;
    notice.setSingleShot(true);
    bool noticed = false;
    connect(&notice, &QTimer::timeout, this, [this, &noticed] {
        noticed = true;
        YKLogWarning("The running program has not taken the documents yet: waiting until it is done");
        emit runningProgramBusy();
    });
    notice.start(busyNoticeMilliseconds_);
    const auto finish = [&](Start start) {
        notice.stop();
        if (noticed)
            emit waitEnded();
        return start;
    };
    for (;;) {
        switch (handOver(name, absolute)) {
        case Handover::taken:
            return finish(Start::handedOver);
        case Handover::cancelled:
            return finish(Start::cancelled);
        case Handover::notTaken:
            if (!pause(retryMilliseconds))
                return finish(Start::cancelled);
            continue;
        case Handover::nobodyThere:
            break;
        }
        // Nobody takes connections: this start becomes the running program, unless another start is becoming it at
        // this moment. The lock is held only for that, never while waiting for a running program.
        QLockFile lock(name + QStringLiteral(".lock"));
        if (!lock.tryLock(0)) {
            if (lock.error() != QLockFile::LockFailedError) {
                YKLogWarning("The lock {} cannot be made: this program runs on its own",
                             (name + ".lock").toStdString());
                return finish(Start::alone);
            }
            if (!pause(retryMilliseconds))
                return finish(Start::cancelled);
            continue;
        }
        if (!nobodyListensAt(name))
            continue; // another start became the running program just now: it takes the documents
        // A socket left by a program that ended is in the way.
        QLocalServer::removeServer(name);
        if (!server_->listen(name)) {
            YKLogWarning("Cannot listen at {} ({}): this program runs on its own", name.toStdString(),
                         server_->errorString().toStdString());
            return finish(Start::alone);
        }
        return finish(Start::running);
    }
}

void VLRunningInstance::cancelWaiting() {
    cancelled_ = true;
    if (waiting_)
        waiting_->quit();
}

bool VLRunningInstance::pause(int milliseconds) {
    if (cancelled_)
        return false;
    QEventLoop loop;
    waiting_ = &loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return !cancelled_;
}

VLRunningInstance::Handover VLRunningInstance::handOver(const QString& name, const std::vector<fs::path>& documents) {
    if (cancelled_)
        return Handover::cancelled;
    QLocalSocket socket;
    QEventLoop loop;
    std::optional<Handover> outcome;
    const auto end = [&](Handover handover) {
        if (outcome)
            return;
        outcome = handover;
        loop.quit();
    };
    bool connected = false;
    QByteArray answer;
    connect(&socket, &QLocalSocket::connected, &loop, [&] {
        connected = true;
        const std::string request = VLEncodeHandoverRequest(documents);
        socket.write(request.data(), qint64(request.size()));
    });
    connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        answer += socket.readAll();
        if (answer.size() < qsizetype(VLHandoverAcknowledgement.size()))
            return;
        if (viewOf(answer) != VLHandoverAcknowledgement) {
            end(Handover::notTaken);
            return;
        }
        socket.write(VLHandoverCommit.data(), qint64(VLHandoverCommit.size()));
        end(Handover::taken);
    });
    connect(&socket, &QLocalSocket::disconnected, &loop, [&] { end(Handover::notTaken); });
    connect(&socket, &QLocalSocket::errorOccurred, &loop, [&](QLocalSocket::LocalSocketError error) {
        // Before the connection: no socket, or one nobody listens at, is nobody there. A socket whose program does
        // not take connections now (all it holds waiting) is somebody busy.
        const bool nobody =
            error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError;
        end(!connected && nobody ? Handover::nobodyThere : Handover::notTaken);
    });
    socket.connectToServer(name);
    if (!outcome) {
        waiting_ = &loop;
        loop.exec();
    }
    if (!outcome || *outcome != Handover::taken) {
        // Closing without the commit withdraws the request: the running program, reading it later, opens nothing.
        socket.abort();
        return outcome.value_or(Handover::cancelled);
    }
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(connectMilliseconds)) {
            socket.abort();
            return Handover::notTaken;
        }
    // Not `abort`, which the socket's end would do: it could drop the commit on its way.
    socket.disconnectFromServer();
    return Handover::taken;
}

void VLRunningInstance::takeConnections() {
    using State = VLHandoverReceiver::State;
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (conversations_ >= maximumConversations) {
            // Unread: a second start whose connection ends so asks again a moment later.
            YKLogInfo("Too many programs are talking to this one at once: a connection is closed unread");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++conversations_;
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
                YKLogInfo("A second start withdrew its request to open documents");
            socket->deleteLater();
            --conversations_;
            emit conversationEnded();
            // Connections closed while all were taken ask again; any the server holds meanwhile are taken now.
            takeConnections();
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
    // Not in the middle of a package being read or written, nor of pictures being imported: the request came through
    // the event loop their progress runs. The documents open once that is done.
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
