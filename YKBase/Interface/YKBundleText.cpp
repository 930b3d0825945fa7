/*
 * Finds an HTML resource in the main bundle and decodes it as UTF-8, checking the opened file's
 * size before reading its contents.
 */
#include "YKBundleText.h"

#include "NSBundle.h"

#include <QFile>

std::optional<QString> yk_bundleHTMLText(const std::string& name) {
    const auto path = NSBundle::mainBundle()->pathForResource(name, "html");
    if (!path)
        return std::nullopt;
    QFile file(QString::fromStdString(path->string()));
    if (!file.open(QIODevice::ReadOnly) || file.size() > YKBundleTextMaximumBytes)
        return std::nullopt;
    return QString::fromUtf8(file.read(YKBundleTextMaximumBytes));
}
