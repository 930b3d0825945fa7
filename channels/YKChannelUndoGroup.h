#pragma once
#include "NSUndoManager.h"
#include "YKChannel.h"

/// One undo step for every edit of a channel made while it lives (one user gesture that edits several keys,
/// each of which registers its own inverse): a group on the channel's undo manager, if it has one, closed on
/// every way out.
class YKChannelUndoGroup {
public:
    explicit YKChannelUndoGroup(const YKChannel& channel) : manager_(channel.undoManager()) {
        if (manager_)
            manager_->beginUndoGrouping();
    }
    ~YKChannelUndoGroup() {
        if (manager_)
            manager_->endUndoGrouping();
    }
    /// Names the step (the Edit menu's "Undo <name>").
    void setActionName(const std::string& name) {
        if (manager_)
            manager_->setActionName(name);
    }
    YKChannelUndoGroup(const YKChannelUndoGroup&) = delete;
    YKChannelUndoGroup& operator=(const YKChannelUndoGroup&) = delete;

private:
    NSUndoManager* manager_;
};
