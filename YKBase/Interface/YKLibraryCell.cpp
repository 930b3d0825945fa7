/*
 * Paints one library item from its dictionary: selection behind, then the name, then the picture
 * on top. The picture lookup stands apart from the painting, so other code can fetch an image
 * under another key.
 */
#include "YKLibraryCell.h"

#include "NSBezierPath+RoundedRectangle.h"
#include "NSString+TDLibraryExtensions.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

QImage YKLibraryCell::imageForKey(const QVariant& object, const QString& key) {
    if (object.typeId() != QMetaType::QVariantMap)
        return QImage();
    // A missing key gives an invalid variant, which matches neither type below and ends as a null
    // image.
    const QVariant value = object.toMap().value(key);
    if (value.typeId() == QMetaType::QImage)
        return value.value<QImage>();
    if (value.typeId() == QMetaType::QPixmap)
        return value.value<QPixmap>().toImage();
    return QImage();
}

void YKLibraryCell::drawWithFrame(QPainter& painter, const QRectF& frame, const QVariant& object, bool highlighted,
                                  const QPalette& palette) {
    // An empty cell ends here, so it shows no highlight even when selected.
    if (!object.isValid()) {
        painter.fillRect(frame, Qt::white);
        return;
    }
    // In a frame of 60 by 80 the side is 60: the picture gets 56 by 56 after the inset, and the
    // name starts 60 below the top.
    const float side = float(std::min(frame.width(), frame.height()));
    const QRectF imageRect = QRectF(frame.x(), frame.y(), side, side).adjusted(2, 2, -2, -2);
    // The name lies below the picture; its rectangle is as tall as the cell, the text is centred at its top.
    const QRectF textRect(frame.x(), frame.y() + side, frame.width(), frame.height());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (highlighted)
        painter.fillPath(bezierPathWithRoundedRect(frame, 3), palette.color(QPalette::Highlight));

    const QVariantMap item = object.toMap();
    painter.setPen(QColor(128, 128, 128));
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, getDisplayStringForSize(item.value("name").toString(), 10));

    const QImage preview = imageForKey(object, "previewObject");
    if (!preview.isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(1.0);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretches the whole picture over the square, whatever its proportions.
        painter.drawImage(imageRect, preview, QRectF(preview.rect()));
    }
    painter.restore();
}
