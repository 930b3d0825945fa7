/*
 * Exercises a curve end to end: its points, flags, keyframes, activity and reference states, undo,
 * drawing and archive. Most tests build a fixture whose curve already sits in a target with an
 * empty undo history, edit it, then read positions, states or the whole archive back. Comparing
 * archived bytes is the strongest of these checks, as it catches a change in whatever the archive
 * holds, not just in the values a test thinks to read. Later tests feed the archive reader forged
 * and stored archives, and the last one blends two pictures' positions into the warp stack.
 */
#include "ModelTestSupport.h"

#include "../PaxBase/ArchiveForgery.h"
#include "GLHeaders.h"
#include "NSArray.h"
#include "NSBitmapImageRep.h"
#include "NSColor.h"
#include "NSException.h"
#include "NSNotificationCenter.h"
#include "NSNumber.h"
#include "NSSet.h"
#include "RecordingCurveCanvas.h"
#include "VLCurve.h"
#include "VLCurveDrawing.h"
#include "VLLayer.h"
#include "VLModelStrings.h"
#include "VLMorphTransition.h"
#include "YKKeyFramedChannel.h"
#include "YKTime.h"
#include "YKTimedBoolean.h"
#include "YKVector2.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <gtest/gtest.h>

namespace {

/// A document whose target shows `textures` still images (stacks 0 ... textures - 1) and an animated warp stack
/// on the 1/24 s render timebase, with one curve in it.
struct CurveFixture : ModelFixture {
    // The curve joins the target's list and is then told its target, because it takes its stacks,
    // undo manager and editing time from there. Clearing the history last lets a test treat the
    // first thing it can undo as its own edit.
    explicit CurveFixture(int textures = 1) : ModelFixture(textures) {
        curve = std::make_shared<VLCurve>();
        target->mutableCurves().push_back(curve);
        curve->setMorphTarget(target);
        undo()->removeAllActions();
    }
    /// One user gesture: one undo group.
    void gesture(const std::function<void()>& edit) {
        // Whatever the edit registers between these calls is undone by a single undo(). An edit
        // that throws would leave the group open, so edits expected to throw are made outside a
        // gesture.
        undo()->beginUndoGrouping();
        edit();
        undo()->endUndoGrouping();
    }
    // One vertex is three points at the same place: handle, anchor, handle. Vertex n therefore
    // takes indices 3n to 3n + 2 with its anchor at 3n + 1, which is why the tests address points
    // 1, 4 and 7.
    void addVertex(float x, float y) {
        const float c[2] = {x, y};
        curve->addPointWithCoords(c);
    }
    /// A Bézier curve of the given anchors, its handles on the anchors; the undo history left empty.
    void bezier(std::initializer_list<std::array<float, 2>> anchors, bool closed) {
        // The vertices are added while the curve is still a polygon; they have their handles
        // already, so switching to Bézier afterwards needs no further points.
        for (const auto& a : anchors)
            addVertex(a[0], a[1]);
        curve->setIsBezier(true);
        curve->setIsClosed(closed);
        undo()->removeAllActions();
    }
    // Gives no time, so a test that depends on when the position is read sets the document's
    // editing time first.
    std::array<float, 2> at(uint64_t index, int64_t which) const {
        std::array<float, 2> c{};
        curve->pointAtIndex(index)->getCoords(c.data(), which);
        return c;
    }
    // The picture stacks come first and the warp stack last: index 1 with one picture, index 2
    // with two.
    uint64_t warp() const { return target->stackCount() - 1; }

