#pragma once
#include <memory>

class NSUndoManager;
class YKChannel;

/// The model object a channel animates. It lends the channel its undo manager and hears when the channel's
/// value changes. The defaults stand for an owner that has no undo manager and keeps nothing to invalidate.
class YKChannelOwner {
public:
    virtual ~YKChannelOwner() = default;
    /// The undo manager the owner's edits go to; nullptr when there is none (the channel then registers nothing).
    virtual NSUndoManager* undoManager() const { return nullptr; }
    /// Called after a value of one of the owner's channels changed.
    virtual void invalidate() {}
    /// Puts `replacement` (a channel without owner) where `channel` stands among the owner's channels and
    /// answers whether it did; the channel editors change a channel's kind and paste channels through it.
    /// Owners whose channels are fixed refuse, as this default does.
    virtual bool replaceChannel(const std::shared_ptr<YKChannel>& /*channel*/,
                                const std::shared_ptr<YKChannel>& /*replacement*/) {
        return false;
    }
};
