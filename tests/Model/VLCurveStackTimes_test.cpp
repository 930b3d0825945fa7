// A curve maps the editing time onto a stack's own time once for all its points (when it reads their positions
// for landmarks and drawing, and when a keyed point has it key the others): the results must be those of each
// point mapping the time itself, whatever the stack's timebase, offset and the target's start.
#include "ModelTestSupport.h"
#include "RecordingCurveCanvas.h"

#include "VLCurveDrawing.h"
#include "VLCurveGeometry.h"
#include "VLPointStack.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

/// One target (the document's first, or a second one starting at 10 s) showing a still picture and a movie,
/// the movie's stack shifted by `movieOffset`, the warp stack animated or frozen; a closed Bézier curve of three
/// anchors keyed at several times on every stack, so that positions between keyframes are interpolated.
struct StackTimesCase {
    bool secondTarget;
    double movieOffset;
    bool animatedWarp;
};

struct StackTimesRig {
    explicit StackTimesRig(const StackTimesCase& c) {
        target = document.selectedMorphTarget();
        if (c.secondTarget) {
            target->setDuration(seconds(10));
            auto second = VLMorphTarget::targetWithDocument(&document);
            document.insertObjectInMorphTargetsAtIndex(second, 1);
            document.selectMorphTarget(second.get());
            target = second.get();
        }
        while (target->textureCount() > 0)
            target->removeObjectFromTexturesAtIndex(0);
        target->addTexture(std::make_shared<PMTexture>());
        target->addTexture(std::make_shared<StandInMovieTexture>());
        target->stackAtIndex(1)->setTimeOffset(YKTimeValueMakeWithSeconds(1000, c.movieOffset));
        target->warpStack()->setAnimated(c.animatedWarp);
        curve = target->curveAtIndex(static_cast<int64_t>(target->addBezierCurve()));
        document.setEditingTime(start());
        for (const auto& a : {std::array<float, 2>{0.2f, 0.2f}, {0.8f, 0.3f}, {0.5f, 0.9f}})
            curve->addPointWithCoords(a.data());
        curve->setIsClosed(true);
        curve->setAutoBezierHandles();
        // Keys at other times: each moves one point, and the curve keys the others where they stand.
        const double keyTimes[] = {1.0, 2.5, 4.0};
        for (int k = 0; k < 3; ++k)
            for (uint64_t which = 0; which < target->stackCount(); ++which) {
                const float c2[2] = {0.1f * float(k + 1) + 0.07f * float(which), 0.6f - 0.05f * float(k)};
                curve->pointAtIndex(uint64_t(3 * k + 1))->setCoords(c2, int64_t(which), at(keyTimes[k]));
            }
    }
    _YKTimeValue start() const { return target->startTime(); }
    _YKTimeValue at(double s) const { return YKTimeValueAdd(start(), seconds(s)); }

    VLDocument document;
    VLMorphTarget* target = nullptr;
    std::shared_ptr<VLCurve> curve;
};

/// Each point's position read on its own (the point maps the time onto the stack itself).
std::vector<VLCoords> pointByPoint(const VLCurve& curve, int64_t which, _YKTimeValue time) {
    std::vector<VLCoords> positions(curve.pointCount());
    for (uint64_t i = 0; i < curve.pointCount(); ++i)
        curve.pointAtIndex(i)->getCoords(positions[i].data(), which, time);
    return positions;
}

bool sameBits(const PMLandmarkList& a, const PMLandmarkList& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        float p[3], q[3];
        a[i]->getCoords(p);
        b[i]->getCoords(q);
        if (std::memcmp(p, q, sizeof p) != 0)
            return false;
    }
    return true;
}

/// The outline drawn from each point's position and keyframe mark read on its own, at the editing time.
RecordingCurveCanvas outlinePointByPoint(const VLCurve& curve, int64_t which) {
    const _YKTimeValue now = curve.editingTime();
    VLCurveDrawingInput input;
    input.points = pointByPoint(curve, which, now);
    input.bezier = curve.isBezier();
    input.closed = curve.isClosed();
    input.reference = curve.isReferenceAtTime(now, which);
    input.keyframe.assign(curve.pointCount(), false);
    for (uint64_t a = 1; a < curve.pointCount(); a += 3)
        input.keyframe[a] = curve.pointAtIndex(a)->isKeyframeWhich(which);
    RecordingCurveCanvas canvas;
    canvas.selecting = false;
    VLDrawCurveOutline(canvas, input, VLCurveDrawingStyle::shared());
    return canvas;
}

bool sameDrawing(const RecordingCurveCanvas& a, const RecordingCurveCanvas& b) {
    if (a.primitives.size() != b.primitives.size())
        return false;
    for (std::size_t i = 0; i < a.primitives.size(); ++i) {
        const auto &p = a.primitives[i], &q = b.primitives[i];
        if (p.kind != q.kind || p.vertices != q.vertices || p.color != q.color || p.pointSize != q.pointSize)
            return false;
    }
    return true;
}

