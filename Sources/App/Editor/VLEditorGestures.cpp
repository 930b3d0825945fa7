#include "VLEditorGestures.h"

#include "VLCurve.h"
#include "VLCurveDrawing.h"
#include "VLDocument.h"
#include "VLEditorGestureGeometry.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "NSUndoManager.h"
#include "NSValue+PaxBase.h"

#include <cmath>

namespace {

/// Names the gesture's undo step by a key of the string table.
void nameStep(VLMorphTarget& target, const char* key) {
    if (NSUndoManager* undo = target.undoManager())
        undo->setActionName(VLLocalizedString(key));
}

bool isCreationState(int32_t state) {
    return state >= VLEditorStatePolygon && state <= VLEditorStateFace;
}

VLPointArray pointsOfSelectedCurves(const VLMorphTarget& target) {
    return VLCurve::pointsFromCurves(target.selectedCurves());
}

void anchorSelectedCurves(VLMorphTarget& target) {
    for (const auto& curve : target.selectedCurves())
        curve->anchorPoints();
}

/// The drag's manipulation of the target's curves, started by the first drag step of a press that moves them.
void startManipulatingOnce(VLEditorViewState& pane, VLMorphTarget& target) {
    if (!pane.curvesAwaitManipulation)
        return;
    pane.curvesAwaitManipulation = false;
    target.startManipulatingCurves();
}

/// A press with the selection tool: a click selects (Shift toggles), a press on a curve moves it, on a handle
/// resizes or rotates the selection, on nothing starts a rubber band.
void pressToSelect(VLEditorViewState& pane, VLMorphTarget& target, NSPoint point, int32_t curve, int32_t pointIndex,
                   int32_t handle, int64_t stack, uint64_t flags) {
    if (handle == -1) {
        if (curve == -1)
            pane.selectionRect = NSMakeRect(point.x, point.y, 0, 0);
        if (curve >= 0 && (flags & VLEventShiftKeyMask)) {
            if (target.selectionContainsCurveWithIndex(static_cast<uint64_t>(curve)))
                target.deselectCurveWithIndex(static_cast<uint64_t>(curve));
            else
                target.selectCurveWithIndex(static_cast<uint64_t>(curve));
        } else if (!(flags & VLEventShiftKeyMask) &&
                   (curve < 0 || !target.selectionContainsCurveWithIndex(static_cast<uint64_t>(curve)))) {
            target.resetCurveSelection();
            if (curve >= 0)
                target.selectCurveWithIndex(static_cast<uint64_t>(curve));
        }
    }
    target.selectPointAtIndex(pane.state == VLEditorStateSelect && target.selectedCurveIndices().size() == 1
                                  ? pointIndex
                                  : -1);
    if (curve < 0 && handle < 0) {
        pane.state = VLEditorStateSelect; // the rubber band follows
        return;
    }
    anchorSelectedCurves(target);
    pane.curvesAwaitManipulation = true;
    if (pane.state != VLEditorStateSelect)
        return;
    if (handle == -1) {
        pane.state = VLEditorStateMovePoints;
        nameStep(target, target.indexOfSelectedPoint() >= 0 ? "undo_move_point" : "undo_move_curves");
        return;
    }
    const VLPointArray points = pointsOfSelectedCurves(target);
    VLPointArrayGetBarycenter(points, pane.downCenter, stack);
    pane.frameDown = pane.resizeFrame = VLPointArrayBoundingBox(points, stack);
    pane.resizeHint = handle;
    pane.state = handle < 8 ? VLEditorStateResize : VLEditorStateRotate;
    nameStep(target, handle < 8 ? "undo_resize_curves" : "undo_rotate_curves");
}

/// Whether a press on point `pointIndex` of the curve being drawn closes it: the first anchor (point 1) of a
/// Bézier curve; any point of a polygon's first vertex, whose three points coincide (the one drawn last is the
/// one a click finds).
bool closesCurve(int32_t state, int32_t pointIndex) {
    if (state == VLEditorStatePolygon)
        return pointIndex >= 0 && pointIndex <= 2;
    return pointIndex == 0 || pointIndex == 1;
}

/// A press with the polygon or Bézier tool: a new curve, the next point of the selected curve, or, on its first
/// points, the curve closed.
void pressToAddPoint(VLEditorViewState& pane, VLMorphTarget& target, int32_t curve, int32_t pointIndex) {
    const auto& selected = target.selectedCurveIndices();
    int64_t sel = selected.size() == 1 ? static_cast<int64_t>(*selected.begin()) : -1;
    const int32_t selectedPoint = target.indexOfSelectedPoint();
    const auto selCurve = target.curveAtIndex(sel);
    const bool automaticHandles = VLCurveDrawingStyle::shared().usesAutoBezier;
    // The press that starts a curve adds it with its first point: the step is the curve's.
    const bool starts =
        selectedPoint == -1 || !selCurve || selectedPoint != static_cast<int64_t>(selCurve->pointCount()) - 1;
    if (starts) {
        sel = static_cast<int64_t>(pane.state == VLEditorStatePolygon ? target.addCurve() : target.addBezierCurve());
    } else if (closesCurve(pane.state, pointIndex) && curve == sel) {
        selCurve->setIsClosed(true);
        if (automaticHandles)
            selCurve->setAutoBezierHandles();
        target.selectPointAtIndex(-1);
        return;
    }
    const auto continued = target.curveAtIndex(sel);
    continued->addPointWithCoords(pane.imageDown);
    if (automaticHandles)
        continued->setAutoBezierHandles();
    // The new vertex's outgoing handle: on a Bézier curve the drag pulls it and the incoming one mirrors it.
    target.selectPointAtIndex(static_cast<int64_t>(continued->pointCount()) - 1);
    nameStep(target, starts ? "add_curve" : "add_point");
    pane.curvesAwaitManipulation = true;
    pane.state = VLEditorStateMovePoints;
}

/// A press with a shape tool: the shape is added at the press point, as small as can be, and the drag then
/// pulls its lower-right corner.
void pressToAddShape(VLEditorViewState& pane, VLMorphTarget& target, int64_t stack, NSSize viewSize,
                     const NSPoint& handleOffset) {
    const NSRect frame = NSMakeRect(pane.imageDown[0], pane.imageDown[1], VLEditorMinimumBoxSide,
                                    VLEditorMinimumBoxSide * viewSize.width / viewSize.height);
    if (pane.state == VLEditorStateCircle)
        target.addCircleWithFrame(frame);
    else if (pane.state == VLEditorStateSquare)
        target.addSquareWithFrame(frame);
    else
        target.addFaceWithFrame(frame);
    nameStep(target, "add_curve");
    anchorSelectedCurves(target);
    pane.curvesAwaitManipulation = true;
    pane.frameDown = pane.resizeFrame = VLPointArrayBoundingBox(pointsOfSelectedCurves(target), stack);
    // The press point moves onto handle 1 of the new box, so the corner stays under the pointer.
    pane.imageDown[0] += static_cast<float>(handleOffset.x);
    pane.imageDown[1] -= static_cast<float>(handleOffset.y);
    pane.resizeHint = 1;
    pane.state = VLEditorStateResize;
}

/// A press with the insert tool on a segment: a new control point there, dragged at once.
void pressToInsertPoint(VLEditorViewState& pane, VLMorphTarget& target, int32_t curve, int32_t segment,
                        int64_t stack) {
    const auto hit = target.curveAtIndex(curve);
    if (!hit || segment < 0)
        return;
    const int64_t inserted = hit->insertControlPointWithCoords(pane.imageDown, segment, stack);
    if (inserted < 0)
        return;
    const auto& selected = target.selectedCurveIndices();
    if (!(selected.size() == 1 && *selected.begin() == static_cast<uint64_t>(curve))) {
        target.deselectAllCurves();
        target.selectCurveWithIndex(static_cast<uint64_t>(curve));
    }
    target.selectPointAtIndex(inserted);
    pane.state = VLEditorStateMovePoints;
    nameStep(target, "undo_insert_point");
    pane.curvesAwaitManipulation = true;
}

} // namespace

