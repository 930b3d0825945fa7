/*
 * Keeps a morph target's pictures, stacks, curves and transitions in step with each other. The
 * picture list and the stack list run in parallel by index, with one extra stack, for the warp, at
 * the end. An edit of the picture list registers its undo step first, resets the stack indexes,
 * changes both lists, renumbers the stacks and points, brings the transitions into line and only
 * then announces the change. Time base, undo manager and editing time come from the document;
 * without one the target still works, with null or zero in their place and no undo.
 */
#include "VLMorphTarget.h"

#include "NSException.h"
#include "VLCurve.h"
#include "VLSmartPoint.h"
#include "NSUndoManager.h"
#include "VLDocument.h"
#include "VLModelStrings.h"
#include "VLRetained.h"
#include "VLMorphTransition.h"
#include "VLStack.h"
#include "VLUndoRegistrationPause.h"
#include "YKTimebase.h"

#include <algorithm>

namespace {

// An image channel is the index of its picture, so these are the values that shift when pictures
// come or go. Negative values and VLWarpChannel stay put.
bool isImageChannel(int32_t channel) {
    return channel >= 0 && channel < VLWarpChannel;
}

} // namespace

// While textures_ is empty this makes just the warp stack, so stacks_ has its last entry from the
// start.
VLMorphTarget::VLMorphTarget() {
    createStacksFromTextures();
}

VLMorphTarget::~VLMorphTarget() = default;

// The document is set before anything else because the time base and the picture lettering are
// asked from it. A null document is accepted and leaves the duration at its initial value.
std::shared_ptr<VLMorphTarget> VLMorphTarget::targetWithDocument(VLDocument* document) {
    auto target = std::make_shared<VLMorphTarget>();
    target->setDocument(document);
    // Made again now that the target is held by a shared_ptr, so that the stacks' back references track it.
    target->createStacksFromTextures();
    // Five seconds, moved to the nearest time of the render time base. Written straight to the
    // field, since setDuration would register an undo step for a target just being made.
    if (document)
        target->duration_ = document->renderTimebase()->timeNearestToSeconds(5.0);
    target->createDefaultLayer();
    // A new target shows the placeholder until the user gives it a picture.
    target->restorePlaceholderIfEmpty();
    target->invalidateStartTime();
    return target;
}

// ---- document hooks ------------------------------------------------------------------------------------------

NSUndoManager* VLMorphTarget::undoManager() const {
    // Null without a document; the edits below test for that and then go ahead without an undo
    // step.
    return document_ ? document_->undoManager() : nullptr;
}

std::shared_ptr<YKTimebase> VLMorphTarget::renderTimebase() const {
    return document_ ? document_->renderTimebase() : nullptr;
}

_YKTimeValue VLMorphTarget::editingTime() const {
    return document_ ? document_->editingTime() : YKTimeValueZero;
}

void VLMorphTarget::didChange() {
    if (document_)
        document_->didChange();
}

void VLMorphTarget::didChangeSelection() {
    if (document_)
        document_->didChangeDisplay();
}

// ---- timing --------------------------------------------------------------------------------------------------

void VLMorphTarget::setDuration(_YKTimeValue duration) {
    // The step calls setDuration again, which registers the duration it replaces in turn; that is
    // how redo works.
    if (NSUndoManager* undo = undoManager()) {
        undo->registerUndoWithTarget(this, [self = VLRetained(this), old = duration_] { self->setDuration(old); });
    }
    duration_ = duration;
    // Start times are cached in each target, and a new length here can move others. The caches are
    // dropped before didChange, so that nobody notified reads an old one.
    if (document_)
        document_->invalidateTargetStartTimes();
    didChange();
}

// An undefined time marks the cache as empty. Without a document, zero is cached like any other
// answer and stays until the cache is invalidated.
_YKTimeValue VLMorphTarget::startTime() {
    if (cachedStartTime_.special == YKTimeSpecialUndefined)
        cachedStartTime_ = document_ ? document_->startingTimeOfTarget(this) : YKTimeValueZero;
    return cachedStartTime_;
}

_YKTimeValue VLMorphTarget::endTime() {
    return YKTimeValueAdd(startTime(), duration_);
}

// Entry 0 is the render time base, null without a document; then comes one entry per movie, in
// picture order. For still, movie, still, movie the list has three entries, and entry 2 belongs to
// picture 3.
std::vector<std::shared_ptr<YKTimebase>> VLMorphTarget::timebases() const {
    std::vector<std::shared_ptr<YKTimebase>> list{renderTimebase()};
    for (const auto& texture : textures_)
        if (texture->isMovieTexture())
            list.push_back(texture->timebase());
    return list;
}

