#pragma once
#include <QTreeView>

#include <functional>

/// A tree view whose Delete and Backspace keys remove the selected items through the tree controller it is
/// bound to; every other key, and those keys while no controller is bound, get the tree view's own handling.
class NSOutlineViewPlusCocoaBindingsDeleteKey : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;

    /// The bound tree controller's remove action, called with the view as sender; empty when none is bound.
    void setTreeControllerRemove(std::function<void(QTreeView* sender)> remove) { remove_ = std::move(remove); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void(QTreeView*)> remove_;
};
