/*
 * Keeps one control point's position on every stack as a list of keyframe tracks, and turns
 * editing times into each track's stack time before reading or writing it. Coordinate calls go
 * from editing time through the curve's morph target to the stack, then to the track, which
 * interpolates, inserts or moves. While the document records, a write inserts a keyframe and the
 * curve is told; otherwise an existing keyframe moves. Edits to the track list register their
 * inverse first, then change the list, renumber the tracks and report the change. A track's index
 * must match its position, because the track finds its stack and timebase through it.
 */
#include "VLSmartPoint.h"

#include "NSArray.h"
#include "NSCoder.h"
#include "NSException.h"
#include "NSUndoManager.h"
#include "VLDocument.h"
#include "VLMorphTarget.h"
#include "VLPointOwner.h"
#include "VLRetained.h"
#include "VLStack.h"
#include "YKDebug.h"
#include "YKTimebase.h"

#include <algorithm>

// Tracks are pushed directly instead of through insertStack, so building a point registers no undo
// and sends no change notice.
VLSmartPoint::VLSmartPoint(uint64_t stackCount) {
    for (uint64_t i = 0; i < stackCount; ++i) {
        auto track = std::make_shared<VLPointStack>();
        track->setSmartPoint(this);
        stacks_.push_back(std::move(track));
    }
    updatePointStacks();
}

// The curve is set before any coordinate is written, since setCoords does nothing without one. The
// tracks are still empty here, so each write inserts a first keyframe whether or not the document
// records. The editing time is read once, so all tracks are set for the same moment.
VLSmartPoint::VLSmartPoint(const float coords[2], uint64_t stackCount, VLPointOwner* curve) : VLSmartPoint(stackCount) {
    setCurve(curve);
    const _YKTimeValue time = editingTime();
    for (uint64_t i = 0; i < stackCount; ++i)
        setCoords(coords, static_cast<int64_t>(i), time, true);
}

VLSmartPoint::~VLSmartPoint() = default;

// ---- owner chain and time mapping ----------------------------------------------------------------------------

VLDocument* VLSmartPoint::document() const {
    VLMorphTarget* target = curve() ? curve()->morphTarget() : nullptr;
    return target ? target->document() : nullptr;
}

std::shared_ptr<YKTimebase> VLSmartPoint::editingTimebase() const {
    VLDocument* doc = document();
    return doc ? doc->editingTimebase() : nullptr;
}

_YKTimeValue VLSmartPoint::editingTimebaseOffset() const {
    VLDocument* doc = document();
    return doc ? doc->editingTimebaseOffset() : YKTimeValueZero;
}

std::shared_ptr<YKTimebase> VLSmartPoint::renderTimebase() const {
    return curve() ? curve()->renderTimebase() : nullptr;
}

_YKTimeValue VLSmartPoint::startTime() const {
    VLMorphTarget* target = curve() ? curve()->morphTarget() : nullptr;
    return target ? target->startTime() : YKTimeValueZero;
}

// Each link of the chain from curve to target to stack may be absent. The two time conversions
// below then hand the time back unchanged, so a point without a curve can still be queried, with
// editing times taken as stack times.
VLStack* VLSmartPoint::targetStack(uint64_t which) const {
    VLMorphTarget* target = curve() ? curve()->morphTarget() : nullptr;
    return target ? target->stackAtIndex(which) : nullptr;
}

_YKTimeValue VLSmartPoint::timeFromEditingTime(_YKTimeValue time, uint64_t which) const {
    VLStack* stack = targetStack(which);
    return stack ? stack->stackTimeFromEditingTime(time) : time;
}

_YKTimeValue VLSmartPoint::editingTimeFromStackTime(_YKTimeValue time, uint64_t which) const {
    VLStack* stack = targetStack(which);
    return stack ? stack->editingTimeFromStackTime(time) : time;
}

// ---- tracks --------------------------------------------------------------------------------------------------