std::vector<_YKTimeValue> VLMorphTarget::timebaseOffsets() const {
    std::vector<_YKTimeValue> list{YKTimeValueZero};
    // Same order and length as timebases(): a movie without a stack still adds a zero, as leaving
    // it out would shift the offsets of the movies after it.
    for (std::size_t i = 0; i < textures_.size(); ++i)
        if (textures_[i]->isMovieTexture())
            list.push_back(i < stacks_.size() ? stacks_[i]->timeOffset() : YKTimeValueZero);
    return list;
}

// The entries of timebases() and timebaseOffsets() at the current index, found without building the lists: every
// point asks for them at each of its lookups, many thousand times a frame.
namespace {
/// The index in `textures` of the `ordinal`-th movie texture (counted from 1), or -1.
std::ptrdiff_t movieTextureIndex(const std::vector<std::shared_ptr<PMTexture>>& textures, int64_t ordinal) {
    int64_t movies = 0;
    // The count rises on movies alone, because the second test runs only when the first holds. For
    // still, movie, still, movie and ordinal 2, it is 1 at index 1 and reaches 2 at index 3, which
    // is returned.
    for (std::size_t i = 0; i < textures.size(); ++i)
        if (textures[i]->isMovieTexture() && ++movies == ordinal)
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}
} // namespace

// Index 0 means the render time base, and an index past the last movie falls back to it as well.
std::shared_ptr<YKTimebase> VLMorphTarget::currentTimebase() const {
    const std::ptrdiff_t movie = currentTimebaseIndex_ > 0 ? movieTextureIndex(textures_, currentTimebaseIndex_) : -1;
    return movie >= 0 ? textures_[static_cast<std::size_t>(movie)]->timebase() : renderTimebase();
}

_YKTimeValue VLMorphTarget::currentTimebaseOffset() const {
    const std::ptrdiff_t movie = currentTimebaseIndex_ > 0 ? movieTextureIndex(textures_, currentTimebaseIndex_) : -1;
    return movie >= 0 && static_cast<std::size_t>(movie) < stacks_.size()
               ? stacks_[static_cast<std::size_t>(movie)]->timeOffset()
               : YKTimeValueZero;
}

// ---- textures and stacks -------------------------------------------------------------------------------------

void VLMorphTarget::insertObjectInTexturesAtIndex(const std::shared_ptr<PMTexture>& texture, uint64_t index) {
    if (!texture)
        NSException::raise(NSInvalidArgumentException, "VLMorphTarget: no texture to insert");
    // An index equal to the count is allowed and appends the picture.
    if (index > textures_.size())
        NSException::raise(NSRangeException, "VLMorphTarget: texture index beyond the texture count");
    // The transitions are laid out anew below, so the step puts back the whole state it replaces rather than each
    // change's inverse. It is registered first: every change notice of this edit belongs to it.
    VLUndoRegistrationPause pause(registerTextureListUndo());
    // Taken before the lists change, because layOutTransitionsKeeping needs the arrangement as it
    // was.
    const PictureTransitions before = pictureTransitions();
    // Every point gains its track for the new stack first, so that tracks and stacks line up again below.
    for (const auto& curve : curves_)
        curve->insertNewStackAtIndex(index);
    prepareUpdateStacks();
    textures_.insert(textures_.begin() + static_cast<std::ptrdiff_t>(index), texture);
    // The lock succeeds only while a shared_ptr holds the target; otherwise the texture is left
    // without this delegate.
    if (auto self = std::dynamic_pointer_cast<PMTextureChangeDelegate>(weak_from_this().lock()))
        texture->setChangeDelegate(self);
    hasRealTexture_ = true;
    // The count already includes the new picture, so this is the first one: editor 0 shows it and
    // editor 1 shows the warp.
    if (textures_.size() == 1) {
        editorChannels_ = {{0, 0}, {1, VLWarpChannel}};
    } else {
        // Editor 1 shows the new image; the others keep showing the same images.
        for (auto& [editor, channel] : editorChannels_)
            if (editor != 1 && isImageChannel(channel) && static_cast<uint64_t>(channel) >= index)
                ++channel;
        setChannelForEditor(static_cast<int32_t>(index), 1);
    }
    // A texture inserted again brings its stack (and so its offset and animation state) back.
    auto stack = std::dynamic_pointer_cast<VLStack>(texture->attachmentForKey("stack"));
    if (!stack)
        stack = VLStack::stackWithMorphTarget(this);
    // A stack brought back by its texture may still refer to another target, so it is tied to this
    // one in either case.
    stack->setMorphTarget(this);
    // The index is at most the old picture count, which is the warp stack's place, so the warp
    // stack stays last. With two pictures, index 2 puts the new stack between the second picture's
    // and the warp's.
    stacks_.insert(stacks_.begin() + static_cast<std::ptrdiff_t>(index), stack);
    updateStacksFromTextures();
    layOutTransitionsKeeping(before);
    didChange();
}

