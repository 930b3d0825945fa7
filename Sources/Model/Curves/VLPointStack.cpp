/*
 * Keeps one track of keyframes for a smart point, sorted by time, and computes the position
 * between them with a tension, continuity and bias spline. Edits snap the time to the timebase of
 * the track's stack, register their inverse, change the array and end in didChange, which drops
 * the cached position and passes the news up to the smart point. When a timebase changes, the keys
 * are moved onto its legal times and those that collide are merged. The archive part writes
 * big-endian records and also reads an older layout of plain floats.
 */
#include "VLPointStack.h"

#include "VLRetained.h"
#include "NSCoder.h"
#include "NSException.h"
#include "NSNotificationCenter.h"
#include "NSUndoManager.h"
#include "VLDocument.h"
#include "VLSmartPoint.h"
#include "VLStack.h"
#include "YKDebug.h"
#include "YKTime.h"
#include "YKTimebase.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

// Copies the value's bits into an unsigned integer of the same size and writes them out by
// shifting, highest byte first, so the result does not depend on the byte order of the machine.
// The 32-bit value 1000 (0x3E8) becomes 00 00 03 E8.
template <class T> void putBigEndian(uint8_t* out, T value) {
    using U = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
    U bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (std::size_t i = 0; i < sizeof bits; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * (sizeof bits - 1 - i)));
}

template <class T> T getBigEndian(const uint8_t* in) {
    using U = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
    // Starts at zero because the loop shifts the earlier bytes up and adds the next one below
    // them: 00 00 03 E8 builds 0x3, then 0x3E8, which is 1000.
    U bits = 0;
    for (std::size_t i = 0; i < sizeof bits; ++i)
        bits = static_cast<U>((bits << 8) | in[i]);
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

/// Bit for bit (a zero of the other sign, or another spelling of the same time, is another record).
bool sameRecord(const _VLSmartCoord& a, const _VLSmartCoord& b) {
    // Compared field by field rather than as one block, so padding between the fields of the
    // record cannot make equal records differ.
    return std::memcmp(&a.time, &b.time, sizeof a.time) == 0 &&
           std::memcmp(a.location, b.location, sizeof a.location) == 0 &&
           std::memcmp(a.catmull, b.catmull, sizeof a.catmull) == 0;
}

// Recognises a time whose three fields are zero, time scale included; initWithCoder replaces it by
// YKTimeValueZero.
bool isLegacyZero(const _YKTimeValue& t) {
    return t.timeValue == 0 && t.timeScale == 0 && t.special == 0;
}

} // namespace

// The layout is fixed by these offsets: time value at 0 (8 bytes), time scale at 8, special at 12,
// the position at 16 and 20, the three spline values at 24, 28 and 32, which makes 36 bytes.
// VLSmartCoordFromArchive reads the same offsets, so the two must change together, and existing
// archives depend on both.
void VLSmartCoordToArchive(const _VLSmartCoord& record, uint8_t bytes[VLSmartCoordArchiveSize]) {
    putBigEndian(bytes + 0, record.time.timeValue);
    putBigEndian(bytes + 8, record.time.timeScale);
    putBigEndian(bytes + 12, record.time.special);
    putBigEndian(bytes + 16, record.location[0]);
    putBigEndian(bytes + 20, record.location[1]);
    for (int k = 0; k < 3; ++k)
        putBigEndian(bytes + 24 + 4 * k, record.catmull[k]);
}

_VLSmartCoord VLSmartCoordFromArchive(const uint8_t bytes[VLSmartCoordArchiveSize]) {
    _VLSmartCoord record;
    record.time.timeValue = getBigEndian<int64_t>(bytes + 0);
    record.time.timeScale = getBigEndian<int32_t>(bytes + 8);
    record.time.special = getBigEndian<uint32_t>(bytes + 12);
    record.location[0] = getBigEndian<float>(bytes + 16);
    record.location[1] = getBigEndian<float>(bytes + 20);
    for (int k = 0; k < 3; ++k)
        record.catmull[k] = getBigEndian<float>(bytes + 24 + 4 * k);
    return record;
}

