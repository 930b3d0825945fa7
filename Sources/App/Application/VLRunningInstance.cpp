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
#include <QTimer>

#include <memory>

namespace fs = std::filesystem;

namespace {

/// The answer of the running program once it took a request.
constexpr char acknowledgement[] = "ok\n";
/// How long a start waits for another that is becoming the running program at the same moment.
constexpr int lockWaitMilliseconds = 15000;
constexpr int connectMilliseconds = 2000;
/// How long the running program may take to answer: it answers from its event loop, which a long task (a save,
/// a render step) may hold for a while.
constexpr int answerMilliseconds = 15000;
/// A connection that sends no whole request in this time is dropped.
constexpr int requestMilliseconds = 10000;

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

QString runtimeFolder() {
    // The user's own folder, closed to other users (Qt makes one when the session has none).
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() || !QDir(folder).exists() ? QString() : folder;
}

} // namespace

VLRunningInstance::VLRunningInstance(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &VLRunningInstance::takeConnections);
}

VLRunningInstance::~VLRunningInstance() { server_->close(); }

QString VLRunningInstance::serverName() {
    const QString folder = runtimeFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/velora-") + displayTag() + QStringLiteral(".socket");
}

VLRunningInstance::Start VLRunningInstance::start(const std::vector<fs::path>& documents) {
    const QString name = serverName();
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
        YKLogWarning("The running program did not take the documents: this program runs on its own");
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
    const std::string request = VLEncodeHandoverRequest(documents);
    socket.write(request.data(), qint64(request.size()));
    if (!socket.waitForBytesWritten(answerMilliseconds))
        return Handover::notTaken;
    QByteArray answer;
    while (answer.size() < qsizetype(sizeof(acknowledgement) - 1)) {
        if (!socket.waitForReadyRead(answerMilliseconds))
            return Handover::notTaken;
        answer += socket.readAll();
    }
    return answer.startsWith(acknowledgement) ? Handover::taken : Handover::notTaken;
}

void VLRunningInstance::takeConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(requestMilliseconds, socket, [socket] { socket->abort(); });
        auto received = std::make_shared<std::string>();
        const auto readRequest = [this, socket, received] {
            const QByteArray bytes = socket->readAll();
            received->append(bytes.constData(), size_t(bytes.size()));
            std::vector<fs::path> documents;
            switch (VLParseHandoverRequest(*received, &documents)) {
            case VLHandoverParse::incomplete:
                return;
            case VLHandoverParse::invalid:
                YKLogWarning("A request to open documents was not understood and is ignored");
                socket->abort();
                return;
            case VLHandoverParse::complete:
                break;
            }
            socket->write(acknowledgement, qint64(sizeof(acknowledgement) - 1));
            socket->flush();
            socket->disconnectFromServer();
            // From the event loop: opening a document runs dialogs of its own.
            QTimer::singleShot(0, this, [this, documents = std::move(documents)] {
                if (handler_)
                    handler_(documents);
            });
        };
        connect(socket, &QLocalSocket::readyRead, socket, readRequest);
        if (socket->bytesAvailable() > 0)
            readRequest();
    }
}

void VLOpenDocumentsHandedOver(VLApplicationController& application, VLDocumentController& documents,
                               const std::vector<fs::path>& paths) {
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
}
