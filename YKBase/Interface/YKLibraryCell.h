#pragma once
#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QVariant>

class QPainter;

/// Draws one item of a library matrix. An item is a dictionary (QVariantMap): its "previewObject" (QImage or
/// QPixmap) fills the square at the top of the cell, its "name" is written under it, shortened to ten characters.
class YKLibraryCell {
public:
    /// Draws `object` into `frame`: white without an item; behind a highlighted (selected) item a rounded
    /// rectangle in the palette's selection colour.
    static void drawWithFrame(QPainter& painter, const QRectF& frame, const QVariant& object, bool highlighted,
                              const QPalette& palette);

    /// The picture an item holds under `key`; a null image when it holds none (or is no dictionary).
    static QImage imageForKey(const QVariant& object, const QString& key);
};