void VLMorphTarget::removeObjectFromTexturesAtIndex(uint64_t index) {
    if (index >= textures_.size() || index >= stacks_.size())
        NSException::raise(NSRangeException, "VLMorphTarget: texture index beyond the texture count");
    // One step that puts back the whole state, as an insertion's does: the image, its stack, every point's track
    // for it and the transitions as they were.
    VLUndoRegistrationPause pause(registerTextureListUndo());
    const PictureTransitions before = pictureTransitions();
    prepareUpdateStacks();
    auto texture = textures_[index];
    texture->unloadFromAllPools();
    // The texture may live on elsewhere, for instance in the undo step; its later changes are not
    // to be reported to this target.
    texture->setChangeDelegate(nullptr);
    textures_.erase(textures_.begin() + static_cast<std::ptrdiff_t>(index));
    // Editors showing later images move down with them, and one showing the image removed goes to the one
    // before it (the first image's to the next): no editor is left on a channel without an image.
    for (auto& [editor, channel] : editorChannels_)
        if (isImageChannel(channel) && static_cast<uint64_t>(channel) >= index && channel > 0)
            --channel;
    stacks_.erase(stacks_.begin() + static_cast<std::ptrdiff_t>(index));
    for (const auto& curve : curves_)
        curve->removeStackAtIndex(index);
    updateStacksFromTextures();
    layOutTransitionsKeeping(before);
    didChange();
}

// Index textures_.size() gives the warp stack; anything beyond gives null, including a -1 from
// stackForChannel once it is converted to unsigned.
VLStack* VLMorphTarget::stackAtIndex(uint64_t index) const {
    return index < stacks_.size() ? stacks_[index].get() : nullptr;
}

VLStack* VLMorphTarget::warpStack() const {
    return stacks_.empty() ? nullptr : stacks_.back().get();
}

// All stacks but the last. The test for an empty list matters because end() - 1 would be invalid
// there.
std::vector<std::shared_ptr<VLStack>> VLMorphTarget::textureStacks() const {
    return stacks_.empty() ? std::vector<std::shared_ptr<VLStack>>{}
                           : std::vector<std::shared_ptr<VLStack>>(stacks_.begin(), stacks_.end() - 1);
}

// Replaces every stack with a new one, so whatever the old ones held is gone. Edits of an existing
// target insert and erase single stacks instead.
void VLMorphTarget::createStacksFromTextures() {
    stacks_.clear();
    for (const auto& texture : textures_) {
        auto stack = VLStack::stackWithMorphTarget(this);
        // The attachment lets the texture carry its stack along, which
        // insertObjectInTexturesAtIndex looks for when a texture returns.
        texture->setAttachment(stack, "stack");
        stacks_.push_back(std::move(stack));
    }
    stacks_.push_back(VLStack::stackWithMorphTarget(this));
    updateStacksFromTextures();
}

// Clears the old indexes so that no stack claims a place while the lists are being changed.
// updateStacksFromTextures must follow; a stack removed in between is not reached by it and keeps
// -1.
void VLMorphTarget::prepareUpdateStacks() {
    for (const auto& stack : stacks_)
        stack->setIndex(-1);
}

