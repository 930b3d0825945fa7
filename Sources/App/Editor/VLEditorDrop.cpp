#include "VLEditorDrop.h"

#include "VLInterfaceText.h"
#include "VLMediaDrop.h"
#include "VLMediaImportController.h"
#include "YKDebug.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

/// The first "video/..." format of the drop that carries bytes.
QString movieDataFormat(const QMimeData& data) {
    for (const QString& format : data.formats())
        if (format.startsWith(QLatin1String("video/")) && !data.data(format).isEmpty())
            return format;
    return {};
}

/// The one local file a drop names; empty when it names none or several (of any kind).
std::filesystem::path singleFile(const QMimeData& data) {
    if (!data.hasUrls() || data.urls().size() != 1 || !data.urls().front().isLocalFile())
        return {};
    return std::filesystem::path(data.urls().front().toLocalFile().toStdString());
}

std::unique_ptr<QMimeData> dropOfFile(const std::filesystem::path& file) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    return data;
}

/// Writes the bytes to a file of their own (the same bytes find the same file) and answers its path; empty when
/// it cannot be written, `error` then holding the sentence the user reads (the system's reason is logged). The
/// file takes its name only once it is complete, and a file of that name whose size is not the bytes' (one cut
/// short by an earlier program) is written again rather than linked.
std::filesystem::path storeMovieData(const QByteArray& bytes, const QString& format, QString& error) {
    QString suffix = QMimeDatabase().mimeTypeForName(format).preferredSuffix();
    if (suffix.isEmpty())
        suffix = QStringLiteral("mov");
    const std::filesystem::path folder = VLDroppedMoviesFolder();
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()) + '.' + suffix;
    const QString path = QDir(QString::fromStdString(folder.string())).filePath(name);
    if (!QDir().mkpath(QString::fromStdString(folder.string()))) {
        YKLogError("Could not make the folder of dropped movies {}", folder.string());
        error = VLLocalizedText("import_drop_movie_not_kept", QString::fromStdString(folder.string()));
        return {};
    }
    const QFileInfo kept(path);
    if (kept.isFile() && kept.size() == bytes.size())
        return std::filesystem::path(path.toStdString());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        YKLogError("Could not keep the dropped movie in {}: {}", path.toStdString(), file.errorString().toStdString());
        error = VLLocalizedText("import_drop_movie_not_kept", QString::fromStdString(folder.string()));
        return {};
    }
    return std::filesystem::path(path.toStdString());
}

} // namespace

VLEditorDropOffer VLEditorDropOfferFor(const QMimeData& data) {
    VLEditorDropOffer offer;
    const std::filesystem::path file = singleFile(data);
    if (VLHasDroppedPictureData(data)) {
        offer.kind = VLEditorDropOffer::Kind::pictureData;
    } else if (!file.empty() && VLIsPictureFileName(file)) {
        offer.kind = VLEditorDropOffer::Kind::pictureFile;
        offer.file = file;
    } else if (!movieDataFormat(data).isEmpty()) {
        offer.kind = VLEditorDropOffer::Kind::movieData;
    } else if (!file.empty() && VLIsMovieFileName(file)) {
        offer.kind = VLEditorDropOffer::Kind::movieFile;
        offer.file = file;
        offer.action = Qt::LinkAction;
        return offer; // no highlight
    } else {
        return offer;
    }
    const bool picture = offer.kind == VLEditorDropOffer::Kind::pictureData ||
                         offer.kind == VLEditorDropOffer::Kind::pictureFile;
    offer.action = picture ? Qt::CopyAction : Qt::LinkAction;
    offer.highlight = true;
    return offer;
}

std::filesystem::path VLDroppedMoviesFolder() {
    return std::filesystem::path(
               QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation).toStdString()) /
           "Dropped Movies";
}

bool VLEditorPerformDrop(const VLEditorDropOffer& offer, const QMimeData& data, VLMediaImportController& importer) {
    switch (offer.kind) {
    case VLEditorDropOffer::Kind::pictureData:
        return importer.acceptDrop(data); // the importer takes a drop's picture bytes before anything else
    case VLEditorDropOffer::Kind::pictureFile:
    case VLEditorDropOffer::Kind::movieFile:
        return importer.acceptDrop(*dropOfFile(offer.file));
    case VLEditorDropOffer::Kind::movieData: {
        const QString format = movieDataFormat(data);
        QString error;
        const std::filesystem::path file = storeMovieData(data.data(format), format, error);
        if (file.empty()) {
            // The bytes are the drop's only copy: the user learns they were not taken.
            importer.reportFailure(error);
            return false;
        }
        return importer.acceptDrop(*dropOfFile(file));
    }
    case VLEditorDropOffer::Kind::none:
        break;
    }
    return false;
}
