#pragma once
#include <QStyledItemDelegate>

/// Draws the colour of the outline's "view" column: a 10 by 10 swatch framed in black, centred in the cell,
/// when the row hands it a colour; nothing otherwise.
class YKChannelColorCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    /// The swatch of a cell frame.
    static QRectF swatchRect(const QRectF& frame);
};