VLEditorPress VLEditorMouseDown(VLEditorViewState& pane, VLDocument& document, VLEditorPaneHost& host, NSPoint point,
                                int clickCount, uint64_t flags) {
    VLMorphTarget* target = document.selectedMorphTarget();
    pane.curvesAwaitManipulation = false;
    const NSSize viewSize = host.viewSize();
    const NSPoint handleOffset = host.viewDelta2image(NSPoint{16, 16});
    if (pane.zoom > 1) {
        if (NSPointInRect(point, host.navFrame())) {
            pane.previousState = pane.state;
            pane.state = VLEditorStateNavigate;
            host.setZoomOffsetFromNavPoint(point);
            return VLEditorPress::tracking;
        }
    }
    if (!target || host.whichChannel() == VLPreviewChannel)
        return VLEditorPress::ignored;
    if (clickCount >= 2) {
        target->selectPointAtIndex(-1);
        return VLEditorPress::ignored;
    }
    pane.viewDown[0] = static_cast<float>(point.x);
    pane.viewDown[1] = static_cast<float>(point.y);
    const NSPoint image = host.view2image(NSPoint{pane.viewDown[0], pane.viewDown[1]});
    pane.imageDown[0] = static_cast<float>(image.x);
    pane.imageDown[1] = static_cast<float>(image.y);
    pane.selectedCurveIndexesDown = target->selectedCurveIndices();
    if (viewSize.width <= 0 || viewSize.height <= 0)
        return VLEditorPress::tracking;

    int32_t curve = -1, pointIndex = -1, segment = -1;
    host.findForMouseLocation(point, &curve, &pointIndex, &segment);
    const int32_t handle = pane.pickResult_resize;
    const int64_t stack = host.whichStack();

    pane.previousState = pane.state;
    // With the Bézier tool a press on a point moves it; only the first anchor (point 1) closes the curve.
    if (pointIndex >= 0 && pointIndex != 1 && pane.state == VLEditorStateBezier)
        pane.state = VLEditorStateSelect;
    if ((flags & VLEventCommandKeyMask) && (flags & VLEventOptionKeyMask)) {
        pane.zoomOffsetDown = pane.zoomOffset;
        pane.state = VLEditorStatePan;
        return VLEditorPress::tracking;
    }
    switch (pane.state) {
    case VLEditorStateSelect:
    case VLEditorStateRotate:
    case VLEditorStateResize:
        pressToSelect(pane, *target, point, curve, pointIndex, handle, stack, flags);
        break;
    case VLEditorStatePolygon:
    case VLEditorStateBezier:
        pressToAddPoint(pane, *target, curve, pointIndex);
        break;
    case VLEditorStateCircle:
    case VLEditorStateSquare:
    case VLEditorStateFace:
        pressToAddShape(pane, *target, stack, viewSize, handleOffset);
        break;
    case VLEditorStateInsertPoint:
        pressToInsertPoint(pane, *target, curve, segment, stack);
        break;
    default:
        break;
    }
    host.setNeedsDisplay();
    return VLEditorPress::tracking;
}

