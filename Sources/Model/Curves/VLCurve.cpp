/*
 * Keeps an editable curve as an ordered list of points with a track per stack, next to activity
 * and reference states per stack, and derives landmarks, drawings and archives from it. The morph
 * target supplies the stacks, the editing time and the document, and hears of changes. Times are
 * mapped from editing time to stack time before states are read. When one point is keyed the
 * others are keyed with it, and keyingTogether can put that off until an edit ends. A drag runs
 * between startManipulating and stopManipulating, which make it one undo step.
 */
#include "VLCurve.h"

#include "NSArray.h"
#include "NSCoder.h"
#include "NSColor.h"
#include "NSException.h"
#include "NSNotificationCenter.h"
#include "NSNumber.h"
#include "NSSet.h"
#include "NSUndoManager.h"
#include "PMTexture.h"
#include "VLCurveDrawing.h"
#include "VLCurveGeometry.h"
#include "VLDocument.h"
#include "VLGLCurveCanvas.h"
#include "VLLayer.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "VLSmartPoint.h"
#include "VLStack.h"
#include "YKDebug.h"
#include "YKKeyFramedChannel.h"
#include "YKTime.h"
#include "YKTimeRange.h"
#include "YKTimebase.h"
#include "YKTimedBoolean.h"
#include "YKVector2.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace {

/// Subdivisions above this would make millions of landmarks per segment; an archive asking for them is refused.
constexpr int32_t maxArchivedSubdivisions = 4096;

[[noreturn]] void raiseBadArchive(const std::string& reason) {
    NSException::raise(NSInvalidUnarchiveOperationException, reason);
}

} // namespace

VLCurve::VLCurve() : color_(NSColor::colorWithCalibratedRed(1, 1, 1, 1)) {}

// Releases just the points that still name this curve, so a point that has since gone to another
// curve keeps its link there.
VLCurve::~VLCurve() {
    // Points kept alive by undo actions must not reach a curve that is gone.
    for (const auto& point : points_)
        if (point->curve() == this)
            point->setCurve(nullptr);
}

// The pointer that undo closures capture. A curve owned by a shared_ptr is kept alive by them. For
// a curve without such an owner the result has an empty deleter and keeps nothing alive, so that
// curve must outlive the actions that captured it.
std::shared_ptr<VLCurve> VLCurve::retainedSelf() {
    if (auto strong = weak_from_this().lock())
        return std::static_pointer_cast<VLCurve>(strong);
    return std::shared_ptr<VLCurve>(this, [](VLCurve*) {});
}

// ---- links and owner chain -----------------------------------------------------------------------------------

void VLCurve::setMorphTarget(VLMorphTarget* target) {
    morphTarget_.set(target, target);
    // A layer that was set earlier and still exists is kept; the target's default fills in where
    // there is none.
    if (target && layer_.expired())
        layer_ = target->defaultLayer();
    // Fits the states to the new target's stacks. Without a target the stack count is 0, so the
    // activity and reference states are emptied here.
    updateStatesIfNeeded();
}

void VLCurve::setLayer(const std::shared_ptr<VLLayer>& layer) {
    layer_ = layer;
    noteUndoLessChange();
}

VLDocument* VLCurve::document() const {
    VLMorphTarget* target = morphTarget();
    return target ? target->document() : nullptr;
}

std::shared_ptr<YKTimebase> VLCurve::renderTimebase() const {
    VLMorphTarget* target = morphTarget();
    return target ? target->renderTimebase() : nullptr;
}

NSUndoManager* VLCurve::undoManager() const {
    VLMorphTarget* target = morphTarget();
    return target ? target->undoManager() : nullptr;
}

_YKTimeValue VLCurve::editingTime() const {
    VLMorphTarget* target = morphTarget();
    return target ? target->editingTime() : YKTimeValueZero;
}

uint64_t VLCurve::stackCount() const {
    VLMorphTarget* target = morphTarget();
    return target ? target->stackCount() : 0;
}

void VLCurve::didChange() {
    // stopManipulating reads this flag to tell a drag that edited the curve from a press without a
    // move.
    changed_ = true;
    if (VLMorphTarget* target = morphTarget())
        target->didChange();
}

// Tells the target but leaves changed_ alone, so a change of layer or of the states during a drag
// does not by itself make stopManipulating record new points.
void VLCurve::noteUndoLessChange() {
    if (VLMorphTarget* target = morphTarget())
        target->didChange();
}

void VLCurve::postNotification(const char* name) {
    // Notifications travel through the document's own centre, so a curve without a target or
    // document posts nothing.
    if (VLDocument* doc = document())
        doc->notificationCenter().postNotificationName(name, this);
}

namespace {
// Main thread only, as every model edit.
bool keysEveryWriteAtOnce = false;
} // namespace

// One switch for all curves. While it is on, keyingTogether runs its edit without raising the
// depth, so didInsertKeyForPoint keys the other points after each write instead of gathering them.
void VLCurve::setKeysEveryWriteAtOnce(bool keysAtOnce) {
    keysEveryWriteAtOnce = keysAtOnce;
}

// Runs `edit` with the depth raised, which lets didInsertKeyForPoint gather keys instead of
// visiting all points after each write. Calls may nest: the depth counts them, and the outermost
// one writes what was gathered, whether `edit` returns or throws. An edit that writes 30 points
// thus costs one closing pass over the curve per stack instead of 30, as long as the keys stand
// still.
template <class F> void VLCurve::keyingTogether(F&& edit) {
    if (keysEveryWriteAtOnce) {
        edit();
        return;
    }
    ++keyingTogetherDepth_;
    try {
        edit();
    } catch (...) {
        // What was written is keyed all the same, as it would have been write by write.
        if (--keyingTogetherDepth_ == 0)
            keyGatheredPoints();
        throw;
    }
    if (--keyingTogetherDepth_ == 0)
        keyGatheredPoints();
}

// ---- flags ---------------------------------------------------------------------------------------------------

void VLCurve::setFlagUndoably(bool& flag, bool value, void (VLCurve::*setter)(bool), const char* actionKey) {
    if (NSUndoManager* undo = undoManager()) {
        // The action takes the old value before the flag is overwritten and goes back through the
        // public setter. That setter registers the opposite action in turn, which is what makes
        // redo work. Without an undo manager the flag still changes.
        undo->registerUndoWithTarget(this, [self = retainedSelf(), setter, old = flag] { ((*self).*setter)(old); });
        undo->setActionName(VLLocalizedString(actionKey));
    }
    flag = value;
    didChange();
}

void VLCurve::setIsClosed(bool closed) {
    setFlagUndoably(isClosed_, closed, &VLCurve::setIsClosed, "set_is_closed");
}

void VLCurve::setIsBezier(bool bezier) {
    setFlagUndoably(isBezier_, bezier, &VLCurve::setIsBezier, "set_is_bezier");
}

void VLCurve::setSubdivisions(int32_t subdivisions) {
    // Zero and negative counts are dropped before anything is registered, so they leave neither an
    // undo action nor a change behind.
    if (subdivisions <= 0)
        return;
    if (NSUndoManager* undo = undoManager()) {
        undo->registerUndoWithTarget(this, [self = retainedSelf(), old = subdiv_] { self->setSubdivisions(old); });
        undo->setActionName(VLLocalizedString("set_subdivisions"));
    }
    subdiv_ = subdivisions;
    didChange();
}

void VLCurve::setUsesColor(bool usesColor) {
    usesColor_ = usesColor;
    didChange();
}

void VLCurve::setColor(const std::shared_ptr<NSColor>& color) {
    color_ = color;
    didChange();
}

void VLCurve::setIsMatte(bool matte) {
    YKLogVerbose("setMatte:");
    if (matte == isMatte_)
        return;
    isMatte_ = matte;
    didChange();
}

// ---- points --------------------------------------------------------------------------------------------------

const std::shared_ptr<VLPoint>& VLCurve::pointAtIndex(uint64_t index) const {
    if (index >= points_.size())
        NSException::raise(NSRangeException, "point index " + std::to_string(index) + " beyond " +
                                                 std::to_string(points_.size()) + " points");
    return points_[index];
}

