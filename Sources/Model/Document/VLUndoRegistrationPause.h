#pragma once
#include "NSUndoManager.h"

/// Undo registration off for a scope and back on at every way out, also when an exception passes (nothing
/// without a manager). For edits that belong to a step registered otherwise, or to none.
class VLUndoRegistrationPause {
public:
    explicit VLUndoRegistrationPause(NSUndoManager* undo) : undo_(undo) {
        if (undo_)
            undo_->disableUndoRegistration();
    }
    ~VLUndoRegistrationPause() {
        if (undo_)
            undo_->enableUndoRegistration();
    }
    VLUndoRegistrationPause(const VLUndoRegistrationPause&) = delete;
    VLUndoRegistrationPause& operator=(const VLUndoRegistrationPause&) = delete;

private:
    NSUndoManager* undo_;
};
