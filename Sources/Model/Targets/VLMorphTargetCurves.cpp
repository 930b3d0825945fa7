// The target's curve list, the curve and point selection, the ready-made shapes and the keyframe commands of the
// two main editors.
#include "VLMorphTarget.h"

#include "NSException.h"
#include "NSNotificationCenter.h"
#include "NSUndoManager.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLRetained.h"

#include <algorithm>

// ---- curve list ----------------------------------------------------------------------------------------------

std::shared_ptr<VLCurve> VLMorphTarget::curveAtIndex(int64_t index) const {
    // Any index outside the list, negative ones included, gives null instead of raising. The sign
    // is tested before the cast, since -1 as an unsigned number would be huge.
    return index >= 0 && static_cast<uint64_t>(index) < curves_.size() ? curves_[static_cast<std::size_t>(index)]
                                                                       : nullptr;
}

// Replaces the whole list without registering an undo step, unlike addCurve and
// removeCurveAtIndex. Each curve is pointed back at this target, but its layer is left as it was.
void VLMorphTarget::setCurves(const std::vector<std::shared_ptr<VLCurve>>& curves) {
    curves_ = curves;
    for (const auto& curve : curves_)
        curve->setMorphTarget(this);
    didChange();
}

// The other ways of adding a curve here end in this method, so they share its undo step and its
// checks. A null curve or an index past the end raises before anything has changed; an index equal
// to the count appends.
void VLMorphTarget::addCurve(const std::shared_ptr<VLCurve>& curve, uint64_t index) {
    if (!curve)
        NSException::raise(NSInvalidArgumentException, "VLMorphTarget: no curve to add");
    if (index > curves_.size())
        NSException::raise(NSRangeException, "VLMorphTarget: curve index beyond the curve count");
    // The step is registered before the curve takes its place, so that every change notice of this edit comes
    // after it and belongs to it (the document's edited mark goes back with its undo).
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = VLRetained(this), index] { self->removeCurveAtIndex(index); });
    curve->setMorphTarget(this);
    // Whatever layer the curve had is overwritten here. A caller that wants another layer has to
    // set it after this call, as the undo of removeCurveAtIndex does.
    curve->setLayer(defaultLayer_);
    curves_.insert(curves_.begin() + static_cast<std::ptrdiff_t>(index), curve);
    // Must follow the insertion: selectCurveAtIndex checks the index against the current count and
    // would ignore an appended curve that is not in the list yet.
    selectCurveAtIndex(static_cast<int64_t>(index));
    didChange();
}

uint64_t VLMorphTarget::addCurve() {
    const uint64_t index = curves_.size();
    addCurve(std::make_shared<VLCurve>(), index);
    return index;
}

uint64_t VLMorphTarget::addBezierCurve() {
    auto curve = std::make_shared<VLCurve>();
    curve->setIsBezier(true);
    const uint64_t index = curves_.size();
    addCurve(curve, index);
    return index;
}

// Adds an empty closed Bezier curve first and then feeds it twelve coordinates, three for each of
// four vertices. The result is the index of the new curve, taken from the count before the
// insertion.
uint64_t VLMorphTarget::addCircleWithFrame(const NSRect& frame) {
    // The control-point distance that makes four cubic arcs follow a quarter circle each.
    constexpr double kappa = 0.5522847498307936;
    const double x = frame.origin.x, y = frame.origin.y, w = frame.size.width, h = frame.size.height;
    // The handles sit kappa times the half width or half height away from their anchor. For a
    // frame at (0, 0) of 100 by 100, kx and ky are about 27.6, so the first vertex is (100, 22.4),
    // (100, 50), (100, 77.6). A frame that is not square gives an ellipse.
    const double cx = x + w / 2, cy = y + h / 2, kx = kappa * w / 2, ky = kappa * h / 2;
    auto curve = std::make_shared<VLCurve>();
    curve->setIsBezier(true);
    curve->setIsClosed(true);
    const uint64_t index = curves_.size();
    addCurve(curve, index);
    // Vertices counter-clockwise from the right, each as (incoming handle, anchor, outgoing handle).
    const double points[12][2] = {{x + w, cy - ky}, {x + w, cy},     {x + w, cy + ky}, {cx + kx, y + h},
                                  {cx, y + h},      {cx - kx, y + h}, {x, cy + ky},    {x, cy},
                                  {x, cy - ky},     {cx - kx, y},     {cx, y},         {cx + kx, y}};
    for (const auto& p : points) {
        const float coords[2] = {static_cast<float>(p[0]), static_cast<float>(p[1])};
        curve->addHandleWithCoords(coords);
    }
    return index;
}

