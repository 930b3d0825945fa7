/*
 * Stores a source and a destination position and reports their changes to the curve that holds the
 * point. The short forms of setCoords and getCoords forward to the virtual timed forms; a write
 * then ends in setSourceXY or setDestinationXY, which register the inverse, store and notify, in
 * that order. Construction and decoding bypass those setters and fill the arrays directly. The
 * free functions at the end measure a list of points through the virtual getCoords, so they work
 * on subclasses too.
 */
#include "VLPoint.h"

#include "NSCoder.h"
#include "NSUndoManager.h"
#include "VLDocument.h"
#include "VLMorphTarget.h"
#include "VLPointOwner.h"
#include "VLRetained.h"

#include <algorithm>

VLPoint::VLPoint() = default;

VLPoint::VLPoint(const float coords[2]) : VLPoint(coords, coords) {}

VLPoint::VLPoint(const float sourceCoords[2], const float destinationCoords[2]) {
    // No curve yet: the setters would register on no manager and tell no one, so store directly.
    std::copy_n(sourceCoords, 2, srcCoords_);
    std::copy_n(destinationCoords, 2, dstCoords_);
}

VLPoint::~VLPoint() = default;

void VLPoint::setCurve(VLPointOwner* curve) {
    // VLPointOwner is not an NSObject, so the object behind the interface is found with a cross
    // cast; for a null curve the cast gives null as well, which clears the reference.
    curve_.set(curve, dynamic_cast<NSObject*>(curve));
}

NSUndoManager* VLPoint::undoManager() const {
    return curve() ? curve()->undoManager() : nullptr;
}

bool VLPoint::isManipulating() const {
    return curve() && curve()->isManipulating();
}

void VLPoint::didChange() {
    if (curve())
        curve()->didChange();
}

_YKTimeValue VLPoint::editingTime() const {
    return curve() ? curve()->editingTime() : YKTimeValueZero;
}

bool VLPoint::isRecording() const {
    // Climbs from curve to target to document; a missing link on the way ends as null and the
    // answer is false.
    VLMorphTarget* target = curve() ? curve()->morphTarget() : nullptr;
    VLDocument* document = target ? target->document() : nullptr;
    return document && document->isRecording();
}

void VLPoint::setCoords(const float coords[2], int64_t which, _YKTimeValue) {
    if (which == 0)
        setSourceXY(coords[0], coords[1]);
    else
        setDestinationXY(coords[0], coords[1]);
}

void VLPoint::getCoords(float coords[2], int64_t which, _YKTimeValue) const {
    std::copy_n(which == 0 ? srcCoords_ : dstCoords_, 2, coords);
}

void VLPoint::getCoordsAtStackTime(float coords[2], int64_t which, _YKTimeValue stackTime) const {
    getCoords(coords, which, stackTime);
}

void VLPoint::setCoords(const float coords[2], int64_t which) {
    setCoords(coords, which, YKTimeValueZero);
}

void VLPoint::getCoords(float coords[2], int64_t which) const {
    getCoords(coords, which, YKTimeValueZero);
}

void VLPoint::setAllCoords(const float coords[2]) {
    for (uint64_t which = 0; which < stackCount(); ++which)
        setCoords(coords, static_cast<int64_t>(which));
}

void VLPoint::setSourceXY(float x, float y) {
    if (!isManipulating())
        if (NSUndoManager* undo = undoManager()) {
            // The old pair is captured before the store, and the undo action calls this same
            // setter, which registers the opposite step in turn. Moving (0.2, 0.3) to (0.5, 0.5)
            // registers a return to (0.2, 0.3); running that registers (0.5, 0.5) for redo.
            float oldX = srcCoords_[0], oldY = srcCoords_[1];
            undo->registerUndoWithTarget(this,
                                         [self = VLRetained(this), oldX, oldY] { self->setSourceXY(oldX, oldY); });
        }
    srcCoords_[0] = x;
    srcCoords_[1] = y;
    didChange();
}

