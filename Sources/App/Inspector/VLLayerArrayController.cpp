/*
 * Presents the layers of one morph target to a Qt list view and turns edits in that list into
 * undoable changes of the target. Layers are not cached: counts, names and bounds are read from
 * the target at each call, so views need a reload() after the target's layers change elsewhere.
 * Selection changes and resets end in canRemoveChanged, which lets a Remove button follow without
 * asking.
 */
#include "VLLayerArrayController.h"

#include "NSUndoManager.h"
#include "VLLayer.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLUndoGroup.h"

#include <algorithm>

VLLayerArrayController::VLLayerArrayController(QObject* parent) : QAbstractListModel(parent), selection_(this) {
    connect(&selection_, &QItemSelectionModel::selectionChanged, this,
            [this] { emit canRemoveChanged(canRemove()); });
}

void VLLayerArrayController::setTarget(VLMorphTarget* target) {
    // A reset empties the selection model without a selectionChanged, so canRemoveChanged has to
    // be sent by hand afterwards.
    beginResetModel();
    target_ = target;
    endResetModel();
    emit canRemoveChanged(canRemove());
}

void VLLayerArrayController::reload() {
    // Keep the selected rows that still exist.
    QList<int> rows;
    // The row numbers are taken before the reset, which drops the selection. With rows 1 and 3
    // selected and three layers left, only row 1 is selected again.
    for (const QModelIndex& index : selection_.selectedRows())
        rows << index.row();
    beginResetModel();
    endResetModel();
    for (int row : rows)
        if (row < rowCount())
            selection_.select(index(row), QItemSelectionModel::Select);
    emit canRemoveChanged(canRemove());
}

std::vector<std::shared_ptr<VLLayer>> VLLayerArrayController::layers() const {
    return target_ ? target_->layers() : std::vector<std::shared_ptr<VLLayer>>{};
}

bool VLLayerArrayController::canRemove() const {
    const QModelIndexList rows = selection_.selectedRows();
    // The empty selection is refused first, because none_of is true of an empty range.
    if (!target_ || rows.isEmpty())
        return false;
    return std::none_of(rows.begin(), rows.end(), [](const QModelIndex& index) { return index.row() == 0; });
}

void VLLayerArrayController::add() {
    if (!target_)
        return;
    VLUndoGroup group(target_->undoManager());
    group.setActionName(VLLocalizedString("undo_add_layer"));
    // The layer count as position appends. The reload must come before the selection, since
    // index() gives a valid index only for a row the model counts.
    target_->undoableInsertLayer(target_->newNumberedLayer(), target_->layers().size());
    reload();
    selection_.select(index(rowCount() - 1), QItemSelectionModel::ClearAndSelect);
}

void VLLayerArrayController::remove() {
    if (!canRemove())
        return;
    const auto all = layers();
    std::vector<std::shared_ptr<VLLayer>> chosen;
    // Layers are collected as pointers before anything is removed: taking out row 1 would move the
    // layer of row 2 to row 1 and make the remaining row numbers wrong.
    for (const QModelIndex& index : selection_.selectedRows())
        if (index.row() > 0 && size_t(index.row()) < all.size())
            chosen.push_back(all[size_t(index.row())]);
    VLUndoGroup group(target_->undoManager());
    group.setActionName(VLLocalizedString("undo_remove_layer"));
    for (const auto& layer : chosen)
        target_->undoableRemoveLayer(layer);
    // Cleared before the reload, which would otherwise select the same row numbers again, now held
    // by other layers.
    selection_.clear();
    reload();
}

int VLLayerArrayController::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(layers().size());
}

QVariant VLLayerArrayController::data(const QModelIndex& index, int role) const {
    const auto all = layers();
    if (!index.isValid() || size_t(index.row()) >= all.size())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return QString::fromStdString(all[size_t(index.row())]->name());
    return QVariant();
}

bool VLLayerArrayController::setData(const QModelIndex& index, const QVariant& value, int role) {
    const auto all = layers();
    if (role != Qt::EditRole || !index.isValid() || size_t(index.row()) >= all.size())
        return false;
    const std::shared_ptr<VLLayer> layer = all[size_t(index.row())];
    const std::string oldName = layer->name();
    const std::string newName = value.toString().toStdString();
    // An unchanged name leaves no empty undo step behind.
    if (newName == oldName)
        return false;
    // Renaming is undoable like every other edit; redo comes back through the same path.
    struct Rename {
        // Each call registers its own inverse with the two names swapped. Renaming A to B
        // registers "A, previously B"; undoing runs that and registers "B, previously A" as the
        // redo.
        static void apply(VLMorphTarget* target, const std::shared_ptr<VLLayer>& layer, const std::string& name,
                          const std::string& previous) {
            layer->setName(name);
            layer->didChange();
            if (NSUndoManager* undo = target->undoManager())
                undo->registerUndoWithTarget(target, [=] { apply(target, layer, previous, name); });
        }
    };
    VLUndoGroup group(target_->undoManager());
    group.setActionName(VLLocalizedString("undo_rename_layer"));
    Rename::apply(target_, layer, newName, oldName);
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags VLLayerArrayController::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}
