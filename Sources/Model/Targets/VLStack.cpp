/*
 * Places one picture of a morph target in time and converts times between that picture, the
 * document's editing time and the render time. The role of a stack follows from its index compared
 * with the target's texture count, and timebase() and timebaseOffset() depend on that role. The
 * three time maps build on those two. Edits of the offset, including the end of a bracket and a
 * change of render timebase, run through setTimeOffset, which handles undo and redraw. Without a
 * target the maps return their input unchanged.
 */
#include "VLStack.h"

#include "VLRetained.h"
#include "NSCoder+PaxBase.h"
#include "NSNotificationCenter.h"
#include "NSUndoManager.h"
#include "PMTexture.h"
#include "VLDocument.h"
#include "VLMorphTarget.h"
#include "YKTimebase.h"

#include <cstdio>

// The zero timebase is kept so that timebase() hands out the same object each time for a warp
// stack that is not animated; the time maps compare timebases by pointer.
VLStack::VLStack(VLMorphTarget* target) : cachedZeroTimebase_(YKTimebase::zeroTimebase()) {
    setMorphTarget(target);
}

VLStack::~VLStack() = default;

std::shared_ptr<VLStack> VLStack::stackWithMorphTarget(VLMorphTarget* target) {
    return std::make_shared<VLStack>(target);
}

void VLStack::setMorphTarget(VLMorphTarget* target) {
    morphTarget_.set(target, target);
}

VLDocument* VLStack::document() const {
    VLMorphTarget* target = morphTarget();
    return target ? target->document() : nullptr;
}

std::shared_ptr<YKTimebase> VLStack::renderTimebase() const {
    VLMorphTarget* target = morphTarget();
    return target ? target->renderTimebase() : nullptr;
}

NSUndoManager* VLStack::undoManager() const {
    VLMorphTarget* target = morphTarget();
    return target ? target->undoManager() : nullptr;
}

std::string VLStack::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("VLStack (") + address + "), " + name_ + ", " + std::to_string(index_);
}

bool VLStack::isWarp() const {
    VLMorphTarget* target = morphTarget();
    // With three textures, index 3 is the warp stack. The count is read live, so adding or
    // removing a texture shifts the answer until the indices are set again. The sign is tested
    // before the cast, which would turn -1 into a huge number.
    return target && index_ >= 0 && static_cast<uint64_t>(index_) == target->textureCount();
}

bool VLStack::isMovie() const {
    std::shared_ptr<PMTexture> own = texture();
    return own && own->isMovieTexture();
}

bool VLStack::isLast() const {
    VLMorphTarget* target = morphTarget();
    // Means the last picture, not the last stack: with three textures index 2 is last, while the
    // warp stack at 3 is not.
    return target && static_cast<int64_t>(target->textureCount()) == static_cast<int64_t>(index_) + 1;
}

std::shared_ptr<PMTexture> VLStack::texture() const {
    VLMorphTarget* target = morphTarget();
    if (!target || index_ < 0 || static_cast<uint64_t>(index_) >= target->textureCount())
        return nullptr;
    return target->textures()[static_cast<std::size_t>(index_)];
}

std::shared_ptr<YKTimebase> VLStack::timebase() const {
    // Answered first because the warp stack has no texture to ask.
    if (isWarp())
        return animated_ ? renderTimebase() : cachedZeroTimebase_;
    std::shared_ptr<PMTexture> own = texture();
    return own ? own->timebase() : nullptr;
}

_YKTimeValue VLStack::timebaseOffset() const {
    VLMorphTarget* target = morphTarget();
    const _YKTimeValue start = target ? target->startTime() : YKTimeValueZero;
    // With a target start of 10 and an offset of 2, a picture begins at 12 and the warp stack at
    // 10.
    return isWarp() ? start : YKTimeValueAdd(start, timeOffset_);
}

void VLStack::setTimeOffset(_YKTimeValue offset) {
    if (YKT_EQ(offset, timeOffset_))
        return;
    // Within a bracket the offset follows the drag without undo. Undoing calls this setter again,
    // which registers the reverse change for redo.
    if (!manipulating_)
        if (NSUndoManager* undo = undoManager())
            undo->registerUndoWithTarget(this,
                                         [self = VLRetained(this), old = timeOffset_] { self->setTimeOffset(old); });
    timeOffset_ = offset;
    if (VLMorphTarget* target = morphTarget())
        target->didChange();
}

void VLStack::setAnimated(bool animated) {
    // Observers hear only of a real flip, so the value to come is the opposite of the one they
    // read.
    if (animated == animated_)
        return;
    // Posted before the change: observers compare the old state with the one to come.
    if (VLDocument* doc = document())
        doc->notificationCenter().postNotificationName(VLStackAnimatedDidChangeNotification, this);
    animated_ = animated;
    if (VLMorphTarget* target = morphTarget())
        target->didChange();
}

void VLStack::startManipulating() {
    manipulating_ = true;
    savedTimeOffset_ = timeOffset_;
}

