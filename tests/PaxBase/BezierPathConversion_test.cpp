/*
 * Checks the conversion of paths with quadratic segments into cubic ones, and the rules for adding
 * a closing element. Paths are plain lists of elements, so the tests compare whole paths or their
 * sizes.
 */
#include "NSBezierPath+PaxBase.h"

#include <gtest/gtest.h>

namespace {
using T = YKPathElementType;
YKPathElement move(double x, double y) { return {T::moveTo, {CGPoint{x, y}}}; }
YKPathElement line(double x, double y) { return {T::lineTo, {CGPoint{x, y}}}; }
YKPathElement quad(CGPoint c, CGPoint e) { return {T::quadCurveTo, {c, e}}; }
YKPathElement cubic(CGPoint c1, CGPoint c2, CGPoint e) { return {T::curveTo, {c1, c2, e}}; }
YKPathElement closePath() { return {T::closePath, {}}; }
} // namespace

TEST(BezierPathConversion, quadraticSegmentsBecomeEquivalentCubics) {
    // A cubic equals a quadratic when its controls lie two thirds of the way from each end to the
    // quadratic's control: from (0, 0) to (3, 3) gives (2, 2), and from (6, 0) gives (4, 2).
    const YKPath graphics = {move(0, 0), quad({3, 3}, {6, 0})};
    EXPECT_EQ(yk_bezierPathWithCGPath(graphics), (YKPath{move(0, 0), cubic({2, 2}, {4, 2}, {6, 0})}));

    // After a close the current point is the start of the subpath, not the last point drawn.
    const YKPath closed = {move(1, 1), line(4, 1), closePath(), quad({1, 4}, {1, 7})};
    const YKPath converted = yk_bezierPathWithCGPath(closed);
    ASSERT_EQ(converted.size(), 4u);
    // Measured from (1, 1), the first control is (1, 3). Starting from the last drawn point (4, 1)
    // would give (2, 3).
    EXPECT_EQ(converted[3], cubic({1, 3}, {1, 5}, {1, 7}));
}

TEST(BezierPathConversion, closingAddsAtMostOneCloseWhereNeeded) {
    const YKPath open = {move(0, 0), line(1, 0), line(1, 1)};
    const YKPath closed = {move(0, 0), line(1, 0), closePath()};
    const YKPath reopened = {move(0, 0), line(1, 0), closePath(), move(2, 2), line(3, 3)};

    EXPECT_EQ(yk_createCGPathClosed(open, false), open);
    EXPECT_EQ(yk_createCGPathClosed(reopened, false), reopened);
    EXPECT_EQ(yk_createCGPathClosed(closed, true), closed);
    EXPECT_EQ(yk_createCGPathClosed(open, true)->back(), closePath());
    EXPECT_EQ(yk_createCGPathClosed(open, true)->size(), open.size() + 1);
    // The earlier close ends only the first subpath. The one begun by the second move is still
    // open and gets its own.
    EXPECT_EQ(yk_createCGPath(reopened)->size(), reopened.size() + 1);
    EXPECT_EQ(yk_createCGPath({move(5, 5)})->size(), 2u); // no close came at all
    // An empty path gives no result at all, so callers have to test the optional before using it.
    EXPECT_FALSE(yk_createCGPathClosed({}, true).has_value());
}
