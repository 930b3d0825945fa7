/*
 * Keeps an ordered list of morph targets, the selected one, and a record of which states of the
 * undo history hold unsaved changes. The undoable edits of the list and the background register
 * their inverse first, then change the state, then end in didChange, which marks the state and
 * notifies the views. The inverse is itself one of these edits, so running it during undo
 * registers the step for redo. Start times follow from list order, so a change to the list is
 * followed by invalidateTargetStartTimes. The selection is a plain pointer into the list and has
 * to be cleared while its target is still alive.
 */
#include "VLDocument.h"

#include "NSColor.h"
#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "NSUndoManager.h"
#include "NSUserDefaults.h"
#include "PMMorpher.h"
#include "PMMovieTexture.h"
#include "VLDocumentContexts.h"
#include "VLImageFilter.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLPlaybackClock.h"
#include "VLUndoGroup.h"
#include "YKStandardFolders.h"
#include "YKTimebase.h"

#include <algorithm>
#include <filesystem>

namespace {

/// "Morph.mov" in the movie folder the user last exported to, else in the user's videos folder.
std::string defaultOutputPath() {
    // Stays empty when neither folder is known; the result is then the relative path "Morph.mov".
    std::filesystem::path folder;
    if (auto moviePath = NSUserDefaults::standardUserDefaults().stringForKey("moviePath"))
        folder = *moviePath;
    else if (auto videos = YKXDGUserDirectory("VIDEOS", "Videos"))
        folder = *videos;
    return (folder / "Morph.mov").string();
}

} // namespace

VLDocument::VLDocument()
    : undoManager_(std::make_unique<NSUndoManager>()), notificationCenter_(std::make_unique<NSNotificationCenter>()),
      morpher_(std::make_shared<PMMorpher>()),
      renderTimebase_(YKTimebase::timebaseWithPeriod(YKTimeValueMake(24000, 1000))),
      playbackClock_(std::make_shared<VLSteadyPlaybackClock>()), outputPath_(defaultOutputPath()),
      backgroundColor_(NSColor::colorWithCalibratedRed(1, 1, 1, 0)),
      contexts_(std::make_unique<VLDocumentContexts>()) {
    // Made in the body rather than the initializer list: filter_ is declared ahead of the
    // timebase, the clock and the targets, so there it would receive a document whose later
    // members do not exist yet.
    filter_ = std::make_unique<VLImageFilter>(*this);
    renderTimebase_->setName(VLLocalizedString("timebase_project"));
    auto target = VLMorphTarget::targetWithDocument(this);
    // Pushed straight into the list, not through insertObjectInMorphTargetsAtIndex, so the first
    // target is no undo step and cannot be undone away.
    morphTargets_.push_back(target);
    setSelectedMorphTarget(target.get());
    // A new document draws its placeholder at the placeholder's own size.
    if (const auto placeholder = VLMorphTarget::defaultTextureRep()) {
        renderWidth_ = placeholder->pixelsWide();
        renderHeight_ = placeholder->pixelsHigh();
    }
    drawingContentObserver_ = NSNotificationCenter::defaultCenter().addObserverForName(
        // A redraw only: new curve colours are a preference, not an edit that closing should ask to save.
        VLDrawingContentDidChange, nullptr, [this](const NSNotification&) { redrawViews(); });
    // Say a gesture works at token 7, changes content there and closes without a step, which
    // returns the history to 6. The mark on 7 would no longer count, so 6 is marked too and the
    // document still reads as edited.
    undoManager_->setEmptyGroupHandler([this](uint64_t droppedToken) {
        // A gesture that changed content without registering a step leaves it changed at the state it returns to.
        if (changedStates_.count(droppedToken))
            changedStates_.insert(undoManager_->changeToken());
    });
    // Selecting the first target raised this flag. These two resets come last so that nothing done
    // during set-up makes a new document look edited or in need of a redraw.
    needsDisplay_ = false;
    updateChangeCountCleared();
}

VLDocument::~VLDocument() {
    drawingContentObserver_.reset();
    // The handler uses changedStates_, which is declared after undoManager_ and so is destroyed
    // before it. Left in place, it could run on a set that is gone.
    undoManager_->setEmptyGroupHandler(nullptr);
    playDataMustStop_ = true;
    // Undo actions hold model objects whose back pointers lead here: drop them while the document still stands.
    undoManager_->removeAllActions();
    // Targets are shared and may outlive the document, so their plain back pointers are cleared
    // here.
    for (const auto& target : morphTargets_)
        target->setDocument(nullptr);
}