void VLStack::stopManipulating() {
    manipulating_ = false;
    if (YKT_EQ(timeOffset_, savedTimeOffset_))
        return;
    const _YKTimeValue reached = timeOffset_;
    // Restored first, because setTimeOffset would return early if it found the reached value
    // already stored. An offset dragged from 1 to 4 goes back to 1, then setTimeOffset(4)
    // registers one return to 1.
    timeOffset_ = savedTimeOffset_;
    setTimeOffset(reached);
}

void VLStack::renderTimebaseChanged(const std::shared_ptr<YKTimebase>&) {
    if (std::shared_ptr<YKTimebase> render = renderTimebase())
        setTimeOffset(render->timeLowerThanOrEqualToTime(timeOffset_));
}

// ---- time maps -----------------------------------------------------------------------------------------------

static bool isUndefinedOrInfinite(_YKTimeValue t) {
    // Ordinary times and zero can be turned into seconds; every other special value is passed
    // through by the caller.
    return t.special != YKTimeSpecialNone && t.special != YKTimeSpecialZero;
}

_YKTimeValue VLStack::editingTimeFromStackTime(_YKTimeValue t) const {
    VLDocument* doc = document();
    const std::shared_ptr<YKTimebase> editing = doc ? doc->editingTimebase() : nullptr;
    if (!editing)
        return t;
    const _YKTimeValue editingOffset = doc->editingTimebaseOffset();
    const _YKTimeValue stackOffset = timebaseOffset();
    // With equal offsets, a time that already lies on the editing timebase needs no trip through
    // seconds, which could round it.
    if (YKT_EQ(editingOffset, stackOffset) && editing->isInTimebase(t))
        return t;
    if (editing == timebase() || isUndefinedOrInfinite(t))
        return t;
    // A stack time of 3 with a stack offset of 12 and an editing offset of 10 gives 5. Snapping up
    // here lets the inverse map, which snaps down, find the same stack time again: with editing
    // steps of 0.1 and stack steps of 0.25, equal offsets take 0.25 to 0.3 and back to 0.25,
    // whereas 0.2 would fall back to 0.
    return editing->timeGreaterThanOrEqualToSeconds(YKTimeValueGetSeconds(t) - YKTimeValueGetSeconds(editingOffset) +
                                                    YKTimeValueGetSeconds(stackOffset));
}

_YKTimeValue VLStack::stackTimeFromEditingTime(_YKTimeValue t) const {
    VLDocument* doc = document();
    const std::shared_ptr<YKTimebase> own = timebase();
    // The timebase is null for an unassigned stack, which has no texture.
    if (!doc || !own)
        return t;
    const std::shared_ptr<YKTimebase> editing = doc->editingTimebase();
    if (editing == own)
        return t;
    const _YKTimeValue editingOffset = doc->editingTimebaseOffset();
    const _YKTimeValue stackOffset = timebaseOffset();
    if (YKT_EQ(editingOffset, stackOffset) && own->isInTimebase(t))
        return t;
    // The inverse shift: editing time 5 with offsets 10 and 12 gives 10 + 5 - 12 = 3.
    return own->timeLowerThanOrEqualToSeconds(YKTimeValueGetSeconds(editingOffset) + YKTimeValueGetSeconds(t) -
                                              YKTimeValueGetSeconds(stackOffset));
}

_YKTimeValue VLStack::stackTimeFromRenderTime(_YKTimeValue t) const {
    const std::shared_ptr<YKTimebase> own = timebase();
    if (!own || renderTimebase() == own)
        return t;
    // Only the stack's own offset is taken off, as the editing offset plays no part in render
    // times: 15 with an offset of 12 gives 3.
    return own->timeLowerThanOrEqualToSeconds(YKTimeValueGetSeconds(t) - YKTimeValueGetSeconds(timebaseOffset()));
}

// ---- archive -------------------------------------------------------------------------------------------------

void VLStack::encodeWithCoder(NSCoder& coder) const {
    if (!coder.allowsKeyedCoding())
        return;
    VLMorphTarget* target = morphTarget();
    coder.encodeConditionalObject(target ? target->weak_from_this().lock() : nullptr, "VL_morphTarget");
    coder.encodeBool(animated_, "VL_animated");
    yk_encodeTimeValue(coder, timeOffset_, "VL_timeOffset");
}

void VLStack::initWithCoder(NSCoder& coder) {
    if (!coder.allowsKeyedCoding())
        return;
    timeOffset_ = yk_decodeTimeValueForKey(coder, "VL_timeOffset");
    animated_ = coder.decodeBool("VL_animated");
    // Unlike the transition's method of the same name, this one only stores the back pointer and
    // asks nothing of a target that may still be being read.
    setMorphTarget(coder.decodeObjectOfClass<VLMorphTarget>("VL_morphTarget").get());
    cachedZeroTimebase_ = YKTimebase::zeroTimebase();
}
