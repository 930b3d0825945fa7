/*
 * Moves curve bytes through the process-wide Qt clipboard under a single MIME format, and counts
 * its change signals so that a caller can compare two counts to see whether the contents have
 * moved on.
 */
#include "VLQtCurvesPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

VLQtCurvesPasteboard& VLQtCurvesPasteboard::general() {
    static VLQtCurvesPasteboard* pasteboard = new VLQtCurvesPasteboard; // lives as long as the clipboard
    return *pasteboard;
}

VLQtCurvesPasteboard::VLQtCurvesPasteboard() {
    // Counting starts at 0 when general() is first called; clipboard changes before that are not
    // in it.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { ++changeCount_; });
}

bool VLQtCurvesPasteboard::hasCurves() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(VLCurvesPboardType);
}

std::optional<std::vector<uint8_t>> VLQtCurvesPasteboard::curvesData() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(VLCurvesPboardType))
        return std::nullopt;
    // Bytes of length zero give an empty vector, not nullopt, which means the format is absent.
    const QByteArray bytes = data->data(VLCurvesPboardType);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void VLQtCurvesPasteboard::setCurvesData(const std::vector<uint8_t>& bytes) {
    auto* data = new QMimeData;
    // This replaces the whole clipboard: no other format stays beside the curves.
    data->setData(VLCurvesPboardType,
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    QGuiApplication::clipboard()->setMimeData(data); // the clipboard owns it
}
