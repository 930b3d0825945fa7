/*
 * Shows a morph target's images as a two-column table and turns drags over it into reorders or
 * imports. The model takes its row count at each reset but reads cell contents live from the
 * target, so a change to the images has to be followed by a reset. For drops, `dropActionFor`
 * decides both the action and the row: the hover handlers keep that row for the line `paintEvent`
 * draws, and `dropEvent` asks again before changing anything. A drag of the table's own is known
 * by the address of its data, held from the start of the drag until `exec` returns.
 */
#include "VLImageTableView.h"

#include "PMTexture.h"
#include "VLDocumentPackageLayout.h"
#include "VLEditorDrop.h"
#include "VLInterfaceText.h"
#include "VLMediaDrop.h"
#include "VLMediaImportController.h"
#include "VLMorphTarget.h"
#include "VLMoveImagePayload.h"
#include "VLTextureNames.h"
#include "VLUndoGroup.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <filesystem>

// ---- VLTextureListModel ----

void VLTextureListModel::setTarget(VLMorphTarget* target) {
    beginResetModel();
    target_ = target;
    // Counted inside the reset, so whoever answers `modelReset`, such as `fitChannelColumn`,
    // already sees the new rows.
    rows_ = target_ ? int(target_->textureCount()) : 0;
    thumbnails_.clear();
    endResetModel();
}

void VLTextureListModel::reload() {
    beginResetModel();
    rows_ = target_ ? int(target_->textureCount()) : 0;
    // Unlike `setTarget`, this does not clear the whole cache: the target is the same, and
    // pictures that stay need no new thumbnail.
    thumbnails_.forgetRemovedTextures();
    endResetModel();
}

int VLTextureListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : rows_;
}

int VLTextureListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant VLTextureListModel::data(const QModelIndex& index, int role) const {
    // Checked against the target's present count, not `rows_`: if five rows were counted and two
    // images have gone since, rows 3 and 4 give empty cells until the next reset instead of
    // reading past the end.
    if (!target_ || index.row() < 0 || uint64_t(index.row()) >= target_->textureCount())
        return QVariant();
    if (role == Qt::DecorationRole && index.column() == 1) {
        const QPixmap thumbnail = thumbnails_.thumbnail(target_->textures()[size_t(index.row())]);
        return thumbnail.isNull() ? QVariant() : QVariant(thumbnail);
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    if (index.column() == 0)
        return QString::fromStdString(target_->channelNameAtIndex(uint64_t(index.row())));
    // The user's file a picture came from when it is known, else its size.
    const auto& texture = target_->textures()[size_t(index.row())];
    // A texture entry can be null; its row stays, with an empty text.
    if (!texture)
        return QString();
    if (const std::string name = VLTextureDisplayName(*texture); !name.empty())
        return QString::fromStdString(name);
    // Without a name the native size is the text: 640 by 480 reads "640 × 480".
    int size[2] = {0, 0};
    texture->getNativeImageSize(size);
    return QString("%1 × %2").arg(size[0]).arg(size[1]);
}

QVariant VLTextureListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return section == 0 ? VLLocalizedText("image_table_channel") : VLLocalizedText("image_table_picture");
}

// ---- VLImageTableView ----

VLImageTableView::VLImageTableView(VLTextureListModel* model, QWidget* parent) : QTableView(parent), model_(model) {
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are chosen with the arrow keys; Tab goes on to the next control instead of from cell to cell, which
    // kept the keyboard in the table.
    setTabKeyNavigation(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    // Rows tall enough for the pictures' thumbnails, one line of text each.
    setIconSize(VLTextureThumbnails::maximumSize());
    verticalHeader()->setDefaultSectionSize(VLTextureThumbnails::maximumSize().height() + 4);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    // A reset can bring longer channel names. The direct call below covers the rows the model
    // already holds, for which no reset signal will come.
    connect(model_, &QAbstractItemModel::modelReset, this, &VLImageTableView::fitChannelColumn);
    fitChannelColumn();
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit imageDoubleClicked(index.row());
    });
}

VLImageTableView::~VLImageTableView() = default;

int VLImageTableView::cellWidth(const QString& text, bool thumbnail) const {
    // The style measures the cell, so its own margins are counted along with the text and, when
    // asked for, a decoration as wide as the icon size.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = text;
    if (thumbnail) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize = iconSize();
    }
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
}

