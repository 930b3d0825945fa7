/*
 * Hands Delete and Backspace to the bound remove action and accepts the event there; without an
 * action the tree view handles them itself.
 */
#include "NSOutlineViewPlusCocoaBindingsDeleteKey.h"

#include "YKDebug.h"

#include <QKeyEvent>

void NSOutlineViewPlusCocoaBindingsDeleteKey::keyPressEvent(QKeyEvent* event) {
    const bool deleteKey = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    if (deleteKey && remove_) {
        YKLogVerbose("Removing from YKBase / NSOutlineView");
        remove_(this);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}
