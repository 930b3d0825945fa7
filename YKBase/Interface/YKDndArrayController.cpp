/*
 * Serves a list of values as a flat item model and reorders it when rows of its own table are
 * dropped back on it. A drag starts in mimeData, which writes the dragged row numbers and objects.
 * From then on eventFilter sees the viewport's events: it answers drag moves through validateDrop
 * and hands a drop to acceptDrop, which decodes the rows, moves the objects and selects them
 * again. Both ways of changing the list run inside a model reset, so selections and indexes held
 * by a view do not survive a change. Drops are accepted only once setTableView has been given a
 * table.
 */
#include "YKDndArrayController.h"

#include <QAbstractItemView>
#include <QDataStream>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMimeData>

#include <algorithm>

YKDndArrayController::YKDndArrayController(QObject* parent) : QAbstractListModel(parent) {}

void YKDndArrayController::setArrangedObjects(QVariantList objects) {
    beginResetModel();
    arrangedObjects_ = std::move(objects);
    endResetModel();
}

void YKDndArrayController::setTableView(QAbstractItemView* tableView) {
    // The guarded pointer reads as null once its table is deleted, so only a living viewport is
    // asked to drop the filter.
    if (tableView_)
        tableView_->viewport()->removeEventFilter(this);
    tableView_ = tableView;
    if (!tableView)
        return;
    tableView->setModel(this);
    tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setDragEnabled(true);
    tableView->setAcceptDrops(true);
    tableView->setDropIndicatorShown(true);
    tableView->setDefaultDropAction(Qt::MoveAction);
    // Drag and drop events of an item view arrive at its viewport, so the filter sits there and
    // gets them before the view's own handling.
    tableView->viewport()->installEventFilter(this);
}

int YKDndArrayController::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has rows. Answering 0 under a valid index keeps the list flat.
    return parent.isValid() ? 0 : int(arrangedObjects_.size());
}

QVariant YKDndArrayController::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= arrangedObjects_.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return arrangedObjects_.at(index.row());
    return {};
}

Qt::ItemFlags YKDndArrayController::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList YKDndArrayController::mimeTypes() const {
    return {copiedRowsType, movedRowsType, "text/uri-list"};
}

QMimeData* YKDndArrayController::mimeData(const QModelIndexList& indexes) const {
    std::vector<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid())
            rows.push_back(index.row());
    // A selection may come in any order and name a row once per column. Sorting and removing
    // repeats gives list order: 4, 1, 4 becomes 1, 4.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    QByteArray copied;
    QDataStream copiedStream(&copied, QIODevice::WriteOnly);
    QVariantList objects;
    for (int row : rows)
        objects.append(arrangedObjects_.at(row));
    copiedStream << objects;

    auto* data = new QMimeData;
    data->setData(copiedRowsType, copied);
    data->setData(movedRowsType, encodeMovedRows(rows));
    return data;
}

QByteArray YKDndArrayController::encodeMovedRows(const std::vector<int>& rows) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The count comes first, then each row, all as 32-bit integers: rows 1 and 4 take 12 bytes.
    // decodeMovedRows reads the same layout, so the two must change together.
    stream << qint32(rows.size());
    for (int row : rows)
        stream << qint32(row);
    return bytes;
}

std::optional<std::vector<int>> YKDndArrayController::decodeMovedRows(const QByteArray& bytes, int rowCount) {
    QDataStream stream(bytes);
    qint32 count = 0;
    stream >> count;
    // A list cannot move more rows than it has: this also bounds the allocation below.
    if (stream.status() != QDataStream::Ok || count <= 0 || count > rowCount)
        return std::nullopt;
    std::vector<int> rows;
    rows.reserve(size_t(count));
    // One bad row refuses the whole list. Repeated rows are let through, because the move removes
    // duplicates itself.
    for (qint32 i = 0; i < count; ++i) {
        qint32 row = -1;
        stream >> row;
        if (stream.status() != QDataStream::Ok || row < 0 || row >= rowCount)
            return std::nullopt;
        rows.push_back(row);
    }
    return rows;
}

std::vector<int> YKDndArrayController::moveObjectsInArrangedObjectsFromIndexes(std::vector<int> indexes, int row) {
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    const int count = int(arrangedObjects_.size());
    // After sorting, checking the first and last index covers the whole range. This comes before
    // the reset, so a refused move leaves the views undisturbed.
    if (indexes.empty() || indexes.front() < 0 || indexes.back() >= count)
        return {};
    row = std::clamp(row, 0, count);
    // `row` counts positions before the move, so each moved object that stood above it shifts the
    // target up by one. With A B C D E, indexes 0 and 3 and row 2, one index lies below 2 and
    // start is 1. Taking out A and D leaves B C E, and inserting them at 1 and 2 gives B A D C E.
    const int below = int(std::count_if(indexes.begin(), indexes.end(), [row](int index) { return index < row; }));
    const int start = row - below;

    beginResetModel();
    QVariantList moved;
    for (int index : indexes)
        moved.append(arrangedObjects_.at(index));
    // Removing from the highest index down keeps the remaining, lower indexes valid.
    for (auto index = indexes.rbegin(); index != indexes.rend(); ++index)
        arrangedObjects_.removeAt(*index);
    std::vector<int> result;
    for (int i = 0; i < moved.size(); ++i) {
        arrangedObjects_.insert(start + i, moved.at(i));
        result.push_back(start + i);
    }
    endResetModel();
    return result;
}

Qt::DropAction YKDndArrayController::validateDrop(const QObject* source) const {
    // The source is null for a drag from another program. Testing it first keeps a null source
    // from matching a table pointer that is null too.
    return source && source == tableView_ ? Qt::MoveAction : Qt::CopyAction;
}

bool YKDndArrayController::acceptDrop(const QObject* source, const QMimeData* data, int row) {
    if (!source || source != tableView_ || !data || !data->hasFormat(movedRowsType))
        return false;
    // The row numbers come from the clipboard: read them as untrusted.
    const auto rows = decodeMovedRows(data->data(movedRowsType), rowCount());
    if (!rows)
        return false;
    const std::vector<int> placed = moveObjectsInArrangedObjectsFromIndexes(*rows, std::max(row, 0));
    if (placed.empty())
        return false;
    // The reset during the move cleared the selection, so the moved rows are selected again at
    // their new places, in one call that replaces whatever was selected.
    if (tableView_ && tableView_->selectionModel()) {
        QItemSelection selection;
        for (int placedRow : placed)
            selection.select(index(placedRow), index(placedRow));
        tableView_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    return true;
}

bool YKDndArrayController::eventFilter(QObject* watched, QEvent* event) {
    if (!tableView_ || watched != tableView_->viewport())
        return QAbstractListModel::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Drag enter and drag move events both derive from QDropEvent, so one cast serves both.
        auto* drag = static_cast<QDropEvent*>(event);
        drag->setDropAction(validateDrop(drag->source()));
        drag->accept();
        // Returning true stops the event here. Otherwise the view would run its own drag handling
        // and could overrule the action just set.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Dropped above the row under the pointer, or after the last row.
        const QModelIndex target = tableView_->indexAt(drop->position().toPoint());
        // Empty space below the rows has no index, and rowCount() then means the end of the list.
        const int row = target.isValid() ? target.row() : rowCount();
        if (acceptDrop(drop->source(), drop->mimeData(), row)) {
            // After a move, the source view may ask the model to remove or clear the dragged rows.
            // The model overrides neither removeRows nor setData, so the base class refuses and
            // the reordered list stays intact.
            drop->setDropAction(Qt::MoveAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return QAbstractListModel::eventFilter(watched, event);
    }
}