uint64_t VLMorphTarget::addSquareWithFrame(const NSRect& frame) {
    const double x = frame.origin.x, y = frame.origin.y, w = frame.size.width, h = frame.size.height;
    auto curve = std::make_shared<VLCurve>();
    curve->setIsBezier(true);
    curve->setIsClosed(true);
    const uint64_t index = curves_.size();
    addCurve(curve, index);
    // The corners run round the frame from its origin, along the width first. The closing edge
    // back to the origin comes from setIsClosed, so the first corner is not repeated.
    const double corners[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    for (const auto& c : corners) {
        const float coords[2] = {static_cast<float>(c[0]), static_cast<float>(c[1])};
        curve->addPointWithCoords(coords);
    }
    return index;
}

// Appends the curves in order and leaves exactly the new ones selected. Each addCurve registers
// its own undo step, so a caller that wants a single step opens an undo group around the call, as
// the face fitting does.
void VLMorphTarget::addCurves(const std::vector<std::shared_ptr<VLCurve>>& curves) {
    const uint64_t first = curves_.size();
    for (const auto& curve : curves)
        addCurve(curve, curves_.size());
    // addCurve selects only the curve it just added, so the joint selection is built afterwards.
    // With three curves present and two added, it becomes {3, 4}. An empty input clears the
    // selection.
    std::set<uint64_t> added;
    for (uint64_t i = first; i < curves_.size(); ++i)
        added.insert(i);
    selectCurvesWithIndexes(added, false);
}

// An index past the end is ignored here, where addCurve raises.
void VLMorphTarget::removeCurveAtIndex(uint64_t index) {
    if (index >= curves_.size())
        return;
    // The selection holds positions in the list, and the erase below moves every later curve down
    // by one. Clearing it first keeps it from naming a different curve.
    resetCurveSelection();
    auto curve = curves_[index];
    // Putting the curve back puts it on the default layer: it returns to its own layer.
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = VLRetained(this), curve, index, layer = curve->layer()] {
            // addCurve registers the matching removal in turn, which is what makes redo work. The
            // captured pointer keeps the curve alive while it is out of the list.
            self->addCurve(curve, index);
            // The old layer may have left the target since the removal. In that case the curve
            // stays on the default layer that addCurve gave it.
            const auto layers = self->layers();
            if (std::find(layers.begin(), layers.end(), layer) != layers.end())
                curve->setLayer(layer);
        });
    curves_.erase(curves_.begin() + static_cast<std::ptrdiff_t>(index));
    didChange();
}

// Looks the curve up by identity and does nothing for null or for a curve of another target.
void VLMorphTarget::removeCurve(const VLCurve* curve) {
    auto at = std::find_if(curves_.begin(), curves_.end(), [&](const auto& c) { return c.get() == curve; });
    if (curve && at != curves_.end())
        removeCurveAtIndex(static_cast<uint64_t>(at - curves_.begin()));
}

void VLMorphTarget::removeSelectedCurves() {
    // Removal goes by pointer and not by index, because each removal shifts the positions of the
    // curves after it.
    for (const auto& curve : selectedCurves())
        removeCurve(curve.get());
}

uint64_t VLMorphTarget::totalPointCount() const {
    uint64_t total = 0;
    for (const auto& curve : curves_)
        total += curve->pointCount();
    return total;
}

void VLMorphTarget::startManipulatingCurves() {
    for (const auto& curve : curves_)
        curve->startManipulating();
}

void VLMorphTarget::stopManipulatingCurves() {
    for (const auto& curve : curves_)
        curve->stopManipulating();
}

// ---- curve selection -----------------------------------------------------------------------------------------

void VLMorphTarget::resetCurveSelection() {
    selectedCurveIndices_.clear();
    pi_ = -1;
    didChangeSelection();
}

// Extends the selection by one curve. The selected point is dropped, since a point index has a
// meaning only while a single curve is selected.
void VLMorphTarget::selectCurveWithIndex(uint64_t index) {
    if (index >= curves_.size() || selectionContainsCurveWithIndex(index))
        return;
    selectedCurveIndices_.insert(index);
    pi_ = -1;
    didChangeSelection();
}

void VLMorphTarget::deselectCurveWithIndex(uint64_t index) {
    if (index >= curves_.size() || !selectionContainsCurveWithIndex(index))
        return;
    selectedCurveIndices_.erase(index);
    pi_ = -1;
    didChangeSelection();
}

// With append false the given set replaces the selection, with true it is merged in. The indexes
// are not checked against the curve count, so the caller must pass valid ones.
void VLMorphTarget::selectCurvesWithIndexes(const std::set<uint64_t>& indices, bool append) {
    if (!append)
        selectedCurveIndices_.clear();
    selectedCurveIndices_.insert(indices.begin(), indices.end());
    pi_ = -1;
    didChangeSelection();
}

void VLMorphTarget::selectAllCurves() {
    std::set<uint64_t> all;
    for (uint64_t i = 0; i < curves_.size(); ++i)
        all.insert(i);
    selectCurvesWithIndexes(all, false);
}

void VLMorphTarget::deselectAllCurves() {
    if (selectedCurveIndices_.empty())
        return;
    selectedCurveIndices_.clear();
    pi_ = -1;
}