void VLDocument::setMorpher(std::shared_ptr<PMMorpher> morpher) {
    if (!morpher)
        NSException::raise(NSInvalidArgumentException, "VLDocument: no morpher");
    morpher_ = std::move(morpher);
    didChange();
}

void VLDocument::setFilter(std::unique_ptr<VLImageFilter> filter) {
    if (!filter)
        NSException::raise(NSInvalidArgumentException, "VLDocument: no filter");
    filter_ = std::move(filter);
    didChange();
}

std::shared_ptr<YKTimebase> VLDocument::editingTimebase() const {
    return selectedMorphTarget_ ? selectedMorphTarget_->currentTimebase() : renderTimebase_;
}

_YKTimeValue VLDocument::editingTimebaseOffset() const {
    return selectedMorphTarget_ ? selectedMorphTarget_->currentTimebaseOffset() : YKTimeValueZero;
}

// ---- targets ----

VLMorphTarget* VLDocument::objectInMorphTargetsAtIndex(uint32_t index) const {
    if (index >= morphTargets_.size())
        NSException::raise(NSRangeException, "VLDocument: target index beyond the target count");
    return morphTargets_[index].get();
}

void VLDocument::insertObjectInMorphTargetsAtIndex(const std::shared_ptr<VLMorphTarget>& target, uint64_t index) {
    if (!target)
        NSException::raise(NSInvalidArgumentException, "VLDocument: no target to insert");
    // An index equal to the count is allowed and appends.
    if (index > morphTargets_.size())
        NSException::raise(NSRangeException, "VLDocument: target index beyond the target count");
    undoManager_->registerUndoWithTarget(this, [this, index] { removeObjectFromMorphTargetsAtIndex(index); });
    target->setDocument(this);
    morphTargets_.insert(morphTargets_.begin() + static_cast<std::ptrdiff_t>(index), target);
    invalidateTargetStartTimes();
    selectMorphTarget(target.get());
    didChange();
}

void VLDocument::removeObjectFromMorphTargetsAtIndex(uint64_t index) {
    if (index >= morphTargets_.size())
        NSException::raise(NSRangeException, "VLDocument: target index beyond the target count");
    const uint64_t count = morphTargets_.size();
    // This copy keeps the target alive past the erase, and the undo step holds another so that the
    // same object can come back.
    std::shared_ptr<VLMorphTarget> target = morphTargets_[index];
    undoManager_->registerUndoWithTarget(this,
                                         [this, target, index] { insertObjectInMorphTargetsAtIndex(target, index); });
    // Deselecting comes first because it still calls into the old target to drop its transition
    // selection, and no selection may point at a target that has left the list.
    setSelectedMorphTarget(nullptr);
    target->setDocument(nullptr);
    morphTargets_.erase(morphTargets_.begin() + static_cast<std::ptrdiff_t>(index));
    invalidateTargetStartTimes();
    // count - 2 wraps round for a list that is now empty, which selects nothing.
    const uint64_t next = std::min<uint64_t>(index, count - 2);
    setSelectedMorphTarget(next < morphTargets_.size() ? morphTargets_[next].get() : nullptr);
    didChange();
}

void VLDocument::addMorphTarget() {
    // The new target's set-up (its placeholder picture) and its insertion are one step: what the set-up tells the
    // document belongs to the step that undoes it.
    VLUndoGroup step(undoManager_.get());
    insertObjectInMorphTargetsAtIndex(VLMorphTarget::targetWithDocument(this), morphTargets_.size());
}

// Keeps removeMorphTarget from emptying the list; removeObjectFromMorphTargetsAtIndex has no such
// limit.
bool VLDocument::canRemoveMorphTarget() const {
    return selectedMorphTarget_ && morphTargets_.size() > 1;
}

void VLDocument::removeMorphTarget() {
    if (!canRemoveMorphTarget())
        return;
    const uint64_t index = selectedMorphTargetIndex();
    // setSelectedMorphTarget accepts a pointer without looking it up, so the selected target may
    // have no index.
    if (index != VLNotFound)
        removeObjectFromMorphTargetsAtIndex(index);
}