// Takes the point into the curve at `index`, which may equal the point count to append. A nil
// point or a larger index raises. The point is linked to this curve before it enters the list, and
// its tracks are brought to the target's stack count before that.
void VLCurve::insertPoint(const std::shared_ptr<VLPoint>& point, uint64_t index) {
    if (!point)
        NSException::raise(NSInvalidArgumentException, "point == nil");
    if (!std::dynamic_pointer_cast<VLSmartPoint>(point))
        YKLogWarning("Warning, inserting point not smart point");
    // A point object may stand in the list once. Inserting it again returns quietly, before the
    // index is even checked, and registers no undo.
    if (std::find(points_.begin(), points_.end(), point) != points_.end())
        return;
    if (index > points_.size())
        NSException::raise(NSRangeException, "point index " + std::to_string(index) + " beyond " +
                                                 std::to_string(points_.size()) + " points");
    // Registered after the checks, so a refused insertion leaves no action behind. The bare index
    // is enough, because undo runs the later edits backwards first and the point is then at that
    // place again.
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = retainedSelf(), index] { self->removePointAtIndex(index); });
    // Without a target there is no stack count to match; the point keeps its tracks until the curve has one.
    if (morphTarget())
        point->updateToStackCount(stackCount());
    point->setCurve(this);
    points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(index), point);
    didChange();
}

void VLCurve::removePointAtIndex(uint64_t index) {
    if (index >= points_.size())
        return;
    // Holds the point across the erase below. The undo action keeps it too, so undo brings back
    // the same object with its tracks, and older actions that name this point still fit.
    std::shared_ptr<VLPoint> point = points_[index];
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = retainedSelf(), point, index] { self->insertPoint(point, index); });
    point->setCurve(nullptr);
    points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(index));
    didChange();
}

// Adds one point and writes the same coordinates to each stack at the editing time. The insertion
// has to come first, since it links the point to the curve and gives it its tracks. Without a
// target the stack count is 0 and no coordinates are written.
void VLCurve::insertHandleWithCoords(const float coords[2], uint64_t index) {
    auto point = std::make_shared<VLSmartPoint>();
    insertPoint(point, index);
    const _YKTimeValue time = editingTime();
    for (uint64_t i = 0; i < stackCount(); ++i)
        point->setCoords(coords, static_cast<int64_t>(i), time, true);
}

void VLCurve::addHandleWithCoords(const float coords[2]) {
    insertHandleWithCoords(coords, points_.size());
}

// A vertex is three points in a row: incoming handle, anchor, outgoing handle. They start at the
// same place. Anchors therefore sit at indexes 1, 4, 7 and so on, which the drawing, the splitting
// and getCentralControlPointCoordsForTime count on.
void VLCurve::addPointWithCoords(const float coords[2]) {
    keyingTogether([&] {
        for (int i = 0; i < 3; ++i)
            addHandleWithCoords(coords);
    });
}

void VLCurve::setPoints(const VLPointArray& points) {
    // The lists are compared by point object, not by coordinates, so the same points in the same
    // order make no undo step.
    if (points == points_)
        return;
    // During a drag the list is exchanged without undo, because stopManipulating registers the
    // whole gesture as one step. The links from the points to their curve are not touched here.
    if (!manipulating_)
        if (NSUndoManager* undo = undoManager())
            undo->registerUndoWithTarget(this, [self = retainedSelf(), old = points_] { self->setPoints(old); });
    points_ = points;
    didChange();
}

VLPointArray VLCurve::pointsDeepCopy() const {
    VLPointArray copies;
    copies.reserve(points_.size());
    for (const auto& point : points_) {
        auto copy = point->copy();
        // The copies name this curve as their owner, so positions and keyPointsInPlace treat them
        // as the curve's own points. The cast is needed because the link is not const; the curve
        // itself is not changed.
        copy->setCurve(const_cast<VLCurve*>(this));
        copies.push_back(std::move(copy));
    }
    return copies;
}

// Makes the saved points current and keeps the former ones as saved. It goes through setPoints, so
// outside a drag the exchange can be undone and is reported as a change; swapInSavedCopies makes
// the same exchange silently.
void VLCurve::exchangePointsFromSaved() {
    checkSavedPointCount();
    VLPointArray former = points_;
    setPoints(savedPoints_);
    savedPoints_ = std::move(former);
}

// Saved and current points are paired by index. A drag may therefore neither add nor remove
// points: a count that differs from the one at its start raises.
void VLCurve::checkSavedPointCount() const {
    if (savedPoints_.size() != points_.size())
        NSException::raise("saved point count mismatch");
}

void VLCurve::keepUnchangedPoints() {
    checkSavedPointCount();
    // A drag moves a few points of a long curve: the points it left as they were stay the curve's own, so the
    // undo step holds the points that changed, not a copy of every point's tracks.
    for (std::size_t k = 0; k < points_.size(); ++k) {
        // At this moment points_ still holds the edited copies and savedPoints_ the curve's own
        // points, so this has to run before stopManipulating swaps them. A pair that is not made
        // of smart points cannot be compared and keeps its copy.
        const auto* copy = dynamic_cast<const VLSmartPoint*>(points_[k].get());
        const auto* own = dynamic_cast<const VLSmartPoint*>(savedPoints_[k].get());
        if (copy && own && copy->holdsSameKeyframes(*own))
            points_[k] = savedPoints_[k];
    }
}

void VLCurve::swapInSavedCopies() {
    checkSavedPointCount();
    points_.swap(savedPoints_);
}

VLPointArray VLCurve::pointsFromCurves(const std::vector<std::shared_ptr<VLCurve>>& curves) {
    VLPointArray all;
    for (const auto& curve : curves)
        all.insert(all.end(), curve->points_.begin(), curve->points_.end());
    return all;
}

void VLCurve::updateToSmartPoints() {
    const uint64_t stacks = stackCount();
    for (auto& point : points_) {
        if (std::dynamic_pointer_cast<VLSmartPoint>(point))
            continue;
        float source[2], destination[2];
        // An old point is read at 0 for its source and at 1 for its destination position. The
        // smart point is built from the source position, and the cases below fill in the further
        // tracks.
        point->getCoords(source, 0);
        point->getCoords(destination, 1);
        auto smart = std::make_shared<VLSmartPoint>(source, stacks, this);
        // With two stacks, track 1 gets the destination. With three, track 2 gets the source
        // position as well, so the last stack starts out where the source is. Other stack counts
        // keep what the constructor made of the source position.
        if (stacks == 2) {
            smart->setCoords(destination, 1, YKTimeValueZero);
        } else if (stacks == 3) {
            smart->setCoords(destination, 1, YKTimeValueZero);
            smart->setCoords(source, 2, YKTimeValueZero);
        }
        smart->setCurve(this);
        // The old point is unlinked and its place in the list reused, so indexes stay as they
        // were. No undo is registered for the conversion.
        point->setCurve(nullptr);
        point = std::move(smart);
    }
}

void VLCurve::checkAndFixTimeIntegrity() {
    for (const auto& point : points_)
        if (auto smart = std::dynamic_pointer_cast<VLSmartPoint>(point))
            smart->checkAndFixTimeIntegrity();
}

// ---- manipulation --------------------------------------------------------------------------------------------

void VLCurve::startManipulating() {
    // Drags do not nest. A second start would save the copies of the first as if they were the
    // curve's own points, so it raises.
    if (manipulating_)
        NSException::raise("start/stop manipulation mismatch");
    manipulating_ = true;
    // From here on the drag edits deep copies in points_, while the curve's own points wait
    // untouched in savedPoints_.
    setSavedPoints(pointsDeepCopy());
    swapInSavedCopies();
    // Cleared last, so that it speaks just of edits made between this call and stopManipulating.
    changed_ = false;
}

// Traced for a drag that moves 3 of 30 smart points: keepUnchangedPoints leaves 27 own points and
// 3 copies in points_, the swap puts the 30 own points back, and the exchange installs the mixed
// list with an undo action for the old one. If the points end with the keyframes they started
// with, both lists are equal and setPoints registers nothing.
void VLCurve::stopManipulating() {
    // The curve's own points come back without undo, also after a press without a move: the undo actions of
    // the gesture's earlier edits (a vertex just added) name them, not the copies the drag would have edited.
    const bool changed = changed_;
    if (changed)
        keepUnchangedPoints();
    swapInSavedCopies();
    // Must be false before the exchange below, because setPoints registers no undo while it is
    // set.
    manipulating_ = false;
    if (changed)
        exchangePointsFromSaved(); // the edited copies go in as one undo step
    changed_ = false;
}

// ---- geometry ------------------------------------------------------------------------------------------------

std::vector<std::array<float, 2>> VLCurve::positions(int64_t which, _YKTimeValue time) const {
    std::vector<VLCoords> result(points_.size(), VLCoords{0, 0});
    // Every point of this curve maps the editing time onto the stack's time the same way (through this curve's
    // target): mapped once here, not once a point, which a frame asks for thousands of times.
    const _YKTimeValue mapped = stackTime(time, which);
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const VLPoint& point = *points_[i];
        // A point linked to another curve, or to none, may map the time differently, so it gets
        // the unmapped time and finds its own way.
        if (point.curve() == this)
            point.getCoordsAtStackTime(result[i].data(), which, mapped);
        else
            point.getCoords(result[i].data(), which, time);
    }
    return result;
}

