/*
 * Checks a point that holds one source and one destination position: access by side number, stack
 * operations, undo, copying, bounds and centre of point arrays, and archives. The coordsOf helper
 * reads a side back as an array, so one expectation compares both coordinates. A point works
 * without a curve; the undo test attaches one from ModelFixture, whose manipulating flag decides
 * whether setters register.
 */
#include "ModelTestSupport.h"

#include "NSArchiver.h"
#include "NSException.h"
#include "NSUnarchiver.h"
#include "VLPoint.h"

#include <gtest/gtest.h>

#include <array>

namespace {

std::array<float, 2> coordsOf(const VLPoint& point, int64_t which) {
    std::array<float, 2> c;
    point.getCoords(c.data(), which);
    return c;
}

using Pair = std::array<float, 2>;

TEST(ControlPoint, SidesAreSourceForZeroAndDestinationForAnythingElse) {
    VLPoint point;
    const float a[2] = {0.25f, 0.5f}, b[2] = {0.75f, 1};
    point.setCoords(a, 0, YKTimeValueMake(1, 3));
    // The two writes carry different times, yet coordsOf reads without one: a plain point keeps a
    // single position per side.
    point.setCoords(b, 5, YKTimeValueMake(1, 7));
    EXPECT_EQ(coordsOf(point, 0), (Pair{0.25f, 0.5f}));
    EXPECT_EQ(coordsOf(point, 1), (Pair{0.75f, 1}));
    EXPECT_EQ(coordsOf(point, -2), (Pair{0.75f, 1}));
}

TEST(ControlPoint, DuplicateCopiesOnlyBetweenTheTwoSides) {
    const float src[2] = {1, 2}, dst[2] = {3, 4};
    VLPoint point(src, dst);
    // Index 2 is neither side here, so nothing is copied, although setCoords above takes 5 as the
    // destination.
    point.duplicateStackFrom(2, 0);
    EXPECT_EQ(coordsOf(point, 0), (Pair{1, 2}));
    point.duplicateStackFrom(1, 0);
    EXPECT_EQ(coordsOf(point, 0), (Pair{3, 4}));
}

TEST(ControlPoint, KeepsItsTwoSidesForAnyStackCount) {
    // A plain point has exactly two sides; asking it for fewer or more must neither hang nor change them.
    const float src[2] = {1, 2}, dst[2] = {3, 4};
    for (uint64_t count : {0u, 1u, 2u, 5u}) {
        VLPoint point(src, dst);
        point.updateToStackCount(count);
        EXPECT_EQ(point.stackCount(), 2u) << count;
        EXPECT_EQ(coordsOf(point, 1), (Pair{3, 4})) << count;
    }
}

TEST(ControlPoint, WithoutCurveTheOwnerChainIsEmpty) {
    VLPoint point;
    EXPECT_EQ(point.editingTime().special, YKTimeSpecialZero);
    EXPECT_FALSE(point.isRecording());
    EXPECT_FALSE(point.isManipulating());
    EXPECT_EQ(point.undoManager(), nullptr);
    point.setSourceXY(1, 1); // registers on no manager, tells no one
    EXPECT_EQ(coordsOf(point, 0), (Pair{1, 1}));
}

TEST(ControlPoint, SettersRegisterUndoExceptWhileTheCurveManipulates) {
    ModelFixture f;
    auto point = std::make_shared<VLPoint>();
    point->setCurve(f.curve.get());
    point->setSourceXY(1, 2);
    f.curve->manipulating = true;
    // Written while the flag is set, so it registers nothing: the one undo below takes the source
    // from (1, 2) back to (0, 0), leaves the destination at (3, 4) and empties the undo stack.
    point->setDestinationXY(3, 4);
    f.curve->manipulating = false;
    f.undo()->undo();
    EXPECT_EQ(coordsOf(*point, 0), (Pair{0, 0}));
    EXPECT_EQ(coordsOf(*point, 1), (Pair{3, 4}));
    EXPECT_FALSE(f.undo()->canUndo());
    f.undo()->redo();
    EXPECT_EQ(coordsOf(*point, 0), (Pair{1, 2}));
}

TEST(ControlPoint, CopyIsAPlainPointWithoutCurve) {
    ModelFixture f;
    const float a[2] = {1, 2};
    // A single position given to the constructor fills both sides, which is why side 1 of the copy
    // reads (1, 2).
    VLPoint point(a);
    point.setCurve(f.curve.get());
    auto copy = point.copy();
    EXPECT_EQ(copy->className(), "VLPoint");
    EXPECT_EQ(copy->curve(), nullptr);
    EXPECT_EQ(coordsOf(*copy, 1), (Pair{1, 2}));
}

TEST(PointArray, BoundingBoxAndBarycenter) {
    const float a[2] = {0.5f, 0.5f};
    VLPointArray one{std::make_shared<VLPoint>(a)};
    // The last argument is a margin on each side: 0.5 - 0.1 = 0.4 for the origin, 2 x 0.1 = 0.2
    // for the size. An empty array gets no margin, just the zero rectangle.
    NSRect box = VLPointArrayBoundingBox(one, 0, 0.1);
    EXPECT_DOUBLE_EQ(box.origin.x, 0.4);
    EXPECT_DOUBLE_EQ(box.origin.y, 0.4);
    EXPECT_NEAR(box.size.width, 0.2, 1e-12);
    EXPECT_NEAR(box.size.height, 0.2, 1e-12);
    EXPECT_EQ(VLPointArrayBoundingBox({}, 0, 1), NSRect{});

    const float b[2] = {1.5f, -0.5f};
    one.push_back(std::make_shared<VLPoint>(b));
    // Starts at 9 so that an output left untouched would show. The means are (0.5 + 1.5) / 2 = 1
    // and (0.5 - 0.5) / 2 = 0; an empty array must write zeros.
    float centre[2] = {9, 9};
    VLPointArrayGetBarycenter(one, centre, 1);
    EXPECT_EQ(centre[0], 1);
    EXPECT_EQ(centre[1], 0);
    VLPointArrayGetBarycenter({}, centre, 0);
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(centre[1], 0);
}

TEST(ControlPointArchive, KeyedRoundTripAndMissingKeys) {
    const float src[2] = {0.1f, 0.2f}, dst[2] = {0.3f, 0.4f};
    auto copy = roundTrip(std::make_shared<VLPoint>(src, dst));
    EXPECT_EQ(coordsOf(*copy, 0), (Pair{0.1f, 0.2f}));
    EXPECT_EQ(coordsOf(*copy, 1), (Pair{0.3f, 0.4f}));

    // This archive holds only the second destination coordinate; the absent keys decode as 0
    // instead of failing the whole object.
    auto partial = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<VLPoint>(
        forgeArchive("VLPoint", [](NSCoder& c) { c.encodeFloat(0.5f, "VL_dst1"); }));
    EXPECT_EQ(coordsOf(*partial, 0), (Pair{0, 0}));
    EXPECT_EQ(coordsOf(*partial, 1), (Pair{0, 0.5f}));
}

/// Writes the sequential form of the oldest documents: two arrays of two floats.
class SequentialPoint : public NSObject {
public:
    // Archives under the class name VLPoint, so the unarchiver builds a real VLPoint from these
    // bytes. The form has no keys: the order of the two arrays alone tells source from
    // destination.
    NS_OBJECT_CLASS(VLPoint, NSObject)
    float src[2] = {0.25f, 0.5f}, dst[2] = {0.75f, 1};
    void encodeWithCoder(NSCoder& coder) const override {
        coder.encodeArrayOfObjCType("f", 2, src);
        coder.encodeArrayOfObjCType("f", 2, dst);
    }
};

TEST(ControlPointArchive, SequentialFormReadsTwoFloatPairs) {
    auto bytes = NSArchiver::archivedDataWithRootObject(std::make_shared<SequentialPoint>());
    auto point = std::dynamic_pointer_cast<VLPoint>(NSUnarchiver::unarchiveObjectWithData(bytes));
    ASSERT_TRUE(point);
    EXPECT_EQ(coordsOf(*point, 0), (Pair{0.25f, 0.5f}));
    EXPECT_EQ(coordsOf(*point, 1), (Pair{0.75f, 1}));
}

} // namespace