VLPointStack::VLPointStack(int64_t capacity) {
    // A capacity below 4, zero and negative ones included, becomes 4.
    int64_t wanted = std::max<int64_t>(capacity, 4);
    try {
        // capacity_ is a 32-bit count, so a larger request is thrown into the handler below and
        // fails with the same message as a real lack of memory.
        if (wanted > INT32_MAX)
            throw std::bad_alloc();
        coords_.reserve(static_cast<std::size_t>(wanted));
    } catch (const std::bad_alloc&) {
        NSException::raise("Not enough memory");
    } catch (const std::length_error&) {
        NSException::raise("Not enough memory");
    }
    capacity_ = static_cast<int32_t>(wanted);
}

VLPointStack::~VLPointStack() = default;

void VLPointStack::setSmartPoint(VLSmartPoint* point) {
    smartPoint_.set(point, point);
}

// ---- links ---------------------------------------------------------------------------------------------------

VLStack* VLPointStack::stack() const {
    // The track knows its stack by index alone and asks the smart point for it, so stackIndex_ has
    // to follow when stacks are inserted, removed or moved.
    return smartPoint() ? smartPoint()->targetStack(stackIndex_) : nullptr;
}

VLDocument* VLPointStack::document() const {
    return smartPoint() ? smartPoint()->document() : nullptr;
}

std::shared_ptr<YKTimebase> VLPointStack::renderTimebase() const {
    return smartPoint() ? smartPoint()->renderTimebase() : nullptr;
}

NSUndoManager* VLPointStack::undoManager() const {
    return smartPoint() ? smartPoint()->undoManager() : nullptr;
}

bool VLPointStack::isManipulating() const {
    return smartPoint() && smartPoint()->isManipulating();
}

void VLPointStack::didChange() {
    // Dropped before the smart point hears of the change, so that whoever reads the position in
    // response gets a newly computed one.
    invalidateCache();
    if (smartPoint())
        smartPoint()->didChange();
}

void VLPointStack::invalidateCache() {
    // Resetting the time is enough: computeLocation reads cachedLocation_ after matching the time
    // against cachedTime_.
    cachedTime_ = YKTimeValueUndefined;
}

std::shared_ptr<YKTimebase> VLPointStack::stackTimebase() const {
    VLStack* owner = stack();
    return owner ? owner->timebase() : nullptr;
}

std::shared_ptr<VLPointStack> VLPointStack::copy() const {
    auto track = std::make_shared<VLPointStack>(capacity_);
    // The copy has its own keyframes but refers to the same smart point and stack index, so until
    // it is given another point its edits are reported to the original one.
    track->setSmartPoint(smartPoint());
    track->stackIndex_ = stackIndex_;
    track->coords_ = coords_;
    return track;
}

bool VLPointStack::growArray() {
    // Grows by about half, rounded so that small arrays grow too: 4 becomes 7, then 12. The
    // product is formed in 64 bits because three times a 32-bit capacity can overflow.
    int64_t grown = (3 * static_cast<int64_t>(capacity_) + 3) / 2;
    if (grown > INT32_MAX)
        return false;
    try {
        coords_.reserve(static_cast<std::size_t>(grown));
    } catch (const std::exception&) {
        return false;
    }
    // Set after the reserve has succeeded, so a failed growth leaves the track as it was.
    capacity_ = static_cast<int32_t>(grown);
    return true;
}

const _VLSmartCoord& VLPointStack::keyframeAtIndex(int64_t index) const {
    if (index < 0 || index >= coordCount())
        NSException::raise("Keyframe index out of bounds");
    // The reference points into the array and is good until the next insertion, removal or
    // realignment.
    return coords_[static_cast<std::size_t>(index)];
}

// ---- editing -------------------------------------------------------------------------------------------------