int VLImageTableView::channelColumnWidth() const {
    // The names shown now, and a name with the widest letter, so adding images does not narrow the pictures.
    int width = std::max(horizontalHeader()->sectionSizeHint(0), sizeHintForColumn(0));
    // These words are measured even when no row uses them, so the column has a lower bound that
    // does not depend on the images present.
    for (const char* kind : {"channel_image", "channel_movie"})
        width = std::max(width, cellWidth(VLLocalizedText(kind) + " W", false));
    return width;
}

int VLImageTableView::pictureColumnMinimumWidth() const {
    // A picture shows its file's name (a camera's, or the one a saved document gives it), else its size.
    int width = horizontalHeader()->sectionSizeHint(1);
    // Fixed samples are measured rather than the rows, so this column's minimum stays put as
    // pictures come and go. The widest one wins.
    for (const std::string& sample : {std::string("IMG_0000.JPG"), VLDocumentPackage::pictureFileName(99),
                                      VLDocumentPackage::movieFileName(99, "mov"), std::string("0000 × 0000")})
        width = std::max(width, cellWidth(QString::fromStdString(sample), true));
    return width;
}

void VLImageTableView::fitChannelColumn() {
    setColumnWidth(0, channelColumnWidth());
}

QSize VLImageTableView::sizeHint() const {
    // A target's images are browsed here: several at once, not one and a half.
    const int rows = PreferredRows * verticalHeader()->defaultSectionSize();
    return {minimumSizeHint().width(), horizontalHeader()->sizeHint().height() + rows + 2 * frameWidth()};
}

QSize VLImageTableView::minimumSizeHint() const {
    const int width =
        channelColumnWidth() + pictureColumnMinimumWidth() + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    return {width, QTableView::minimumSizeHint().height()};
}

void VLImageTableView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    // Both widths are measured in the current font and style. The column was set by hand and must
    // be set again, and `updateGeometry` makes the layout ask for the size hints anew.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fitChannelColumn();
        updateGeometry();
    }
}

std::optional<uint64_t> VLImageTableView::selectedTextureIndex() const {
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (rows.size() != 1)
        return std::nullopt;
    return uint64_t(rows.front().row());
}

QMimeData* VLImageTableView::mimeDataForDraggingRows(const QList<int>& rows) {
    VLMorphTarget* target = model_->target();
    if (rows.size() != 1 || !target || rows.front() < 0 || uint64_t(rows.front()) >= target->textureCount())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(VLMoveImageType, QByteArray::fromStdString(VLMoveImagePayloadForRow(uint32_t(rows.front()))));
    // Only the address is kept, to recognise the data when it comes back in a drop; the caller
    // owns the object.
    ownDragData_ = data;
    return data;
}

void VLImageTableView::startDrag(Qt::DropActions) {
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    QMimeData* data = mimeDataForDraggingRows(rows);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // `exec` returns after the drop, so `dropEvent` still finds `ownDragData_` set. Its result is
    // not needed: `dropEvent` has moved the image by then, and the base class's `startDrag`, which
    // would remove the dragged rows after a move, is not called.
    drag->exec(Qt::MoveAction);
    // Cleared because the data goes away with the drag, and a later object could get the same
    // address.
    ownDragData_ = nullptr;
}

bool VLImageTableView::isOwnDrag(const QMimeData& data) const {
    return ownDragData_ && &data == ownDragData_ && data.hasFormat(VLMoveImageType);
}

int VLImageTableView::rowAbove(const QPoint& position) const {
    // Below the last row `indexAt` gives row -1, which becomes the end: 4 in a table of four rows.
    const int row = indexAt(position).row();
    return row < 0 ? model_->rowCount() : row;
}