// Makes one curve the whole selection, or none for -1. With three curves, -1 to 2 are accepted and
// anything else leaves the selection alone. Beyond the usual selection notice it posts a
// notification through the document, if there is one.
void VLMorphTarget::selectCurveAtIndex(int64_t index) {
    if (index < -1 || index >= static_cast<int64_t>(curves_.size()))
        return;
    selectedCurveIndices_.clear();
    if (index >= 0)
        selectedCurveIndices_.insert(static_cast<uint64_t>(index));
    pi_ = -1;
    didChangeSelection();
    if (document_)
        document_->notificationCenter().postNotificationName(VLCurveSelectionDidChangeNotification, this);
}

// ---- point selection -----------------------------------------------------------------------------------------

void VLMorphTarget::selectPointAtIndex(int64_t index) {
    const auto selected = selectedCurves();
    if (selected.size() != 1 || index < -1 || index >= static_cast<int64_t>(selected.front()->pointCount()))
        return;
    pi_ = static_cast<int32_t>(index);
    didChangeSelection();
}

void VLMorphTarget::removePointAtIndex(int64_t index) {
    const auto selected = selectedCurves();
    if (selected.size() != 1)
        return;
    const auto& curve = selected.front();
    if (index < 0 || index >= static_cast<int64_t>(curve->pointCount()))
        return;
    const auto i = static_cast<uint64_t>(index);
    if (curve->isBezier()) {
        // A Bezier vertex is its anchor with both handles: removing one of them removes all three.
        const uint64_t first = i / 3 * 3;
        // Runs from the highest index down, so that a removal does not shift the points still to
        // go. For point 7, first is 6 and the points 8, 7 and 6 are removed.
        for (uint64_t k = first + 3; k-- > first;)
            curve->removePointAtIndex(k);
        pi_ = -1;
    } else {
        // Keeps the same point selected across the removal: with point 5 selected, removing point
        // 2 turns the selection into 4. Removing the selected point itself leaves none.
        if (index < pi_)
            --pi_;
        else if (index == pi_)
            pi_ = -1;
        curve->removePointAtIndex(i);
    }
    // A curve without points draws nothing of use: it goes with its last point, in the same step.
    if (curve->pointCount() == 0) {
        removeCurve(curve.get());
        return;
    }
    // Sends the selection notice for the adjusted index. A value of -1 passes the range check and
    // means that no point is selected.
    selectPointAtIndex(pi_);
}

// ---- keyframe commands ---------------------------------------------------------------------------------------

std::vector<int64_t> VLMorphTarget::mainEditorStacks() const {
    // Editors whose channel has no stack report a negative number and are left out, so the list
    // can be empty. The keyframe commands then do nothing, and the two searches return the editing
    // time.
    std::vector<int64_t> stacks;
    for (int32_t editor : {0, 1})
        if (int64_t stack = stackForChannel(channelForEditor(editor)); stack >= 0)
            stacks.push_back(stack);
    return stacks;
}

// Takes the latest of the keyframes before the editing time, over all curves and not just the
// selected ones. With keyframes at 2 s and 4 s and the editing time at 5 s, the result is 4 s.
_YKTimeValue VLMorphTarget::timeOfPreviousKeyframe() const {
    const _YKTimeValue now = editingTime();
    _YKTimeValue latest = YKTimeValueNegativeInfinity;
    for (int64_t stack : mainEditorStacks())
        for (const auto& curve : curves_) {
            const _YKTimeValue t = curve->timeOfKeyframeBefore(now, stack);
            if (t.special != YKTimeSpecialNegativeInfinity && YKT_GT(t, latest))
                latest = t;
        }
    // Negative infinity still standing means that no curve had an earlier keyframe; returning the
    // editing time lets the caller stay where it is.
    return latest.special == YKTimeSpecialNegativeInfinity ? now : latest;
}

// Mirrors timeOfPreviousKeyframe: the search starts from positive infinity and keeps the smallest
// later time.
_YKTimeValue VLMorphTarget::timeOfNextKeyframe() const {
    const _YKTimeValue now = editingTime();
    _YKTimeValue earliest = YKTimeValuePositiveInfinity;
    for (int64_t stack : mainEditorStacks())
        for (const auto& curve : curves_) {
            const _YKTimeValue t = curve->timeOfKeyframeAfter(now, stack);
            if (t.special != YKTimeSpecialPositiveInfinity && YKT_LT(t, earliest))
                earliest = t;
        }
    return earliest.special == YKTimeSpecialPositiveInfinity ? now : earliest;
}

// Unlike the keyframe searches, this touches the selected curves only, on the stacks of both main
// editors.
void VLMorphTarget::setKeyframeAtTime(_YKTimeValue time) {
    for (const auto& curve : selectedCurves())
        for (int64_t stack : mainEditorStacks())
            curve->setKeyframeAtTime(time, stack);
}

void VLMorphTarget::unsetKeyframeAtTime(_YKTimeValue time) {
    for (const auto& curve : selectedCurves())
        for (int64_t stack : mainEditorStacks())
            curve->unsetKeyframeAtTime(time, stack);
}
