// The editor pane's keys and its curve clipboard.
#include "VLOpenGLEditorView.h"

#include "NSException.h"
#include "VLDocument.h"
#include "VLEditorPaneKeys.h"
#include "VLModelStrings.h"
#include "VLQtCurvesPasteboard.h"
#include "YKDebug.h"
#include "YKInterfaceExtensions.h"

#include <QKeyEvent>
#include <QMessageBox>

bool VLOpenGLEditorView::event(QEvent* event) {
    if (event->type() == QEvent::Polish) {
        setAcceptDrops(true);
        setMouseTracking(true); // the cursor follows the tool and the navigation frame
    }
    // Delete and Backspace are the pane's keys (the selected point, else the selected curves): the Edit menu's
    // Delete, which always takes whole curves, must not have them first.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plain && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)) {
            event->accept();
            return true;
        }
    }
    return QOpenGLWidget::event(event);
}

void VLOpenGLEditorView::keyPressEvent(QKeyEvent* event) {
    event->accept(); // the pane's keys, and every other key, stop here
    if (!document())
        return;
    switch (event->key()) {
    case Qt::Key_Meta:
        modifiersChanged(event->modifiers() | Qt::MetaModifier);
        return;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
        modifiersChanged(event->modifiers());
        return;
    case Qt::Key_Escape:
        emit exitFullscreenRequested();
        return;
    default:
        break;
    }
    if (event->matches(QKeySequence::Copy))
        return copy();
    if (event->matches(QKeySequence::Cut))
        return cut();
    if (event->matches(QKeySequence::Paste))
        return paste();
    if (event->matches(QKeySequence::SelectAll))
        return selectAll();
    // Tab and Shift+Tab take the keyboard on to the next or previous control, as everywhere (the widget sends
    // them here only when there is no other control to go to); the smart fit of the selected curves is Ctrl+Tab.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier)
            performEditorKey(VLEditorKeyTab);
        return;
    }
    char32_t character = 0;
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        character = VLEditorKeyDelete;
    else if (!event->text().isEmpty())
        character = event->text().toUcs4().value(0);
    if (character)
        performEditorKey(character);
}

void VLOpenGLEditorView::performEditorKey(char32_t character) {
    try {
        VLPerformEditorKey(*document(), editorID(), character);
    } catch (const NSException& e) {
        YKLogError("Editor key failed: {}", e.reason());
    }
    setNeedsDisplay();
}

void VLOpenGLEditorView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Meta)
        modifiersChanged(event->modifiers() & ~Qt::MetaModifier);
    else
        modifiersChanged(event->modifiers());
    event->accept();
}

// ---- clipboard -------------------------------------------------------------------------------------------------

void VLOpenGLEditorView::copy() {
    if (document())
        clipboard_.copy(document()->selectedMorphTarget(), VLQtCurvesPasteboard::general());
}

void VLOpenGLEditorView::cut() {
    if (document())
        clipboard_.cut(document()->selectedMorphTarget(), VLQtCurvesPasteboard::general());
}

void VLOpenGLEditorView::deleteCurves() {
    if (document())
        clipboard_.deleteCurves(document()->selectedMorphTarget());
}

void VLOpenGLEditorView::deleteSelection() {
    if (document())
        performEditorKey(VLEditorKeyDelete);
}

void VLOpenGLEditorView::selectAll() {
    if (document())
        clipboard_.selectAll(document()->selectedMorphTarget());
}

void VLOpenGLEditorView::paste() {
    if (!document())
        return;
    try {
        const auto result = clipboard_.paste(document()->selectedMorphTarget(), VLQtCurvesPasteboard::general());
        if (result.dropped > 0)
            YKLogWarning("{} pasted curves could not be placed and were left out", result.dropped);
    } catch (const NSException& e) {
        YKLogError("Paste of curves failed: {}", e.reason());
        // The reason is in the log; the user reads the program's own sentence.
        auto* alert = new QMessageBox(QMessageBox::Warning,
                                      QString::fromStdString(VLLocalizedString("paste_curves_failed_title")),
                                      QString::fromStdString(VLLocalizedString("paste_curves_failed")),
                                      QMessageBox::Ok, this);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        yk_prepareAlert(*alert);
        pasteErrorAlert_ = alert;
        alert->open();
    }
}

bool VLOpenGLEditorView::validateMenuItem(VLCurveClipboard::Command command) const {
    return document() &&
           clipboard_.validate(command, document()->selectedMorphTarget(), VLQtCurvesPasteboard::general());
}
