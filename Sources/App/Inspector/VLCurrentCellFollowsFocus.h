#pragma once
#include <QObject>
#include <QPersistentModelIndex>

class QAbstractItemView;

/// Keeps an item view's current cell only while the view has the keyboard: assistive technologies read the
/// current cell as the focused object, so a table the focus left would go on claiming it beside the widget that
/// has it. The cell comes back (the selected row's, else the one left) when the focus returns; a context menu
/// taking the focus for a moment leaves it in place. Lives as long as the view, as its child.
class VLCurrentCellFollowsFocus : public QObject {
public:
    explicit VLCurrentCellFollowsFocus(QAbstractItemView& view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView& view_;
    /// The current cell when the focus left, given back when it returns.
    QPersistentModelIndex left_;
};
