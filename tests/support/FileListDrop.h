#pragma once
// Header-only: included by user-interface tests, which link Qt.
#include <QList>
#include <QMimeData>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <vector>

/// Drag data naming `files` as a list of local file addresses, as a file manager hands them over.
inline std::unique_ptr<QMimeData> fileListDropData(const std::vector<std::filesystem::path>& files) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const auto& file : files)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    data->setUrls(urls);
    return data;
}