const std::shared_ptr<VLPointStack>& VLSmartPoint::stackAtIndex(uint64_t index) const {
    if (index >= stacks_.size())
        NSException::raise(NSRangeException, "point track index " + std::to_string(index) + " beyond " +
                                                 std::to_string(stacks_.size()) + " tracks");
    return stacks_[index];
}

// A negative index turns into a huge unsigned one, fails the range check in stackAtIndex and
// raises, so callers can use the result without a null test.
VLPointStack* VLSmartPoint::track(int64_t which) const {
    return stackAtIndex(static_cast<uint64_t>(which)).get();
}

std::vector<std::shared_ptr<YKTime>> VLSmartPoint::allKeyframesOfStack(uint64_t which) const {
    return stackAtIndex(which)->allKeyframes();
}

bool VLSmartPoint::holdsSameKeyframes(const VLSmartPoint& other) const {
    // The form of std::equal with both end iterators answers false when the counts differ and does
    // not read past the shorter list.
    return std::equal(stacks_.begin(), stacks_.end(), other.stacks_.begin(), other.stacks_.end(),
                      [](const auto& mine, const auto& theirs) { return mine->holdsSameKeyframes(*theirs); });
}

// Must run after every change in the order or number of tracks: a track with a stale index would
// snap its keyframes to another stack's timebase.
void VLSmartPoint::updatePointStacks() {
    for (std::size_t i = 0; i < stacks_.size(); ++i)
        stacks_[i]->setStackIndex(i);
}

void VLSmartPoint::insertStack(const std::shared_ptr<VLPointStack>& stack, uint64_t index) {
    if (!stack || index > stacks_.size())
        return;
    // Insertion and removal are each other's inverse at the same index. Undoing a removal puts
    // back the same track object with its keyframes, not a copy.
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = VLRetained(this), index] { self->removeStackAtIndex(index); });
    stack->setSmartPoint(this);
    stacks_.insert(stacks_.begin() + static_cast<std::ptrdiff_t>(index), stack);
    updatePointStacks();
    didChange();
}

void VLSmartPoint::insertNewStackAtIndex(uint64_t index) {
    // The copy arrives with the index of track 0; insertStack renumbers it to its new place.
    insertStack(stacks_.empty() ? std::make_shared<VLPointStack>() : stacks_.front()->copy(), index);
}

void VLSmartPoint::insertStacks(const std::vector<std::shared_ptr<VLPointStack>>& stacks, uint64_t index) {
    // Going backwards while inserting at one fixed index keeps the order of the list: for A, B at
    // index 2, B goes in at 2, then A at 2 pushes B to 3.
    for (auto it = stacks.rbegin(); it != stacks.rend(); ++it)
        insertStack(*it, index);
}

void VLSmartPoint::removeStackAtIndex(uint64_t index) {
    if (index >= stacks_.size())
        return;
    // This shared pointer, also captured by the undo action, keeps the track alive once it is
    // erased from the list.
    std::shared_ptr<VLPointStack> stack = stacks_[index];
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this,
                                     [self = VLRetained(this), stack, index] { self->insertStack(stack, index); });
    // The owner link is a plain pointer, so a track that lives on in an undo action must not keep
    // pointing at this point. insertStack sets it again.
    stack->setSmartPoint(nullptr);
    stacks_.erase(stacks_.begin() + static_cast<std::ptrdiff_t>(index));
    updatePointStacks();
    didChange();
}

void VLSmartPoint::removeAllStacks() {
    // Each removal registers its own undo at index 0. For A, B, C the undo actions run in reverse
    // and insert C, then B, then A at the front, which gives A, B, C again.
    for (std::size_t n = stacks_.size(); n > 0; --n)
        removeStackAtIndex(0);
}

void VLSmartPoint::discardStacksBeyond(uint64_t count) {
    if (stacks_.size() <= count)
        return;
    YKLogWarning("Discarding point stacks {{{}, {}}}", count, stacks_.size() - count);
    // Surplus tracks may have other holders, so they lose their owner before they are dropped. The
    // tracks that stay keep their positions and need no new numbers.
    for (std::size_t i = count; i < stacks_.size(); ++i)
        stacks_[i]->setSmartPoint(nullptr);
    stacks_.resize(count);
}