    std::shared_ptr<VLCurve> curve;
};

// The archived form stands for the curve's whole stored state, so equal bytes mean that an undo or
// a drag left nothing behind.
std::vector<uint8_t> bytes(const std::shared_ptr<VLCurve>& curve) {
    return archived(curve);
}

TEST(VLCurve, NewCurveAndItsOwner) {
    CurveFixture f(2);
    EXPECT_EQ(f.curve->subdivisions(), 5);
    EXPECT_FALSE(f.curve->isBezier());
    EXPECT_EQ(f.curve->color()->redComponent(), 1);
    EXPECT_EQ(f.curve->layer(), f.target->defaultLayer());
    // Two pictures and the warp stack make three, and a state is kept for each of them from the
    // start.
    EXPECT_EQ(f.curve->stackActiveStates().size(), 3u);
    EXPECT_EQ(f.curve->stackReferenceStates().size(), 3u);
    EXPECT_TRUE(f.curve->isActiveAtTime(seconds(3), 0));
    // A curve without a target must still answer these questions: no stacks, no undo manager and
    // time zero rather than a crash.
    VLCurve orphan;
    EXPECT_EQ(orphan.stackCount(), 0u);
    EXPECT_EQ(orphan.undoManager(), nullptr);
    EXPECT_TRUE(YKT_EQ(orphan.editingTime(), YKTimeValueZero));
}

TEST(VLCurve, FlagsAreUndoableWithTheirNames) {
    CurveFixture f;
    f.gesture([&] { f.curve->setIsClosed(true); });
    EXPECT_EQ(f.undo()->undoActionName(), VLLocalizedString("set_is_closed"));
    f.gesture([&] { f.curve->setSubdivisions(9); });
    // Undo runs backwards through the two gestures: the first takes the subdivisions from 9 to 5,
    // the second reopens the curve. The redo after them then brings back the closing, not the
    // subdivisions.
    f.undo()->undo();
    EXPECT_EQ(f.curve->subdivisions(), 5);
    f.undo()->undo();
    EXPECT_FALSE(f.curve->isClosed());
    f.undo()->redo();
    EXPECT_TRUE(f.curve->isClosed());

    f.undo()->removeAllActions();
    // Zero and negative counts are refused: the value stays at its default of 5 and no undo step
    // is left for an edit that did nothing.
    for (int bad : {0, -3}) {
        f.curve->setSubdivisions(bad);
        EXPECT_EQ(f.curve->subdivisions(), 5);
    }
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(VLCurve, EditsWithoutUndoStillMarkTheDocumentChanged) {
    CurveFixture f;
    // These setters register no undo, so the document can't learn of the change from its undo
    // manager and has to be told directly. Without that, closing the document could lose the edit
    // silently.
    const std::vector<std::pair<const char*, std::function<void()>>> edits{
        {"usesColor", [&] { f.curve->setUsesColor(true); }},
        {"color", [&] { f.curve->setColor(NSColor::colorWithCalibratedRed(1, 0, 0, 1)); }},
        {"matte", [&] { f.curve->setIsMatte(true); }},
        {"layer", [&] { f.curve->setLayer(VLLayer::layer()); }},
        {"active", [&] { f.curve->setActiveState(false, 0, seconds(0), seconds(1)); }},
        {"reference", [&] { f.curve->setReferenceAtStackTime(true, seconds(1), 0); }},
    };
    for (const auto& [name, edit] : edits) {
        // Reset before each edit, or the mark left by the previous one would hide a setter that
        // doesn't report its change.
        f.document.updateChangeCountCleared();
        edit();
        EXPECT_TRUE(f.document.isDocumentEdited()) << name;
        EXPECT_FALSE(f.undo()->canUndo()) << name;
    }
}

TEST(VLCurve, PointsAndTheirUndo) {
    CurveFixture f(1);
    // New points are keyed at the editing time, so a time other than zero shows that the keyframes
    // land there and not at the start.
    f.document.setEditingTime(seconds(1));
    f.gesture([&] { f.addVertex(0.25f, 0.5f); });
    ASSERT_EQ(f.curve->pointCount(), 3u);
    for (uint64_t i = 0; i < 3; ++i) {
        auto point = std::dynamic_pointer_cast<VLSmartPoint>(f.curve->pointAtIndex(i));
        ASSERT_TRUE(point);
        EXPECT_EQ(point->curve(), f.curve.get());
        EXPECT_EQ(point->stackCount(), f.target->stackCount());
        for (uint64_t s = 0; s < point->stackCount(); ++s) {
            EXPECT_TRUE(point->isKeyframe(seconds(1), static_cast<int64_t>(s))) << i << " on " << s;
            EXPECT_EQ(f.at(i, static_cast<int64_t>(s)), (std::array<float, 2>{0.25f, 0.5f}));
        }
    }
    // A copy of the list, taken to compare identity: undoing the removal must bring back the same
    // point objects, not equal ones.
    const auto before = f.curve->points();
    f.curve->insertPoint(f.curve->pointAtIndex(1), 0);
    EXPECT_EQ(f.curve->points(), before) << "a point already in the curve is not inserted again";
    // Three points allow insertion up to index 3; index 7 throws instead of being clamped.
    EXPECT_THROW(f.curve->insertPoint(std::make_shared<VLSmartPoint>(), 7), NSException);

    auto removed = f.curve->pointAtIndex(1);
    f.gesture([&] { f.curve->removePointAtIndex(1); });
    // A removed point loses its link to the curve, and the undo has to restore that link along
    // with the place in the list.
    EXPECT_EQ(removed->curve(), nullptr);
    // An index past the end is ignored and registers nothing. If it did register a step, the next
    // undo would take back that step and not the removal.
    f.curve->removePointAtIndex(9); // nothing there
    f.undo()->undo();
    EXPECT_EQ(f.curve->points(), before);
    EXPECT_EQ(removed->curve(), f.curve.get());
    // The second undo reaches the gesture that added the vertex and takes its three points away
    // together.
    f.undo()->undo();
    EXPECT_EQ(f.curve->pointCount(), 0u);
    EXPECT_THROW(f.curve->pointAtIndex(0), NSException);
}

TEST(VLCurve, EveryUndoableEditUndoneAndRedoneGivesBackTheArchive) {
    // One row of the table: the name goes into the failure messages, and the function makes the
    // edit on a fresh fixture.
    struct Edit {
        const char* name;
        std::function<void(CurveFixture&)> run;
    };
    // Shared by several rows and captured by reference, so it has to outlive the table below.
    const float p[2] = {0.5f, 0.55f};
    const std::vector<Edit> edits{
        {"add a vertex", [&](CurveFixture& f) { f.curve->addPointWithCoords(p); }},
        {"remove a point", [](CurveFixture& f) { f.curve->removePointAtIndex(4); }},
        {"close", [](CurveFixture& f) { f.curve->setIsClosed(true); }},
        {"polygon", [](CurveFixture& f) { f.curve->setIsBezier(false); }},
        {"subdivisions", [](CurveFixture& f) { f.curve->setSubdivisions(2); }},
        {"split", [&](CurveFixture& f) { EXPECT_EQ(f.curve->insertControlPointWithCoords(p, 0, 0), 4); }},
        {"automatic handles", [](CurveFixture& f) { f.curve->setAutoBezierHandles(); }},
        {"translate",
         [&](CurveFixture& f) {
             // The translation starts from the anchored positions, so they must be recorded first;
             // without a snapshot the call throws.
             f.curve->anchorPoints();
             f.curve->translateFromAnchoredBy(p, 0, true);
         }},
        {"key at a new time", [](CurveFixture& f) { f.curve->setKeyframeAtTime(seconds(2), 2); }},
        {"insert a stack", [](CurveFixture& f) { f.curve->insertNewStackAtIndex(1); }},
        {"remove a stack", [](CurveFixture& f) { f.curve->removeStackAtIndex(0); }},
        {"reverse stacks", [](CurveFixture& f) { f.curve->reverseStacks(); }},
        {"drag",
         [&](CurveFixture& f) {
             // Two different points on two different stacks are moved inside one bracket, so the
             // single undo step has to cover both.
             f.curve->startManipulating();
             f.curve->pointAtIndex(1)->setCoords(p, 0);
             f.curve->pointAtIndex(4)->setCoords(p, 1);
             f.curve->stopManipulating();
         }},
    };
    for (const auto& edit : edits) {
        // A new document for each edit keeps one row's result out of the next. Three vertices give
        // nine points, enough for index 4 to be a middle anchor.
        CurveFixture f(2);
        f.bezier({{0.1f, 0.1f}, {0.9f, 0.2f}, {0.5f, 0.9f}}, false);
        // With equal positions on the stacks, reversing them could leave the archive as it was,
        // and the check that something changed would fail for the wrong reason.
        const float moved[2] = {0.2f, 0.3f};
        f.curve->pointAtIndex(1)->setCoords(moved, 0); // the stacks differ
        f.undo()->removeAllActions();
        const auto original = bytes(f.curve);
        f.gesture([&] { edit.run(f); });
        const auto edited = bytes(f.curve);
        EXPECT_TRUE(edited != original) << edit.name << " changed nothing";
        f.undo()->undo();
        EXPECT_TRUE(bytes(f.curve) == original) << edit.name << " undone";
        // After one undo nothing may be left to undo: an edit that registered outside its group or
        // in several groups would show up here.
        EXPECT_FALSE(f.undo()->canUndo()) << edit.name << " is one step";
        f.undo()->redo();
        EXPECT_TRUE(bytes(f.curve) == edited) << edit.name << " redone";
    }
}

TEST(VLCurve, APressWithoutAMoveKeepsThePointsTheGesturesEarlierEditsUndo) {
    // A click of the drawing tools: a vertex is added, then the drag bracket opens and closes without a move.
    CurveFixture f(1);
    f.bezier({{0.1f, 0.1f}}, false);
    const auto original = bytes(f.curve);
    const float p[2] = {0.6f, 0.4f};
    // Adding and pressing share one undo group, as in a real click. The undo of the adding refers
    // to the points it added, so the drag bracket must leave those very objects in the curve; if
    // it swapped in copies, that undo would act on points the curve no longer holds.
    f.gesture([&] {
        f.curve->addPointWithCoords(p);
        const VLPointArray added = f.curve->points();
        f.curve->startManipulating();
        f.curve->stopManipulating();
        EXPECT_EQ(f.curve->points(), added);
    });
    f.undo()->undo();
    EXPECT_EQ(bytes(f.curve), original);
    f.undo()->redo();
    // The three points of the first vertex and the three that the redo adds again.
    EXPECT_EQ(f.curve->pointCount(), 6u);
}

TEST(VLCurve, ADragIsOneUndoStep) {
    CurveFixture f(1);
    f.bezier({{0.1f, 0.1f}, {0.9f, 0.2f}}, false);
    const auto original = bytes(f.curve);
    // No gesture group: each registration outside a group would be a step of its own.
    f.curve->startManipulating();
    // Moves the three points of the first vertex together in five steps. The last one sets x to
    // 0.1 + 0.05 = 0.15, so the fifteen calls must collapse into one step back to 0.1.
    for (int step = 1; step <= 5; ++step) {
        const float c[2] = {0.1f + 0.01f * step, 0.1f};
        for (uint64_t i = 0; i < 3; ++i)
            f.curve->pointAtIndex(i)->setCoords(c, 0);
    }
    f.curve->stopManipulating();
    EXPECT_EQ(f.at(1, 0)[0], 0.15f);
    f.undo()->undo();
    EXPECT_FALSE(f.undo()->canUndo());
    EXPECT_EQ(bytes(f.curve), original);

    // A press without a move registers nothing and keeps the points' values.
    f.curve->startManipulating();
    // Brackets don't nest: a second start throws and leaves the first one open, so the single stop
    // after it is enough to close it.
    EXPECT_THROW(f.curve->startManipulating(), NSException);
    f.curve->stopManipulating();
    // Empties the history, redo included, so that the next check sees just what the second press
    // and release register.
    f.undo()->removeAllActions();
    f.curve->startManipulating();
    f.curve->stopManipulating();
    EXPECT_FALSE(f.undo()->canUndo());
    EXPECT_EQ(bytes(f.curve), original);

    // Six points against an empty saved list: the exchange is an even swap and refuses lists of
    // different length, since it would otherwise drop points.
    f.curve->setSavedPoints({});
    try {
        f.curve->exchangePointsFromSaved();
        FAIL();
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "saved point count mismatch");
    }
}

TEST(VLCurve, SplitKeepsTheShapeOnEveryStack) {
    CurveFixture f(1);
    f.bezier({{0.1f, 0.1f}, {0.9f, 0.2f}}, false);
    // The outgoing handle of the first anchor is bent on stack 0 and the incoming handle of the
    // second on stack 1. The two stacks now have different curves, so a split worked out for one
    // shape alone would distort the other.
    const float handle0[2] = {0.3f, 0.6f}, handle1[2] = {0.2f, 0.1f};
    f.curve->pointAtIndex(2)->setCoords(handle0, 0);
    f.curve->pointAtIndex(3)->setCoords(handle1, 1);
    // Reads the positions afresh at each call, so the same helper serves before the split and
    // after it, when the indices have shifted.
    auto segment = [&](int64_t which, int64_t s) {
        std::vector<VLCoords> pts;
        for (uint64_t i = 0; i < f.curve->pointCount(); ++i)
            pts.push_back(f.at(i, which));
        return VLBezierSegmentControlPoints(pts, s);
    };
    auto eval = [](const std::array<VLCoords, 4>& c, float u) {
        return VLBezierPointAtParameter(c[0], c[1], c[2], c[3], u);
    };
    // Taken before the split, which replaces the handles these segments are made of.
    const std::array<VLCoords, 4> original[2] = {segment(0, 0), segment(1, 0)};
    const float click[2] = {0.5f, 0.3f};
    // The click is near the curve of stack 0, and the parameter found there is the one that splits
    // every stack. A value above 0 keeps the split off the very start of the segment.
    const float t = f.curve->findClosestPoint(click, 0, 0);
    ASSERT_GT(t, 0.0f);
    // The new vertex goes between the old two and takes indices 3 to 5, so its anchor is 4 and the
    // old second anchor moves to 7.
    ASSERT_EQ(f.curve->insertControlPointWithCoords(click, 0, 0), 4);
    ASSERT_EQ(f.curve->pointCount(), 9u);
    for (int64_t which : {0, 1}) {
        const auto left = segment(which, 0), right = segment(which, 1);
        // The left half must run over 0 to t of the original and the right half over t to 1. With
        // t = 0.4 and u = 0.3 the left point is the original at 0.12 and the right one at 0.4 +
        // 0.3 * 0.6 = 0.58. At u = 1 on the left and u = 0 on the right both meet at t.
        for (float u : {0.0f, 0.3f, 0.7f, 1.0f}) {
            const auto a = eval(left, u), b = eval(original[which], u * t);
            EXPECT_NEAR(a[0], b[0], 1e-5) << which;
            EXPECT_NEAR(a[1], b[1], 1e-5) << which;
            const auto c = eval(right, u), d = eval(original[which], t + u * (1 - t));
            EXPECT_NEAR(c[0], d[0], 1e-5) << which;
            EXPECT_NEAR(c[1], d[1], 1e-5) << which;
        }
    }
}

TEST(VLCurve, SplittingShortCurves) {
    const float click[2] = {0.5f, 0.5f};
    // With no point there is no segment to split: the answer is -1 and the curve stays empty.
    CurveFixture empty;
    EXPECT_EQ(empty.curve->insertControlPointWithCoords(click, 0, 0), -1);
    EXPECT_EQ(empty.curve->pointCount(), 0u);
    // Handles are added one at a time, so these curves have counts that don't form two complete
    // vertices. The split must not read past their end.
    for (uint64_t n : {1u, 2u, 3u}) {
        CurveFixture f;
        for (uint64_t i = 0; i < n; ++i) {
            const float c[2] = {0.1f * i, 0.2f};
            f.curve->addHandleWithCoords(c);
        }
        // An index of -1 is refused with -1. The count of n + 3 checked below also proves that
        // this call added nothing.
        EXPECT_EQ(f.curve->insertControlPointWithCoords(click, -1, 0), -1);
        const int64_t anchor = f.curve->insertControlPointWithCoords(click, 0, 0);
        EXPECT_GE(anchor, 0) << n;
        // The split adds three points, so a valid anchor index lies between 0 and n + 2; for n = 2
        // that is 0 to 4.
        EXPECT_LT(anchor, static_cast<int64_t>(n + 3)) << n;
        EXPECT_EQ(f.curve->pointCount(), n + 3) << n;
    }
}

TEST(VLCurve, OldPointsBecomeSmartPoints) {
    CurveFixture f(2); // stacks: image 0, image 1, warp
    const float src[2] = {0.1f, 0.2f}, dst[2] = {0.7f, 0.8f};
    // An old point knows just a source and a destination position, while a smart point has one
    // track for each stack. The conversion therefore has to spread two positions over three
    // stacks.
    auto old = std::make_shared<VLPoint>(src, dst);
    f.curve->addPoint(old);
    f.curve->updateToSmartPoints();
    auto smart = std::dynamic_pointer_cast<VLSmartPoint>(f.curve->pointAtIndex(0));
    ASSERT_TRUE(smart);
    EXPECT_EQ(smart->curve(), f.curve.get());
    // The replaced point must let go of the curve, or two points would claim the same place in it.
    EXPECT_EQ(old->curve(), nullptr);
    EXPECT_EQ(f.at(0, 0), (std::array<float, 2>{0.1f, 0.2f}));
    EXPECT_EQ(f.at(0, 1), (std::array<float, 2>{0.7f, 0.8f}));
    // The warp stack has no position of its own in an old point and starts from the source.
    EXPECT_EQ(f.at(0, 2), (std::array<float, 2>{0.1f, 0.2f}));
}

TEST(VLCurve, AnchoredTransformsNeedTheirSnapshot) {
    CurveFixture f(1);
    f.bezier({{0.2f, 0.2f}, {0.6f, 0.4f}}, false);
    const float offset[2] = {0.1f, -0.1f};
    try {
        // No snapshot has been taken yet, so there is nothing to translate from, and the call
        // throws instead of moving the points from where they stand.
        f.curve->translateFromAnchoredBy(offset, 0, false);
        FAIL();
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Anchor mismatch!");
    }
    f.curve->anchorPoints();
    f.curve->translateFromAnchoredBy(offset, 0, false);
    f.curve->translateFromAnchoredBy(offset, 0, false); // from the snapshot again, not cumulative
    // 0.6 + 0.1 = 0.7 even after two calls; adding to the current position each time would have
    // given 0.8.
    EXPECT_FLOAT_EQ(f.at(4, 0)[0], 0.7f);
    EXPECT_EQ(f.at(4, 1)[0], 0.6f) << "other stacks untouched";
    const float center[2] = {0.5f, 0.5f};
    // A rotation by 0 puts the stack back on the snapshot, so the 0.7 left by the translation
    // becomes 0.6 again. Each transform replaces the one before it.
    f.curve->rotateFromAnchoredBy(0, center, 1, 0, true);
    EXPECT_FLOAT_EQ(f.at(4, 0)[0], 0.6f);
    // Mapping the unit square onto one twice as large doubles the coordinates: y goes from 0.4 to
    // 0.8, here on stack 1, which the translations left alone.
    f.curve->scaleFromAnchoredFromRect(CGRect{{0, 0}, {1, 1}}, CGRect{{0, 0}, {2, 2}}, 1, false);
    EXPECT_FLOAT_EQ(f.at(4, 1)[1], 0.8f);
}

TEST(VLCurve, LandmarksCarryLayerDepthAndColourFromStackOne) {
    CurveFixture f(1);
    f.bezier({{0.1f, 0.1f}, {0.9f, 0.2f}, {0.5f, 0.9f}}, false);
    f.curve->setUsesColor(true);
    f.curve->setColor(NSColor::colorWithCalibratedRed(1, 0, 0, 1));
    f.target->defaultLayer()->setHeight(NSNumber::numberWithDouble(2.5));
    auto source = f.curve->deriveLandmarksForTime(seconds(0), 0);
    auto destination = f.curve->deriveLandmarksForTime(seconds(0), 1);
    // The open curve has two segments: three anchors and five subdivision points inside each
    // segment make 3 + 2 * 5 = 13.
    ASSERT_EQ(source.size(), 13u);
    float c[3];
    // Green tells the two colours apart, being 1 in white and 0 in the red set above; the red
    // component is 1 in both.
    source[0]->getRGB(c);
    EXPECT_EQ(c[1], 1) << "stack 0 stays white";
    destination[0]->getRGB(c);
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(source[3]->z(), 2.5f);
    // The unit coordinates are stretched over the rectangle: x = 10 + 0.1 * 100 = 20 and y = 20 +
    // 0.1 * 200 = 40.
    auto mapped = f.curve->deriveSourceLandmarksForTime(seconds(0), 0, NSMakeRect(10, 20, 100, 200));
    EXPECT_FLOAT_EQ(mapped[0]->x(), 20);
    EXPECT_FLOAT_EQ(mapped[0]->y(), 40);
    // Returns the anchors without their handles, so entry 2 is the third anchor and not a handle
    // of the first.
    auto anchors = f.curve->getCentralControlPointCoordsForTime(seconds(0), 0);
    ASSERT_EQ(anchors.size(), 3u);
    EXPECT_FLOAT_EQ(anchors[2]->y(), 0.9f);

    // Without transitions the weights are 0: the source positions come back.
    auto blended = f.curve->deriveTargetLandmarksForMorphRatio(0.5f, 0.5f, seconds(0), nullptr, nullptr, &source,
                                                               &destination, nullptr);
    EXPECT_EQ(blended[5]->x(), source[5]->x());
}

TEST(VLCurve, ActivityStates) {
    CurveFixture f(1);
    std::vector<std::string> posted;
    auto token =
        f.document.notificationCenter().addObserverForName(VLCurveActiveStateDidChangeNotification, f.curve.get(),
                                                           [&](const NSNotification& n) { posted.push_back(n.name); });
    // A still image: any interval switches the curve for all time.
    f.curve->setActiveState(false, 0, seconds(1), seconds(2));
    EXPECT_FALSE(f.curve->isActiveAtTime(seconds(-100), 0));
    EXPECT_FALSE(f.curve->isActiveAtTime(seconds(100), 0));
    // The warp stack on 1/24 s: one instant covers one frame.
    const int64_t warp = static_cast<int64_t>(f.warp());
    // An interval of no length is widened to the frame it falls on: 1 s is frame 24, so 23 and 25
    // stay active.
    f.curve->setActiveState(false, warp, seconds(1), seconds(1));
    EXPECT_TRUE(f.curve->isActiveAtTime(YKTimeValueMake(24, 23), warp));
    EXPECT_FALSE(f.curve->isActiveAtTime(YKTimeValueMake(24, 24), warp));
    EXPECT_TRUE(f.curve->isActiveAtTime(YKTimeValueMake(24, 25), warp));
    // One notification for each of the two calls, however much time the interval ended up
    // covering.
    EXPECT_EQ(posted.size(), 2u);
    EXPECT_THROW(f.curve->isActiveAtTime(seconds(0), 5), NSException);
}

TEST(VLCurve, ActivityRangeOfTheLastFrameRunsToTheEndOfTime) {
    // A stack whose frames end at 2 s: an instant at the last frame has no next legal time.
    auto bounded = YKTimebase::timebaseWithPeriod(YKTimeValueMake(24, 1), YKTimeValueMake(24, 0), seconds(2));
    // An interval that starts and ends at the same time would cover nothing, so its end is moved
    // to the next frame. At the last frame there is none, and the end becomes infinity.
    auto [start, end] = VLCurve::activityRange(bounded.get(), seconds(2), seconds(2));
    EXPECT_TRUE(YKT_EQ(start, seconds(2)));
    EXPECT_EQ(end.special, YKTimeSpecialPositiveInfinity);
    std::tie(start, end) = VLCurve::activityRange(bounded.get(), seconds(1), seconds(1));
    EXPECT_TRUE(YKT_EQ(end, YKTimeValueMake(24, 25)));
    // Only equal times are widened. An end before its start comes back unchanged, so a caller
    // can't rely on the range being in order.
    std::tie(start, end) = VLCurve::activityRange(bounded.get(), seconds(1), seconds(0.5));
    EXPECT_TRUE(YKT_EQ(end, seconds(0.5))) << "given ranges stay as they are";
    // A still picture has no frames to tell apart, so whatever interval is given becomes all of
    // time.
    std::tie(start, end) = VLCurve::activityRange(YKTimebase::zeroTimebase().get(), seconds(1), seconds(1.5));
    EXPECT_EQ(start.special, YKTimeSpecialNegativeInfinity);
    EXPECT_EQ(end.special, YKTimeSpecialPositiveInfinity);
}

TEST(VLCurve, NewFrameRateSnapsTheWarpStatesDown) {
    CurveFixture f(1);
    const int64_t warp = static_cast<int64_t>(f.warp());
    // In frames, 0.05 s is 1.2 and 0.045 s is 1.08. Both snap down to frame 1, so the two marks
    // must become one and not a duplicate.
    f.curve->setReferenceAtStackTime(true, seconds(0.05), warp);
    f.curve->setReferenceAtStackTime(true, seconds(0.045), warp); // the same frame once snapped
    f.curve->setReferenceAtStackTime(true, seconds(0.05), 0);
    // The interval 0.05 s to 0.1 s is 1.2 to 2.4 frames and snaps to frames 1 to 2. The end is
    // exclusive, so frame 1 is off and frame 2 is on again.
    f.curve->setActiveState(false, warp, seconds(0.05), seconds(0.1));
    f.curve->renderTimebaseChanged(f.document.renderTimebase());
    const auto& references = f.curve->stackReferenceStates();
    ASSERT_EQ(references[warp].size(), 1u);
    EXPECT_TRUE(YKT_EQ(references[warp][0]->timeValue(), YKTimeValueMake(24, 1)));
    EXPECT_TRUE(YKT_EQ(references[0][0]->timeValue(), seconds(0.05))) << "image stacks keep their times";
    const auto& active = f.curve->stackActiveStates()[warp];
    EXPECT_FALSE(active->valueAtTime(YKTimeValueMake(24, 1)));
    EXPECT_TRUE(active->valueAtTime(YKTimeValueMake(24, 2)));
    EXPECT_TRUE(active->valueAtTime(seconds(-5))) << "the open ends stay open";
}

TEST(VLCurve, ReferenceStates) {
    CurveFixture f(1);
    int posted = 0;
    auto token = f.document.notificationCenter().addObserverForName(
        VLCurveReferenceStateDidChangeNotification, f.curve.get(), [&](const NSNotification&) { ++posted; });
    const int64_t warp = static_cast<int64_t>(f.warp());
    f.curve->setReference(true, warp, seconds(1), seconds(1));
    EXPECT_EQ(f.curve->stackReferenceStates()[warp].size(), 1u);
    EXPECT_TRUE(f.curve->isReferenceAtTime(seconds(1), warp));
    EXPECT_FALSE(f.curve->isReferenceAtTime(YKTimeValueMake(24, 25), warp));
    // The interval is half open: 2 s is frame 48, so 48, 49 and 50 are marked and 51 is not.
    f.curve->setReference(true, warp, seconds(2), YKTimeValueMake(24, 51));
    EXPECT_EQ(f.curve->stackReferenceStates()[warp].size(), 4u); // 48/24, 49/24, 50/24 added
    f.curve->setReferenceAtTime(false, seconds(1), warp);
    EXPECT_FALSE(f.curve->isReferenceAtTime(seconds(1), warp));
    // One notification for each time that changed: 1 for the first mark, 3 for the range and 1 for
    // the removal.
    EXPECT_EQ(posted, 5);

    // Every step of a drag marks its curves again: what is already so changes nothing and tells no one.
    f.document.updateChangeCountCleared();
    f.curve->setReferenceAtTime(true, seconds(2), warp);
    f.curve->setReferenceAtTime(false, seconds(1), warp);
    EXPECT_EQ(f.curve->stackReferenceStates()[warp].size(), 3u);
    EXPECT_EQ(posted, 5);
    EXPECT_FALSE(f.document.isDocumentEdited());
}

TEST(VLCurve, KeyingOnePointKeysTheWholeCurve) {
    CurveFixture f(1);
    f.bezier({{0.1f, 0.1f}, {0.9f, 0.2f}}, false);
    f.document.setEditingTime(seconds(2));
    const int64_t w = static_cast<int64_t>(f.warp()); // the stack that runs on 1/24 s
    const float c[2] = {0.3f, 0.3f};
    // Moves one anchor on the warp stack at 2 s. The curve must then key its other points there
    // too, so that a keyframe always describes the whole shape.
    f.curve->pointAtIndex(4)->setCoords(c, w);
    for (uint64_t i = 0; i < f.curve->pointCount(); ++i) {
        auto point = std::dynamic_pointer_cast<VLSmartPoint>(f.curve->pointAtIndex(i));
        EXPECT_TRUE(point->isKeyframe(seconds(2), w)) << i;
        // The key from when the point was added and the new one at 2 s.
        EXPECT_EQ(point->allKeyframesOfStack(w).size(), 2u) << i;
        EXPECT_EQ(point->allKeyframesOfStack(0).size(), 1u) << i << ": other stacks untouched";
    }
    EXPECT_EQ(f.at(1, w), (std::array<float, 2>{0.1f, 0.1f})) << "the others keep their positions";
    EXPECT_TRUE(f.curve->isKeyframeAtTime(seconds(2), w));
    EXPECT_EQ(f.curve->allKeyframesOfStack(w).size(), 2u);
    // The search is strict: from 1 s it finds 2 s, but from 2 s it doesn't return the same key
    // again. With nothing further on either side the answer is an infinity, so callers must check
    // for it.
    EXPECT_TRUE(YKT_EQ(f.curve->timeOfKeyframeAfter(seconds(1), w), seconds(2)));
    EXPECT_EQ(f.curve->timeOfKeyframeAfter(seconds(2), w).special, YKTimeSpecialPositiveInfinity);
    EXPECT_EQ(f.curve->timeOfKeyframeBefore(seconds(0), w).special, YKTimeSpecialNegativeInfinity);
    f.curve->unsetKeyframeAtTime(seconds(2), w);
    EXPECT_FALSE(f.curve->isKeyframeAtTime(seconds(2), w));

    // With no points there is no track to ask, so the answers are an empty list, false and
    // infinity.
    VLCurve empty;
    EXPECT_TRUE(empty.allKeyframesOfStack(w).empty());
    EXPECT_FALSE(empty.isKeyframeAtTime(seconds(0), 0));
    EXPECT_EQ(empty.timeOfKeyframeAfter(seconds(0), 0).special, YKTimeSpecialPositiveInfinity);
}

TEST(VLCurve, KeyframeTimesOfStackMatchTheKeyframeObjects) {
    CurveFixture f(1);
    f.bezier({{0.1f, 0.1f}, {0.9f, 0.2f}}, false);
    const int64_t w = static_cast<int64_t>(f.warp());
    const float c[2] = {0.3f, 0.3f};
    // The keys are made out of order on purpose: both lists must come back in the same order,
    // whatever order the edits were made in.
    for (int64_t frame : {48, 12, 30}) {
        f.document.setEditingTime(YKTimeValueMake(24, frame));
        f.curve->pointAtIndex(1)->setCoords(c, w);
    }
    for (const uint64_t which : {uint64_t(0), uint64_t(w)}) {
        const auto objects = f.curve->allKeyframesOfStack(which);
        const auto times = f.curve->keyframeTimesOfStack(which);
        ASSERT_EQ(times.size(), objects.size()) << which;
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_TRUE(YKT_EQ(times[i], objects[i]->timeValue())) << which << " " << i;
    }
    // The three frames keyed above and the key from when the vertex was added.
    EXPECT_EQ(f.curve->keyframeTimesOfStack(uint64_t(w)).size(), 4u);
    EXPECT_TRUE(VLCurve().keyframeTimesOfStack(uint64_t(w)).empty());
}

TEST(VLCurve, MovingAStackTakesItsTracksAndStatesAlongAndIsUndoable) {
    CurveFixture f(2);
    f.bezier({{0.1f, 0.1f}}, false);
    const float c[2] = {0.9f, 0.9f};
    f.curve->pointAtIndex(1)->setCoords(c, 0);
    f.curve->setActiveState(false, 0, seconds(0), seconds(1));
    f.curve->setReferenceAtTime(true, seconds(0), 0);
    f.document.undoManager()->removeAllActions();
    f.document.undoManager()->beginUndoGrouping();
    // The target index counts the stacks as they are before the move. Taking stack 0 out shifts
    // the rest down, so inserting before the old index 2 puts it at index 1, just ahead of the
    // warp stack.
    f.curve->moveStackFrom(0, 2);
    f.document.undoManager()->endUndoGrouping();
    EXPECT_EQ(f.at(1, 1), (std::array<float, 2>{0.9f, 0.9f}));
    // Positions, activity and reference marks are kept apart for each stack, so all three have to
    // move together; otherwise the curve would be switched off on the wrong picture.
    EXPECT_TRUE(f.curve->isActiveAtTime(seconds(0), 0));
    EXPECT_FALSE(f.curve->isActiveAtTime(seconds(0), 1)) << "off on the picture it was off on";
    EXPECT_FALSE(f.curve->isReferenceAtTime(seconds(0), 0));
    EXPECT_TRUE(f.curve->isReferenceAtTime(seconds(0), 1));
    f.document.undoManager()->undo();
    EXPECT_FALSE(f.curve->isActiveAtTime(seconds(0), 0));
    EXPECT_TRUE(f.curve->isActiveAtTime(seconds(0), 1));
    EXPECT_TRUE(f.curve->isReferenceAtTime(seconds(0), 0));
    EXPECT_FALSE(f.curve->isReferenceAtTime(seconds(0), 1));
    f.document.undoManager()->redo();
    EXPECT_FALSE(f.curve->isActiveAtTime(seconds(0), 1));
    EXPECT_TRUE(f.curve->isReferenceAtTime(seconds(0), 1));
}

TEST(VLCurve, DrawingThroughTheCurve) {
    CurveFixture f(1);
    f.bezier({{0.1f, 0.1f}, {0.9f, 0.2f}, {0.5f, 0.9f}}, true);
    f.curve->setIsMatte(true);
    RecordingCurveCanvas nothing;
    f.curve->renderWithMask(0, true, -1, 0, nothing);
    EXPECT_TRUE(nothing.primitives.empty()) << "mask 0 draws not even the matte";
    RecordingCurveCanvas canvas;
    f.curve->renderWithMask(VLCurveRenderMaskCurves, false, 1, 0, canvas);
    ASSERT_FALSE(canvas.primitives.empty());
    EXPECT_EQ(canvas.primitives[0].kind, static_cast<unsigned>(GL_TRIANGLES)) << "the matte first";
    // A closed curve of three anchors has a third segment, index 2, from the last anchor back to
    // the first. It must be drawn under its own name so that it can be picked.
    EXPECT_EQ(canvas.under({77, VLCurvePickKindSegment, 2}).size(), 1u);
    // The names pushed for kind and index must be popped again, or whatever is drawn next would be
    // picked as part of this curve.
    EXPECT_EQ(canvas.names, std::vector<uint32_t>{77});
}

TEST(VLCurve, ArchiveRoundTrip) {
    CurveFixture f(1);
    f.bezier({{0.1f, 0.1f}, {0.9f, 0.2f}}, true);
    f.curve->setSubdivisions(7);
    f.curve->setUsesColor(true);
    f.curve->setIsMatte(true);
    f.curve->setColor(NSColor::colorWithCalibratedRed(0.5, 0.25, 0, 1));
    f.curve->setActiveState(false, 1, seconds(1), seconds(2));
    f.curve->setReferenceAtStackTime(true, seconds(1), 1);
    const auto data = bytes(f.curve);
    auto copy = unarchived<VLCurve>(data);
    ASSERT_TRUE(copy);
    // Archiving the copy again and comparing bytes covers fields that the checks below don't name.
    EXPECT_EQ(bytes(copy), data);
    EXPECT_EQ(copy->subdivisions(), 7);
    EXPECT_TRUE(copy->isClosed());
    EXPECT_TRUE(copy->isMatte());
    EXPECT_EQ(copy->layer(), nullptr) << "the layer is archived only with its target";
    for (const auto& point : copy->points())
        EXPECT_EQ(point->curve(), copy.get());
    // The points must link to the copy that owns them; a link to the original would send their
    // edits to the wrong curve.
    EXPECT_EQ(copy->stackReferenceStates()[1].size(), 1u);
    EXPECT_FALSE(copy->stackActiveStates()[1]->valueAtTime(seconds(1.5)));

    // The curve is stored by key, so a coder that can only work in sequence is refused on writing
    // and on reading, each with its own exception name.
    SequentialCoderStub sequential;
    try {
        f.curve->encodeWithCoder(sequential);
        FAIL();
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Keyed coding required");
    }
    try {
        VLCurve().initWithCoder(sequential);
        FAIL();
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Unsupported format");
    }
}

TEST(VLCurve, ArchiveReaderChecksWhatItIsGiven) {
    // An archive without the subdivisions key reads as 0, not as the default of 5 that a new curve
    // gets, so code using the count has to cope with 0.
    auto noSubdivisions =
        unarchived<VLCurve>(forgeArchive("VLCurve", [](NSCoder& c) { c.encodeBool(true, "VL_isBezier"); }));
    EXPECT_EQ(noSubdivisions->subdivisions(), 0);
    EXPECT_EQ(noSubdivisions->color()->greenComponent(), 1) << "no colour: white";

    // Each row writes one malformed field into an otherwise empty archive, so the exception can be
    // put down to that field. The types are checked on reading, before a wrong object can be used
    // as a point, a colour or a mark.
    const std::vector<std::pair<const char*, std::function<void(NSCoder&)>>> bad{
        {"huge subdivisions", [](NSCoder& c) { c.encodeInt32(1 << 30, "VL_subdiv"); }},
        {"reference set of numbers",
         [](NSCoder& c) {
             auto set = NSSet::make({NSNumber::numberWithInt(3)});
             c.encodeObject(NSArray::make({set}), "VL_stackReferenceStates");
         }},
        {"a point twice",
         [](NSCoder& c) {
             // A point belongs to one place in one curve; the same object listed twice would break
             // removal and undo, so the reader rejects it.
             auto point = std::make_shared<VLSmartPoint>();
             c.encodeObject(NSArray::make({point, point}), "VL_points");
         }},
        {"a colour that is a number", [](NSCoder& c) { c.encodeObject(NSNumber::numberWithInt(1), "VL_color"); }},
        {"points that are not points",
         [](NSCoder& c) { c.encodeObject(NSArray::make({NSNumber::numberWithInt(1)}), "VL_points"); }},
    };
    for (const auto& [name, write] : bad)
        EXPECT_THROW(unarchived<VLCurve>(forgeArchive("VLCurve", write)), NSException) << name;
}

/// The seeds of the curve-archive fuzz target are archives of real curves: they must keep reading as curves.
/// With VELORA_WRITE_FUZZ_SEEDS set the test writes them afresh (after a change of the archive form).
TEST(VLCurve, FuzzSeedsReadAsCurves) {
    namespace fs = std::filesystem;
    // The seeds are found relative to the test data folder, so without this variable the test
    // fails at once and doesn't look in some other place.
    const char* data = std::getenv("VELORA_TEST_DATA");
    ASSERT_NE(data, nullptr);
    const fs::path folder = fs::path(data) / ".." / ".." / "fuzz" / "corpus" / "curve_archive";
    if (std::getenv("VELORA_WRITE_FUZZ_SEEDS")) {
        fs::create_directories(folder);
        auto write = [&](const char* name, const std::shared_ptr<VLCurve>& curve) {
            const auto bytes = archived(curve);
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        };
        // Two pictures and a warp stack at index 2, with a reference range and an inactive
        // interval on the warp stack, so that this seed fills the state fields as well as the
        // points.
        CurveFixture bezier(2);
        bezier.bezier({{0.1f, 0.1f}, {0.9f, 0.2f}, {0.5f, 0.9f}}, true);
        bezier.curve->setReference(true, 2, seconds(0), seconds(0.1));
        bezier.curve->setActiveState(false, 2, seconds(1), seconds(2));
        bezier.curve->setUsesColor(true);
        write("closed-bezier-3-stacks.bplist", bezier.curve);
        CurveFixture polygon(1);
        polygon.bezier({{0.2f, 0.2f}, {0.4f, 0.8f}}, false);
        polygon.curve->setIsBezier(false);
        write("open-polygon.bplist", polygon.curve);
        write("empty.bplist", std::make_shared<VLCurve>());
    }
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The second iterator, default-built, marks the end of the stream, so the whole file is
        // read.
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_TRUE(unarchived<VLCurve>(bytes)) << entry.path();
        ++seeds;
    }
    // An empty folder would pass the loop without testing anything; three is the number of seeds
    // written above.
    EXPECT_GE(seeds, 3);
}

} // namespace

