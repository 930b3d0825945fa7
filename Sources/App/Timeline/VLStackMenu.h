#pragma once
#include "VLStack.h"

#include <cstdint>
#include <string>
#include <vector>

/// One entry of a stack's pull-down menu: an action sent to the stack (with a Shift alternate whose title ends
/// in "_all", which acts on all curves instead of the selected ones), a separator, or a submenu of the other
/// stacks of the same target.
struct VLStackMenuEntry {
    enum class Kind { action, separator, submenu };
    Kind kind = Kind::action;
    /// A key of the string table; for the entries of the copy and set submenus, the source stack's name.
    std::string titleKey;
    /// Empty when the entry has no Shift alternate.
    std::string alternateKey;
    VLStackAction action = VLStackAction::action;
    /// In the copy and set submenus: the source stack's index in the target's list of stacks.
    int32_t tag = 0;
    std::vector<VLStackMenuEntry> submenu;
};

/// The menu of `stack`, after its title item: the track entries for a movie stack, the keyframe, activation and
/// floating entries, the copy and set submenus listing the target's other stacks in order, and the warp entries
/// for the warp stack.
std::vector<VLStackMenuEntry> VLStackMenuEntries(const VLStack& stack);

/// Sends `action` to `stack` as the menu does: the tag names the source stack of a copy or a set, and the Shift
/// bit of `modifierFlags` makes the action apply to all curves.
void VLPerformStackMenuAction(VLStack& stack, VLStackAction action, int32_t tag, uint64_t modifierFlags);
