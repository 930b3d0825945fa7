#pragma once
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

class QLocalServer;
class VLApplicationController;
class VLDocumentController;

/// One running program per user on a desktop: a second start hands the documents it was asked to open to the
/// program already running, which opens them (or brings their windows forward), and ends. Two programs with the same
/// document would each save over what the other saved.
///
/// The programs meet at a local socket in the user's runtime folder, named after the display (a program on another
/// display is another desktop); a lock file beside it keeps two programs started together from both becoming the
/// running one. What they say is in VLHandoverRequest.h: a running program too busy to answer in time gets the
/// request withdrawn, so a document is never opened by both. Main thread only (a second start's `start` may run on
/// a thread of its own: it only blocks).
class VLRunningInstance : public QObject {
    Q_OBJECT
public:
    enum class Start {
        /// Another program took the documents: this one ends.
        handedOver,
        /// This is the running program now; documents handed over reach the handler.
        running,
        /// No other program could be reached and none can reach this one (no runtime folder, a program that does
        /// not answer): this one runs on its own.
        alone,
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

    /// How long a second start waits for the running program to take its request before it withdraws it and runs
    /// on its own: the running program answers from its event loop, which a long task may hold for a while.
    static constexpr int answerMilliseconds = 15000;
    void setAnswerMilliseconds(int milliseconds) { answerMilliseconds_ = milliseconds; }
    /// How long the running program gives a connection to send its whole request, and its commit once answered,
    /// before it drops it: a connection that stalls must not be held for ever.
    static constexpr int conversationMilliseconds = 10000;
    void setConversationMilliseconds(int milliseconds) { conversationMilliseconds_ = milliseconds; }

    /// Hands `documents` (made absolute against the working folder) to the program already running, or becomes
    /// the running program. Blocks at most a few seconds, while another program starts or answers.
    Start start(const std::vector<std::filesystem::path>& documents);
    /// What to do with documents another start handed over (an empty list: come forward); called from the event
    /// loop.
    void setHandler(Handler handler) { handler_ = std::move(handler); }

signals:
    /// A connection of another start ended: its documents went to the handler, or it was withdrawn or refused.
    void conversationEnded();

private:
    enum class Handover { taken, notTaken, nobodyThere };
    Handover handOver(const QString& name, const std::vector<std::filesystem::path>& documents);
    void takeConnections();

    QString runtimeFolder_;
    QLocalServer* server_;
    Handler handler_;
    int answerMilliseconds_ = answerMilliseconds;
    int conversationMilliseconds_ = conversationMilliseconds;
};

/// What the running program does with documents handed over: opens each (a document already open has its window
/// brought forward); with none, brings its current window (or the startup window) forward. While a package is being
/// read or written, once that is done.
void VLOpenDocumentsHandedOver(VLApplicationController& application, VLDocumentController& documents,
                               const std::vector<std::filesystem::path>& paths);
