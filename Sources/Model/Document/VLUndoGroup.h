#pragma once
#include "NSUndoManager.h"

/// One undo step for everything registered while it lives (one menu action or gesture, however many curves and
/// points it edits): opens a group on the manager (nothing without one) and closes it on every way out, also
/// when an exception passes, so a failed action leaves no group open.
class VLUndoGroup {
public:
    explicit VLUndoGroup(NSUndoManager* manager) : manager_(manager) {
        if (manager_)
            manager_->beginUndoGrouping();
    }
    ~VLUndoGroup() {
        if (manager_)
            manager_->endUndoGrouping();
    }
    VLUndoGroup(const VLUndoGroup&) = delete;
    VLUndoGroup& operator=(const VLUndoGroup&) = delete;

    /// Names the step (the menu's "Undo ..." title).
    void setActionName(const std::string& name) {
        if (manager_)
            manager_->setActionName(name);
    }

private:
    NSUndoManager* manager_;
};
