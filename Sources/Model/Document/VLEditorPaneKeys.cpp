// The single-key commands of an editor pane.
#include "VLEditorPaneKeys.h"

#include "VLDocument.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLStack.h"
#include "VLUndoGroup.h"
#include "YKDebug.h"

#include <map>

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
        target.removeSelectedCurves();
        group.setActionName(VLLocalizedString("remove_curve"));
    }
}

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
        if (target && which >= 0) {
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
    case U'f':
    case U's': {
        const int64_t from = target ? VLFriendEditorStack(*target, editorID) : -1;
        YKLogVerbose("{} from {} to {}", character == U'f' ? "copy" : "set", from, which);
        if (stack && from >= 0) {
            VLUndoGroup group(document.undoManager());
            group.setActionName(VLLocalizedString(character == U'f' ? "stack_menu_copyfrom" : "stack_menu_setfrom"));
            if (character == U'f')
                stack->copyKeysFrom(static_cast<int32_t>(from), static_cast<int32_t>(which), selectedCurves);
            else
                stack->setKeysFrom(static_cast<int32_t>(from), static_cast<int32_t>(which), selectedCurves);
        }
        return true;
    }
    case U'a':
    case U'c':
    case U'd':
    case U't':
    case U'u':
    case U'w':
    case U'x':
        break;
    default:
        return false;
    }
    if (!stack)
        return true;
    // Each key is one step, named as the stack menu names the same action.
    VLUndoGroup group(document.undoManager());
    static const std::map<char32_t, const char*> stepNames = {
        {U'a', "stack_menu_activate"}, {U'c', "stack_menu_createkeys"}, {U'd', "stack_menu_deletekeys"},
        {U't', "stack_menu_setfloat"}, {U'u', "stack_menu_deactivate"}, {U'w', "stack_menu_set_warp_from_morph"},
        {U'x', "stack_menu_setfixed"}};
    group.setActionName(VLLocalizedString(stepNames.at(character)));
    switch (character) {
    case U'a': stack->activateCurves(selectedCurves); break;
    case U'c': stack->createKeys(selectedCurves); break;
    case U'd': stack->deleteKeys(selectedCurves); break;
    case U't': stack->setFloatingCurves(selectedCurves); break;
    case U'u': stack->deactivateCurves(selectedCurves); break;
    case U'w': stack->createWarpKeys(selectedCurves); break;
    case U'x': stack->setFixedCurves(selectedCurves); break;
    }
    return true;
}