void VLSmartPoint::restoreStacks(std::vector<std::shared_ptr<VLPointStack>> stacks) {
    // All old tracks are released before the new ones are adopted. A track that is in both lists
    // would otherwise end up without an owner.
    for (const auto& stack : stacks_)
        stack->setSmartPoint(nullptr);
    stacks_ = std::move(stacks);
    for (const auto& stack : stacks_)
        stack->setSmartPoint(this);
    updatePointStacks();
    didChange();
}

// Carries over a single position, not the keyframes: the target track gets a new keyframe while
// recording, and otherwise has an existing one moved.
void VLSmartPoint::duplicateStackFrom(uint64_t from, uint64_t to) {
    float coords[2];
    getCoords(coords, static_cast<int64_t>(from));
    setCoords(coords, static_cast<int64_t>(to));
}

void VLSmartPoint::moveStackFrom(int64_t from, int64_t to) {
    const int64_t count = static_cast<int64_t>(stacks_.size());
    // Inserting before itself or just behind itself leaves a track where it is, so both cases
    // return without registering an undo.
    if (from < 0 || from >= count || to < 0 || to > count || to == from || to == from + 1)
        return;
    // Erasing the track shifts everything behind it down by one, so a forward move lands one lower
    // than asked. Of five tracks, moving 1 to 4 lands at 3 and its undo is a move from 3 to 1;
    // moving 3 to 1 lands at 1 and its undo is a move from 1 to 4.
    const int64_t destination = from < to ? to - 1 : to;
    const int64_t undoTo = from < to ? from : from + 1;
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(
            this, [self = VLRetained(this), destination, undoTo] { self->moveStackFrom(destination, undoTo); });
    std::shared_ptr<VLPointStack> stack = stacks_[static_cast<std::size_t>(from)];
    stacks_.erase(stacks_.begin() + from);
    stacks_.insert(stacks_.begin() + destination, stack);
    updatePointStacks();
    didChange();
}

void VLSmartPoint::reverseStacks() {
    // Reversal is its own inverse, so the undo action calls the same method.
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = VLRetained(this)] { self->reverseStacks(); });
    // The last track belongs to the warp stack and keeps its place.
    if (stacks_.size() > 2)
        std::reverse(stacks_.begin(), stacks_.end() - 1);
    updatePointStacks();
    didChange();
}

void VLSmartPoint::resetFromStack(uint64_t from, uint64_t count) {
    // Held by value, because stackAtIndex returns a reference into the list that is emptied next.
    // An index outside the tracks raises here, before anything is removed.
    std::shared_ptr<VLPointStack> kept = stackAtIndex(from);
    removeAllStacks();
    for (uint64_t i = 0; i < count; ++i)
        insertStack(kept->copy(), stacks_.size());
    updatePointStacks();
}

void VLSmartPoint::renderTimebaseChanged(const std::shared_ptr<YKTimebase>& oldTimebase) {
    for (const auto& stack : stacks_)
        stack->renderTimebaseChanged(oldTimebase);
}

void VLSmartPoint::checkAndFixTimeIntegrity() {
    for (const auto& stack : stacks_)
        stack->checkAndFixTimeIntegrity();
}

// ---- coordinates ---------------------------------------------------------------------------------------------

void VLSmartPoint::getCoords(float coords[2], int64_t which, _YKTimeValue time) const {
    track(which)->computeLocation(coords, timeFromEditingTime(time, static_cast<uint64_t>(which)));
}

void VLSmartPoint::getCoordsAtStackTime(float coords[2], int64_t which, _YKTimeValue stackTime) const {
    track(which)->computeLocation(coords, stackTime);
}

void VLSmartPoint::getCoords(float coords[2], int64_t which) const {
    getCoords(coords, which, editingTime());
}