// Must run after textures_ and stacks_ have both been changed, since it takes every index and name
// from the position in the lists.
void VLMorphTarget::updateStacksFromTextures() {
    for (std::size_t i = 0; i < textures_.size() && i < stacks_.size(); ++i) {
        stacks_[i]->setIndex(static_cast<int32_t>(i));
        stacks_[i]->setName(channelNameAtIndex(i));
        textures_[i]->setAttachment(stacks_[i], "stack");
    }
    if (!stacks_.empty()) {
        // The warp stack's index is the picture count: 2 with two pictures, after 0 and 1.
        stacks_.back()->setIndex(static_cast<int32_t>(textures_.size()));
        stacks_.back()->setName(VLLocalizedString("channel_warp"));
    }
    // A movie's timebase is named after its place, as its stack is.
    updateTimebaseNamesFromTextures();
    for (const auto& point : allPoints())
        if (auto smart = std::dynamic_pointer_cast<VLSmartPoint>(point)) {
            // Tracks past the last stack go first, so that the update after it works with no more
            // tracks than there are stacks.
            smart->discardStacksBeyond(stacks_.size());
            smart->updatePointStacks();
        }
    // Posted last, when indexes, names and points agree again, because observers may read them at
    // once.
    if (VLDocument* doc = document())
        doc->notificationCenter().postNotificationName(VLMorphTargetStacksDidChangeNotification, this);
}

// Here `to` is a gap in the list before the move, from 0 to the count. The gaps on either side of
// the picture, `from` and `from + 1`, would leave it in place, so they do nothing and register no
// undo step.
void VLMorphTarget::moveTextureFrom(int64_t from, int64_t to) {
    const int64_t count = static_cast<int64_t>(textures_.size());
    if (from < 0 || to < 0 || from >= count || to > count || to == from || to == from + 1)
        return;
    // Taking the picture out moves the later gaps down by one. Moving 0 to gap 3 in A B C D gives
    // destination 2 and B C A D; moving 3 to gap 1 needs no correction and gives A D B C.
    const int64_t destination = from < to ? to - 1 : to;
    // Transitions go to other places, and some are made or left out: the step puts back the whole state, as an
    // added image's does (a move back would make new transitions where the user's were).
    VLUndoRegistrationPause pause(registerTextureListUndo());
    const PictureTransitions before = pictureTransitions();
    prepareUpdateStacks();
    auto texture = textures_[static_cast<std::size_t>(from)];
    textures_.erase(textures_.begin() + from);
    textures_.insert(textures_.begin() + destination, texture);
    // The stack makes the same move as its picture. The destination is at most the last picture's
    // index, so the warp stack stays at the end.
    auto stack = stacks_[static_cast<std::size_t>(from)];
    stacks_.erase(stacks_.begin() + from);
    stacks_.insert(stacks_.begin() + destination, stack);
    updateStacksFromTextures();
    keepTransitionsOfMovedPictures(before);
    didChange();
}

std::string VLMorphTarget::channelSuffixForIndex(uint64_t index, VLPictureLettering lettering) {
    std::string suffix;
    if (lettering == VLPictureLettering::afterZComesBA) {
        // Base 26 with A as zero: "BA", "BB" ... follow "Z", and past "ZZ" the names stay letters.
        do {
            // Letters are put in front, lowest digit first. Index 26 gives "A" with 1 left over,
            // then "B", hence "BA"; index 0 still gives "A" because the body runs before the test.
            suffix.insert(suffix.begin(), static_cast<char>('A' + index % 26));
            index /= 26;
        } while (index > 0);
        return suffix;
    }
    // Base 26 without a zero digit: "AA" follows "Z", "AAA" follows "ZZ".
    for (uint64_t rest = index + 1; rest > 0; rest = (rest - 1) / 26)
        suffix.insert(suffix.begin(), static_cast<char>('A' + (rest - 1) % 26));
    return suffix;
}

std::string VLMorphTarget::channelSuffixForIndex(uint64_t index) const {
    return channelSuffixForIndex(index, document_ ? document_->pictureLettering() : VLPictureLettering::afterZComesAA);
}

// Renames without touching indexes, attachments or point tracks, as is enough when the lettering
// changes. The warp stack carries no letter and is left out.
void VLMorphTarget::updateNames() {
    for (std::size_t i = 0; i < textures_.size() && i < stacks_.size(); ++i)
        stacks_[i]->setName(channelNameAtIndex(i));
    updateTimebaseNamesFromTextures();
    updateTransitionNames();
    if (document_)
        document_->notificationCenter().postNotificationName(VLMorphTargetStacksDidChangeNotification, this);
}

// Stills and movies share one run of letters: a still followed by a movie get A and B, not A
// twice.
std::string VLMorphTarget::channelNameAtIndex(uint64_t index) const {
    const bool movie = index < textures_.size() && textures_[index]->isMovieTexture();
    return VLLocalizedString(movie ? "channel_movie" : "channel_image") + " " + channelSuffixForIndex(index);
}

// ---- editor channels ----------------------------------------------------------------------------------------