void VLPointStack::insertKeyframe(const _VLSmartCoord& given) {
    // A copy, because its time is about to be replaced by the snapped one. A time off the grid is
    // logged and then snapped, not refused.
    _VLSmartCoord record = given;
    const std::shared_ptr<YKTimebase> timebase = stackTimebase();
    if (timebase && !timebase->isInTimebase(record.time))
        YKLogVerbose("Tried to insert time not in timebase!");
    record.time = snappedKeyTime(record.time, timebase.get());
    const _YKTimeValue t = record.time;
    // The first key at or after t serves both cases: if its time equals t it is replaced,
    // otherwise the new key goes in front of it. With keys at 0, 1 and 3, a key at 2 finds index 2
    // and the order becomes 0, 1, 2, 3.
    auto at = std::find_if(coords_.begin(), coords_.end(), [&](const _VLSmartCoord& c) { return YKT_GTE(c.time, t); });
    if (at != coords_.end() && YKT_EQ(at->time, t)) {
        // Storing the record already there is no change: a recording curve keys all its points again wherever
        // one is keyed, and those keys mostly stand as they are; they must cost neither undo nor change notices.
        if (sameRecord(*at, record))
            return;
        // Replacing a key moves a point that the curve already knows, so during a manipulation the
        // curve's own undo step covers it.
        if (!isManipulating())
            if (NSUndoManager* undo = undoManager())
                undo->registerUndoWithTarget(this, [self = VLRetained(this), old = *at] { self->insertKeyframe(old); });
        *at = record;
        didChange();
        return;
    }
    // The place is kept as an index because growArray may move the array, after which the iterator
    // would no longer be valid.
    std::size_t j = static_cast<std::size_t>(at - coords_.begin());
    if (coordCount() >= capacity_ && !growArray())
        NSException::raise("Could not grow array");
    // Registered even inside a manipulation: the curve's own step does not know about new keyframes.
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = VLRetained(this), t] { self->removeKeyframeAtTime(t); });
    coords_.insert(coords_.begin() + static_cast<std::ptrdiff_t>(j), record);
    NSNotificationCenter::defaultCenter().postNotificationName(VLKeyframeAddedNotification, this);
    didChange();
}

// Without a timebase the time is returned unchanged. With one it goes through seconds to the
// nearest legal time: on a grid of 25 a second, 1.01 s is stored as 1.00 s.
_YKTimeValue VLPointStack::snappedKeyTime(_YKTimeValue time, const YKTimebase* timebase) {
    // The keyframe is stored at the snapped time: searches and the sort order are by that time, and a record
    // kept off the grid could land between its neighbours' grid times and break the order.
    return timebase ? timebase->timeNearestToSeconds(YKTimeValueGetSeconds(time)) : time;
}

void VLPointStack::keyInPlace(_YKTimeValue stackTime, _YKTimeValue keyTime) {
    float location[2];
    // Reads the position the track already has at this time, so the new key pins the point where
    // it stands.
    computeLocation(location, stackTime);
    // This is the record the insertion would store, built with the caller's keyTime, which
    // therefore has to be the snapped form of stackTime; keyTime serves this comparison alone. If
    // the track holds it bit for bit, the insertion and its second snapping are skipped. A key
    // there with other spline values counts as different and is replaced.
    const _VLSmartCoord standing{
        keyTime, {location[0], location[1]}, {VLDefaultCatmull[0], VLDefaultCatmull[1], VLDefaultCatmull[2]}};
    if (!holdsKeyframe(standing))
        insertKeyframeAtTime(stackTime, location);
}

bool VLPointStack::holdsKeyframe(const _VLSmartCoord& record) const {
    const int64_t index = indexOfKeyframeAtTime(record.time);
    return index != NotFound && sameRecord(coords_[static_cast<std::size_t>(index)], record);
}

void VLPointStack::insertKeyframeAtTime(_YKTimeValue time, const float location[2], const float catmull[3]) {
    _VLSmartCoord record{time, {location[0], location[1]}, {catmull[0], catmull[1], catmull[2]}};
    insertKeyframe(record);
}

void VLPointStack::insertKeyframeAtTime(_YKTimeValue time, const float location[2]) {
    insertKeyframeAtTime(time, location, VLDefaultCatmull);
}

