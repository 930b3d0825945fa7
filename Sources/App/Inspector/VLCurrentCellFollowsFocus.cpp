#include "VLCurrentCellFollowsFocus.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QItemSelectionModel>

VLCurrentCellFollowsFocus::VLCurrentCellFollowsFocus(QAbstractItemView& view) : QObject(&view), view_(view) {
    view.installEventFilter(this);
}

bool VLCurrentCellFollowsFocus::eventFilter(QObject* watched, QEvent* event) {
    QItemSelectionModel* selection = view_.selectionModel();
    if (watched != &view_ || !selection)
        return false;
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        left_ = selection->currentIndex();
        // The selection stays: only the keyboard's cell goes.
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else if (event->type() == QEvent::FocusIn && !selection->currentIndex().isValid()) {
        // Before the view's own handling, which would otherwise put the keyboard on the first cell.
        const QModelIndexList selected = selection->selectedIndexes();
        const QModelIndex back = !selected.isEmpty() ? selected.front() : QModelIndex(left_);
        if (back.isValid())
            selection->setCurrentIndex(back, QItemSelectionModel::NoUpdate);
    }
    return false;
}
