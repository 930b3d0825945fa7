/*
 * Keeps the ordered list of morph targets and the plain pointer to the selected one in step.
 * Insertion and removal are each other's undo action: both check the index, register the inverse,
 * change the list, have start times invalidated, move the selection and end in didChange, which
 * marks the display and counts the change. Editing timebase and offset come from the selected
 * target, and project times are sums of target durations in list order.
 */
#include "VLDocument.h"

#include "NSException.h"
#include "NSNotificationCenter.h"
#include "NSUndoManager.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "YKTimebase.h"

#include <algorithm>

VLDocument::VLDocument()
    : undoManager_(std::make_unique<NSUndoManager>()), notificationCenter_(std::make_unique<NSNotificationCenter>()),
      renderTimebase_(YKTimebase::timebaseWithPeriod(YKTimeValueMake(24000, 1000))) {
    renderTimebase_->setName(VLLocalizedString("timebase_project"));
    // The first target goes straight into the list, not through the insert method, so a new
    // document has nothing to undo.
    auto target = VLMorphTarget::targetWithDocument(this);
    morphTargets_.push_back(target);
    setSelectedMorphTarget(target.get());
    // Selecting the target has just set this flag, so it is reset after that call, not before.
    needsDisplay_ = false;
    changeCount_ = 0;
}

VLDocument::~VLDocument() {
    // Undo actions hold model objects whose back pointers lead here: drop them while the document still stands.
    undoManager_->removeAllActions();
    // A target still held elsewhere through a shared pointer must not keep pointing at a destroyed
    // document.
    for (const auto& target : morphTargets_)
        target->setDocument(nullptr);
}

std::shared_ptr<YKTimebase> VLDocument::editingTimebase() const {
    return selectedMorphTarget_ ? selectedMorphTarget_->currentTimebase() : renderTimebase_;
}

_YKTimeValue VLDocument::editingTimebaseOffset() const {
    return selectedMorphTarget_ ? selectedMorphTarget_->currentTimebaseOffset() : YKTimeValueZero;
}

void VLDocument::insertObjectInMorphTargetsAtIndex(const std::shared_ptr<VLMorphTarget>& target, uint64_t index) {
    if (!target)
        NSException::raise(NSInvalidArgumentException, "VLDocument: no target to insert");
    if (index > morphTargets_.size())
        NSException::raise(NSRangeException, "VLDocument: target index beyond the target count");
    undoManager_->registerUndoWithTarget(this, [this, index] { removeObjectFromMorphTargetsAtIndex(index); });
    target->setDocument(this);
    morphTargets_.insert(morphTargets_.begin() + static_cast<std::ptrdiff_t>(index), target);
    invalidateTargetStartTimes();
    setSelectedMorphTarget(target.get());
    didChange();
}

void VLDocument::removeObjectFromMorphTargetsAtIndex(uint64_t index) {
    if (index >= morphTargets_.size())
        NSException::raise(NSRangeException, "VLDocument: target index beyond the target count");
    const uint64_t count = morphTargets_.size();
    std::shared_ptr<VLMorphTarget> target = morphTargets_[index];
    undoManager_->registerUndoWithTarget(this,
                                         [this, target, index] { insertObjectInMorphTargetsAtIndex(target, index); });
    // The selection is a plain pointer, so it is cleared before the target leaves the list. The
    // undo action's shared pointer keeps the target alive for reinsertion.
    setSelectedMorphTarget(nullptr);
    target->setDocument(nullptr);
    morphTargets_.erase(morphTargets_.begin() + static_cast<std::ptrdiff_t>(index));
    invalidateTargetStartTimes();
    // count - 2 wraps round for a list that is now empty, which selects nothing.
    const uint64_t next = std::min<uint64_t>(index, count - 2);
    // With three targets, removing index 2 gives min(2, 1) = 1, the new last one; removing index 0
    // selects the target that moved up to 0.
    setSelectedMorphTarget(next < morphTargets_.size() ? morphTargets_[next].get() : nullptr);
    didChange();
}

void VLDocument::setSelectedMorphTarget(VLMorphTarget* target) {
    if (target == selectedMorphTarget_)
        return;
    selectedMorphTarget_ = target;
    if (target)
        needsDisplay_ = true;
}

_YKTimeValue VLDocument::startingTimeOfTarget(const VLMorphTarget* target) const {
    _YKTimeValue sum = YKTimeValueZero;
    for (const auto& each : morphTargets_) {
        if (each.get() == target)
            break;
        // With durations of 2, 3 and 4 s the third target starts at 5 s; a null target matches no
        // real entry, so the result is the full 9 s.
        sum = YKTimeValueAdd(sum, each->duration());
    }
    return sum;
}

_YKTimeValue VLDocument::totalDuration() const {
    return startingTimeOfTarget(nullptr);
}

void VLDocument::invalidateTargetStartTimes() {
    for (const auto& target : morphTargets_)
        target->invalidateStartTime();
}

void VLDocument::didChange() {
    needsDisplay_ = true;
    ++changeCount_;
}
