/*
 * Paints the label's text itself, as a single line in a frame placed by the font's height.
 */
#include "YKCenteredTextField.h"

#include <QFontMetricsF>
#include <QPainter>

QRectF YKCenteredTextField::centeredTextFrame(const QRectF& frame, double naturalHeight) {
    // A 16-high line in a 40-high frame at y 0 starts at y 12.
    return QRectF(frame.x(), frame.y() + (frame.height() - naturalHeight) / 2, frame.width(), naturalHeight);
}

double YKCenteredTextField::naturalHeight() const {
    return QFontMetricsF(font()).height();
}

void YKCenteredTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRectF frame = centeredTextFrame(contentsRect(), naturalHeight());
    painter.drawText(frame, int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine, text());
}
