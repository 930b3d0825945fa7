#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

class QEventLoop;
class QLocalServer;
class VLApplicationController;
class VLDocumentController;

/// One running program per user on a desktop: a second start hands the documents it was asked to open to the
/// program already running, which opens them (or brings their windows forward), and ends. Two programs with the same
/// document would each save over what the other saved.
///
/// The programs meet at a local socket in the user's runtime folder, named after the display (a program on another
/// display is another desktop); a runtime folder that cannot be written to is passed over for the one taken when the
/// session names none (runtime-<user> in the temporary folder), so that the starts still meet; a lock file beside it keeps two programs started together from both becoming the
/// running one. What they say is in VLHandoverRequest.h. A running program is there as long as its socket takes
/// connections: busy with a long task, or stopped, it takes them all the same and answers later, and the second
/// start waits for it for as long as it takes (saying so after a moment, with a way to give up). Only when nobody
/// takes the connection (no socket, or one left by a program that ended) does a start run on its own. Main thread
/// only (a second start's `start` may run on a QThread of its own: it needs an event loop).
class VLRunningInstance : public QObject {
    Q_OBJECT
public:
    enum class Start {
        /// Another program took the documents: this one ends.
        handedOver,
        /// This is the running program now; documents handed over reach the handler.
        running,
        /// No other program can be reached and none can reach this one (no runtime folder, no socket or lock file
        /// can be made): this one runs on its own.
        alone,
        /// The user gave up waiting for a busy running program (`cancelWaiting`): this one ends, and nobody opens
        /// the documents.
        cancelled,
    };
    using Handler = std::function<void(const std::vector<std::filesystem::path>& documents)>;

    /// Meets the other programs in the user's runtime folder.
    explicit VLRunningInstance(QObject* parent = nullptr);
    /// Meets them in `runtimeFolder` instead (tests meet only their own programs); an empty one has no other.
    explicit VLRunningInstance(const QString& runtimeFolder, QObject* parent = nullptr);
    ~VLRunningInstance() override;

    /// Where the programs of this user on this display meet; empty without a runtime folder.
    static QString serverName();
    static QString serverName(const QString& runtimeFolder);

    /// How long a second start waits for the running program to take its documents before it says that the program
    /// is busy (`runningProgramBusy`); it goes on waiting all the same.
    static constexpr int busyNoticeMilliseconds = 1500;
    void setBusyNoticeMilliseconds(int milliseconds) { busyNoticeMilliseconds_ = milliseconds; }
    /// How long the running program gives a connection to send its whole request, and its commit once answered,
    /// before it drops it: a connection that stalls must not be held for ever.
    static constexpr int conversationMilliseconds = 10000;
    void setConversationMilliseconds(int milliseconds) { conversationMilliseconds_ = milliseconds; }
    /// How many connections the running program holds at once. Any program of the user may connect: one more is
    /// closed unread at once, and a second start whose connection was closed so tries again a moment later.
    static constexpr int maximumConversations = 16;
    /// The connections the running program holds now.
    int conversationCount() const { return conversations_; }

    /// Hands `documents` (made absolute against the working folder) to the program already running, or becomes
    /// the running program. Runs the event loop while it waits, for as long as the running program lives and has
    /// not taken them.
    Start start(const std::vector<std::filesystem::path>& documents);
    /// What to do with documents another start handed over (an empty list: come forward); called from the event
    /// loop.
    void setHandler(Handler handler) { handler_ = std::move(handler); }

public slots:
    /// Gives up the wait for a busy running program: `start` withdraws the request and answers `cancelled`.
    void cancelWaiting();

signals:
    /// A connection of another start ended: its documents went to the handler, or it was withdrawn or refused.
    void conversationEnded();
    /// `start` has waited `busyNoticeMilliseconds` for the running program and waits on: time to tell the user.
    void runningProgramBusy();
    /// The wait that `runningProgramBusy` announced is over, however it ended.
    void waitEnded();

private:
    enum class Handover {
        taken,
        /// The running program ended the connection without taking the request, or did not take the connection
        /// now: it is there, and is asked again.
        notTaken,
        /// No program takes connections at the socket.
        nobodyThere,
        cancelled,
    };
    Handover handOver(const QString& name, const std::vector<std::filesystem::path>& documents);
    /// Runs the event loop for `milliseconds`; false when the wait was cancelled meanwhile.
    bool pause(int milliseconds);
    void takeConnections();

    QString runtimeFolder_;
    QLocalServer* server_;
    Handler handler_;
    int busyNoticeMilliseconds_ = busyNoticeMilliseconds;
    int conversationMilliseconds_ = conversationMilliseconds;
    int conversations_ = 0;
    /// The loop a second start waits in, and whether its wait was given up.
    QPointer<QEventLoop> waiting_;
    bool cancelled_ = false;
};

/// What the running program does with documents handed over: opens each (a document already open has its window
/// brought forward); with none, brings its current window (or the startup window) forward. While work that must not
/// be entered half way runs (a package read or written, pictures imported), once that is done.
void VLOpenDocumentsHandedOver(VLApplicationController& application, VLDocumentController& documents,
                               const std::vector<std::filesystem::path>& paths);