void VLSmartPoint::setCoords(const float coords[2], int64_t which, _YKTimeValue time) {
    setCoords(coords, which, time, true);
}

void VLSmartPoint::setCoords(const float coords[2], int64_t which) {
    setCoords(coords, which, editingTime(), true);
}

void VLSmartPoint::setCoords(const float coords[2], int64_t which, _YKTimeValue time, bool notify) {
    if (!curve())
        return;
    setCoordsAtStackTime(coords, which, timeFromEditingTime(time, static_cast<uint64_t>(which)));
    // The curve hears only of keys set while recording. Moving a keyframe, or giving an empty
    // track its first one outside recording, asks nothing of the other points.
    if (notify && isRecording())
        curve()->didInsertKeyForPoint(this, static_cast<uint64_t>(which), time);
}

void VLSmartPoint::setCoordsAtStackTime(const float coords[2], int64_t which, _YKTimeValue stackTime) {
    // A point without tracks ignores the write; without this test, looking up the track would
    // raise.
    if (stacks_.empty())
        return;
    VLPointStack* stack = track(which);
    // A track without keyframes has nothing to move: its first position is always a new keyframe.
    if (isRecording() || stack->coordCount() == 0)
        stack->insertKeyframeAtTime(stackTime, coords);
    else
        stack->moveKeyframeAround(stackTime, coords);
}

void VLSmartPoint::keyInPlaceAtStackTime(int64_t which, _YKTimeValue stackTime, _YKTimeValue keyTime) {
    if (stacks_.empty())
        return;
    VLPointStack* stack = track(which);
    // A track that takes itself for another stack snaps its keys on that stack's grid, not on the one `keyTime`
    // was found on.
    if (stack->stackIndex() != static_cast<uint64_t>(which)) {
        // The given key time is dropped here. The position is read first and written back at the
        // unsnapped time, which leaves the snapping to the track itself.
        float coords[2] = {0, 0};
        getCoordsAtStackTime(coords, which, stackTime);
        setCoordsAtStackTime(coords, which, stackTime);
        return;
    }
    stack->keyInPlace(stackTime, keyTime);
}

// ---- keyframes -----------------------------------------------------------------------------------------------

bool VLSmartPoint::isKeyframe(_YKTimeValue time, int64_t which) const {
    return isKeyframeAtStackTime(timeFromEditingTime(time, static_cast<uint64_t>(which)), which);
}

bool VLSmartPoint::isKeyframeAtStackTime(_YKTimeValue stackTime, int64_t which) const {
    return track(which)->isKeyframe(stackTime);
}

bool VLSmartPoint::isKeyframeWhich(int64_t which) const {
    return isKeyframe(editingTime(), which);
}

void VLSmartPoint::removeKeyframeAtTime(_YKTimeValue time, int64_t which) {
    track(which)->removeKeyframeAtTime(timeFromEditingTime(time, static_cast<uint64_t>(which)));
}

_YKTimeValue VLSmartPoint::timeOfKeyframeAfter(_YKTimeValue time, int64_t which) const {
    const uint64_t w = static_cast<uint64_t>(which);
    // The search runs in stack time and its answer is mapped back to editing time. When no later
    // keyframe exists, it is the track's infinite time that goes through the mapping.
    return editingTimeFromStackTime(track(which)->timeOfKeyframeAfter(timeFromEditingTime(time, w)), w);
}

_YKTimeValue VLSmartPoint::timeOfKeyframeBefore(_YKTimeValue time, int64_t which) const {
    const uint64_t w = static_cast<uint64_t>(which);
    return editingTimeFromStackTime(track(which)->timeOfKeyframeBefore(timeFromEditingTime(time, w)), w);
}