void VLPointStack::removeKeyframeAtTime(_YKTimeValue time) {
    // The last key stays, since the track needs one to have a position. This also holds for an
    // undo action that tries to remove it.
    if (coords_.size() <= 1) {
        YKLogVerbose("VLPointStack, tried to remove last keyframe");
        return;
    }
    auto at =
        std::find_if(coords_.begin(), coords_.end(), [&](const _VLSmartCoord& c) { return YKT_EQ(c.time, time); });
    if (at == coords_.end())
        return;
    // Registered during a manipulation too, as for an inserted key. The whole record is captured
    // before the erase, so undo brings back the position and spline values along with the time.
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = VLRetained(this), old = *at] { self->insertKeyframe(old); });
    coords_.erase(at);
    NSNotificationCenter::defaultCenter().postNotificationName(VLKeyframeRemovedNotification, this);
    didChange();
}

void VLPointStack::moveKeyframeAtIndex(int64_t index, float x, float y, float tension, float continuity, float bias) {
    if (index < 0 || index >= coordCount())
        NSException::raise("Keyframe index out of bounds");
    // Position and spline values change but the time does not, so the sort order cannot be
    // disturbed and no search is needed.
    _VLSmartCoord& record = coords_[static_cast<std::size_t>(index)];
    if (!isManipulating())
        if (NSUndoManager* undo = undoManager())
            undo->registerUndoWithTarget(this, [self = VLRetained(this), index, old = record] {
                // The action names the key by index, not by time, and so relies on the array
                // holding the same keys when it runs.
                self->moveKeyframeAtIndex(index, old.location[0], old.location[1], old.catmull[0], old.catmull[1],
                                          old.catmull[2]);
            });
    record.location[0] = x;
    record.location[1] = y;
    record.catmull[0] = tension;
    record.catmull[1] = continuity;
    record.catmull[2] = bias;
    didChange();
}

void VLPointStack::moveKeyframeAtIndex(int64_t index, const float location[2], const float catmull[3]) {
    moveKeyframeAtIndex(index, location[0], location[1], catmull[0], catmull[1], catmull[2]);
}

void VLPointStack::moveKeyframeAround(_YKTimeValue time, const float location[2], const float catmull[3]) {
    if (coords_.empty())
        NSException::raise("Bad Keyframe count", "there should be at least one kf");
    auto after =
        std::find_if(coords_.begin(), coords_.end(), [&](const _VLSmartCoord& c) { return YKT_GT(c.time, time); });
    // The key changed is the last one at or before `time`, or the first key when `time` lies
    // before them. With keys at 0, 10 and 20, time 15 gives i = 2 and changes the key at 10; time
    // -5 gives i = 0 and changes the key at 0; time 25 gives i = 3 and changes the key at 20.
    int64_t i = after - coords_.begin();
    moveKeyframeAtIndex(i > 0 ? i - 1 : 0, location, catmull);
}

void VLPointStack::moveKeyframeAround(_YKTimeValue time, const float location[2]) {
    if (coords_.empty())
        NSException::raise("Bad Keyframe count", "there should be at least one kf");
    auto after =
        std::find_if(coords_.begin(), coords_.end(), [&](const _VLSmartCoord& c) { return YKT_GT(c.time, time); });
    int64_t i = after - coords_.begin();
    int64_t k = i > 0 ? i - 1 : 0;
    // This form moves the position alone, so the key's own spline values are read and passed back
    // in.
    float catmull[3];
    std::copy_n(coords_[static_cast<std::size_t>(k)].catmull, 3, catmull);
    moveKeyframeAtIndex(k, location, catmull);
}

// ---- queries -------------------------------------------------------------------------------------------------

