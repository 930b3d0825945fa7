// The stack menu's actions and their validation.
#include "VLStack.h"

#include "NSUndoManager.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "VLUndoGroup.h"
#include "YKDebug.h"
#include "YKTimedBoolean.h"

#include <algorithm>

// With shift held the action covers every curve of the morph target, otherwise only the selected
// ones. Without a morph target the list is empty, and the actions then edit nothing.
// validateUserInterfaceItem asks the same question, so a menu entry and its action agree as long
// as both get the same flags.
std::vector<std::shared_ptr<VLCurve>> VLStack::curvesForAction(uint64_t modifierFlags) const {
    VLMorphTarget* target = morphTarget();
    if (!target)
        return {};
    return (modifierFlags & VLShiftKeyMask) ? target->curves() : target->selectedCurves();
}

/// Runs `edit` on every curve of the action with the document's time selection, as one undo step.
template <class Edit> static void forEachCurve(const VLStack& stack, uint64_t modifierFlags, Edit&& edit) {
    // The time selection belongs to the document, so without one there is no interval to edit and
    // no undo group is opened.
    VLDocument* doc = stack.document();
    if (!doc)
        return;
    // The vector is this function's own and holds shared pointers, so an edit that changes the
    // target's curves or selection can neither disturb the loop nor free a curve still to be
    // visited.
    const auto curves = stack.curvesForAction(modifierFlags);
    // Opened before the loop so that its scope spans the edits of all curves, not one group per
    // curve.
    VLUndoGroup step(stack.undoManager());
    for (const auto& curve : curves)
        edit(*curve, doc->timeSelectionStart(), doc->timeSelectionStop());
}

void VLStack::createKeys(uint64_t modifierFlags) {
    forEachCurve(*this, modifierFlags, [&](VLCurve& curve, _YKTimeValue start, _YKTimeValue stop) {
        curve.createKeyframesInTimeInterval(start, stop, index_);
    });
}

void VLStack::deleteKeys(uint64_t modifierFlags) {
    YKLogVerbose("deleteKeys");
    forEachCurve(*this, modifierFlags, [&](VLCurve& curve, _YKTimeValue start, _YKTimeValue stop) {
        curve.deleteKeyframesInTimeInterval(start, stop, index_);
    });
}

// Both stacks are named by the caller, and this stack's own index plays no part. copyKeyframesFrom
// and setKeyframesFrom are the forms that write into this stack.
void VLStack::copyKeysFrom(int32_t source, int32_t destination, uint64_t modifierFlags) {
    forEachCurve(*this, modifierFlags, [&](VLCurve& curve, _YKTimeValue start, _YKTimeValue stop) {
        curve.copyKeyframesInTimeInterval(start, stop, source, destination);
    });
}

void VLStack::setKeysFrom(int32_t source, int32_t destination, uint64_t modifierFlags) {
    forEachCurve(*this, modifierFlags, [&](VLCurve& curve, _YKTimeValue start, _YKTimeValue stop) {
        curve.setKeyframesInTimeInterval(start, stop, source, destination);
    });
}

void VLStack::copyKeyframesFrom(int32_t senderTag, uint64_t modifierFlags) {
    YKLogVerbose("copyKeyframesFrom: sender tag={}", senderTag);
    // The sender's tag is taken as the index of the source stack; this stack is the destination.
    copyKeysFrom(senderTag, index_, modifierFlags);
}

void VLStack::setKeyframesFrom(int32_t senderTag, uint64_t modifierFlags) {
    YKLogVerbose("setKeyframesFrom: sender tag={}", senderTag);
    setKeysFrom(senderTag, index_, modifierFlags);
}

void VLStack::createWarpKeys(uint64_t modifierFlags) {
    // The time selection and the stack index are both ignored: the keyframe comes from the curve's
    // morph alone. forEachCurve still supplies the choice of curves and the single undo step.
    forEachCurve(*this, modifierFlags,
                 [](VLCurve& curve, _YKTimeValue, _YKTimeValue) { curve.setWarpKeyframeFromMorph(); });
}