std::vector<std::pair<_VLSmartCoord, _YKTimeValue>>
VLSmartPoint::keyframesInInterval(_YKTimeValue start, _YKTimeValue end, int64_t which) const {
    // The result holds copies, so callers may insert into or remove from the same track while they
    // walk through it.
    std::vector<std::pair<_VLSmartCoord, _YKTimeValue>> found;
    const bool instant = YKT_EQ(start, end);
    for (const _VLSmartCoord& record : track(which)->keyframes()) {
        const _YKTimeValue e = editingTimeFromStackTime(record.time, static_cast<uint64_t>(which));
        if (YKT_LT(e, start))
            continue;
        // Stopping at the first keyframe past the interval relies on the track being sorted by
        // time. With keyframes at 1, 2 and 3, the interval 1 to 3 gives 1 and 2, while 2 to 2
        // gives just 2.
        if (instant ? YKT_GT(e, start) : YKT_GTE(e, end))
            break;
        found.emplace_back(record, e);
    }
    return found;
}

void VLSmartPoint::copyKeyframesInTimeInterval(_YKTimeValue start, _YKTimeValue end, int64_t srcStack,
                                               int64_t dstStack) {
    VLPointStack* destination = track(dstStack);
    for (auto [record, e] : keyframesInInterval(start, end, srcStack)) {
        // Only the time is rewritten: the source's editing time becomes the destination's stack
        // time, while position and shape parameters travel unchanged.
        record.time = timeFromEditingTime(e, static_cast<uint64_t>(dstStack));
        destination->insertKeyframe(record);
    }
}

void VLSmartPoint::deleteKeyframesInTimeInterval(_YKTimeValue start, _YKTimeValue end, int64_t which) {
    VLPointStack* stack = track(which);
    // Removal uses the stored stack time, not the editing time mapped back, so the lookup cannot
    // miss through a conversion. A track keeps its last keyframe even if the interval covers them
    // all.
    for (const auto& found : keyframesInInterval(start, end, which))
        stack->removeKeyframeAtTime(found.first.time);
}

// Zero carries its own special marker, so it has to be accepted beside ordinary times. Infinite
// and undefined times are refused because the caller steps through the interval frame by frame.
static bool isOrdinaryOrZero(_YKTimeValue t) {
    return t.special == YKTimeSpecialNone || t.special == YKTimeSpecialZero;
}

void VLSmartPoint::setKeyframesInTimeInterval(_YKTimeValue start, _YKTimeValue end, int64_t srcStack,
                                              int64_t dstStack) {
    if (!isOrdinaryOrZero(start) || !isOrdinaryOrZero(end) || !YKT_LTE(start, end))
        return;
    const std::shared_ptr<YKTimebase> timebase = editingTimebase();
    const bool instant = YKT_EQ(start, end);
    _YKTimeValue t = start;
    for (;;) {
        YKLogVerbose("time {:f}", YKTimeValueGetSeconds(t));
        // Reaching the end stops the loop before a write, unless start and end are equal. With
        // frames at whole seconds, 0 to 3 writes at 0, 1 and 2, and 2 to 2 writes at 2.
        if (YKT_EQ(t, end) && !instant)
            break;
        float coords[2];
        getCoords(coords, srcStack, t);
        setCoords(coords, dstStack, t);
        _YKTimeValue next;
        // The next time must be strictly later, or the loop might never finish. Without a timebase
        // only the start is written.
        if (!timebase || !timebase->getTimeAfter(next, t) || !YKT_GT(next, t))
            break;
        t = next;
        if (!YKT_LTE(t, end))
            break;
    }
}

void VLSmartPoint::createKeyframesInTimeInterval(_YKTimeValue start, _YKTimeValue end, int64_t which) {
    VLPointStack* stack = track(which);
    const uint64_t w = static_cast<uint64_t>(which);
    const _YKTimeValue stackEnd = timeFromEditingTime(end, w);
    _YKTimeValue s = timeFromEditingTime(start, w);
    VLStack* owner = targetStack(w);
    const std::shared_ptr<YKTimebase> timebase = owner ? owner->timebase() : nullptr;
    // Steps along the stack's own frames, where setKeyframesInTimeInterval follows editing frames.
    // The first pass always keys the start; later passes need a timebase, a strictly later frame
    // and one still before the end.
    for (bool first = true;; first = false) {
        if (!first) {
            _YKTimeValue next;
            if (YKT_EQ(start, end) || !timebase || !timebase->getTimeAfter(next, s) || !YKT_GT(next, s) ||
                !YKT_LT(next, stackEnd))
                break;
            s = next;
        }
        float location[2];
        // Each position is computed after the earlier keys went in, and is then inserted whether
        // or not the document records.
        stack->computeLocation(location, s);
        stack->insertKeyframeAtTime(s, location);
    }
}