void VLPointStack::computeLocation(float location[2], _YKTimeValue t) {
    if (coords_.empty()) { // tracks in use always hold a keyframe; an empty one reads nothing
        location[0] = location[1] = 0;
        return;
    }
    // The same bits are the same time; only other spellings of it need the exact comparison.
    if (std::memcmp(&t, &cachedTime_, sizeof t) == 0 || YKT_EQ(t, cachedTime_)) {
        std::copy_n(cachedLocation_, 2, location);
        return;
    }
    const int64_t n = coordCount();
    auto at = std::find_if(coords_.begin(), coords_.end(), [&](const _VLSmartCoord& c) { return YKT_GTE(c.time, t); });
    const int64_t i = at - coords_.begin();
    // The segment runs from k1 to k2, with k0 and k3 as outer neighbours, and clamping repeats the
    // end keys where a neighbour is missing. With keys at 0, 10, 20 and 30, t = 12 gives i = 2 and
    // takes these four in order. For t = 35, i is 4 and both k1 and k2 are the key at 30.
    const _VLSmartCoord& k0 = coords_[static_cast<std::size_t>(std::max<int64_t>(i - 2, 0))];
    const _VLSmartCoord& k1 = coords_[static_cast<std::size_t>(std::max<int64_t>(i - 1, 0))];
    const _VLSmartCoord& k2 = coords_[static_cast<std::size_t>(std::min<int64_t>(i, n - 1))];
    const _VLSmartCoord& k3 = coords_[static_cast<std::size_t>(std::min<int64_t>(i + 1, n - 1))];
    float result[2];
    // Happens before the first key, on it, after the last one and with a single key: the position
    // is held constant there, and the ratio below is spared a segment of zero length.
    if (YKT_EQ(k1.time, k2.time)) {
        std::copy_n(k1.location, 2, result);
    } else {
        // The place of t within the segment, 0 at k1 and 1 at k2: t = 12 between 10 and 20 gives
        // 0.2.
        const float s = static_cast<float>(YKTimeValueRatio(k1.time, k2.time, t));
        const float T1 = k1.catmull[0], C1 = k1.catmull[1], B1 = k1.catmull[2];
        const float T2 = k2.catmull[0], C2 = k2.catmull[1], B2 = k2.catmull[2];
        // The tension factor is formed in double precision and rounded back with its tangent; the rest is
        // single precision.
        const double f1 = (1.0 - static_cast<double>(T1)) / 2.0;
        const double f2 = (1.0 - static_cast<double>(T2)) / 2.0;
        // The cubic Hermite weights for the two positions and the two tangents. At s = 1 they are
        // 0, 1, 0 and 0, so a time exactly on k2 yields its position; at s = 0.5 they are 0.5,
        // 0.5, 0.125 and -0.125.
        const float h00 = 2 * s * s * s - 3 * s * s + 1;
        const float h01 = 3 * s * s - 2 * s * s * s;
        const float h10 = s * s * s - 2 * s * s + s;
        const float h11 = s * s * s - s * s;
        for (int axis = 0; axis < 2; ++axis) {
            const float p0 = k0.location[axis], p1 = k1.location[axis], p2 = k2.location[axis], p3 = k3.location[axis];
            // The tangent leaving k1 blends the steps before and after it, and bracket2 does the
            // same for the tangent arriving at k2. With zero spline values and positions 0, 1 and
            // 3 for p0, p1 and p2, bracket1 is 1 + 2 = 3 and d1 is 1.5, half the distance from p0
            // to p2. A tension of 1 makes the tangent zero.
            const float bracket1 = (1 + B1) * (1 - C1) * (p1 - p0) + (1 - B1) * (1 + C1) * (p2 - p1);
            const float bracket2 = (1 + B2) * (1 + C2) * (p2 - p1) + (1 - B2) * (1 - C2) * (p3 - p2);
            const float d1 = static_cast<float>(f1 * bracket1);
            const float d2 = static_cast<float>(f2 * bracket2);
            result[axis] = h00 * p1 + h01 * p2 + h10 * d1 + h11 * d2;
        }
    }
    cachedTime_ = t;
    std::copy_n(result, 2, cachedLocation_);
    std::copy_n(result, 2, location);
}

bool VLPointStack::getKeyframe(_VLSmartCoord& record, _YKTimeValue time) const {
    // Finds a key exactly at `time`, without snapping or interpolation; on false the caller's
    // record is left untouched.
    int64_t index = indexOfKeyframeAtTime(time);
    if (index == NotFound)
        return false;
    record = coords_[static_cast<std::size_t>(index)];
    return true;
}

int64_t VLPointStack::indexOfKeyframeAtTime(_YKTimeValue time) const {
    for (std::size_t i = 0; i < coords_.size(); ++i)
        if (YKT_EQ(coords_[i].time, time))
            return static_cast<int64_t>(i);
    return NotFound;
}

