#pragma once
#include "VLTextureThumbnails.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>

#include <cstdint>
#include <optional>

class QMimeData;
class VLMediaImportController;
class VLMorphTarget;

/// The images of one morph target as table rows (the array controller over its textures): the channel name, and
/// the picture's thumbnail with its or its movie's file name. Read-only; `reload` after the target's images
/// changed. The rows counted are those of the last `setTarget` or `reload`: a view may only learn of new or
/// removed rows through a reset, so a count read from the target between two resets would leave it showing
/// too few rows or reading rows that are gone.
class VLTextureListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    /// nullptr shows no rows.
    void setTarget(VLMorphTarget* target);
    VLMorphTarget* target() const { return target_; }
    void reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// The thumbnails shown in the picture column.
    const VLTextureThumbnails& thumbnails() const { return thumbnails_; }

private:
    VLMorphTarget* target_ = nullptr;
    int rows_ = 0;
    mutable VLTextureThumbnails thumbnails_; // asked for by `data`, made once per picture
};

/// The image table of the channels pane. A single row dragged inside the table moves that image, and the matching
/// stack of every curve, above the row it is dropped on (one undo step); pictures and movies dropped from outside
/// are added at the end. A drag of this table is recognised by the very data the table handed out, so the private
/// row format coming from another table or program is refused, and so is a row index outside the images.
///
/// Cells keep to one line. The channel column fits its header and the channel names; the picture column takes
/// the rest, and the table is never narrower than a thumbnail with a picture's size or a camera's file name
/// beside it needs (longer names are shortened in the middle, keeping their extension).
class VLImageTableView : public QTableView {
    Q_OBJECT
public:
    VLImageTableView(VLTextureListModel* model, QWidget* parent = nullptr);
    ~VLImageTableView() override;

    VLTextureListModel* textureModel() const { return model_; }
    /// Takes the drops from outside; without one they are refused.
    void setMediaImportController(VLMediaImportController* controller) { importController_ = controller; }

    /// The selected row when exactly one is selected (the image to replace or edit); nothing otherwise.
    std::optional<uint64_t> selectedTextureIndex() const;

    /// The drag data of `rows` (owned by the caller), remembered as this table's drag in progress; nullptr (no
    /// drag) unless exactly one row inside the images is given.
    QMimeData* mimeDataForDraggingRows(const QList<int>& rows);
    /// The operation a drop of `data` at `position` (viewport coordinates) would perform, and the row it would
    /// land above; Qt::IgnoreAction when refused.
    Qt::DropAction dropActionFor(const QMimeData& data, const QPoint& position, int* row = nullptr) const;

    /// Room for both columns whole, the frame and a vertical scroll bar (counted even while hidden).
    QSize minimumSizeHint() const override;
    /// As wide as the minimum, and high enough for the header and `PreferredRows` rows of thumbnails.
    QSize sizeHint() const override;
    static constexpr int PreferredRows = 5;

signals:
    /// An image row was double-clicked (and is the selected row).
    void imageDoubleClicked(int row);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// The width of a cell showing `text` in this table's font and style, with a thumbnail before it or not.
    int cellWidth(const QString& text, bool thumbnail) const;
    int channelColumnWidth() const;
    int pictureColumnMinimumWidth() const;
    /// Sets the channel column's width (the picture column stretches over the rest).
    void fitChannelColumn();
    bool isOwnDrag(const QMimeData& data) const;
    int rowAbove(const QPoint& position) const;
    void proposeDrop(QDropEvent* event);

    VLTextureListModel* model_;
    QPointer<VLMediaImportController> importController_;
    const QMimeData* ownDragData_ = nullptr; // the data of this table's drag in progress; never dereferenced
    int proposedRow_ = -1;
};
