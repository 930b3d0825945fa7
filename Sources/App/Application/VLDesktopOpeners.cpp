#include "VLDesktopOpeners.h"

#include "YKDebug.h"

#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <optional>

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
    // gio says "Default application for ...: <entry>", or "No default applications for ...".
    if (const auto answer = answerOf(QStringLiteral("gio"), {QStringLiteral("mime"), mimeType})) {
        if (answer->contains(QStringLiteral("Default application for")))
            return true;
        asked = true;
    }
    if (asked)
        YKLogInfo("The desktop has no program that opens {}", mimeType.toStdString());
    return !asked;
}