bool VLPointStack::holdsSameKeyframes(const VLPointStack& other) const {
    // Tracks of different length compare as unequal; the smart point, stack index and capacity
    // play no part.
    return std::equal(coords_.begin(), coords_.end(), other.coords_.begin(), other.coords_.end(), sameRecord);
}

std::vector<std::shared_ptr<YKTime>> VLPointStack::allKeyframes() const {
    std::vector<std::shared_ptr<YKTime>> times;
    times.reserve(coords_.size());
    for (const _VLSmartCoord& record : coords_)
        times.push_back(YKTime::timeWithTimeValue(record.time));
    return times;
}

_YKTimeValue VLPointStack::timeOfKeyframeAfter(_YKTimeValue time) const {
    // Strictly after, so a key at `time` itself is passed over: with keys at 0, 10 and 20, asking
    // at 10 answers 20, and timeOfKeyframeBefore answers 0. The infinities returned when there is
    // none let callers compare the result without a special case.
    for (const _VLSmartCoord& record : coords_)
        if (YKT_GT(record.time, time))
            return record.time;
    return YKTimeValuePositiveInfinity;
}

_YKTimeValue VLPointStack::timeOfKeyframeBefore(_YKTimeValue time) const {
    for (auto it = coords_.rbegin(); it != coords_.rend(); ++it)
        if (YKT_LT(it->time, time))
            return it->time;
    return YKTimeValueNegativeInfinity;
}

// ---- timebase maintenance ------------------------------------------------------------------------------------

bool VLPointStack::alignOn(const YKTimebase& timebase) {
    // Registers no undo and tells no one; the callers do so according to the result.
    if (coords_.empty())
        return false;
    bool changed = false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < coords_.size(); ++i) {
        _VLSmartCoord record = coords_[i];
        // Rounds down, unlike an insertion, which takes the nearest legal time.
        const _YKTimeValue snapped = timebase.timeLowerThanOrEqualToTime(record.time);
        changed = changed || std::memcmp(&snapped, &record.time, sizeof snapped) != 0;
        record.time = snapped;
        // Compacts in place: `kept` does not run ahead of `i`, so no unread key is overwritten. On
        // a grid of whole seconds, keys at 0.2, 0.7 and 1.4 snap to 0, 0 and 1; the second
        // overwrites the first, and two keys remain, at 0 with the values of the 0.7 key and at 1.
        // The first key is kept unconditionally, so a filled track does not become empty.
        if (i == 0 || YKT_GT(snapped, coords_[kept - 1].time)) {
            coords_[kept++] = record;
        } else {
            coords_[kept - 1] = record; // of several keyframes on one legal time the last survives
            changed = true;
        }
    }
    coords_.resize(kept);
    invalidateCache();
    return changed;
}

void VLPointStack::alignKeyframesOnTimebase() {
    std::shared_ptr<YKTimebase> timebase = stackTimebase();
    // No undo step and no notification; the document still learns of the change so that it counts as edited.
    if (timebase && alignOn(*timebase))
        didChange();
}

void VLPointStack::checkAndFixTimeIntegrity() {
    std::shared_ptr<YKTimebase> timebase = stackTimebase();
    if (!timebase)
        return;
    // Logged before the alignment, while the wrong times can still be read.
    for (const _VLSmartCoord& record : coords_)
        if (!timebase->isInTimebase(record.time))
            YKLogWarning("### Warning, incorrect time {:f} in stack: {}. Fixed.", YKTimeValueGetSeconds(record.time),
                         stackIndex_);
    alignKeyframesOnTimebase();
}

void VLPointStack::renderTimebaseChanged(const std::shared_ptr<YKTimebase>&) {
    std::shared_ptr<YKTimebase> timebase = stackTimebase();
    // The argument is ignored: the keys follow the timebase of their own stack, which must already
    // have its new rate, and they move when that is the very object used for rendering.
    if (!timebase || timebase != renderTimebase())
        return;
    YKLogVerbose("updating keyframes with new rate");
    // Part of the rate change's undo step: the keyframes come back where they were, those merged included.
    std::vector<_VLSmartCoord> before = coords_;
    if (!alignOn(*timebase))
        return;
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(
            this, [self = VLRetained(this), before = std::move(before)] { self->putBackKeyframes(before); });
    didChange();
}