// ---- drag ------------------------------------------------------------------------------------------------------

namespace {

struct DragStep {
    VLMorphTarget& target;
    int64_t stack;
    float q[2];     ///< the pointer in image coordinates
    float delta[2]; ///< q - the press point
    bool rotateAll; ///< Option: a move or rotation of whole curves writes every stack
    bool editAll;   ///< Option, or a curve just created: point and resize writes go to every stack
    bool pairing;   ///< without Command a Bézier handle's partner follows it
};

void writePoint(VLPoint& point, const float coords[2], bool all, int64_t stack) {
    if (all)
        point.setAllCoords(coords);
    else
        point.setCoords(coords, stack);
}

/// Moves the selected point (a Bézier handle pulls its partner through the anchor, an anchor carries its
/// handles), or the whole curve when no point is selected.
void moveStep(VLCurve& curve, const DragStep& step, bool optionHeld) {
    const int64_t pt = step.target.indexOfSelectedPoint();
    if (pt == -1) {
        curve.translateFromAnchoredBy(step.delta, step.stack, step.rotateAll);
        return;
    }
    const int64_t count = static_cast<int64_t>(curve.pointCount());
    if (pt < 0 || pt >= count)
        return;
    auto at = [&](int64_t i) -> VLPoint* { return i >= 0 && i < count ? curve.pointAtIndex(i).get() : nullptr; };
    if (!curve.isBezier()) {
        writePoint(*at(pt), step.q, optionHeld, step.stack);
        return;
    }
    float m[2];
    const float* q = step.q;
    auto mirrored = [&](float out[2]) {
        out[0] = 2 * m[0] - q[0];
        out[1] = 2 * m[1] - q[1];
    };
    switch (pt % 3) {
    case 2: // outgoing handle: the incoming one mirrors it through the anchor
        if (VLPoint* anchor = at(pt - 1)) {
            anchor->getCoords(m, step.stack);
            writePoint(*at(pt), q, step.editAll, step.stack);
            if (VLPoint* partner = at(pt - 2); partner && step.pairing) {
                float mirror[2];
                mirrored(mirror);
                writePoint(*partner, mirror, step.editAll, step.stack);
            }
        }
        break;
    case 1: { // anchor: its handles keep their place relative to it
        at(pt)->getCoords(m, step.stack);
        const float shift[2] = {q[0] - m[0], q[1] - m[1]};
        if (step.pairing)
            for (VLPoint* handle : {at(pt - 1), at(pt + 1)})
                if (handle) {
                    float c[2];
                    handle->getCoords(c, step.stack);
                    const float moved[2] = {c[0] + shift[0], c[1] + shift[1]};
                    writePoint(*handle, moved, step.editAll, step.stack);
                }
        writePoint(*at(pt), q, step.editAll, step.stack);
        break;
    }
    default: // incoming handle
        if (VLPoint* anchor = at(pt + 1)) {
            anchor->getCoords(m, step.stack);
            writePoint(*at(pt), q, step.editAll, step.stack);
            if (VLPoint* partner = at(pt + 2); partner && step.pairing) {
                float mirror[2];
                mirrored(mirror);
                writePoint(*partner, mirror, step.editAll, step.stack);
            }
        }
        break;
    }
}

} // namespace