Qt::DropAction VLImageTableView::dropActionFor(const QMimeData& data, const QPoint& position, int* row) const {
    // The end of the list is the answer unless the drag is the table's own, so `row` is set even
    // when the drop is refused.
    if (row)
        *row = model_->rowCount();
    if (!model_->target())
        return Qt::IgnoreAction;
    if (isOwnDrag(data)) {
        // Dropped on a row or between rows: it lands above that row.
        if (row)
            *row = rowAbove(position);
        // Decided before the content is looked at, so the table's own drag never reaches the
        // import cases below.
        return Qt::MoveAction;
    }
    // Anything from outside is added at the end of the list.
    switch (VLMediaDropKindOf(data)) {
    case VLMediaDropKind::picture:
        return Qt::CopyAction;
    case VLMediaDropKind::movie:
        return Qt::LinkAction;
    case VLMediaDropKind::none:
        break;
    }
    // Movie bytes from a program that hands over no file are kept in a file of ours and linked, as in the editors.
    if (VLEditorDropOfferFor(data).kind == VLEditorDropOffer::Kind::movieData)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

void VLImageTableView::proposeDrop(QDropEvent* event) {
    int row = -1;
    const Qt::DropAction action =
        event->mimeData() ? dropActionFor(*event->mimeData(), event->position().toPoint(), &row) : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction) {
        proposedRow_ = -1;
        event->ignore();
    } else {
        proposedRow_ = row;
        // The action is set before accepting, so the source is told this one and not the one it
        // proposed.
        event->setDropAction(action);
        event->accept();
    }
    viewport()->update();
}

void VLImageTableView::dragEnterEvent(QDragEnterEvent* event) {
    proposeDrop(event);
}

void VLImageTableView::dragMoveEvent(QDragMoveEvent* event) {
    // The base class is left out on purpose of the drop handlers here: the row and the line come
    // from `proposeDrop` alone.
    proposeDrop(event);
}

void VLImageTableView::dragLeaveEvent(QDragLeaveEvent* event) {
    proposedRow_ = -1;
    viewport()->update();
    event->accept();
}

void VLImageTableView::dropEvent(QDropEvent* event) {
    // The line goes first, whether the drop is then accepted or refused.
    proposedRow_ = -1;
    viewport()->update();
    const QMimeData* data = event->mimeData();
    int row = -1;
    // Worked out from the drop's own position, not from the row last hovered over.
    const Qt::DropAction action = data ? dropActionFor(*data, event->position().toPoint(), &row) : Qt::IgnoreAction;
    VLMorphTarget* target = model_->target();
    bool accepted = false;
    if (action == Qt::MoveAction) {
        // A move is only answered when there is a target, so `target` is not null here. The
        // dragged row comes from the payload and is checked against the present count, since
        // events go on being handled during a drag.
        const auto from = VLMoveImageRowFromPayload(data->data(VLMoveImageType).toStdString());
        if (from && *from < target->textureCount()) {
            VLUndoGroup step(target->undoManager());
            step.setActionName(VLLocalizedString("undo_move_image"));
            // The landing row is counted with the dragged image still in place: of four images,
            // the first dropped on the last row passes 0 and 3, and dropped below it 0 and 4.
            target->moveTextureAndStackFrom(int64_t(*from), std::max(0, row));
            accepted = true;
        }
    } else if (action != Qt::IgnoreAction && importController_) {
        // Same order as in `dropActionFor`: raw movie bytes count only when the data offers no
        // picture or movie of its own, and everything else goes to `acceptDrop`.
        const VLEditorDropOffer offer = VLEditorDropOfferFor(*data);
        accepted = VLMediaDropKindOf(*data) == VLMediaDropKind::none && offer.kind == VLEditorDropOffer::Kind::movieData
                       ? VLEditorPerformDrop(offer, *data, *importController_)
                       : importController_->acceptDrop(*data);
    }
    if (accepted) {
        event->setDropAction(action);
        event->accept();
    } else {
        event->ignore();
    }
}

void VLImageTableView::paintEvent(QPaintEvent* event) {
    // The cells are painted first, so the line lies on top of them.
    QTableView::paintEvent(event);
    if (proposedRow_ < 0)
        return;
    // The line the dragged image would land on.
    int y = 0;
    // The line runs along the top edge of the row, or under the last row for the end position.
    // With unscrolled rows 36 high, row 1 gives 36 and the end of three rows 72 + 36 = 108; an
    // empty table keeps 0.
    if (proposedRow_ < model_->rowCount())
        y = rowViewportPosition(proposedRow_);
    else if (model_->rowCount() > 0)
        y = rowViewportPosition(model_->rowCount() - 1) + rowHeight(model_->rowCount() - 1);
    QPainter painter(viewport());
    painter.setPen(QPen(palette().highlight(), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}