void VLPointStack::putBackKeyframes(const std::vector<_VLSmartCoord>& keyframes) {
    // Registers the present list before replacing it, so undo and redo swap two whole lists. The
    // records go back without passing through insertKeyframe, which would snap them to the current
    // timebase.
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = VLRetained(this), now = coords_] { self->putBackKeyframes(now); });
    coords_ = keyframes;
    // The restored list can be longer than the capacity noted so far, and insertKeyframe relies on
    // capacity_ not being below the count.
    capacity_ = std::max(capacity_, static_cast<int32_t>(coords_.size()));
    invalidateCache();
    didChange();
}

// ---- archive -------------------------------------------------------------------------------------------------

void VLPointStack::encodeWithCoder(NSCoder& coder) const {
    if (!coder.allowsKeyedCoding())
        NSException::raise("Not Supported");
    // Stored beside the bytes although their length implies it; initWithCoder checks one against
    // the other.
    coder.encodeInt32(coordCount(), "VL_coordCount");
    std::vector<uint8_t> bytes(coords_.size() * VLSmartCoordArchiveSize);
    for (std::size_t i = 0; i < coords_.size(); ++i)
        VLSmartCoordToArchive(coords_[i], bytes.data() + i * VLSmartCoordArchiveSize);
    coder.encodeBytes(bytes, "VL_coordArray_v4");
}

void VLPointStack::initWithCoder(NSCoder& coder) {
    if (!coder.allowsKeyedCoding())
        NSException::raise("Not Supported");
    // Widened to 64 bits so that the later multiplication by the record size cannot overflow.
    const int64_t count = coder.decodeInt32("VL_coordCount");
    const bool current = coder.containsValueForKey("VL_coordArray_v4");
    // The newer key wins if an archive carries both.
    const bool legacy = !current && coder.containsValueForKey("VL_coordArray");
    const std::vector<uint8_t> data = current  ? coder.decodeBytes("VL_coordArray_v4")
                                      : legacy ? coder.decodeBytes("VL_coordArray")
                                               : std::vector<uint8_t>();
    const uint64_t recordSize = current ? VLSmartCoordArchiveSize : VLSmartCoordLegacyArchiveSize;
    // The data must hold exactly `count` records, checked before anything is allocated or copied, so the count
    // can neither ask for more memory than the archive carries nor read past it. A track in use holds at least
    // one keyframe: an empty or missing array is as bad as a short one.
    if (count <= 0 || (!current && !legacy) ||
        static_cast<uint64_t>(data.size()) != static_cast<uint64_t>(count) * recordSize) {
        YKLogError("Unexpected point stack data size");
        NSException::raise("Bad Size");
    }
    std::vector<_VLSmartCoord> records;
    records.reserve(static_cast<std::size_t>(std::max<int64_t>(count, 4)));
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* bytes = data.data() + i * recordSize;
        if (current) {
            _VLSmartCoord record = VLSmartCoordFromArchive(bytes);
            if (isLegacyZero(record.time)) {
                YKLogWarning("Warning invalid timeValue, converting it");
                record.time = YKTimeValueZero;
            }
            records.push_back(record);
        } else {
            // The older record is six floats, 24 bytes: the time in seconds, x, y and the three
            // spline values.
            float fields[6];
            for (int k = 0; k < 6; ++k)
                fields[k] = getBigEndian<float>(bytes + 4 * k);
            records.push_back(_VLSmartCoord{YKTimeValueMakeWithSeconds(1000, fields[0]),
                                            {fields[1], fields[2]},
                                            {fields[3], fields[4], fields[5]}});
        }
    }
    // The members are assigned after the size check and the decoding, so an archive rejected above
    // leaves the track unchanged. Times are taken as read, without snapping;
    // checkAndFixTimeIntegrity does that once the track can reach a timebase.
    coords_ = std::move(records);
    capacity_ = static_cast<int32_t>(std::max<int64_t>(count, 4));
    invalidateCache();
}
