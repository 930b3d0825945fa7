// Pictures and movies dropped on an editor pane.
#include "VLOpenGLEditorView.h"

#include "VLMediaImportController.h"

#include <QDragEnterEvent>
#include <QMimeData>

void VLOpenGLEditorView::setMediaImportController(VLMediaImportController* importer) {
    importer_ = importer;
}

VLMediaImportController& VLOpenGLEditorView::importer() {
    // importer_ is a QPointer, so this also replaces a controller that was deleted elsewhere.
    // Passing this as the parent ties the new one's lifetime to the pane.
    if (!importer_)
        importer_ = new VLMediaImportController(document(), window(), this);
    return *importer_;
}

void VLOpenGLEditorView::dragEnterEvent(QDragEnterEvent* event) {
    // Kept for dragMoveEvent, which answers from it without examining the data at every move.
    dropOffer_ = event->mimeData() ? VLEditorDropOfferFor(*event->mimeData()) : VLEditorDropOffer{};
    if (dropOffer_.kind == VLEditorDropOffer::Kind::none || !document()) {
        event->ignore();
        return;
    }
    if (dropOffer_.highlight) {
        pane_.renderMask |= VLEditorRenderMaskDropHighlight;
        setNeedsDisplay();
    }
    event->setDropAction(dropOffer_.action);
    event->accept();
}

void VLOpenGLEditorView::dragMoveEvent(QDragMoveEvent* event) {
    if (dropOffer_.kind == VLEditorDropOffer::Kind::none) {
        event->ignore();
        return;
    }
    event->setDropAction(dropOffer_.action);
    event->accept();
}

void VLOpenGLEditorView::dragLeaveEvent(QDragLeaveEvent* event) {
    pane_.renderMask &= ~VLEditorRenderMaskDropHighlight;
    setNeedsDisplay();
    event->accept();
}

void VLOpenGLEditorView::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the highlight must be cleared here as well, whether
    // or not the drop succeeds.
    pane_.renderMask &= ~VLEditorRenderMaskDropHighlight;
    setNeedsDisplay();
    const VLEditorDropOffer offer = event->mimeData() ? VLEditorDropOfferFor(*event->mimeData()) : VLEditorDropOffer{};
    // The order matters: importer() may create a controller, so it is reached only with a usable
    // offer and a document. A drop that fails to perform is ignored like an unsuitable one.
    if (offer.kind == VLEditorDropOffer::Kind::none || !document() ||
        !VLEditorPerformDrop(offer, *event->mimeData(), importer())) {
        event->ignore();
        return;
    }
    event->setDropAction(offer.action);
    event->accept();
}
