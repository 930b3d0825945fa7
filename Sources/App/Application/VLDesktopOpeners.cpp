#include "VLDesktopOpeners.h"

#include "YKDebug.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>
#include <optional>
#include <thread>

namespace {

/// How long a desktop tool may take to answer before it counts as no answer.
constexpr int answerMilliseconds = 3000;

/// The standard output of `program` run with `arguments` in the untranslated locale, so that its words can be
/// read; nothing when it is not installed, fails or takes too long.
std::optional<QString> answerOf(const QString& program, const QStringList& arguments) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return std::nullopt;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(path, arguments, QIODevice::ReadOnly);
    if (!process.waitForFinished(answerMilliseconds)) {
        YKLogWarning("{} did not answer which program opens {}", program.toStdString(), arguments.last().toStdString());
        process.kill();
        process.waitForFinished(answerMilliseconds);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

/// Whether `gio mime` answered with at least one program under "Registered applications:".
bool gioListsRegisteredProgram(const QString& answer) {
    const QStringList lines = answer.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == QStringLiteral("Registered applications:"))
            return i + 1 < lines.size() && !lines[i + 1].trimmed().isEmpty() && lines[i + 1].front().isSpace();
    return false;
}

} // namespace

QString VLDesktopTypeOfUrl(const QUrl& url) {
    const QMimeDatabase types;
    return url.isLocalFile() ? types.mimeTypeForFile(url.toLocalFile()).name() : types.mimeTypeForUrl(url).name();
}

bool VLDesktopOpensType(const QString& mimeType) {
    bool asked = false;
    // xdg-mime names the default program's desktop entry, or nothing.
    if (const auto answer =
            answerOf(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType})) {
        if (!answer->trimmed().isEmpty())
            return true;
        asked = true;
    }
    // gio says "Default application for ...: <entry>", or "No default applications for ..." followed by the
    // programs registered for the type ("Registered applications:" and one entry a line, or "No registered
    // applications"); it opens with the first registered one when there is no default.
    if (const auto answer = answerOf(QStringLiteral("gio"), {QStringLiteral("mime"), mimeType})) {
        if (answer->contains(QStringLiteral("Default application for")) || gioListsRegisteredProgram(*answer))
            return true;
        asked = true;
    }
    if (asked)
        YKLogInfo("The desktop has no program that opens {}", mimeType.toStdString());
    return !asked;
}

bool VLDesktopOpensTypeWithoutFreezing(const QString& mimeType) {
    std::atomic<bool> opens = false;
    QEventLoop loop;
    std::thread asking([&] {
        opens = VLDesktopOpensType(mimeType);
        // Queued: the loop may not have started yet, and quits once it does.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Repaints and the window system's answers only: the user cannot start something else under the caller.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    asking.join();
    return opens;
}

std::optional<VLDesktopLauncher> VLDesktopLauncherOnPath() {
    if (!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return VLDesktopLauncher{QStringLiteral("xdg-open"), {}, true};
    // The desktop services know no other launcher outside the desktops that name themselves; gio is found on
    // desktops that ship no xdg-utils.
    if (const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio")); !gio.isEmpty())
        return VLDesktopLauncher{gio, {QStringLiteral("open")}, false};
    for (const char* name : {"kde-open5", "kde-open", "gnome-open"})
        if (const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name)); !path.isEmpty())
            return VLDesktopLauncher{path, {}, false};
    return std::nullopt;
}

bool VLDesktopLaunch(const VLDesktopLauncher& launcher, const QUrl& url) {
    if (launcher.throughDesktopServices)
        return QDesktopServices::openUrl(url);
    QStringList arguments = launcher.arguments;
    // As the desktop services hand it on: the encoded address, which every launcher reads.
    arguments << QString::fromUtf8(url.toEncoded());
    const bool started = QProcess::startDetached(launcher.program, arguments);
    if (!started)
        YKLogWarning("{} could not be started to open {}", launcher.program.toStdString(),
                     url.toString().toStdString());
    return started;
}
