// The two cursor images of the channel view, drawn here rather than loaded: they are small enough to be
// described by a few shapes, and nothing else uses them.
#include "YKChannelViewCursors.h"
#include "YKChannelView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
QPixmap arrowAddImage() {
    QPixmap image(16, 16);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath arrow;
    arrow.moveTo(1, 1);
    arrow.lineTo(1, 12);
    arrow.lineTo(4, 9);
    arrow.lineTo(6.5, 14);
    arrow.lineTo(8.5, 13);
    arrow.lineTo(6, 8.5);
    arrow.lineTo(10, 8.5);
    arrow.closeSubpath();
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::black);
    painter.drawPath(arrow);
    // The plus sign, lower right, white-edged so it shows on dark curves too.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(10, 9, 5, 7), Qt::white);
    painter.fillRect(QRect(9, 10, 7, 5), Qt::white);
    painter.fillRect(QRect(12, 10, 1, 5), Qt::black);
    painter.fillRect(QRect(10, 12, 5, 1), Qt::black);
    return image;
}

QPixmap handImage() {
    QPixmap image(16, 16);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    // Four fingers, the thumb, then the palm over their roots.
    for (int finger = 0; finger < 4; ++finger)
        painter.drawRoundedRect(QRectF(3.5 + finger * 2.5, 1.5 + (finger == 0 || finger == 3 ? 1 : 0), 2.5, 8), 1.2,
                                1.2);
    painter.drawRoundedRect(QRectF(0.5, 6.5, 5, 2.5), 1.2, 1.2);
    painter.drawRoundedRect(QRectF(3, 6.5, 10.5, 8.5), 3, 3);
    return image;
}
} // namespace

const QCursor& YKChannelViewAddCursor() {
    static const QCursor cursor(arrowAddImage(), 1, 1);
    return cursor;
}

const QCursor& YKChannelViewHandCursor() {
    static const QCursor cursor(handImage(), 8, 8);
    return cursor;
}

void YKChannelView::resetCursorRects() {
    switch (editingMode_) {
    case 0:
        setCursor(Qt::ArrowCursor);
        break;
    case 1:
        setCursor(YKChannelViewAddCursor());
        break;
    case 2:
        setCursor(YKChannelViewHandCursor());
        break;
    default:
        unsetCursor();
        break;
    }
}
