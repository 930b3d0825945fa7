#include "YKChannelEditUndo.h"

#include "NSUndoManager.h"
#include "YKChannelUndoGroup.h"
#include "YKConstantChannel.h"

void YKChannelSettingDidChange(YKChannel& channel) {
    channel.invalidate();
    if (YKChannelOwner* owner = channel.owner())
        owner->invalidate();
    channel.didChange();
}

void YKRegisterChannelEditUndo(const std::shared_ptr<YKChannel>& channel, std::function<void()> undo,
                               std::function<void()> redo) {
    NSUndoManager* manager = channel ? channel->undoManager() : nullptr;
    if (!manager)
        return;
    // The action keeps the channel alive while it waits on a stack, as the channels' own inverses do.
    manager->registerUndoWithTarget(channel.get(), [channel, undo = std::move(undo), redo = std::move(redo)] {
        undo();
        YKRegisterChannelEditUndo(channel, redo, undo);
    });
}

void YKSetChannelValueUndoably(const std::shared_ptr<YKChannel>& channel, float value, const YKTime& time) {
    const auto constant = std::dynamic_pointer_cast<YKConstantChannel>(channel);
    const float old = constant ? constant->valueForTime(time) : 0;
    // A value field commits what it shows even when the user typed nothing new: that is no edit, and must not
    // leave an undo step that does nothing and marks the document edited.
    if (constant && value == old)
        return;
    YKChannelUndoGroup step(*channel);
    channel->setValue(value, time);
    if (constant)
        YKRegisterChannelEditUndo(
            constant, [constant, old] { constant->setValue(old, YKTime()); },
            [constant, value] { constant->setValue(value, YKTime()); });
}

bool YKReplaceChannelUndoably(YKChannelOwner& owner, const std::shared_ptr<YKChannel>& channel,
                              const std::shared_ptr<YKChannel>& replacement, const YKChannelReplaced& didReplace) {
    NSUndoManager* manager = owner.undoManager();
    if (!owner.replaceChannel(channel, replacement))
        return false;
    if (manager) {
        // The undo stack may outlive an owner held by a shared_ptr: then the swap back does nothing.
        YKBackReference<YKChannelOwner> ownerReference;
        ownerReference.set(&owner, dynamic_cast<NSObject*>(&owner));
        manager->registerUndoWithTarget(replacement.get(), [ownerReference, channel, replacement, didReplace] {
            if (YKChannelOwner* stillThere = ownerReference.get())
                YKReplaceChannelUndoably(*stillThere, replacement, channel, didReplace);
        });
    }
    if (didReplace)
        didReplace(channel, replacement);
    return true;
}