TEST(VLCurveStackTimes, LandmarksAndOutlinesEqualThoseOfPointsReadOneByOne) {
    const StackTimesCase cases[] = {
        {false, 0.0, true}, {false, 0.51, true}, {false, 2.01, false}, {true, 0.0, true}, {true, 1.26, false},
    };
    const double times[] = {0.0, 0.3, 1.0, 1.77, 2.5, 3.2, 4.0, 6.5};
    for (const auto& c : cases) {
        StackTimesRig rig(c);
        int interpolated = 0, marked = 0, unmarked = 0;
        for (double s : times)
            for (uint64_t w = 0; w < rig.target->stackCount(); ++w) {
                const auto which = static_cast<int64_t>(w);
                const _YKTimeValue time = rig.at(s);
                const auto expected =
                    VLCurveLandmarks(pointByPoint(*rig.curve, which, time), true, true, rig.curve->subdivisions(), 0,
                                     std::array<float, 3>{1, 1, 1}.data());
                EXPECT_TRUE(sameBits(rig.curve->deriveLandmarksForTime(time, which), expected))
                    << "second target " << c.secondTarget << ", movie offset " << c.movieOffset << ", animated warp "
                    << c.animatedWarp << ", stack " << w << ", " << s << " s";
                // The outline at the editing time: positions and keyframe marks.
                rig.document.setEditingTime(time);
                RecordingCurveCanvas drawn;
                drawn.selecting = false;
                rig.curve->renderWithMask(VLCurveRenderMaskCurves, false, -1, which, drawn);
                EXPECT_TRUE(sameDrawing(drawn, outlinePointByPoint(*rig.curve, which)))
                    << "outline: second target " << c.secondTarget << ", movie offset " << c.movieOffset << ", stack "
                    << w << ", " << s << " s";
                for (uint64_t a = 1; a < rig.curve->pointCount(); a += 3)
                    ++(rig.curve->pointAtIndex(a)->isKeyframeWhich(which) ? marked : unmarked);
                const auto first = pointByPoint(*rig.curve, which, rig.at(0));
                interpolated += pointByPoint(*rig.curve, which, time)[1] != first[1];
            }
        EXPECT_GT(interpolated, 0) << "the keys give the stacks different positions at different times";
        EXPECT_GT(marked, 0);
        EXPECT_GT(unmarked, 0);
    }
}

/// Two documents keyed the same way, one through a drag (a manipulation), one edit by edit: a drag keys every
/// point again at each step, mostly where the last step keyed it, and must leave the same keyframes.
TEST(VLCurveStackTimes, KeyingThroughADragLeavesTheKeyframesOfSingleEdits) {
    const StackTimesCase c{false, 0.51, true};
    StackTimesRig dragged(c), edited(c);
    for (StackTimesRig* rig : {&dragged, &edited}) {
        rig->document.setEditingTime(rig->at(1.77));
        // A keyframe with a shape of its own where the drag keys: keying it in place gives it the default shape.
        auto shaped = std::dynamic_pointer_cast<VLSmartPoint>(rig->curve->pointAtIndex(6));
        float where[2];
        const _YKTimeValue now = rig->document.editingTime(); // snapped onto the editing timebase
        shaped->getCoords(where, 1, now);
        const float shape[3] = {0.1f, 0.9f, 0.3f};
        shaped->stackAtIndex(1)->insertKeyframeAtTime(rig->target->stackAtIndex(1)->stackTimeFromEditingTime(now),
                                                      where, shape);
        rig->document.undoManager()->removeAllActions();
    }
    const auto before = archived(dragged.curve);
    ASSERT_EQ(before, archived(edited.curve));

    auto drag = [](StackTimesRig& rig) {
        for (int step = 1; step <= 4; ++step)
            for (int64_t which : {0, 1, 2}) {
                const float c2[2] = {0.3f + 0.01f * float(step), 0.4f - 0.02f * float(step)};
                rig.curve->pointAtIndex(4)->setCoords(c2, which);
            }
    };
    dragged.document.undoManager()->beginUndoGrouping();
    dragged.curve->startManipulating();
    drag(dragged);
    dragged.curve->stopManipulating();
    dragged.document.undoManager()->endUndoGrouping();
    drag(edited);
    EXPECT_EQ(archived(dragged.curve), archived(edited.curve));

    auto shaped = std::dynamic_pointer_cast<VLSmartPoint>(dragged.curve->pointAtIndex(6));
    _VLSmartCoord record{};
    ASSERT_TRUE(shaped->stackAtIndex(1)->getKeyframe(
        record, dragged.target->stackAtIndex(1)->stackTimeFromEditingTime(dragged.document.editingTime())));
    EXPECT_EQ(std::memcmp(record.catmull, VLDefaultCatmull, sizeof record.catmull), 0);

    // The whole drag is one undo step back to where it started.
    dragged.document.undoManager()->undo();
    EXPECT_FALSE(dragged.document.undoManager()->canUndo());
    EXPECT_EQ(archived(dragged.curve), before);
}

} // namespace