float VLCurve::findClosestPoint(const float coords[2], int64_t segment, int64_t which) const {
    // A negative segment or stack, or a curve without points, gives parameter 0 rather than an
    // error. Otherwise the result is the place on the segment closest to `coords`, as the curve
    // stands on stack `which` at the editing time.
    if (segment < 0 || which < 0 || points_.empty())
        return 0;
    const auto pts = positions(which, editingTime());
    return VLClosestParameterOnSegment(VLBezierSegmentControlPoints(pts, segment), {coords[0], coords[1]});
}

int64_t VLCurve::insertControlPointWithCoords(const float coords[2], int64_t segment, int64_t which) {
    // Indexes wrap around the point count, so a curve without points has nothing to split.
    if (segment < 0 || points_.empty())
        return -1;
    // Becomes the index of the new anchor. The whole split is one keyingTogether, since it writes
    // eight points on each stack, three when they are inserted and five when they are placed.
    int64_t inserted = -1;
    keyingTogether([&] { inserted = splitSegment(coords, segment, which); });
    return inserted;
}

int64_t VLCurve::splitSegment(const float coords[2], int64_t segment, int64_t which) {
    const int64_t n = static_cast<int64_t>(points_.size());
    // Measured before the insertion, while `segment` still counts the old points. The clamp keeps
    // the new vertex off both anchors, since at 0 or 1 one of the two halves would have no length.
    const float t = std::clamp(findClosestPoint(coords, segment, which), 0.001f, 0.999f);
    // Place of the first new point, right after the outgoing handle of the segment's start. With 9
    // points, segment 0 gives 3. The closing segment 2 gives 9 % 9 = 0, so the new vertex goes to
    // the front and the old points move up by three.
    const int64_t f = (3 * segment + 3) % n;
    for (int64_t i = 0; i < 3; ++i)
        insertHandleWithCoords(coords, static_cast<uint64_t>(f + i));
    const int64_t count = n + 3;
    // Index of the anchor where the segment starts, counted with the new points in. For segment 0
    // of 9 points: (3 + 12 - 2) % 12 = 1. For the closing segment: (0 + 12 - 2) % 12 = 10, the
    // last anchor, which stood at 7 before.
    const int64_t h = (f + count - 2) % count;
    const _YKTimeValue time = editingTime();
    // The t found on stack `which` splits the segment on each stack, so the two halves stand for
    // the same stretches of the curve on all of them.
    for (uint64_t m = 0; m < stackCount(); ++m) {
        const auto pts = positions(static_cast<int64_t>(m), time);
        auto at = [&](int64_t offset) { return pts[VLWrapPointIndex(h + offset, pts.size())]; };
        // Offsets 0, 1, 5 and 6 are the old segment's anchor, handle, handle and anchor; 2 to 4
        // are the points just inserted and are passed over. The split's five points then replace
        // offsets 1 to 5, and the outer anchors stay. For segment 0 of 9 points it reads 1, 2, 6
        // and 7 and writes 2 to 6.
        const auto split = VLSplitBezierSegment({at(0), at(1), at(5), at(6)}, t);
        for (int64_t k = 0; k < 5; ++k)
            points_[VLWrapPointIndex(h + 1 + k, points_.size())]->setCoords(split[k].data(), static_cast<int64_t>(m));
    }
    // The new anchor, the middle one of the inserted points: 4 for segment 0 of 9 points, and (10
    // + 3) % 12 = 1 for the closing segment.
    return (h + 3) % count;
}

void VLCurve::setAutoBezierHandles() {
    const _YKTimeValue time = editingTime();
    VLDocument* doc = document();
    const bool recording = doc && doc->isRecording();
    keyingTogether([&] {
        for (uint64_t i = 0; i < stackCount(); ++i) {
            const auto which = static_cast<int64_t>(i);
            auto pts = positions(which, time);
            // Moves the handles within `pts` and returns the indexes of those it placed; the
            // curve's points are not written yet.
            const auto visited = VLPlaceAutoBezierHandles(pts, isClosed_);
            // The single pass stands in for writing handle by handle while recording, when the
            // editing time falls on the stack's key grid. The test for an empty list matters, as
            // the pass reads its last entry. If the pass declines, the loop below writes the
            // handles in turn.
            if (recording && !keysEveryWriteAtOnce && !visited.empty() && keysStandStill(which, time) &&
                placeHandlesKeyingOnce(which, time, pts, visited))
                continue;
            for (std::size_t handle : visited)
                points_[handle]->setCoords(pts[handle].data(), which);
        }
    });
}

bool VLCurve::placeHandlesKeyingOnce(int64_t which, _YKTimeValue time, const std::vector<VLCoords>& placed,
                                     const std::vector<std::size_t>& visited) {
    // Each handle placed while recording keys the whole curve at this time: the stack ends with every point keyed
    // there, the handles where they were placed, the other points where they stand (and every handle but the last
    // keyed once more where it then stands). One pass over the points sets that, each key written only where it is
    // not so already: a new vertex costs in proportion to the curve, once. A curve holding points that are not its
    // own smart points (an old curve being converted) keys as each write asks.
    std::vector<VLPointStack*> tracks(points_.size());
    // All points are checked before the first key is written, so a return of false leaves the
    // curve as it was and the caller can start over its own way.
    for (std::size_t k = 0; k < points_.size(); ++k) {
        VLSmartPoint* smart = ownSmartPoint(*points_[k], which);
        if (!smart)
            return false;
        tracks[k] = smart->stackAtIndex(static_cast<uint64_t>(which)).get();
    }
    const _YKTimeValue mapped = stackTime(time, which);
    // `mapped` is the time handed to the insertion, `keyTime` the grid time the resulting key
    // carries. Comparing a key that is already there needs the second.
    const _YKTimeValue keyTime = VLPointStack::snappedKeyTime(mapped, stackTimebase(which).get());
    std::vector<bool> isHandle(points_.size(), false);
    // Flags per point spare a search through `visited` for each point of the curve.
    for (std::size_t handle : visited)
        isHandle[handle] = true;
    for (std::size_t k = 0; k < points_.size(); ++k) {
        if (isHandle[k]) {
            const _VLSmartCoord key{
                keyTime, {placed[k][0], placed[k][1]}, {VLDefaultCatmull[0], VLDefaultCatmull[1], VLDefaultCatmull[2]}};
            if (!tracks[k]->holdsKeyframe(key))
                tracks[k]->insertKeyframeAtTime(mapped, placed[k].data());
            if (k != visited.back())
                tracks[k]->keyInPlace(mapped, keyTime);
            continue;
        }
        // Where it stands is where `placed` found it, a moment ago.
        const _VLSmartCoord standing{
            keyTime, {placed[k][0], placed[k][1]}, {VLDefaultCatmull[0], VLDefaultCatmull[1], VLDefaultCatmull[2]}};
        if (!tracks[k]->holdsKeyframe(standing))
            tracks[k]->insertKeyframeAtTime(mapped, placed[k].data());
    }
    return true;
}

VLSmartPoint* VLCurve::ownSmartPoint(VLPoint& point, int64_t which) const {
    // Such a point keys through this curve on the grid of stack `which`, as the curve finds it.
    VLSmartPoint* smart = point.asSmartPoint();
    // The sign is tested before the cast, where -1 would turn into a huge index. Points of another
    // curve are refused because their times may be mapped through another target.
    if (!smart || smart->curve() != this || which < 0 || static_cast<uint64_t>(which) >= smart->stackCount())
        return nullptr;
    // The track's own index has to agree with its place in the point; otherwise the time mapping
    // and key grid found for `which` need not be the track's.
    return smart->stackAtIndex(static_cast<uint64_t>(which))->stackIndex() == static_cast<uint64_t>(which) ? smart
                                                                                                           : nullptr;
}

// Freezes the points as the base of the translate, scale and rotate calls that follow, and has to
// be called before them. Each call starts from these copies, not from the current points: offsets
// of 0.1 and then 0.3 leave the curve 0.3 away, not 0.4.
void VLCurve::anchorPoints() {
    anchorPoints_ = pointsDeepCopy();
}

template <class F> void VLCurve::applyAnchored(int64_t which, bool all, F&& transform) {
    // Anchors and points are paired by index, so a point added or removed since anchorPoints was
    // called raises here, before anything is moved.
    if (anchorPoints_.size() != points_.size())
        NSException::raise("Anchor mismatch!");
    keyingTogether([&] { applyAnchoredToEachPoint(which, all, transform); });
}

