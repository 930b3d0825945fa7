#pragma once
// Header-only: included by user-interface tests, which link Qt.
#include <QImage>
#include <QWidget>

/// What `widget` and its children draw, on a transparent picture of the widget's size: a drawing check that
/// needs neither a shown window nor an event loop.
inline QImage renderedWidget(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
