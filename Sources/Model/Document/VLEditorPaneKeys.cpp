// The single-key commands of an editor pane.
#include "VLEditorPaneKeys.h"

#include "VLDocument.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLStack.h"
#include "VLUndoGroup.h"
#include "YKDebug.h"

int64_t VLFriendEditorStack(const VLMorphTarget& target, int32_t editorID) {
    return target.stackForChannel(target.channelForEditor((editorID + 1) % 2));
}

namespace {

void deleteSelection(VLMorphTarget& target) {
    VLUndoGroup group(target.undoManager());
    const int32_t point = target.indexOfSelectedPoint();
    if (point >= 0) {
        target.removePointAtIndex(point);
        group.setActionName(VLLocalizedString("remove_point"));
    } else {
        const bool several = target.selectedCurves().size() > 1;
        target.removeSelectedCurves();
        group.setActionName(VLLocalizedString(several ? "remove_curves" : "remove_curve"));
    }
}

/// The letters that run an action of the pane's stack, each one step named as the stack menu names the action.
struct StackKey {
    char32_t character;
    const char* stepName;
    void (VLStack::*action)(uint64_t modifierFlags);
};
constexpr StackKey stackKeys[] = {
    {U'a', "stack_menu_activate", &VLStack::activateCurves},
    {U'c', "stack_menu_createkeys", &VLStack::createKeys},
    {U'd', "stack_menu_deletekeys", &VLStack::deleteKeys},
    {U't', "stack_menu_setfloat", &VLStack::setFloatingCurves},
    {U'u', "stack_menu_deactivate", &VLStack::deactivateCurves},
    {U'w', "stack_menu_set_warp_from_morph", &VLStack::createWarpKeys},
    {U'x', "stack_menu_setfixed", &VLStack::setFixedCurves},
};

/// The letters that take keys into the pane's stack from the other main editor's.
struct FromOtherEditorKey {
    char32_t character;
    const char* logName;
    const char* stepName;
    void (VLStack::*action)(int32_t source, int32_t destination, uint64_t modifierFlags);
};
constexpr FromOtherEditorKey fromOtherEditorKeys[] = {
    {U'f', "copy", "stack_menu_copyfrom", &VLStack::copyKeysFrom},
    {U's', "set", "stack_menu_setfrom", &VLStack::setKeysFrom},
};

} // namespace

bool VLPerformEditorKey(VLDocument& document, int32_t editorID, char32_t character) {
    VLMorphTarget* target = document.selectedMorphTarget();
    const int64_t which = target ? target->stackForChannel(target->channelForEditor(editorID)) : -1;
    VLStack* stack = target && which >= 0 ? target->stackAtIndex(static_cast<uint64_t>(which)) : nullptr;
    // The keys act on the selected curves: Shift would make the stack's actions take every curve, and a letter
    // typed with Shift is another character anyway.
    constexpr uint64_t selectedCurves = 0;
    switch (character) {
    case VLEditorKeyTab:
        // Without a selected curve there is nothing to fit, and nothing to tell.
        if (target && which >= 0 && !target->selectedCurves().empty()) {
            VLUndoGroup group(document.undoManager());
            group.setActionName(VLLocalizedString("undo_fit_curves"));
            target->fitNonReferenceCurvesAtTime(document.editingTime(), which, false, true);
        }
        return true;
    case VLEditorKeySpace:
        document.play();
        return true;
    case VLEditorKeyDelete:
        if (target)
            deleteSelection(*target);
        return true;
    default:
        break;
    }
    for (const FromOtherEditorKey& key : fromOtherEditorKeys) {
        if (key.character != character)
            continue;
        const int64_t from = target ? VLFriendEditorStack(*target, editorID) : -1;
        YKLogVerbose("{} from {} to {}", key.logName, from, which);
        if (stack && from >= 0) {
            VLUndoGroup group(document.undoManager());
            group.setActionName(VLLocalizedString(key.stepName));
            (stack->*key.action)(static_cast<int32_t>(from), static_cast<int32_t>(which), selectedCurves);
        }
        return true;
    }
    for (const StackKey& key : stackKeys) {
        if (key.character != character)
            continue;
        if (stack) {
            VLUndoGroup group(document.undoManager());
            group.setActionName(VLLocalizedString(key.stepName));
            (stack->*key.action)(selectedCurves);
        }
        return true;
    }
    return false;
}