template <class F> void VLCurve::applyAnchoredToEachPoint(int64_t which, bool all, F& transform) {
    for (std::size_t k = 0; k < points_.size(); ++k) {
        const auto& anchor = anchorPoints_[k];
        auto apply = [&](int64_t stack) {
            VLCoords from{0, 0};
            anchor->getCoords(from.data(), stack);
            const VLCoords to = transform(from);
            points_[k]->setCoords(to.data(), stack);
        };
        // With `all`, each point is transformed on all of its own tracks and `which` is not looked
        // at. Each track starts from its own anchor position, so the pictures keep their
        // differences.
        if (all) {
            for (uint64_t stack = 0; stack < points_[k]->stackCount(); ++stack)
                apply(static_cast<int64_t>(stack));
        } else {
            apply(which);
        }
    }
}

void VLCurve::translateFromAnchoredBy(const float offset[2], int64_t which, bool all) {
    const VLCoords o{offset[0], offset[1]};
    applyAnchored(which, all, [&](const VLCoords& p) { return VLTranslateCoords(p, o); });
}

void VLCurve::scaleFromAnchoredFromRect(const CGRect& from, const CGRect& to, int64_t which, bool all) {
    applyAnchored(which, all, [&](const VLCoords& p) { return VLScaleCoords(p, from, to); });
}

void VLCurve::rotateFromAnchoredBy(float angle, const float center[2], float imageRatio, int64_t which, bool all) {
    const VLCoords c{center[0], center[1]};
    applyAnchored(which, all, [&](const VLCoords& p) { return VLRotateCoords(p, angle, c, imageRatio); });
}

bool VLCurve::intersectsPoint(const float coords[2], bool source, const float imageSize[2], int* pointIndex) const {
    if (pointIndex)
        *pointIndex = -1;
    // Clicks are tested against stack 0 for the source side and stack 1 for the other, at the
    // editing time. A miss leaves -1 in `pointIndex`, which may be null when the caller wants just
    // the answer.
    const int hit = VLPolylineHitIndex(positions(source ? 0 : 1, editingTime()), {coords[0], coords[1]},
                                       {imageSize[0], imageSize[1]});
    if (hit < 0)
        return false;
    if (pointIndex)
        *pointIndex = hit;
    return true;
}

std::vector<std::shared_ptr<YKVector2>> VLCurve::getCentralControlPointCoordsForTime(_YKTimeValue time,
                                                                                     int64_t which) const {
    std::vector<std::shared_ptr<YKVector2>> anchors;
    // Visits the anchors alone: 9 points give the positions at 1, 4 and 7.
    for (std::size_t i = 1; i < points_.size(); i += 3) {
        float c[2] = {0, 0};
        points_[i]->getCoords(c, which, time);
        anchors.push_back(YKVector2::vector(c[0], c[1]));
    }
    return anchors;
}

namespace {

float layerHeight(const std::shared_ptr<VLLayer>& layer) {
    if (!layer || !layer->height())
        return 0;
    return layer->height()->floatValue();
}

// Turns a linear ratio into the motion set for the layer. No transition gives 0, whatever the
// ratio; a transition without a channel for the layer passes the ratio through unchanged.
float motionValue(const VLMorphTransition* transition, const VLLayer* layer, float ratio) {
    if (!transition)
        return 0;
    if (auto channel = transition->motionChannelForLayer(layer))
        return channel->valueForTime(*YKTime::timeWithReal(ratio));
    return ratio;
}

} // namespace

PMLandmarkList VLCurve::deriveLandmarksForTime(_YKTimeValue time, int64_t which) const {
    float rgb[3] = {1, 1, 1};
    // Stack 0 gets white landmarks even for a coloured curve; the curve's own colour goes to the
    // other stacks, and there just while usesColor_ is set.
    if (which != 0 && usesColor_ && color_) {
        rgb[0] = static_cast<float>(color_->redComponent());
        rgb[1] = static_cast<float>(color_->greenComponent());
        rgb[2] = static_cast<float>(color_->blueComponent());
    }
    return VLCurveLandmarks(positions(which, time), isBezier_, isClosed_, subdiv_, layerHeight(layer()), rgb);
}

PMLandmarkList VLCurve::deriveSourceLandmarksForTime(_YKTimeValue time, int64_t which,
                                                     const NSRect& textureRect) const {
    PMLandmarkList landmarks = deriveLandmarksForTime(time, which);
    for (auto& landmark : landmarks)
        landmark->transformToRect(textureRect);
    return landmarks;
}

PMLandmarkList VLCurve::deriveTargetLandmarksForMorphRatio(float morphRatio, float warpRatio, _YKTimeValue,
                                                           const VLMorphTransition* morphTransition,
                                                           const VLMorphTransition* warpTransition,
                                                           const PMLandmarkList* sourceLandmarks,
                                                           const PMLandmarkList* destinationLandmarks,
                                                           const PMLandmarkList* warpLandmarks) const {
    const auto curveLayer = layer();
    // The morph and the warp ratio are each shaped by the layer's own motion before blending.
    // Without a warp transition w is 0, however large warpRatio is.
    const float m = motionValue(morphTransition, curveLayer.get(), morphRatio);
    const float w = motionValue(warpTransition, curveLayer.get(), warpRatio);
    return VLBlendLandmarks(sourceLandmarks, destinationLandmarks, warpLandmarks, m, w, layerHeight(curveLayer));
}

// ---- drawing -------------------------------------------------------------------------------------------------

void VLCurve::renderWithMask(uint32_t mask, bool selected, int pointIndex, int64_t which, VLCurveCanvas& canvas) {
    if (!(mask & VLCurveRenderMaskCurves))
        return;
    const _YKTimeValue time = editingTime();
    VLCurveDrawingInput input;
    // The matte and the outline draw the same positions: each point's keyframes are looked up once a frame.
    input.points = positions(which, time);
    if (isMatte_)
        VLDrawCurveMatte(canvas, mask, selected, input.points, isClosed_, VLCurveDrawingStyle::shared());
    input.bezier = isBezier_;
    input.closed = isClosed_;
    input.selected = selected;
    input.selectedPoint = pointIndex;
    // isReferenceAtTime raises for a stack without states, so the range is tested first; a curve
    // whose states are not set up yet is drawn as no reference.
    input.reference =
        which >= 0 && static_cast<uint64_t>(which) < referenceStates_.size() && isReferenceAtTime(time, which);
    if (isBezier_) {
        input.keyframe.assign(points_.size(), false);
        // Mapped once for all the anchors, as the positions are (see positions).
        const _YKTimeValue mapped = stackTime(time, which);
        // Keyframe marks are looked up for the anchors; the handles between them keep the false
        // they were given above.
        for (std::size_t a = 1; a < points_.size(); a += 3) {
            const VLPoint& anchor = *points_[a];
            input.keyframe[a] =
                anchor.curve() == this ? anchor.isKeyframeAtStackTime(mapped, which) : anchor.isKeyframeWhich(which);
        }
    }
    VLDrawCurveOutline(canvas, input, VLCurveDrawingStyle::shared());
}

void VLCurve::renderMatteWithMask(uint32_t mask, bool selected, int64_t which, _YKTimeValue time, GLContext& context) {
    if (!(mask & VLCurveRenderMaskCurves))
        return;
    VLGLCurveCanvas canvas(context);
    if (!canvas.contextWasCurrent())
        YKLogVerbose("Check that output polygon is correct (CGLMacro) !!");
    renderMatteWithMask(mask, selected, which, time, canvas);
}

void VLCurve::renderMatteWithMask(uint32_t mask, bool selected, int64_t which, _YKTimeValue time,
                                  VLCurveCanvas& canvas) {
    VLDrawCurveMatte(canvas, mask, selected, positions(which, time), isClosed_, VLCurveDrawingStyle::shared());
}

// ---- activity and reference states ---------------------------------------------------------------------------

_YKTimeValue VLCurve::stackTime(_YKTimeValue time, int64_t which) const {
    // Without a target, with a negative index, or where the target has no such stack, the time
    // comes back unmapped. The sign is tested before the cast to an unsigned index.
    VLMorphTarget* target = morphTarget();
    VLStack* stack = target && which >= 0 ? target->stackAtIndex(static_cast<uint64_t>(which)) : nullptr;
    return stack ? stack->stackTimeFromEditingTime(time) : time;
}