namespace {

// A curve stores its activity and reference states without recording them for undo; the stack's actions, where
// the user changes them, make each action one undo step by putting the states of the stack back as they were.
struct CurveStates {
    // Shared ownership keeps the curve alive for as long as an undo record refers to it, even if
    // the target has dropped it since.
    std::shared_ptr<VLCurve> curve;
    std::shared_ptr<YKTimedBoolean> active; // a copy
    std::vector<_YKTimeValue> references;
};

// Takes a snapshot of stack `which`, one entry per curve in the order of `curves`; sameStates
// depends on that order. `which` must be a valid stack index: it is cast to unsigned types, so a
// negative one would become a huge index.
std::vector<CurveStates> statesOf(const std::vector<std::shared_ptr<VLCurve>>& curves, int64_t which) {
    std::vector<CurveStates> states;
    for (const auto& curve : curves) {
        // Without the copy, an edit made in place would change the snapshot too, and before and
        // after would compare equal.
        CurveStates state{curve, curve->activeStateForStack(uint64_t(which))->copy(), {}};
        for (const auto& time : curve->stackReferenceStates().at(size_t(which)))
            state.references.push_back(time->timeValue());
        states.push_back(std::move(state));
    }
    return states;
}

bool sameTimes(const std::vector<_YKTimeValue>& a, const std::vector<_YKTimeValue>& b) {
    // The size test must come first, because this form of std::equal reads as many elements of `b`
    // as `a` has. YKT_EQ compares the times themselves, so 1/2 s and 300/600 s count as the same.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](_YKTimeValue x, _YKTimeValue y) {
               return YKT_EQ(x, y);
           });
}

// Both lists must come from the same curves in the same order: entries are paired by index, the
// loop runs to the size of `a`, and the curves themselves are not compared.
bool sameStates(const std::vector<CurveStates>& a, const std::vector<CurveStates>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (!a[i].active->isEqualToTimedBoolean(*b[i].active) || !sameTimes(a[i].references, b[i].references))
            return false;
    return true;
}

// Writes to the curves named in the snapshot, whatever is selected by the time of the undo.
void putBack(const std::vector<CurveStates>& states, int64_t which) {
    for (const CurveStates& state : states)
        state.curve->restoreStackStates(which, *state.active, state.references);
}

// Undo puts `states` back and records the states it replaced, so that undo and redo alternate.
void registerPutBack(NSUndoManager* undo, std::vector<CurveStates> states, int64_t which) {
    undo->registerUndo([undo, states = std::move(states), which] {
        std::vector<std::shared_ptr<VLCurve>> curves;
        for (const CurveStates& state : states)
            curves.push_back(state.curve);
        // The current states must be recorded before putBack overwrites them, or redo would have
        // nothing to return to. For a curve switched from inactive to active, undo records
        // "active" and restores "inactive"; redo then records "inactive" and restores "active".
        registerPutBack(undo, statesOf(curves, which), which);
        putBack(states, which);
    });
}

} // namespace

/// `forEachCurve` for the edits of the curves' activity and reference states on this stack.
template <class Edit> static void forEachCurveStates(const VLStack& stack, uint64_t modifierFlags, Edit&& edit) {
    const auto curves = stack.curvesForAction(modifierFlags);
    NSUndoManager* undo = stack.undoManager();
    // There is nothing to snapshot here, so the plain path runs and no put-back is registered.
    if (curves.empty() || !stack.document()) {
        forEachCurve(stack, modifierFlags, edit);
        return;
    }
    // Must be the index that `edit` writes to, otherwise the snapshot would cover a different
    // stack.
    const int64_t which = stack.index();
    // Encloses the group that forEachCurve opens, so the put-back registered after the edits still
    // belongs to the same undo step.
    VLUndoGroup step(undo);
    std::vector<CurveStates> before = statesOf(curves, which);
    forEachCurve(stack, modifierFlags, edit);
    // Activating curves that are already active over the selection changes nothing, so it leaves
    // no put-back. The second snapshot is taken only when there is a manager that accepts
    // registrations.
    if (undo && undo->isUndoRegistrationEnabled() && !sameStates(before, statesOf(curves, which)))
        registerPutBack(undo, std::move(before), which);
}

void VLStack::activateCurves(uint64_t modifierFlags) {
    forEachCurveStates(*this, modifierFlags, [&](VLCurve& curve, _YKTimeValue start, _YKTimeValue stop) {
        curve.setActiveState(true, index_, start, stop);
    });
}