void VLDocument::moveTargetFrom(int64_t from, int64_t to) {
    const auto count = static_cast<int64_t>(morphTargets_.size());
    // Both to == from and to == from + 1 name the gaps beside the target itself, where it already
    // stands.
    if (from < 0 || to < 0 || from >= count || to > count || to == from || to == from + 1)
        return;
    // Erasing shifts later entries down by one. Moving index 1 of A B C D to 3 leaves A C D, and
    // inserting at 2 gives A C B D.
    const int64_t destination = from < to ? to - 1 : to;
    // The return trip is also an insertion index counted before removal. After the move above it
    // is (2, 1). Moving 3 to 1 gives A D B C, and its return is (1, 4), since going up the list
    // costs one again.
    const int64_t back = from < to ? from : from + 1;
    undoManager_->registerUndoWithTarget(this, [this, destination, back] { moveTargetFrom(destination, back); });
    std::shared_ptr<VLMorphTarget> target = morphTargets_[static_cast<size_t>(from)];
    morphTargets_.erase(morphTargets_.begin() + from);
    morphTargets_.insert(morphTargets_.begin() + destination, target);
    invalidateTargetStartTimes();
    selectMorphTargetAtIndex(static_cast<int32_t>(destination));
    didChange();
}

void VLDocument::setMorphTargets(const std::vector<std::shared_ptr<VLMorphTarget>>& targets) {
    // Checked before anything is touched, so a refused list leaves the document as it was.
    if (std::any_of(targets.begin(), targets.end(), [](const auto& target) { return !target; }))
        NSException::raise(NSInvalidArgumentException, "VLDocument: no target in the list");
    setSelectedMorphTarget(nullptr);
    // The old targets are released before the new ones are attached: a target in both lists would
    // otherwise end up without a document.
    for (const auto& target : morphTargets_)
        target->setDocument(nullptr);
    morphTargets_ = targets;
    for (const auto& target : morphTargets_)
        target->setDocument(this);
    invalidateTargetStartTimes();
    selectMorphTargetAtIndex(0);
    didChange();
}

// ---- selection ----

void VLDocument::setSelectedMorphTarget(VLMorphTarget* target) {
    if (target == selectedMorphTarget_)
        return;
    // Reads the previous target through a plain pointer, so callers must change the selection
    // before they let that target go.
    if (selectedMorphTarget_)
        selectedMorphTarget_->setSelectedTransition(nullptr);
    selectedMorphTarget_ = target;
    // The editing timebase follows the selected target's: the editing time must stay one of its legal times.
    setEditingTime(editingTime_);
    if (target)
        needsDisplay_ = true;
    // Posted last, so observers find the new selection and an editing time already snapped to it.
    notificationCenter_->postNotificationName(VLSelectedMorphTargetDidChangeNotification, this);
}

void VLDocument::selectMorphTargetAtIndex(int32_t index) {
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    const bool inside = index >= 0 && static_cast<size_t>(index) < morphTargets_.size();
    setSelectedMorphTarget(inside ? morphTargets_[static_cast<size_t>(index)].get() : nullptr);
}

void VLDocument::selectMorphTarget(const VLMorphTarget* target) {
    auto at = std::find_if(morphTargets_.begin(), morphTargets_.end(),
                           [target](const auto& each) { return each.get() == target; });
    // A target not in the list leaves the selection alone, whereas an index outside the list
    // clears it.
    if (at != morphTargets_.end())
        selectMorphTargetAtIndex(static_cast<int32_t>(at - morphTargets_.begin()));
}

uint64_t VLDocument::selectedMorphTargetIndex() const {
    auto at = std::find_if(morphTargets_.begin(), morphTargets_.end(),
                           [this](const auto& each) { return each.get() == selectedMorphTarget_; });
    return selectedMorphTarget_ && at != morphTargets_.end() ? static_cast<uint64_t>(at - morphTargets_.begin())
                                                              : VLNotFound;
}

void VLDocument::setSelectedMorphTargetIndex(uint64_t index) {
    // VLNotFound, the answer for no selection, lands on -1 and selects nothing, so a stored index
    // can be handed back as it is.
    selectMorphTargetAtIndex(index < morphTargets_.size() ? static_cast<int32_t>(index) : -1);
}

// ---- targets in project time ----

_YKTimeValue VLDocument::startingTimeOfTarget(const VLMorphTarget* target) const {
    // With durations of 2, 3 and 4 s the third target starts at 5 s. The list refuses null
    // entries, so nullptr matches none and yields the full 9 s, which totalDuration relies on.
    _YKTimeValue sum = YKTimeValueZero;
    for (const auto& each : morphTargets_) {
        if (each.get() == target)
            break;
        sum = YKTimeValueAdd(sum, each->duration());
    }
    return sum;
}

_YKTimeValue VLDocument::totalDuration() const {
    return startingTimeOfTarget(nullptr);
}

double VLDocument::totalDurationInSeconds() const {
    return YKTimeValueGetSeconds(totalDuration());
}

void VLDocument::setHasPartialRendering(bool flag) {
    hasPartialRendering_ = flag;
    // Passing true again while already on resets the range too; turning it off leaves the range as
    // it was.
    if (flag) {
        renderFrom_ = 0;
        renderTo_ = static_cast<float>(totalDurationInSeconds());
    }
}