std::shared_ptr<YKTimebase> VLCurve::stackTimebase(int64_t which) const {
    VLMorphTarget* target = morphTarget();
    VLStack* stack = target && which >= 0 ? target->stackAtIndex(static_cast<uint64_t>(which)) : nullptr;
    return stack ? stack->timebase() : nullptr;
}

namespace {

// Access to the states of one stack goes through this check: a negative or too large index raises
// a range error naming the stack and the number of states.
template <class T> T& checkedState(std::vector<T>& states, int64_t which) {
    if (which < 0 || static_cast<uint64_t>(which) >= states.size())
        NSException::raise(NSRangeException, "stack " + std::to_string(which) + " beyond " +
                                                 std::to_string(states.size()) + " curve states");
    return states[static_cast<std::size_t>(which)];
}

template <class T> const T& checkedState(const std::vector<T>& states, int64_t which) {
    // The cast just shares the check above; the entry goes back out as const.
    return checkedState(const_cast<std::vector<T>&>(states), which);
}

// Times are matched by value, not by object, so two YKTime objects for the same moment count as
// one reference.
bool containsTime(const std::vector<std::shared_ptr<YKTime>>& times, _YKTimeValue t) {
    return std::any_of(times.begin(), times.end(), [&](const auto& time) { return YKT_EQ(time->timeValue(), t); });
}

} // namespace

bool VLCurve::isActiveAtTime(_YKTimeValue time, int64_t which) const {
    return checkedState(activeStates_, which)->valueAtTime(stackTime(time, which));
}

// Returns the curve's own object, not a copy. Changes are meant to go through setActiveState,
// which also reports them to the target and the document's observers.
std::shared_ptr<YKTimedBoolean> VLCurve::activeStateForStack(uint64_t which) const {
    return checkedState(activeStates_, static_cast<int64_t>(which));
}

std::pair<_YKTimeValue, _YKTimeValue> VLCurve::activityRange(const YKTimebase* timebase, _YKTimeValue from,
                                                             _YKTimeValue to) {
    // A still image has one picture for all time.
    if (timebase && timebase->isZeroTimebase())
        return {YKTimeValueNegativeInfinity, YKTimeValuePositiveInfinity};
    if (YKT_NE(from, to))
        return {from, to};
    // A single instant covers one frame; past the last legal time it runs to the end of time.
    _YKTimeValue next = YKTimeValuePositiveInfinity;
    // With frames at 0, 1, 2 and so on, from = to = 1 gives {1, 2}. The second assignment resets
    // `next` in case the failed call wrote to it.
    if (!timebase || !timebase->getTimeAfter(next, from))
        next = YKTimeValuePositiveInfinity;
    return {from, next};
}

void VLCurve::setActiveState(bool active, int64_t which, _YKTimeValue from, _YKTimeValue to) {
    auto& state = checkedState(activeStates_, which);
    const auto timebase = stackTimebase(which);
    // Both ends are mapped to stack time first, because the range is widened by the stack's own
    // timebase.
    const auto [a, b] = activityRange(timebase.get(), stackTime(from, which), stackTime(to, which));
    // Two ends that are still equal span no time, so the state is left alone; the change and the
    // notification are reported all the same.
    if (YKT_NE(a, b))
        state->setValue(active, a, b);
    noteUndoLessChange();
    postNotification(VLCurveActiveStateDidChangeNotification);
}

bool VLCurve::isReferenceAtTime(_YKTimeValue time, int64_t which) const {
    return containsTime(checkedState(referenceStates_, which), stackTime(time, which));
}

// Maps the time and hands on. setReference walks in stack time already and calls the other method
// directly, so that no time is mapped twice.
void VLCurve::setReferenceAtTime(bool reference, _YKTimeValue time, int64_t which) {
    setReferenceAtStackTime(reference, stackTime(time, which), which);
}

void VLCurve::setReferenceAtStackTime(bool reference, _YKTimeValue stackTime, int64_t which) {
    auto& times = checkedState(referenceStates_, which);
    // Every step of a drag marks the dragged curves again: only the first mark changes what the document holds.
    if (containsTime(times, stackTime) == reference)
        return;
    if (reference)
        times.push_back(YKTime::timeWithTimeValue(stackTime));
    else
        std::erase_if(times, [&](const auto& time) { return YKT_EQ(time->timeValue(), stackTime); });
    noteUndoLessChange();
    postNotification(VLCurveReferenceStateDidChangeNotification);
}

void VLCurve::restoreStackStates(int64_t which, const YKTimedBoolean& active,
                                 const std::vector<_YKTimeValue>& references) {
    auto& activity = checkedState(activeStates_, which);
    auto& times = checkedState(referenceStates_, which);
    // Both comparisons run before anything is replaced, because noteStatesRestored needs to know
    // afterwards which of the two notifications to post.
    const bool activityChanges = !activity->isEqualToTimedBoolean(active);
    // Order counts: the same times in another order are a change and are put back in the saved
    // order.
    const bool referencesChange =
        times.size() != references.size() ||
        !std::equal(times.begin(), times.end(), references.begin(),
                    [](const auto& time, _YKTimeValue t) { return YKT_EQ(time->timeValue(), t); });
    // A copy, so later edits of the curve's activity do not reach the saved state.
    if (activityChanges)
        activity = active.copy();
    if (referencesChange) {
        // The saved order comes back too; the time objects still present are kept.
        std::vector<std::shared_ptr<YKTime>> restored;
        for (_YKTimeValue t : references) {
            // Repeated times are dropped: saved times 2, 2, 5 come back as 2, 5.
            if (containsTime(restored, t))
                continue;
            const auto kept = std::find_if(times.begin(), times.end(),
                                           [&](const auto& time) { return YKT_EQ(time->timeValue(), t); });
            restored.push_back(kept != times.end() ? *kept : YKTime::timeWithTimeValue(t));
        }
        times = std::move(restored);
    }
    noteStatesRestored(activityChanges, referencesChange);
}

void VLCurve::setReference(bool reference, int64_t which, _YKTimeValue from, _YKTimeValue to) {
    _YKTimeValue t = stackTime(from, which);
    const _YKTimeValue end = stackTime(to, which);
    const auto timebase = stackTimebase(which);
    // Marks first and tests afterwards, so one instant is marked even when both ends are equal;
    // otherwise the end is left out. With frames one apart, 3 to 6 marks 3, 4 and 5. Without a
    // timebase or a next frame the walk ends after the current time.
    while (true) {
        setReferenceAtStackTime(reference, t, which);
        _YKTimeValue next;
        if (!timebase || !timebase->getTimeAfter(next, t))
            break;
        t = next;
        if (YKT_GTE(t, end))
            break;
    }
}

void VLCurve::updateStatesIfNeeded() {
    const uint64_t n = stackCount();
    // States that already fit the stack count are kept. If the count differs they are all thrown
    // away, not padded: the curve becomes active on each stack, and below it loses its reference
    // times. No undo is registered, so inserting and removing stacks goes through the methods that
    // change single entries instead.
    if (activeStates_.size() != n) {
        activeStates_.clear();
        for (uint64_t i = 0; i < n; ++i)
            activeStates_.push_back(YKTimedBoolean::timedBooleanWithValue(true));
    }
    YKLogVerbose("updating ref states: {} != {}", referenceStates_.size(), n);
    if (referenceStates_.size() != n)
        referenceStates_.assign(n, {});
}

// Insertion and removal are each other's undo action, here and in the pair for the reference
// states. An index equal to the count appends; a larger one raises before anything is registered.
void VLCurve::insertObjectInActiveStatesAtIndex(const std::shared_ptr<YKTimedBoolean>& state, uint64_t index) {
    if (index > activeStates_.size())
        NSException::raise(NSRangeException, "activity state index beyond the states");
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(
            this, [self = retainedSelf(), index] { self->removeObjectFromActiveStatesAtIndex(index); });
    activeStates_.insert(activeStates_.begin() + static_cast<std::ptrdiff_t>(index), state);
}

void VLCurve::removeObjectFromActiveStatesAtIndex(uint64_t index) {
    // The entry is fetched before it is erased, so the undo action can put back the same object. A
    // wrong index raises in this line, before an action exists.
    auto state = checkedState(activeStates_, static_cast<int64_t>(index));
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(
            this, [self = retainedSelf(), state, index] { self->insertObjectInActiveStatesAtIndex(state, index); });
    activeStates_.erase(activeStates_.begin() + static_cast<std::ptrdiff_t>(index));
}

