#pragma once
#include "NSNotificationCenter.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>

#include <cstdint>

class VLDocument;

/// The document's morph targets as a list (one row per target, in time order) with a single selection. Once
/// bound, the selection is the document's selected target both ways: choosing a row selects that target, and
/// the row follows whatever selects another target. Bound, the list never lets go of the document's target: a
/// selection emptied while the document has targets comes back at once. The rows counted are those of the last `setDocument` or
/// `reload`, for a view learns of added or removed targets only through a reset.
class VLMorphTargetsController : public QAbstractListModel {
    Q_OBJECT
public:
    explicit VLMorphTargetsController(QObject* parent = nullptr);
    ~VLMorphTargetsController() override;

    /// Shows the document's targets; nullptr shows none (and unbinds).
    void setDocument(VLDocument* document);
    VLDocument* document() const { return document_; }
    void reload();
    QItemSelectionModel* selectionModel() { return &selection_; }

    /// The selected row; -1 when none.
    int selectionIndex() const;
    void setSelectionIndex(int row);

    /// Ties the selection to the document's "selectedMorphTargetIndex" (the window does it when it sets up), or
    /// ends that tie (when the window closes).
    void bindSelectionToDocument();
    void unbindSelection();
    bool isSelectionBound() const { return bound_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void showDocumentSelection();

    VLDocument* document_ = nullptr;
    int rows_ = 0;
    QItemSelectionModel selection_;
    NSNotificationObserverToken selectionObservation_;
    bool bound_ = false;
    bool updating_ = false;
};
