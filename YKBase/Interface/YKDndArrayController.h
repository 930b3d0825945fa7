#pragma once
#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QPointer>
#include <QVariantList>

#include <optional>
#include <vector>

class QMimeData;

/// A list of objects shown in a table whose rows the user reorders by drag and drop. Dragged rows travel as two
/// private clipboard types: "MOVED_ROWS_TYPE" (the dragged row numbers) and "COPIED_ROWS_TYPE" (the dragged
/// objects in row order). Only drags from its own table are dropped; others are shown as a copy but refused.
class YKDndArrayController : public QAbstractListModel {
    Q_OBJECT
    /// What a table bound to the controller shows (see yk_boundContent).
    Q_PROPERTY(QVariantList arrangedObjects READ arrangedObjects WRITE setArrangedObjects)
public:
    explicit YKDndArrayController(QObject* parent = nullptr);

    static constexpr const char* movedRowsType = "MOVED_ROWS_TYPE";
    static constexpr const char* copiedRowsType = "COPIED_ROWS_TYPE";

    const QVariantList& arrangedObjects() const { return arrangedObjects_; }
    void setArrangedObjects(QVariantList objects);

    /// Connects the table: the controller becomes its model and handles its drops; rows drag as move inside it,
    /// several rows can be selected.
    void setTableView(QAbstractItemView* tableView);
    QAbstractItemView* tableView() const { return tableView_; }

    /// Moves the objects at `indexes` so that they land before `row` (counted before the move), in their order;
    /// answers the rows they end up at. Rows out of range move nothing and answer nothing; `row` is clamped to
    /// the list.
    std::vector<int> moveObjectsInArrangedObjectsFromIndexes(std::vector<int> indexes, int row);

    /// The dragged row numbers written into "MOVED_ROWS_TYPE".
    static QByteArray encodeMovedRows(const std::vector<int>& rows);
    /// The row numbers read back from clipboard bytes, each checked against a list of `rowCount` rows; nothing
    /// for bytes that are cut short, name no rows, or name a row the list does not have.
    static std::optional<std::vector<int>> decodeMovedRows(const QByteArray& bytes, int rowCount);

    /// The drop a drag from `source` would make: a move from the controller's own table, a copy otherwise.
    Qt::DropAction validateDrop(const QObject* source) const;
    /// Drops the rows named in `data` before `row` (negative counts as 0) and selects them at their new places.
    /// Refused (false) for a drag from anywhere but its own table, or rows the list does not have.
    bool acceptDrop(const QObject* source, const QMimeData* data, int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVariantList arrangedObjects_;
    QPointer<QAbstractItemView> tableView_;
};