void VLCurve::insertObjectInReferenceStatesAtIndex(const std::vector<std::shared_ptr<YKTime>>& times, uint64_t index) {
    if (index > referenceStates_.size())
        NSException::raise(NSRangeException, "reference state index beyond the states");
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(
            this, [self = retainedSelf(), index] { self->removeObjectFromReferenceStatesAtIndex(index); });
    referenceStates_.insert(referenceStates_.begin() + static_cast<std::ptrdiff_t>(index), times);
}

void VLCurve::removeObjectFromReferenceStatesAtIndex(uint64_t index) {
    auto times = checkedState(referenceStates_, static_cast<int64_t>(index));
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(
            this, [self = retainedSelf(), times, index] { self->insertObjectInReferenceStatesAtIndex(times, index); });
    referenceStates_.erase(referenceStates_.begin() + static_cast<std::ptrdiff_t>(index));
}

// ---- stacks --------------------------------------------------------------------------------------------------

void VLCurve::insertNewStackAtIndex(uint64_t index) {
    // The two state lists and the points' tracks share one stack index, so they have to change
    // together. A new stack starts active, without reference times.
    insertObjectInActiveStatesAtIndex(YKTimedBoolean::timedBooleanWithValue(true), index);
    insertObjectInReferenceStatesAtIndex({}, index);
    for (const auto& point : points_)
        point->insertNewStackAtIndex(index);
}

void VLCurve::removeStackAtIndex(uint64_t index) {
    removeObjectFromActiveStatesAtIndex(index);
    removeObjectFromReferenceStatesAtIndex(index);
    for (const auto& point : points_)
        point->removeStackAtIndex(index);
}

void VLCurve::duplicateStackFrom(uint64_t from, uint64_t to) {
    for (const auto& point : points_)
        point->duplicateStackFrom(from, to);
}

namespace {

/// Moves entry `from` of `list` to insertion index `to` (counted before the removal); false when it moves nothing.
template <class T> bool moveEntry(std::vector<T>& list, int64_t from, int64_t to) {
    // `to` names a gap in the list as it stands before the removal. In A, B, C, D, moving 1 to 3
    // gives A, C, B, D, and moving 3 to 1 gives A, D, B, C.
    const int64_t count = static_cast<int64_t>(list.size());
    // The gaps just before and just after an entry, `from` and `from + 1`, both leave it in place.
    if (from < 0 || from >= count || to < 0 || to > count || to == from || to == from + 1)
        return false;
    const int64_t destination = from < to ? to - 1 : to;
    T entry = std::move(list[static_cast<std::size_t>(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + destination, std::move(entry));
    return true;
}

/// Reverses every entry but the last (the warp stack's).
template <class T> void reversePictureEntries(std::vector<T>& list) {
    // A, B, C, W becomes C, B, A, W. With two entries or fewer there is at most one picture, and
    // the test also keeps `end() - 1` off an empty list.
    if (list.size() > 2)
        std::reverse(list.begin(), list.end() - 1);
}

} // namespace

void VLCurve::moveStackFrom(int64_t from, int64_t to) {
    // The states go with their stack as the tracks do: a curve switched off on a picture stays off on it.
    moveStatesFrom(from, to);
    for (const auto& point : points_)
        point->moveStackFrom(from, to);
}

void VLCurve::moveStatesFrom(int64_t from, int64_t to) {
    // The activity list decides whether anything moves. Returning here means that no undo is
    // registered and nobody is told.
    if (!moveEntry(activeStates_, from, to))
        return;
    moveEntry(referenceStates_, from, to);
    if (NSUndoManager* undo = undoManager()) {
        const int64_t destination = from < to ? to - 1 : to;
        // The way back has to be given as a gap again. After moving 1 to 3 the entry sits at 2,
        // and moving 2 to 1 restores it. After moving 3 to 1 it sits at 1, and moving 1 to 4
        // restores it.
        const int64_t undoTo = from < to ? from : from + 1;
        undo->registerUndoWithTarget(
            this, [self = retainedSelf(), destination, undoTo] { self->moveStatesFrom(destination, undoTo); });
    }
    noteUndoLessChange();
    postNotification(VLCurveActiveStateDidChangeNotification);
    postNotification(VLCurveReferenceStateDidChangeNotification);
}

void VLCurve::reverseStacks() {
    reverseStates();
    for (const auto& point : points_)
        point->reverseStacks();
}

void VLCurve::reverseStates() {
    // Reversing twice gives the old order, so the method is its own undo. The action covers the
    // states alone; the tracks are reversed by the points themselves in reverseStacks.
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = retainedSelf()] { self->reverseStates(); });
    reversePictureEntries(activeStates_);
    reversePictureEntries(referenceStates_);
    noteUndoLessChange();
    postNotification(VLCurveActiveStateDidChangeNotification);
    postNotification(VLCurveReferenceStateDidChangeNotification);
}

VLCurve::StackStates VLCurve::copyOfStackStates() const {
    StackStates states;
    states.active.reserve(activeStates_.size());
    // Activity states are edited in place by setActiveState and need real copies. A missing state
    // stays missing.
    for (const auto& state : activeStates_)
        states.active.push_back(state ? state->copy() : nullptr);
    // Copies the lists but shares the time objects in them, which is what lets
    // restoreAllStackStates find an unchanged state equal.
    states.references = referenceStates_;
    return states;
}

void VLCurve::restoreAllStackStates(const StackStates& states) {
    const bool activityChanges =
        activeStates_.size() != states.active.size() ||
        !std::equal(activeStates_.begin(), activeStates_.end(), states.active.begin(), [](const auto& a, const auto& b) {
            return a == b || (a && b && a->isEqualToTimedBoolean(*b));
        });
    // Compares the time objects themselves. Equal times held by other objects count as a change,
    // which costs one extra notification.
    const bool referencesChange = referenceStates_ != states.references;
    // Copies again: the saved states stay as they were, whatever is done to the curve's.
    activeStates_.clear();
    for (const auto& state : states.active)
        activeStates_.push_back(state ? state->copy() : nullptr);
    referenceStates_ = states.references;
    noteStatesRestored(activityChanges, referencesChange);
}

void VLCurve::noteStatesRestored(bool activityChanged, bool referencesChanged) {
    // Shared end of both restore methods: a restore that altered nothing neither marks the target
    // as changed nor wakes an observer.
    if (!activityChanged && !referencesChanged)
        return;
    noteUndoLessChange();
    if (activityChanged)
        postNotification(VLCurveActiveStateDidChangeNotification);
    if (referencesChanged)
        postNotification(VLCurveReferenceStateDidChangeNotification);
}

void VLCurve::resetFromStack(uint64_t from, uint64_t count) {
    for (const auto& point : points_)
        if (auto smart = std::dynamic_pointer_cast<VLSmartPoint>(point))
            smart->resetFromStack(from, count);
}

void VLCurve::updateToStackCount(uint64_t count) {
    for (const auto& point : points_)
        point->updateToStackCount(count);
}

void VLCurve::renderTimebaseChanged(const std::shared_ptr<YKTimebase>& oldTimebase) {
    const auto render = renderTimebase();
    // Moves a time down to the render frame at or before it. Special times such as the infinities
    // have no frame and stay as they are, and without a render timebase all times do.
    auto snap = [&](_YKTimeValue t) {
        return render && t.special == YKTimeSpecialNone ? render->timeLowerThanOrEqualToTime(t) : t;
    };
    std::shared_ptr<YKTimedBoolean> active;
    if (!activeStates_.empty()) {
        active = std::make_shared<YKTimedBoolean>(false);
        // The last stack's activity is rebuilt from its active ranges with both ends moved to
        // frames. With frames two apart, 3 to 7 becomes 2 to 6, while 2.5 to 3.5 shrinks to 2 to 2
        // and is left out by the test below.
        for (const auto& range : activeStates_.back()->timeRangesForValue(true)) {
            const _YKTimeValue start = snap(range->start());
            const _YKTimeValue end = snap(range->end());
            if (YKT_GT(end, start))
                active->setValue(true, start, end);
        }
    }
    std::vector<std::shared_ptr<YKTime>> references;
    if (!referenceStates_.empty())
        for (const auto& time : referenceStates_.back()) {
            const _YKTimeValue t = snap(time->timeValue());
            // Two references that fall on the same frame become one.
            if (!containsTime(references, t))
                references.push_back(YKTime::timeWithTimeValue(t));
        }
    setLastStackStates(active, std::move(references));
    for (const auto& point : points_)
        if (auto smart = std::dynamic_pointer_cast<VLSmartPoint>(point))
            smart->renderTimebaseChanged(oldTimebase);
}