void VLSmartPoint::setWarpKeyframeAtTime(_YKTimeValue time, int64_t stackA, const NSRect& rectA, int64_t stackB,
                                         const NSRect& rectB, float ratio) {
    if (stacks_.empty())
        return;
    float p[2], q[2], result[2];
    getCoords(p, stackA, time);
    getCoords(q, stackB, time);
    const double origin[2][2] = {{rectA.origin.x, rectA.origin.y}, {rectB.origin.x, rectB.origin.y}};
    const double size[2][2] = {{rectA.size.width, rectA.size.height}, {rectB.size.width, rectB.size.height}};
    for (int axis = 0; axis < 2; ++axis) {
        // Scales a normalised position into its rectangle before blending. For example 0.5 in a
        // width of 200 from 10 gives 110, and 0.25 in a width of 400 from 0 gives 100; a ratio of
        // 0.25 blends them to 0.75 x 110 + 0.25 x 100 = 107.5.
        const float mappedP = static_cast<float>(p[axis] * size[0][axis] + origin[0][axis]);
        const float mappedQ = static_cast<float>(q[axis] * size[1][axis] + origin[1][axis]);
        result[axis] = static_cast<float>((1.0 - ratio) * mappedP + static_cast<double>(ratio) * mappedQ);
    }
    setCoords(result, static_cast<int64_t>(stacks_.size() - 1));
}

// ---- copying and archive -------------------------------------------------------------------------------------

std::shared_ptr<VLPoint> VLSmartPoint::copy() const {
    auto point = std::make_shared<VLSmartPoint>(0);
    point->stacks_.reserve(stacks_.size());
    for (const auto& stack : stacks_) {
        std::shared_ptr<VLPointStack> copied = stack->copy();
        // A copied track still names the original point as its owner, so it is redirected here.
        // Its stack index is copied too and already fits, as the order is the same.
        copied->setSmartPoint(point.get());
        point->stacks_.push_back(std::move(copied));
    }
    return point;
}

void VLSmartPoint::encodeWithCoder(NSCoder& coder) const {
    VLPoint::encodeWithCoder(coder);
    if (coder.allowsKeyedCoding())
        coder.encodeArray(stacks_, "VL_stacks");
}

void VLSmartPoint::initWithCoder(NSCoder& coder) {
    VLPoint::initWithCoder(coder);
    // Tracks are gathered in a local list first, so a decoding error that raises leaves the
    // point's present tracks in place.
    std::vector<std::shared_ptr<VLPointStack>> stacks;
    if (coder.allowsKeyedCoding()) {
        stacks = coder.decodeArrayOfClass<VLPointStack>("VL_stacks");
    } else {
        auto array = std::dynamic_pointer_cast<NSArray>(coder.decodeObject());
        if (!array)
            NSException::raise(NSInvalidUnarchiveOperationException, "VLSmartPoint: the point tracks are no array");
        for (const NSObjectPtr& element : array->objects()) {
            auto stack = std::dynamic_pointer_cast<VLPointStack>(element);
            // The cast gives null for an empty element as well as for an object of another class,
            // and both raise.
            if (!stack)
                NSException::raise(NSInvalidUnarchiveOperationException, "VLSmartPoint: a point track is no track");
            stacks.push_back(std::move(stack));
        }
    }
    for (const auto& stack : stacks)
        stack->setSmartPoint(this);
    stacks_ = std::move(stacks);
    // A track keys on its own stack's times from the start: a point read from the clipboard is written before any
    // document load renumbers the tracks.
    updatePointStacks();
}
