#include "NSString+TDLibraryExtensions.h"

#include <QList>

QString getDisplayStringForSize(const QString& string, int size) {
    const QList<uint> characters = string.toUcs4();
    if (characters.size() <= size)
        return string;
    // Shorter than eight characters only when `size` is below 8: the ends may then overlap, as asked.
    const qsizetype kept = std::min<qsizetype>(4, characters.size());
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), kept) + QStringLiteral("...") +
           QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()) + characters.size() - kept, kept);
}