void VLEditorMouseDragged(VLEditorViewState& pane, VLDocument& document, VLEditorPaneHost& host, NSPoint point,
                          uint64_t flags) {
    VLMorphTarget* target = document.selectedMorphTarget();
    switch (pane.state) {
    case VLEditorStateSelect: {
        if (!target)
            return;
        pane.selectionRect.size = NSSize{point.x - pane.selectionRect.origin.x, point.y - pane.selectionRect.origin.y};
        host.findForSelectionRectangle();
        std::set<uint64_t> selection = pane.pickResult_curveIndexes;
        if (flags & VLEventShiftKeyMask)
            selection.insert(pane.selectedCurveIndexesDown.begin(), pane.selectedCurveIndexesDown.end());
        target->selectCurvesWithIndexes(selection, false);
        host.setNeedsDisplay();
        return;
    }
    case VLEditorStatePan:
        pane.zoomOffset = VLEditorPannedOffset(
            pane.zoomOffsetDown, NSPoint{point.x - pane.viewDown[0], point.y - pane.viewDown[1]}, host.viewSize(),
            host.imageSize(), pane.zoom);
        host.setNeedsDisplay();
        return;
    case VLEditorStateNavigate:
        host.setZoomOffsetFromNavPoint(point);
        return;
    default:
        break;
    }
    if (!target)
        return;
    const int64_t stack = host.whichStack();
    if (stack < 0)
        return;
    const _YKTimeValue time = document.editingTime();
    const NSPoint image = host.view2image(NSPoint{static_cast<float>(point.x), static_cast<float>(point.y)});
    const bool option = flags & VLEventOptionKeyMask;
    DragStep step{*target,
                  stack,
                  {static_cast<float>(image.x), static_cast<float>(image.y)},
                  {0, 0},
                  option,
                  option || isCreationState(pane.previousState),
                  !(flags & VLEventCommandKeyMask)};
    step.delta[0] = step.q[0] - pane.imageDown[0];
    step.delta[1] = step.q[1] - pane.imageDown[1];
    const NSSize viewSize = host.viewSize();
    const NSPoint offset = host.viewDelta2image(NSPoint{16, 16});
    const float handleOffset[2] = {static_cast<float>(offset.x), static_cast<float>(offset.y)};
    const float minHeight = static_cast<float>(VLEditorMinimumBoxSide * viewSize.width / viewSize.height);
    const NSSize imageSize = host.imageSize();
    const float imageRatio = static_cast<float>(imageSize.width / imageSize.height);

    if (pane.state == VLEditorStateMovePoints || pane.state == VLEditorStateRotate ||
        pane.state == VLEditorStateResize)
        startManipulatingOnce(pane, *target);
    const auto curves = target->selectedCurves();
    // The box and the angle belong to the whole selection: one per drag step, not one per curve.
    if (pane.state == VLEditorStateResize && !curves.empty())
        pane.resizeFrame = VLEditorResizedFrame(pane.frameDown, step.delta, handleOffset, pane.resizeHint, minHeight);
    const float angle = pane.state == VLEditorStateRotate
                            ? VLEditorRotationAngle(pane.downCenter, pane.imageDown, step.q, imageRatio)
                            : 0;
    for (const auto& curve : curves) {
        if (pane.state == VLEditorStateResize) {
            curve->scaleFromAnchoredFromRect(YKCGRectFromNSRect(pane.frameDown), YKCGRectFromNSRect(pane.resizeFrame),
                                             stack, step.editAll);
        } else if (pane.state == VLEditorStateRotate) {
            curve->rotateFromAnchoredBy(angle, pane.downCenter, imageRatio, stack, step.rotateAll);
        } else if (pane.state == VLEditorStateMovePoints) {
            moveStep(*curve, step, option);
        }
        // A curve the user placed by hand is a reference for this image at this time.
        curve->setReferenceAtTime(true, time, stack);
    }
    if (VLCurveDrawingStyle::shared().usesSmartFit) {
        target->fitNonReferenceCurvesAtTime(time, stack, false);
        if (step.editAll)
            for (uint64_t i = 0; i < target->stackCount(); ++i)
                if (static_cast<int64_t>(i) != stack)
                    target->fitNonReferenceCurvesAtTime(time, static_cast<int64_t>(i), true);
    }
    host.setNeedsDisplay();
}

