/*
 * Describes a stack's pull-down menu as plain data and turns a chosen entry back into a call on
 * the stack. VLStackMenuEntries asks the stack what kind it is and assembles the list from the
 * small builders above it; VLPerformStackMenuAction later takes the action and tag of one entry,
 * with the modifier flags of that moment, and calls the matching method. No state is kept between
 * the two, so the list is a snapshot: its tags are positions in the target's list of stacks when
 * it was built, and it has to be built again once that list changes.
 */
#include "VLStackMenu.h"

#include "VLMorphTarget.h"

namespace {

// Both strings must be non-null, since they are copied into std::string. The tag stays 0 unless
// the caller sets it afterwards, as the submenus do.
VLStackMenuEntry actionEntry(const char* key, VLStackAction action, const char* alternate = "") {
    VLStackMenuEntry entry;
    entry.titleKey = key;
    entry.alternateKey = alternate;
    entry.action = action;
    return entry;
}

// The action field keeps its default, which is a real action, so a reader of the list must test
// the kind before using the action.
VLStackMenuEntry separator() {
    VLStackMenuEntry entry;
    entry.kind = VLStackMenuEntry::Kind::separator;
    return entry;
}

// The target's other stacks, in order, each sending `action` with its own index as the tag.
VLStackMenuEntry otherStacksSubmenu(const VLStack& stack, const char* key, VLStackAction action) {
    VLStackMenuEntry entry;
    entry.kind = VLStackMenuEntry::Kind::submenu;
    entry.titleKey = key;
    // A stack without a target still gets the submenu entry, with nothing in it.
    if (const VLMorphTarget* target = stack.morphTarget()) {
        const auto& stacks = target->stacks();
        for (size_t i = 0; i < stacks.size(); ++i) {
            // The stack is recognised by address, not by name, so another stack with the same name
            // stays listed.
            if (stacks[i].get() == &stack)
                continue;
            VLStackMenuEntry source = actionEntry("", action);
            source.titleKey = stacks[i]->name();
            // The index counts the skipped stack too: in the menu of the second of three stacks,
            // the entries carry the tags 0 and 2.
            source.tag = int32_t(i);
            entry.submenu.push_back(std::move(source));
        }
    }
    return entry;
}

} // namespace

// Each optional group brings its own separators, the movie group after it and the warp group
// before it, so none is doubled or left at an end. A stack of neither kind gets 10 entries, a
// movie stack 13 and a warp stack 15.
std::vector<VLStackMenuEntry> VLStackMenuEntries(const VLStack& stack) {
    std::vector<VLStackMenuEntry> entries;
    if (stack.isMovie()) {
        entries.push_back(actionEntry("stack_menu_track_next", VLStackAction::trackNext, "stack_menu_track_next_all"));
        entries.push_back(actionEntry("stack_menu_track_previous", VLStackAction::trackPrevious,
                                      "stack_menu_track_previous_all"));
        entries.push_back(separator());
    }
    entries.push_back(actionEntry("stack_menu_createkeys", VLStackAction::createKeys, "stack_menu_createkeys_all"));
    entries.push_back(actionEntry("stack_menu_deletekeys", VLStackAction::deleteKeys, "stack_menu_deletekeys_all"));
    entries.push_back(actionEntry("stack_menu_activate", VLStackAction::activateCurves, "stack_menu_activate_all"));
    entries.push_back(
        actionEntry("stack_menu_deactivate", VLStackAction::deactivateCurves, "stack_menu_deactivate_all"));
    entries.push_back(separator());
    entries.push_back(actionEntry("stack_menu_setfloat", VLStackAction::setFloatingCurves, "stack_menu_setfloat_all"));
    entries.push_back(actionEntry("stack_menu_setfixed", VLStackAction::setFixedCurves, "stack_menu_setfixed_all"));
    entries.push_back(separator());
    entries.push_back(otherStacksSubmenu(stack, "stack_menu_copyfrom", VLStackAction::copyKeyframesFrom));
    entries.push_back(otherStacksSubmenu(stack, "stack_menu_setfrom", VLStackAction::setKeyframesFrom));
    if (stack.isWarp()) {
        entries.push_back(separator());
        entries.push_back(actionEntry("stack_menu_set_warp_from_morph", VLStackAction::createWarpKeys,
                                      "stack_menu_set_warp_from_morph_all"));
        entries.push_back(separator());
        // These two have no Shift alternate because addWarp and removeWarp take no modifier flags.
        entries.push_back(actionEntry("stack_menu_add_warp_transition", VLStackAction::addWarp));
        entries.push_back(actionEntry("stack_menu_remove_warp_transition", VLStackAction::removeWarp));
    }
    return entries;
}

void VLPerformStackMenuAction(VLStack& stack, VLStackAction action, int32_t tag, uint64_t modifierFlags) {
    // There is no default case: a value without a case does nothing. Only the copy and set cases
    // read the tag. The cases from setKey down serve actions that VLStackMenuEntries does not
    // list.
    switch (action) {
    case VLStackAction::trackNext: stack.trackNext(); break;
    case VLStackAction::trackPrevious: stack.trackPrevious(); break;
    case VLStackAction::createKeys: stack.createKeys(modifierFlags); break;
    case VLStackAction::deleteKeys: stack.deleteKeys(modifierFlags); break;
    case VLStackAction::activateCurves: stack.activateCurves(modifierFlags); break;
    case VLStackAction::deactivateCurves: stack.deactivateCurves(modifierFlags); break;
    case VLStackAction::setFloatingCurves: stack.setFloatingCurves(modifierFlags); break;
    case VLStackAction::setFixedCurves: stack.setFixedCurves(modifierFlags); break;
    case VLStackAction::copyKeyframesFrom: stack.copyKeyframesFrom(tag, modifierFlags); break;
    case VLStackAction::setKeyframesFrom: stack.setKeyframesFrom(tag, modifierFlags); break;
    case VLStackAction::createWarpKeys: stack.createWarpKeys(modifierFlags); break;
    case VLStackAction::addWarp: stack.addWarp(); break;
    case VLStackAction::removeWarp: stack.removeWarp(); break;
    case VLStackAction::setKey: stack.setKey(modifierFlags); break;
    case VLStackAction::unsetKey: stack.unsetKey(modifierFlags); break;
    case VLStackAction::moveUp: stack.moveUp(); break;
    case VLStackAction::moveDown: stack.moveDown(); break;
    case VLStackAction::action: stack.action(); break;
    }
}