int32_t VLMorphTarget::channelForEditor(int32_t editor) const {
    // Looked up with find, so that asking for an unknown editor adds no entry; such an editor
    // counts as showing the preview.
    auto found = editorChannels_.find(editor);
    return found == editorChannels_.end() ? VLPreviewChannel : found->second;
}

int64_t VLMorphTarget::stackForChannel(int32_t channel) const {
    if (channel == VLPreviewChannel)
        return -1;
    if (channel == VLWarpChannel)
        return static_cast<int64_t>(stacks_.size()) - 1;
    // An image channel is its own stack index and is passed on without a range test; stackAtIndex
    // does that test.
    return channel;
}

std::shared_ptr<PMTexture> VLMorphTarget::textureForChannel(int32_t channel) const {
    return channel >= 0 && static_cast<uint64_t>(channel) < textures_.size() ? textures_[static_cast<std::size_t>(channel)]
                                                                              : nullptr;
}

std::vector<std::string> VLMorphTarget::editorChannelNames() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < textures_.size(); ++i)
        names.push_back(channelNameAtIndex(i));
    // An empty name separates the pictures from the two fixed channels, so positions after the
    // pictures are not channel numbers. With two pictures, 2 is the empty entry, 3 the warp and 4
    // the preview.
    names.emplace_back();
    names.push_back(VLLocalizedString("channel_warp"));
    names.push_back(VLLocalizedString("channel_preview"));
    return names;
}

// ---- transitions ---------------------------------------------------------------------------------------------

std::vector<std::shared_ptr<VLMorphTransition>> VLMorphTarget::transitions() const {
    // Morph transitions come first, then warp transitions. The selected indexes count along this
    // joined list, so the order must match transitionAtIndex.
    std::vector<std::shared_ptr<VLMorphTransition>> list(morphTransitions_);
    list.insert(list.end(), warpTransitions_.begin(), warpTransitions_.end());
    return list;
}

const std::shared_ptr<VLMorphTransition>& VLMorphTarget::transitionAtIndex(uint64_t index) const {
    // The method returns a reference, so the null answer needs an object that outlives the call.
    static const std::shared_ptr<VLMorphTransition> none;
    if (index < morphTransitions_.size())
        return morphTransitions_[index];
    // Goes on counting in the warp list: with two morph transitions, index 3 becomes warp
    // transition 1.
    index -= morphTransitions_.size();
    return index < warpTransitions_.size() ? warpTransitions_[index] : none;
}

std::shared_ptr<VLMorphTransition> VLMorphTarget::lastTransition() const {
    if (!warpTransitions_.empty())
        return warpTransitions_.back();
    return morphTransitions_.empty() ? nullptr : morphTransitions_.back();
}

void VLMorphTarget::renderTimebaseChanged(const std::shared_ptr<YKTimebase>& oldTimebase) {
    invalidateStartTime();
    // Rounded down to a time of the new time base, so the target does not grow. Going through
    // setDuration also registers an undo step and drops the cached start times.
    if (const std::shared_ptr<YKTimebase> render = renderTimebase())
        setDuration(render->timeLowerThanOrEqualToTime(duration_));
    for (const auto& transition : transitions())
        transition->renderTimebaseChanged(oldTimebase);
    for (const auto& stack : stacks_)
        stack->renderTimebaseChanged(oldTimebase);
    for (const auto& curve : curves_)
        curve->renderTimebaseChanged(oldTimebase);
}

void VLMorphTarget::updateTransitionNames() {
    // Morph transition k leads from picture k to picture k + 1, so its name takes both letters.
    // Warp transitions are numbered from 1 instead.
    for (std::size_t k = 0; k < morphTransitions_.size(); ++k)
        morphTransitions_[k]->setName(VLLocalizedString("morph") + " " + channelSuffixForIndex(k) +
                                      VLLocalizedString("blend_to") + channelSuffixForIndex(k + 1));
    for (std::size_t k = 0; k < warpTransitions_.size(); ++k)
        warpTransitions_[k]->setName(VLLocalizedString("warp") + " " + std::to_string(k + 1));
}

// Null unless exactly one transition is selected, and also when the one index lies beyond the
// list.
std::shared_ptr<VLMorphTransition> VLMorphTarget::selectedTransition() const {
    if (selectedTransitionIndexes_.size() != 1)
        return nullptr;
    return transitionAtIndex(*selectedTransitionIndexes_.begin());
}