void VLPoint::setDestinationXY(float x, float y) {
    if (!isManipulating())
        if (NSUndoManager* undo = undoManager()) {
            float oldX = dstCoords_[0], oldY = dstCoords_[1];
            undo->registerUndoWithTarget(this,
                                         [self = VLRetained(this), oldX, oldY] { self->setDestinationXY(oldX, oldY); });
        }
    dstCoords_[0] = x;
    dstCoords_[1] = y;
    didChange();
}

void VLPoint::updateToStackCount(uint64_t count) {
    while (stackCount() > count) {
        uint64_t before = stackCount();
        removeStackAtIndex(before - 1);
        if (stackCount() == before) // nor does a plain point lose any
            break;
    }
    while (stackCount() < count) {
        uint64_t before = stackCount();
        insertNewStackAtIndex(before);
        // The default insertNewStackAtIndex does nothing, so without this test the loop would not
        // end: a plain point asked for 3 stacks stays at 2 after one try.
        if (stackCount() == before) // a plain point has a fixed number of sides
            break;
    }
}

void VLPoint::duplicateStackFrom(uint64_t from, uint64_t to) {
    // getCoords and setCoords take any nonzero side as the destination, so without this test a
    // request from 2 to 0 would copy the destination pair onto the source.
    if (from > 1 || to > 1)
        return;
    float coords[2];
    getCoords(coords, static_cast<int64_t>(from));
    setCoords(coords, static_cast<int64_t>(to));
}

std::shared_ptr<VLPoint> VLPoint::copy() const {
    return std::make_shared<VLPoint>(srcCoords_, dstCoords_);
}

void VLPoint::encodeWithCoder(NSCoder& coder) const {
    if (!coder.allowsKeyedCoding())
        return;
    coder.encodeFloat(srcCoords_[0], "VL_src0");
    coder.encodeFloat(srcCoords_[1], "VL_src1");
    coder.encodeFloat(dstCoords_[0], "VL_dst0");
    coder.encodeFloat(dstCoords_[1], "VL_dst1");
}

void VLPoint::initWithCoder(NSCoder& coder) {
    if (coder.allowsKeyedCoding()) {
        srcCoords_[0] = coder.decodeFloat("VL_src0");
        srcCoords_[1] = coder.decodeFloat("VL_src1");
        dstCoords_[0] = coder.decodeFloat("VL_dst0");
        dstCoords_[1] = coder.decodeFloat("VL_dst1");
    } else {
        coder.decodeArrayOfObjCType("f", 2, srcCoords_, sizeof srcCoords_);
        coder.decodeArrayOfObjCType("f", 2, dstCoords_, sizeof dstCoords_);
    }
}

NSRect VLPointArrayBoundingBox(const VLPointArray& points, int64_t which, double expand) {
    if (points.empty())
        return NSRect{};
    float coords[2];
    points.front()->getCoords(coords, which);
    // Seeded from the first point, because starting at zero would pull the box towards the origin.
    // Points (0.25, 0.5) and (0.75, 0.25) with expand 0.5 give the origin (-0.25, -0.25) and the
    // size 1.5 by 1.25.
    double minX = coords[0], maxX = coords[0], minY = coords[1], maxY = coords[1];
    for (const auto& point : points) {
        point->getCoords(coords, which);
        minX = std::min<double>(minX, coords[0]);
        maxX = std::max<double>(maxX, coords[0]);
        minY = std::min<double>(minY, coords[1]);
        maxY = std::max<double>(maxY, coords[1]);
    }
    return NSRect{{minX - expand, minY - expand}, {maxX - minX + 2 * expand, maxY - minY + 2 * expand}};
}

void VLPointArrayGetBarycenter(const VLPointArray& points, float barycenter[2], int64_t which) {
    float sum[2] = {0, 0};
    for (const auto& point : points) {
        float coords[2];
        point->getCoords(coords, which);
        sum[0] += coords[0];
        sum[1] += coords[1];
    }
    if (points.empty()) {
        barycenter[0] = barycenter[1] = 0;
        return;
    }
    // Vertices weigh the same whatever the distance between them: (0, 0), (1, 0) and (0.5, 0.75)
    // give (0.5, 0.25).
    float count = static_cast<float>(points.size());
    barycenter[0] = sum[0] / count;
    barycenter[1] = sum[1] / count;
}