void VLStack::deactivateCurves(uint64_t modifierFlags) {
    forEachCurveStates(*this, modifierFlags, [&](VLCurve& curve, _YKTimeValue start, _YKTimeValue stop) {
        curve.setActiveState(false, index_, start, stop);
    });
}

void VLStack::setFloatingCurves(uint64_t modifierFlags) {
    YKLogVerbose("setFloatingCurves:");
    forEachCurveStates(*this, modifierFlags, [&](VLCurve& curve, _YKTimeValue start, _YKTimeValue stop) {
        // Floating means not a reference over the selected interval; setFixedCurves passes true
        // for the opposite.
        curve.setReference(false, index_, start, stop);
    });
}

void VLStack::setFixedCurves(uint64_t modifierFlags) {
    YKLogVerbose("setFloatingCurves:");
    forEachCurveStates(*this, modifierFlags, [&](VLCurve& curve, _YKTimeValue start, _YKTimeValue stop) {
        curve.setReference(true, index_, start, stop);
    });
}

void VLStack::setKey(uint64_t modifierFlags) {
    YKLogVerbose("{} setKey:", name_);
    createKeys(modifierFlags);
}

void VLStack::unsetKey(uint64_t modifierFlags) {
    YKLogVerbose("{} unsetKey:", name_);
    deleteKeys(modifierFlags);
}

void VLStack::addWarp() {
    if (VLMorphTarget* target = morphTarget()) {
        VLUndoGroup step(undoManager());
        target->addNewWarpTransition();
    }
}

void VLStack::removeWarp() {
    if (VLMorphTarget* target = morphTarget()) {
        VLUndoGroup step(undoManager());
        target->removeWarpTransition(target->selectedTransition().get());
    }
}

void VLStack::moveUp() {
    YKLogVerbose("moveUp:");
    VLMorphTarget* target = morphTarget();
    // The first stack has no place above it.
    if (!target || index_ <= 0)
        return;
    VLUndoGroup step(undoManager());
    target->moveTextureAndStackFrom(index_, index_ - 1);
}

// With stacks A, B, C, moving A down passes 0 and 2: A is inserted before C, giving B, A, C.
// Position 1 would be A's own place and change nothing. moveUp needs no such extra step, since
// removing a stack does not shift the positions above it.
void VLStack::moveDown() {
    YKLogVerbose("moveDown:");
    VLMorphTarget* target = morphTarget();
    // The signed casts keep 0 - 1 at -1 whatever type the count has, so an empty target returns
    // here. With three textures, index 2 meets 2 >= 2 and stays last.
    if (!target || index_ < 0 || static_cast<int64_t>(index_) >= static_cast<int64_t>(target->textureCount()) - 1)
        return;
    VLUndoGroup step(undoManager());
    // The destination is an insertion position counted before the removal.
    target->moveTextureAndStackFrom(index_, index_ + 2);
}

void VLStack::action() {
    YKLogVerbose("Action !!!");
}

bool VLStack::validateUserInterfaceItem(VLStackAction item, uint64_t modifierFlags) const {
    switch (item) {
    case VLStackAction::createKeys:
    case VLStackAction::deleteKeys:
    case VLStackAction::activateCurves:
    case VLStackAction::deactivateCurves:
    case VLStackAction::setFloatingCurves:
    case VLStackAction::setFixedCurves:
    case VLStackAction::createWarpKeys:
    case VLStackAction::copyKeyframesFrom:
    case VLStackAction::setKeyframesFrom:
        // The flags matter: with nothing selected the entry is disabled, but holding shift enables
        // it as soon as the target has any curve.
        return !curvesForAction(modifierFlags).empty();
    // An entry that would do nothing must not look as if it did something.
    case VLStackAction::trackNext:
    case VLStackAction::trackPrevious:
        return false;
    case VLStackAction::removeWarp: {
        VLMorphTarget* target = morphTarget();
        const auto selected = target ? target->selectedTransition() : nullptr;
        // The selected transition may be one that is not a warp, so it is looked up among the
        // warps. Without a target `selected` is null, and the && stops before `target` is
        // dereferenced.
        return selected && std::find(target->warpTransitions().begin(), target->warpTransitions().end(), selected) !=
                               target->warpTransitions().end();
    }
    default:
        return true;
    }
}