void VLMorphTarget::setSelectedTransition(const VLMorphTransition* transition) {
    if (!transition) {
        setSelectedTransitionIndexes({});
        return;
    }
    auto list = transitions();
    // Compared by address in the joined list, so the position found is the index that
    // transitionAtIndex understands.
    auto at = std::find_if(list.begin(), list.end(), [&](const auto& t) { return t.get() == transition; });
    if (at == list.end())
        NSException::raise("Not a valid transition");
    setSelectedTransitionIndexes({static_cast<uint64_t>(at - list.begin())});
}

void VLMorphTarget::setSelectedTransitionIndexes(std::set<uint64_t> indexes) {
    // Setting the same selection again posts nothing, so observers are told of real changes only.
    if (indexes == selectedTransitionIndexes_)
        return;
    selectedTransitionIndexes_ = std::move(indexes);
    if (VLDocument* doc = document())
        doc->notificationCenter().postNotificationName(VLSelectedTransitionDidChangeNotification, this);
}

void VLMorphTarget::addNewWarpTransition() {
    auto transition = std::make_shared<VLMorphTransition>();
    transition->setEndTime(duration_);
    if (!warpTransitions_.empty()) {
        const auto& last = warpTransitions_.back();
        // A gap after the last warp transition is filled: with a target of 5 seconds and a last
        // one from 0 to 3, the new one runs from 3 to 5.
        if (YKT_LT(last->endTime(), duration_)) {
            transition->setStartTime(last->endTime());
        } else {
            // Without a gap the last one gives up its second half. From 0 to 5 seconds the half is
            // 2.5, rounded down to a render time; the last one ends there and the new one starts
            // there, so they meet exactly.
            const _YKTimeValue half = YKTimeValueAdd(
                last->startTime(), YKTimeValueMultiply(YKTimeValueSubtract(last->endTime(), last->startTime()), 0.5));
            const std::shared_ptr<YKTimebase> render = renderTimebase();
            const _YKTimeValue middle = render ? render->timeLowerThanOrEqualToTime(half) : half;
            last->setEndTime(middle);
            transition->setStartTime(middle);
        }
    }
    transition->setMorphTarget(this);
    undoableInsertWarpTransition(transition, warpTransitions_.size());
    updateTransitionNames();
}

void VLMorphTarget::removeWarpTransition(const VLMorphTransition* transition) {
    auto at = std::find_if(warpTransitions_.begin(), warpTransitions_.end(),
                           [&](const auto& t) { return t.get() == transition; });
    if (transition && at != warpTransitions_.end())
        undoableRemoveWarpTransitionAtIndex(static_cast<uint64_t>(at - warpTransitions_.begin()));
    // Cleared even when nothing was removed. After a removal the later transitions have moved
    // down, and the old indexes would select others.
    setSelectedTransitionIndexes({});
}

void VLMorphTarget::undoableInsertWarpTransition(const std::shared_ptr<VLMorphTransition>& transition, uint64_t index) {
    if (!transition || index > warpTransitions_.size())
        NSException::raise(NSRangeException, "VLMorphTarget: warp transition index beyond the list");
    // Insertion and removal each register the other as their inverse, so undo and redo go back and
    // forth between them.
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(
            this, [self = VLRetained(this), index] { self->undoableRemoveWarpTransitionAtIndex(index); });
    warpTransitions_.insert(warpTransitions_.begin() + static_cast<std::ptrdiff_t>(index), transition);
    didChange();
}

void VLMorphTarget::undoableRemoveWarpTransitionAtIndex(uint64_t index) {
    if (index >= warpTransitions_.size())
        NSException::raise(NSRangeException, "VLMorphTarget: warp transition index beyond the list");
    // Copied before the erase, so that the undo step holds the transition and puts the same object
    // back with its settings.
    auto transition = warpTransitions_[index];
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = VLRetained(this), transition, index] {
            self->undoableInsertWarpTransition(transition, index);
        });
    warpTransitions_.erase(warpTransitions_.begin() + static_cast<std::ptrdiff_t>(index));
    didChange();
}

std::vector<std::shared_ptr<VLPoint>> VLMorphTarget::allPoints() const {
    return VLCurve::pointsFromCurves(curves_);
}

std::vector<std::shared_ptr<VLCurve>> VLMorphTarget::selectedCurves() const {
    std::vector<std::shared_ptr<VLCurve>> selected;
    // Selected indexes beyond the curve list are skipped, so the result can be shorter than the
    // selection.
    for (uint64_t index : selectedCurveIndices_)
        if (index < curves_.size())
            selected.push_back(curves_[index]);
    return selected;
}
