#pragma once
#include <QAbstractListModel>
#include <QItemSelectionModel>

#include <cstdint>
#include <memory>
#include <vector>

class VLLayer;
class VLMorphTarget;

/// The layers of one morph target as an editable list (the default layer first) with its selection, and the Add
/// and Remove of the layers pane. The default layer (row 0) is never removed: Remove is refused while the
/// selection holds it, even with other layers selected. Adding and removing are one undo step each; undoing a
/// removal gives the layer back with its curves.
class VLLayerArrayController : public QAbstractListModel {
    Q_OBJECT
public:
    explicit VLLayerArrayController(QObject* parent = nullptr);

    /// nullptr shows no layers.
    void setTarget(VLMorphTarget* target);
    VLMorphTarget* target() const { return target_; }
    /// Reads the target's layers again.
    void reload();
    QItemSelectionModel* selectionModel() { return &selection_; }

    /// Whether Remove may act: something is selected and row 0 is not.
    bool canRemove() const;
    bool canAdd() const { return target_ != nullptr; }
    /// A new layer at the end, selected.
    void add();
    /// Removes the selected layers; nothing when `canRemove` is false.
    void remove();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    /// `canRemove` may have changed.
    void canRemoveChanged(bool canRemove);

private:
    std::vector<std::shared_ptr<VLLayer>> layers() const;

    VLMorphTarget* target_ = nullptr;
    QItemSelectionModel selection_;
};