void VLCurve::setLastStackStates(const std::shared_ptr<YKTimedBoolean>& active,
                                 std::vector<std::shared_ptr<YKTime>> references) {
    // Keeping the old activity by pointer is enough for undo, because the call puts another object
    // in its place instead of editing it. The action comes back here and so registers the redo.
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(
            this, [self = retainedSelf(), old = activeStates_.empty() ? nullptr : activeStates_.back(),
                   oldReferences = referenceStates_.empty() ? std::vector<std::shared_ptr<YKTime>>{}
                                                            : referenceStates_.back()] {
                self->setLastStackStates(old, oldReferences);
            });
    // A null activity leaves the present one in place; renderTimebaseChanged passes null when the
    // curve has no states.
    if (!activeStates_.empty() && active)
        activeStates_.back() = active;
    if (!referenceStates_.empty())
        referenceStates_.back() = std::move(references);
}

// ---- keyframes over all points -------------------------------------------------------------------------------

std::vector<std::shared_ptr<YKTime>> VLCurve::allKeyframesOfStack(uint64_t which) const {
    // The last point speaks for the curve, since didInsertKeyForPoint keys the other points
    // whenever one is keyed. A curve without points, or whose last point is no smart point,
    // reports no keyframes; the next two methods go by the same rule.
    auto last = points_.empty() ? nullptr : std::dynamic_pointer_cast<VLSmartPoint>(points_.back());
    return last ? last->allKeyframesOfStack(which) : std::vector<std::shared_ptr<YKTime>>{};
}

std::vector<_YKTimeValue> VLCurve::keyframeTimesOfStack(uint64_t which) const {
    auto last = points_.empty() ? nullptr : std::dynamic_pointer_cast<VLSmartPoint>(points_.back());
    if (!last)
        return {};
    const auto& records = last->stackAtIndex(which)->keyframes();
    std::vector<_YKTimeValue> times;
    times.reserve(records.size());
    for (const _VLSmartCoord& record : records)
        times.push_back(record.time);
    return times;
}

bool VLCurve::isKeyframeAtTime(_YKTimeValue time, int64_t which) const {
    auto last = points_.empty() ? nullptr : std::dynamic_pointer_cast<VLSmartPoint>(points_.back());
    return last && last->isKeyframe(time, which);
}

_YKTimeValue VLCurve::timeOfKeyframeAfter(_YKTimeValue time, int64_t which) const {
    // Unlike the queries above, this asks all smart points and takes the nearest key of them.
    // Infinity is both the starting value and the answer when there is no later key; the search
    // backwards mirrors it with negative infinity.
    _YKTimeValue earliest = YKTimeValuePositiveInfinity;
    for (const auto& point : points_)
        if (auto smart = std::dynamic_pointer_cast<VLSmartPoint>(point)) {
            const _YKTimeValue t = smart->timeOfKeyframeAfter(time, which);
            if (t.special != YKTimeSpecialPositiveInfinity && YKT_LT(t, earliest))
                earliest = t;
        }
    return earliest;
}

_YKTimeValue VLCurve::timeOfKeyframeBefore(_YKTimeValue time, int64_t which) const {
    _YKTimeValue latest = YKTimeValueNegativeInfinity;
    for (const auto& point : points_)
        if (auto smart = std::dynamic_pointer_cast<VLSmartPoint>(point)) {
            const _YKTimeValue t = smart->timeOfKeyframeBefore(time, which);
            if (t.special != YKTimeSpecialNegativeInfinity && YKT_GT(t, latest))
                latest = t;
        }
    return latest;
}

void VLCurve::setKeyframeAtTime(_YKTimeValue time, int64_t which) {
    // Writes each point back where it already stands, which turns a position read between two keys
    // into a key of its own. Gathering matters here: otherwise each of the n writes could key all
    // n points again.
    keyingTogether([&] {
        for (const auto& point : points_) {
            float c[2] = {0, 0};
            point->getCoords(c, which, time);
            point->setCoords(c, which, time);
        }
    });
}

void VLCurve::unsetKeyframeAtTime(_YKTimeValue time, int64_t which) {
    for (const auto& point : points_)
        if (auto smart = std::dynamic_pointer_cast<VLSmartPoint>(point))
            smart->removeKeyframeAtTime(time, which);
}

// Follows up a key that `keyed` has just received on `stack` by keying the curve's other points at
// the same time. Inside keyingTogether this is put off while the keys stand still; otherwise it
// happens at once.
void VLCurve::didInsertKeyForPoint(VLSmartPoint* keyed, uint64_t stack, _YKTimeValue time) {
    const auto which = static_cast<int64_t>(stack);
    // A stack and time already gathered passed keysStandStill when they were first added, so the
    // cheaper lookup is tried first.
    if (keyingTogetherDepth_ > 0 && (isGathered(which, time) || keysStandStill(which, time))) {
        gatherKeys(which, time, keyed);
        return;
    }
    // Earlier keys that are still waiting go in first: the key made next could change the
    // positions they are meant to hold.
    keyGatheredPoints();
    keyPointsInPlace(which, time, keyed);
}

bool VLCurve::isGathered(int64_t which, _YKTimeValue time) const {
    // The time must match byte for byte, not merely in value. A time that is equal but stored
    // otherwise costs no more than writing the gathered keys early.
    return std::memcmp(&gatheredKeyTime_, &time, sizeof time) == 0 &&
           std::any_of(gatheredKeys_.begin(), gatheredKeys_.end(),
                       [&](const auto& gathered) { return gathered.first == which; });
}

void VLCurve::gatherKeys(int64_t which, _YKTimeValue time, const VLSmartPoint* keyed) {
    // Gathered for one time only: a key at another time changes what the points read in between.
    if (!gatheredKeys_.empty() && std::memcmp(&gatheredKeyTime_, &time, sizeof time) != 0)
        keyGatheredPoints();
    gatheredKeyTime_ = time;
    const auto at = std::find_if(gatheredKeys_.begin(), gatheredKeys_.end(),
                                 [&](const auto& gathered) { return gathered.first == which; });
    // Per stack just the latest keyed point is remembered. The closing pass leaves that one out,
    // as a pass made right after the last write would, and keys the others where they stand. The
    // pointer is compared there and not followed.
    if (at != gatheredKeys_.end())
        at->second = keyed;
    else
        gatheredKeys_.emplace_back(which, keyed);
}

bool VLCurve::keysStandStill(int64_t which, _YKTimeValue time) const {
    // A point keyed at a time its track stores its keys at reads there what it was keyed with, so keying it once
    // more changes nothing, and keying it once at the end is keying it after each write. A time off the track's
    // grid reads between keys: every keying there moves the point, and is done at once, as many times as asked.
    const _YKTimeValue mapped = stackTime(time, which);
    const auto timebase = stackTimebase(which);
    // On a grid of whole units, time 2 stands still and 2.4 does not.
    return YKT_EQ(VLPointStack::snappedKeyTime(mapped, timebase.get()), mapped);
}

void VLCurve::keyGatheredPoints() {
    if (gatheredKeys_.empty())
        return;
    // Taken out of the member and cleared before the first key is written, so a key that finds its
    // way back into gatherKeys meanwhile starts a new list instead of changing the one being
    // walked.
    const auto gathered = std::move(gatheredKeys_);
    gatheredKeys_.clear();
    for (const auto& [which, last] : gathered)
        keyPointsInPlace(which, gatheredKeyTime_, last);
}

void VLCurve::keyPointsInPlace(int64_t which, _YKTimeValue time, const VLSmartPoint* skipped) {
    // The time is mapped onto the stack, and onto the grid its keys are stored at, once for all the points (see
    // positions).
    const _YKTimeValue mapped = stackTime(time, which);
    const auto timebase = stackTimebase(which);
    const _YKTimeValue keyTime = VLPointStack::snappedKeyTime(mapped, timebase.get());
    for (const auto& point : points_) {
        // The skipped point has its key already. Points that are no smart points have no key to be
        // given here and are passed over too.
        if (point.get() == skipped)
            continue;
        VLSmartPoint* smart = point->asSmartPoint();
        if (!smart)
            continue;
        // The curve's own points share the mapping worked out above. A point linked elsewhere is
        // read and written with the unmapped time, so that it is mapped the way that point
        // requires.
        if (smart->curve() == this) {
            smart->keyInPlaceAtStackTime(which, mapped, keyTime);
        } else {
            float c[2] = {0, 0};
            smart->getCoords(c, which, time);
            smart->setCoords(c, which, time, false);
        }
    }
}

// The interval operations leave the work to the points' tracks and pass over points that are no
// smart points, so a curve that is not converted yet is unchanged by them.
void VLCurve::copyKeyframesInTimeInterval(_YKTimeValue start, _YKTimeValue end, int64_t srcStack, int64_t dstStack) {
    for (const auto& point : points_)
        if (auto smart = std::dynamic_pointer_cast<VLSmartPoint>(point))
            smart->copyKeyframesInTimeInterval(start, end, srcStack, dstStack);
}