VLMorphTarget* VLDocument::morphTargetForTime(_YKTimeValue time) const {
    // The end is exclusive. With targets of 2 s and 3 s, time 2 s belongs to the second and 5 s,
    // the total duration, to none. A target of no duration is never found.
    for (const auto& target : morphTargets_)
        if (YKT_GTE(time, target->startTime()) && YKT_LT(time, target->endTime()))
            return target.get();
    return nullptr;
}

float VLDocument::editingRatioForCurrentTarget() const {
    if (!selectedMorphTarget_)
        return 0;
    return static_cast<float>(
        YKTimeValueRatio(selectedMorphTarget_->startTime(), selectedMorphTarget_->endTime(), editingTime_));
}

void VLDocument::invalidateTargetStartTimes() {
    // Every target is told, since a start is the sum of all durations ahead of it and one change
    // shifts all that follow.
    for (const auto& target : morphTargets_)
        target->invalidateStartTime();
}

// ---- background ----

void VLDocument::setUsesBackgroundColor(bool uses) {
    // Setting the same value again registers no undo step and does not mark the document edited.
    if (uses == usesBackgroundColor_)
        return;
    const bool old = usesBackgroundColor_;
    undoManager_->registerUndoWithTarget(this, [this, old] { setUsesBackgroundColor(old); });
    usesBackgroundColor_ = uses;
    didChange();
}

void VLDocument::setBackgroundColor(const std::shared_ptr<NSColor>& color) {
    if (!color)
        NSException::raise(NSInvalidArgumentException, "VLDocument: no background colour");
    // The colour object is replaced, not altered, so the step can hold the old one and find its
    // components unchanged.
    std::shared_ptr<NSColor> old = backgroundColor_;
    undoManager_->registerUndoWithTarget(this, [this, old] { setBackgroundColor(old); });
    setBackgroundColorValue(color);
    didChange();
}

void VLDocument::setBackgroundColorValue(const std::shared_ptr<NSColor>& color) {
    // Our colours hold RGB components in either space; the calibrated one is what the renderer and the
    // archive expect.
    backgroundColor_ = NSColor::colorWithCalibratedRed(color->redComponent(), color->greenComponent(),
                                                       color->blueComponent(), color->alphaComponent());
}

// ---- change propagation ----

void VLDocument::setPictureLettering(VLPictureLettering lettering) {
    pictureLettering_ = lettering;
    // The new lettering is stored before this loop, so a target that asks the document for it gets
    // the new one.
    for (const auto& target : morphTargets_)
        target->updateNames();
}

void VLDocument::didChange() {
    // Say the last save was at token 4. An edit that registers its step first is marked at 5, and
    // undoing it returns to a clean 4. An edit that registers nothing marks 4 itself, which stays
    // edited until the next save. Marking during undo or redo would spoil states that the history
    // already accounts for.
    if (!undoManager_->isUndoing() && !undoManager_->isRedoing())
        changedStates_.insert(undoManager_->changeToken());
    didChangeDisplay();
}

void VLDocument::didChangeDisplay() {
    needsDisplay_ = true;
    // The new generation is what tells the editor panes that their meshes are out of date.
    ++modelGeneration_;
    notificationCenter_->postNotificationName(VLDocumentDidChangeNotification, this);
}

void VLDocument::redrawViews() {
    needsDisplay_ = true;
    // The views redraw on the change notification; the generation stays, so the meshes are not made again.
    notificationCenter_->postNotificationName(VLDocumentDidChangeNotification, this);
}

bool VLDocument::isDocumentEdited() const {
    const uint64_t token = undoManager_->changeToken();
    // Undoing past the save also counts as edited, because the token then differs from the saved
    // one.
    return token != savedChangeToken_ || changedStates_.count(token) != 0;
}

void VLDocument::updateChangeCountCleared() {
    savedChangeToken_ = undoManager_->changeToken();
    // The marks describe changes that the saved state now contains; kept, they would make it read
    // as edited.
    changedStates_.clear();
}

void VLDocument::didChangeTextures() {
    // Setting the time to itself snaps it again, before didChange lets the views read it.
    setEditingTime(editingTime_);
    didChange();
}

void VLDocument::windowWillClose() {
    // Playback stops before the movies are unloaded, so no further step asks for their frames.
    setPlaying(false);
    for (const auto& target : morphTargets_)
        for (const auto& texture : target->textures())
            if (texture && texture->isMovieTexture())
                static_cast<PMMovieTexture&>(*texture).unloadMovie();
}
