/*
 * Lists the document's morph targets and keeps the selected row and the document's selected target
 * equal while bound. A user's choice travels from the selection model to the document; a
 * notification brings the document's choice back through showDocumentSelection(). The updating_
 * flag marks changes made by the controller itself, so they are not written back as if the user
 * had made them.
 */
#include "VLMorphTargetsController.h"

#include "VLDocument.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "YKNumberText.h"

#include <QString>

VLMorphTargetsController::VLMorphTargetsController(QObject* parent) : QAbstractListModel(parent), selection_(this) {
    connect(&selection_, &QItemSelectionModel::selectionChanged, this, [this] {
        // Only a user's choice in a bound list goes on to the document; rows set by
        // showDocumentSelection() or dropped in a reload stop here.
        if (!bound_ || updating_ || !document_)
            return;
        const int row = selectionIndex();
        // The window shows and edits one target: while there is one, a click on the list's blank part, a
        // Ctrl-click on the chosen row or a drag over nothing leave the chosen target chosen.
        if (row < 0 && document_->countOfMorphTargets() > 0) {
            showDocumentSelection();
            return;
        }
        document_->setSelectedMorphTargetIndex(row < 0 ? VLNotFound : uint64_t(row));
    });
}

VLMorphTargetsController::~VLMorphTargetsController() {
    selectionObservation_.reset();
}

void VLMorphTargetsController::setDocument(VLDocument* document) {
    // Unbinding comes first, so a caller that wants the tie must call bindSelectionToDocument()
    // again after each setDocument().
    unbindSelection();
    beginResetModel();
    document_ = document;
    rows_ = document_ ? int(document_->countOfMorphTargets()) : 0;
    endResetModel();
}

void VLMorphTargetsController::reload() {
    // The flag covers the reset, which loses the selection; showDocumentSelection() then selects
    // the document's target again.
    updating_ = true;
    beginResetModel();
    rows_ = document_ ? int(document_->countOfMorphTargets()) : 0;
    endResetModel();
    updating_ = false;
    showDocumentSelection();
}

int VLMorphTargetsController::selectionIndex() const {
    const QModelIndexList rows = selection_.selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void VLMorphTargetsController::setSelectionIndex(int row) {
    // The range is that of the last reset. If the document selects index 3 while rows_ is still 3,
    // the row is cleared until reload() counts the fourth target and shows it.
    if (row < 0 || row >= rowCount())
        selection_.clearSelection();
    else
        selection_.select(index(row), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current);
}

void VLMorphTargetsController::bindSelectionToDocument() {
    if (!document_ || bound_)
        return;
    // Set before the last call, since showDocumentSelection() does nothing while unbound. That
    // call is needed because the observer hears later changes only.
    bound_ = true;
    selectionObservation_ = document_->notificationCenter().addObserverForName(
        VLSelectedMorphTargetDidChangeNotification, document_, [this](const NSNotification&) { showDocumentSelection(); });
    showDocumentSelection();
}

void VLMorphTargetsController::unbindSelection() {
    bound_ = false;
    selectionObservation_.reset();
}

void VLMorphTargetsController::showDocumentSelection() {
    if (!bound_ || !document_)
        return;
    const uint64_t selected = document_->selectedMorphTargetIndex();
    updating_ = true;
    // VLNotFound is turned into -1 before the cast, as it is no row number.
    setSelectionIndex(selected == VLNotFound ? -1 : int(selected));
    updating_ = false;
}

int VLMorphTargetsController::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

QVariant VLMorphTargetsController::data(const QModelIndex& index, int role) const {
    // A row of the last reset may name a target removed since.
    if (!document_ || role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount() ||
        uint64_t(index.row()) >= document_->countOfMorphTargets())
        return QVariant();
    VLMorphTarget* target = document_->objectInMorphTargetsAtIndex(uint32_t(index.row()));
    return QString("%1 %2 (%3 s)")
        .arg(QString::fromStdString(VLLocalizedString("morph")))
        .arg(index.row() + 1)
        .arg(YKNumberText(YKTimeValueGetSeconds(target->duration()), 2)); // as the duration field shows it
}