void VLCurve::setKeyframesInTimeInterval(_YKTimeValue start, _YKTimeValue end, int64_t srcStack, int64_t dstStack) {
    for (const auto& point : points_)
        if (auto smart = std::dynamic_pointer_cast<VLSmartPoint>(point))
            smart->setKeyframesInTimeInterval(start, end, srcStack, dstStack);
}

void VLCurve::deleteKeyframesInTimeInterval(_YKTimeValue start, _YKTimeValue end, int64_t which) {
    for (const auto& point : points_)
        if (auto smart = std::dynamic_pointer_cast<VLSmartPoint>(point))
            smart->deleteKeyframesInTimeInterval(start, end, which);
}

void VLCurve::createKeyframesInTimeInterval(_YKTimeValue start, _YKTimeValue end, int64_t which) {
    for (const auto& point : points_)
        if (auto smart = std::dynamic_pointer_cast<VLSmartPoint>(point))
            smart->createKeyframesInTimeInterval(start, end, which);
}

namespace {

/// The region of interest of a texture in the render frame, as fractions of the frame.
NSRect roiInRenderFraction(const std::shared_ptr<PMTexture>& texture, NSSize renderSize) {
    if (!texture)
        return {};
    const CGRect roi = texture->placementForRenderSize(CGSize{renderSize.width, renderSize.height}, nullptr).roiRect;
    // In a 1000 x 500 frame, a region at (100, 50) of size 500 x 250 becomes (0.1, 0.1) and 0.5 x
    // 0.5. The caller has to rule out a frame without width or height, since both are divided by.
    return NSMakeRect(roi.origin.x / renderSize.width, roi.origin.y / renderSize.height,
                      roi.size.width / renderSize.width, roi.size.height / renderSize.height);
}

} // namespace

// Keys the smart points' warp from the two pictures of the transition running at the editing time.
// Without a target, a document, a render size or a running transition it returns false and writes
// nothing.
bool VLCurve::setWarpKeyframeFromMorph() {
    VLMorphTarget* target = morphTarget();
    VLDocument* doc = document();
    if (!target || !doc)
        return false;
    const NSSize size = doc->renderSize();
    // Without a render size the regions have no fractions to be expressed in.
    if (!(size.width > 0) || !(size.height > 0))
        return false;
    const _YKTimeValue t = target->editingTime();
    // Transitions count their times from the start of the target, so the editing time is made
    // relative before it is compared with them.
    const _YKTimeValue u = YKTimeValueSubtract(t, target->startTime());
    const auto& transitions = target->morphTransitions();
    std::size_t index = 0;
    const VLMorphTransition* running = nullptr;
    // Relies on the transitions being in order of time. With transitions 0 to 2 and 3 to 5, u = 1
    // finds index 0, u = 2.5 returns false at the second one, and u = 5 runs past both, because an
    // end no longer belongs to its transition.
    for (; index < transitions.size(); ++index) {
        const auto& transition = transitions[index];
        if (YKT_LT(u, transition->startTime()))
            return false; // between two transitions
        if (YKT_LT(u, transition->endTime())) {
            running = transition.get();
            break;
        }
    }
    if (!running)
        return false;
    const auto ratio = static_cast<float>(YKTimeValueRatio(running->startTime(), running->endTime(), u));
    const auto channel = running->motionChannelForLayer(layer().get());
    const float motion = channel ? channel->valueForTime(*YKTime::timeWithReal(ratio)) : 0.0f;
    const auto& textures = target->textures();
    // Transition i runs between pictures i and i + 1, which is why `index` also picks the textures
    // and stacks below. A texture that is not there gives an empty region.
    auto textureAt = [&](std::size_t i) { return i < textures.size() ? textures[i] : nullptr; };
    const NSRect a = roiInRenderFraction(textureAt(index), size);
    const NSRect b = roiInRenderFraction(textureAt(index + 1), size);
    keyingTogether([&] {
        for (const auto& point : points_)
            if (auto smart = std::dynamic_pointer_cast<VLSmartPoint>(point))
                smart->setWarpKeyframeAtTime(t, static_cast<int64_t>(index), a, static_cast<int64_t>(index + 1), b,
                                             motion);
    });
    return true;
}

// ---- archive -------------------------------------------------------------------------------------------------

void VLCurve::encodeWithCoder(NSCoder& coder) const {
    if (!coder.allowsKeyedCoding())
        NSException::raise("Keyed coding required");
    coder.encodeArray(points_, "VL_points");
    coder.encodeBool(isClosed_, "VL_isClosed");
    coder.encodeBool(isBezier_, "VL_isBezier");
    coder.encodeInt32(subdiv_, "VL_subdiv");
    // Stored conditionally: the layer goes into the archive if something else there encodes it
    // outright, since the curve refers to its layer without owning it.
    coder.encodeConditionalObject(layer(), "VL_layer");
    coder.encodeBool(usesColor_, "VL_usesColor");
    coder.encodeObject(color_, "VL_color");
    coder.encodeBool(isMatte_, "VLCurve_isMatte");
    coder.encodeArray(activeStates_, "VL_stackActiveStates");
    std::vector<NSObjectPtr> sets;
    // Each stack's times are wrapped in a set of their own, and the array around the sets keeps
    // the order of the stacks.
    for (const auto& times : referenceStates_)
        sets.push_back(NSSet::make(std::vector<NSObjectPtr>(times.begin(), times.end())));
    coder.encodeObject(NSArray::make(std::move(sets)), "VL_stackReferenceStates");
}

// Reads and checks the whole archive into local variables and assigns the members after the last
// check, so an archive that is refused leaves the curve as it was.
void VLCurve::initWithCoder(NSCoder& coder) {
    if (!coder.allowsKeyedCoding())
        NSException::raise("Unsupported format");
    VLPointArray points = coder.decodeArrayOfClass<VLPoint>("VL_points");
    std::unordered_set<const VLPoint*> seen;
    // A point listed twice would be moved twice by each transform and would break the rule
    // insertPoint keeps, that a point object stands in the list once.
    for (const auto& point : points)
        if (!seen.insert(point.get()).second)
            raiseBadArchive("VLCurve: a point occurs twice in VL_points");
    const bool closed = coder.decodeBool("VL_isClosed");
    const bool bezier = coder.decodeBool("VL_isBezier");
    const int32_t subdiv = coder.decodeInt32("VL_subdiv");
    // 4096 is still accepted, 4097 raises.
    if (subdiv > maxArchivedSubdivisions)
        raiseBadArchive("VLCurve: VL_subdiv " + std::to_string(subdiv) + " above " +
                        std::to_string(maxArchivedSubdivisions));
    auto layer = coder.decodeObjectOfClass<VLLayer>("VL_layer");
    const bool usesColor = coder.decodeBool("VL_usesColor");
    auto color = coder.decodeObjectOfClass<NSColor>("VL_color");
    const bool matte = coder.decodeBool("VLCurve_isMatte");
    auto active = coder.decodeArrayOfClass<YKTimedBoolean>("VL_stackActiveStates");
    std::vector<std::vector<std::shared_ptr<YKTime>>> references;
    for (const auto& set : coder.decodeArrayOfClass<NSSet>("VL_stackReferenceStates")) {
        std::vector<std::shared_ptr<YKTime>> times;
        for (const auto& object : set->allObjects()) {
            auto time = std::dynamic_pointer_cast<YKTime>(object);
            if (!time)
                raiseBadArchive("VLCurve: a reference state holds something other than a time");
            // Equal times are stored once, as setReferenceAtStackTime keeps them.
            if (!containsTime(times, time->timeValue()))
                times.push_back(time);
        }
        references.push_back(std::move(times));
    }

    points_ = std::move(points);
    // The link back to the curve is set here for all points; without it positions and
    // keyPointsInPlace would treat them as points of another curve.
    for (const auto& point : points_)
        point->setCurve(this);
    isClosed_ = closed;
    isBezier_ = bezier;
    subdiv_ = subdiv;
    layer_ = layer;
    usesColor_ = usesColor;
    // Archives without a colour keep the white of a new curve, so the landmarks never read a missing colour.
    if (color)
        color_ = color;
    isMatte_ = matte;
    // Taken over in the number the archive holds. When the curve gets its target, setMorphTarget
    // calls updateStatesIfNeeded, which replaces them if that number differs from the target's
    // stack count.
    activeStates_ = std::move(active);
    referenceStates_ = std::move(references);
}
