/*
 * Paints the cell's usual background, then a framed swatch in the colour the model gives under
 * ColorRole.
 */
#include "YKChannelColorCell.h"

#include "YKChannelOutlineModel.h"

#include <QPainter>

QRectF YKChannelColorCell::swatchRect(const QRectF& frame) {
    return QRectF(frame.center().x() - 5, frame.center().y() - 5, 10, 10);
}

void YKChannelColorCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    QStyledItemDelegate::paint(painter, plain, index); // selection and background only
    const QVariant color = index.data(YKChannelOutlineModel::ColorRole);
    // An invalid QColor counts as no colour and leaves the cell without a swatch.
    if (!color.canConvert<QColor>() || !color.value<QColor>().isValid())
        return;
    const QRectF swatch = swatchRect(option.rect);
    // Restored below, so the pen and brush do not carry over to whatever the painter draws next.
    painter->save();
    painter->fillRect(swatch, color.value<QColor>());
    painter->setPen(QPen(Qt::black, 1));
    painter->setBrush(Qt::NoBrush);
    // The inset of half the pen's width keeps the frame inside the swatch.
    painter->drawRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}