namespace {

TEST(VLCurve, WarpKeyframeFromTheMorph) {
    VLDocument document;
    document.setRenderSize({200, 100});
    VLMorphTarget* target = document.selectedMorphTarget();
    // Pictures of different proportions are placed differently in the 200 by 100 render area, so
    // the test would notice if the blend used one picture's placement for both.
    target->replaceTextureAtIndex(0, std::make_shared<PMTexture>(NSBitmapImageRep::alphaFirstBitmap(200, 100)));
    target->addTexture(std::make_shared<PMTexture>(NSBitmapImageRep::alphaFirstBitmap(100, 100)));
    ASSERT_FALSE(target->morphTransitions().empty());
    auto transition = target->morphTransitions()[0];
    target->warpStack()->setAnimated(true);
    auto curve = std::make_shared<VLCurve>();
    target->mutableCurves().push_back(curve);
    curve->setMorphTarget(target);
    const float c[2] = {0.5f, 0.5f};
    curve->addPointWithCoords(c);
    const float right[2] = {1, 0.5f};
    // The anchor stands at x = 0.5 on the first picture and 1 on the second, so the result depends
    // on how far the morph has got.
    curve->pointAtIndex(1)->setCoords(right, 1);
    const int64_t warp = static_cast<int64_t>(target->stackCount() - 1);

    // Between transitions: nothing.
    transition->setStartTime(seconds(2));
    document.setEditingTime(seconds(1));
    // At 1 s the transition hasn't started. There is no morph to take a position from, so the call
    // reports false and must not leave a key behind.
    EXPECT_FALSE(curve->setWarpKeyframeFromMorph());
    EXPECT_FALSE(curve->isKeyframeAtTime(seconds(1), warp));

    transition->setStartTime(seconds(0));
    transition->setEndTime(seconds(4));
    document.setEditingTime(seconds(1));
    ASSERT_TRUE(curve->setWarpKeyframeFromMorph());
    // At 1 s of a transition from 0 to 4 s the ratio is 0.25. The layer's motion channel turns
    // that into the weight m, which needn't be 0.25 itself.
    const float m = transition->motionChannelForLayer(curve->layer().get())->valueForTime(*YKTime::timeWithReal(0.25f));
    // The placement is in render pixels; dividing by the render size gives the 0 to 1 range in
    // which the points are stored.
    auto roi = [&](int i) {
        const CGRect r = target->textures()[i]->placementForRenderSize(CGSize{200, 100}, nullptr).roiRect;
        return CGRect{{r.origin.x / 200, r.origin.y / 100}, {r.size.width / 200, r.size.height / 100}};
    };
    const CGRect a = roi(0), b = roi(1);
    float w[2];
    curve->pointAtIndex(1)->getCoords(w, warp);
    // Each picture's position is first carried into the render area and then mixed by m. With a
    // first picture filling the area and a second at x 0.25 with width 0.5, the anchor is at 0.5
    // and at 0.25 + 1 * 0.5 = 0.75; a weight of 0.5 would give 0.625.
    EXPECT_NEAR(w[0], (1 - m) * (0.5 * a.size.width + a.origin.x) + m * (1 * b.size.width + b.origin.x), 1e-6);
    EXPECT_NEAR(w[1], (1 - m) * (0.5 * a.size.height + a.origin.y) + m * (0.5 * b.size.height + b.origin.y), 1e-6);

    // With a size of zero the placements couldn't be scaled to the 0 to 1 range, so the call must
    // decline and not divide by it.
    document.setRenderSize({0, 0});
    EXPECT_FALSE(curve->setWarpKeyframeFromMorph()) << "no render size yet";
}

} // namespace