void VLEditorMouseUp(VLEditorViewState& pane, VLDocument& document, VLEditorPaneHost& host) {
    pane.curvesAwaitManipulation = false; // a press without a drag: nothing was copied, nothing to end
    if (pane.state == VLEditorStateSelect) {
        if (pane.selectionRect.size.width != 0 || pane.selectionRect.size.height != 0) {
            pane.selectionRect.size = NSSize{0, 0};
            host.setNeedsDisplay();
        }
        return;
    }
    const bool manipulating = pane.state == VLEditorStateMovePoints || pane.state == VLEditorStateRotate ||
                              pane.state == VLEditorStateResize;
    if (manipulating)
        if (VLMorphTarget* target = document.selectedMorphTarget())
            // Only the curves the press started: ending a curve that is not manipulated would swap in stale points.
            for (const auto& curve : target->curves())
                if (curve->isManipulating())
                    curve->stopManipulating();
    if (manipulating || pane.state == VLEditorStateNavigate) {
        pane.state = pane.previousState;
        pane.previousState = 0;
    }
    if (pane.state == VLEditorStatePan) {
        pane.state = pane.previousState;
        pane.previousState = 0;
    }
    host.setNeedsDisplay();
}

bool VLEditorFlagsChanged(VLEditorViewState& pane, uint64_t flags) {
    const bool hide = (flags & VLEventControlKeyMask) != 0;
    if (hide == pane.hideCurves)
        return false;
    pane.hideCurves = hide;
    return true;
}
