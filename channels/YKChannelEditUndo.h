#pragma once
#include "YKChannel.h"

#include <functional>
#include <memory>

/// Tells a channel's cache, its owner and its observers that one of its settings changed: what `setValue` does
/// after storing a value, for the plain setters (interpolation, repeat) that do not.
void YKChannelSettingDidChange(YKChannel& channel);

/// Registers the inverse of an edit already made to `channel` with its undo manager (nothing without one):
/// undoing runs `undo` and registers `redo` as its own inverse, so that redo and undo again alternate. For
/// edits whose setters register nothing themselves.
void YKRegisterChannelEditUndo(const std::shared_ptr<YKChannel>& channel, std::function<void()> undo,
                               std::function<void()> redo);

/// Sets the value of `channel` at `time` as one undo step. A keyframed channel registers its own inverse (one
/// for the key it sets or adds); a constant channel registers none, so its inverse is registered here. A constant
/// channel that holds `value` already is left alone: no step, no change posted.
void YKSetChannelValueUndoably(const std::shared_ptr<YKChannel>& channel, float value, const YKTime& time);

/// Called after a channel took another's place among its owner's channels (on the edit and on each undo and
/// redo of it), so that views showing the old channel can show the new one.
using YKChannelReplaced =
    std::function<void(const std::shared_ptr<YKChannel>& channel, const std::shared_ptr<YKChannel>& replacement)>;

/// Asks `owner` to put `replacement` in the place of `channel` and, when it does, registers the swap back with
/// the owner's undo manager; `didReplace` hears of the swap and of every undo and redo of it. False, and
/// nothing registered, when the owner refuses.
bool YKReplaceChannelUndoably(YKChannelOwner& owner, const std::shared_ptr<YKChannel>& channel,
                              const std::shared_ptr<YKChannel>& replacement, const YKChannelReplaced& didReplace = {});
