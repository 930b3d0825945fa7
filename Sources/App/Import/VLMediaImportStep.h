#pragma once
#include "YKHeldUndoGroup.h"

#include <cstdint>

class NSUndoManager;

/// The one undo step of the pictures and movies one gesture gives a document (files chosen together in a dialog,
/// or dropped together), held open while size questions wait between the files. An edit that does not come from
/// the import (another window of the document, say) ends the step first, so it never joins it. Not copyable.
class VLMediaImportStep {
public:
    /// Opens the step on `manager`, unless this step is open already (files given while a question waits join
    /// it). Nothing without a manager.
    void begin(NSUndoManager* manager);
    /// Closes the step, naming it after what was added when that was several pictures or movies (a single one
    /// keeps the name the document gave it). Nothing when it is not open.
    void end();
    bool isOpen() const { return group_.isOpen(); }

    /// What the import does while one lives belongs to the step.
    class Taking : public YKHeldUndoGroup::Taking {
    public:
        explicit Taking(VLMediaImportStep& step) : YKHeldUndoGroup::Taking(step.group_) {}
    };
    /// A picture (or a movie) was added to the document in this step.
    void noteAdded(bool movie) { ++(movie ? movies_ : pictures_); }

private:
    YKHeldUndoGroup group_;
    uint64_t pictures_ = 0;
    uint64_t movies_ = 0;
};
