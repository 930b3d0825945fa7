/*
 * Checks the free functions that do curve maths on plain point lists: evaluating, splitting and
 * hit-testing segments, placing handles, moving points, and turning a curve into landmarks that
 * can then be blended. Two small helpers build the input, storing three points per vertex, so that
 * vertex k has its anchor at index 3k+1 with its handles on either side. Expected values are
 * worked out by hand or by a second route through the same functions. The tests share no state and
 * can run in any order.
 */
#include "NSException.h"
#include "VLCurveGeometry.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

/// One vertex as the curve stores it: incoming handle, anchor, outgoing handle, all at one place.
void addVertex(std::vector<VLCoords>& points, float x, float y) {
    // Three equal entries keep the 3-per-vertex layout the index arithmetic below relies on. With
    // handles lying on their anchor, a segment between two such vertices is straight.
    for (int i = 0; i < 3; ++i)
        points.push_back({x, y});
}

std::vector<VLCoords> vertices(std::initializer_list<VLCoords> anchors) {
    std::vector<VLCoords> points;
    for (const auto& a : anchors)
        addVertex(points, a[0], a[1]);
    return points;
}

// At t = 0.5 the four control points weigh 1, 3, 3 and 1 eighths, so the midpoint is (16/8, 12/8)
// = (2, 1.5). The ends are compared exactly, because adjoining segments must meet in the same
// point.
TEST(VLCurveGeometry, BezierEndsAndMidpoint) {
    const VLCoords p0{0, 0}, p1{1, 2}, p2{3, 2}, p3{4, 0};
    EXPECT_EQ(VLBezierPointAtParameter(p0, p1, p2, p3, 0), p0);
    EXPECT_EQ(VLBezierPointAtParameter(p0, p1, p2, p3, 1), p3);
    const VLCoords mid = VLBezierPointAtParameter(p0, p1, p2, p3, 0.5f);
    EXPECT_FLOAT_EQ(mid[0], (0 + 3 * 1 + 3 * 3 + 4) / 8.0f);
    EXPECT_FLOAT_EQ(mid[1], (0 + 3 * 2 + 3 * 2 + 0) / 8.0f);
}

// The first argument counts stored points, not vertices: 9 points are 3 vertices, hence 2 open
// segments. Closing adds one, except for a single vertex, which has none either way. Wrapping must
// also bring negative indexes into range, where a plain % would leave -1 as it is.
TEST(VLCurveGeometry, SegmentCountsAndWrappedIndexes) {
    EXPECT_EQ(VLBezierSegmentCount(3, true), 0);
    EXPECT_EQ(VLBezierSegmentCount(6, false), 1);
    EXPECT_EQ(VLBezierSegmentCount(6, true), 2);
    EXPECT_EQ(VLBezierSegmentCount(9, false), 2);
    EXPECT_EQ(VLWrapPointIndex(-1, 9), 8u);
    EXPECT_EQ(VLWrapPointIndex(10, 9), 1u);
    // The closing segment of a closed curve ends at the first anchor.
    const auto points = vertices({{0, 0}, {1, 0}, {1, 1}});
    // Segment 2 starts at anchor index 7 and takes indexes 7, 8, 9 and 10; with 9 points stored,
    // the last two wrap to 0 and 1, and 1 is the first anchor.
    const auto closing = VLBezierSegmentControlPoints(points, 2);
    EXPECT_EQ(closing[0], (VLCoords{1, 1}));
    EXPECT_EQ(closing[3], (VLCoords{0, 0}));
}

TEST(VLCurveGeometry, ClosestParameterOnSegment) {
    // Evenly spaced control points give x(t) = 3t, so the point above x = 1.5 is nearest at t =
    // 0.5.
    const std::array<VLCoords, 4> straight{{{0, 0}, {1, 0}, {2, 0}, {3, 0}}};
    EXPECT_EQ(VLClosestParameterOnSegment(straight, {0, 0}), 0.0f);
    EXPECT_EQ(VLClosestParameterOnSegment(straight, {3, 0}), 1.0f);
    EXPECT_FLOAT_EQ(VLClosestParameterOnSegment(straight, {1.5f, 1}), 0.5f);
    // Every sample at the same place: the first parameter wins.
    const std::array<VLCoords, 4> point{{{1, 1}, {1, 1}, {1, 1}, {1, 1}}};
    EXPECT_EQ(VLClosestParameterOnSegment(point, {5, 5}), 0.0f);
}

TEST(VLCurveGeometry, SplitHalvesTraceTheSegment) {
    const std::array<VLCoords, 4> s{{{0, 0}, {0.2f, 0.9f}, {0.7f, 1.1f}, {1, 0}}};
    const float t = 0.3f;
    // The five results are the left half's two handles, the shared split point, then the right
    // half's two handles. The outer ends stay those of the original segment, so they aren't
    // returned.
    const auto split = VLSplitBezierSegment(s, t);
    const std::array<VLCoords, 4> left{{s[0], split[0], split[1], split[2]}};
    const std::array<VLCoords, 4> right{{split[2], split[3], split[4], s[3]}};
    // A parameter u on the left half is u * t on the whole, and on the right half t + u * (1 - t):
    // for u = 0.5 these are 0.15 and 0.65. Both halves must trace the original shape, not just
    // meet at the split.
    for (float u : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
        const auto a = VLBezierPointAtParameter(left[0], left[1], left[2], left[3], u);
        const auto b = VLBezierPointAtParameter(s[0], s[1], s[2], s[3], u * t);
        EXPECT_NEAR(a[0], b[0], 1e-6);
        EXPECT_NEAR(a[1], b[1], 1e-6);
        const auto c = VLBezierPointAtParameter(right[0], right[1], right[2], right[3], u);
        const auto d = VLBezierPointAtParameter(s[0], s[1], s[2], s[3], t + u * (1 - t));
        EXPECT_NEAR(c[0], d[0], 1e-6);
        EXPECT_NEAR(c[1], d[1], 1e-6);
    }
}

TEST(VLCurveGeometry, AutoHandlesOfAClosedSquare) {
    auto points = vertices({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    const auto visited = VLPlaceAutoBezierHandles(points, true);
    EXPECT_EQ(visited.size(), 8u); // every handle of the closed curve
    for (int k = 0; k < 4; ++k) {
        const VLCoords anchor = points[3 * k + 1];
        // Adding 10 rather than subtracting 2 keeps the index positive: for k = 0 the previous
        // anchor is at 10, the last vertex (0, 1), and the next is at 4, (1, 0). The handles there
        // must follow the direction (1, -1).
        const VLCoords previous = points[(3 * k + 10) % 12];
        const VLCoords next = points[(3 * k + 4) % 12];
        const float cx = next[0] - previous[0], cy = next[1] - previous[1];
        for (int h : {3 * k, 3 * k + 2}) {
            const float hx = points[h][0] - anchor[0], hy = points[h][1] - anchor[1];
            EXPECT_NEAR(std::hypot(hx, hy), 0.4f, 1e-6) << "handle " << h;
            // A zero cross product proves only that the handle is parallel to the line through the
            // neighbours; the dot product below settles which way it points.
            EXPECT_NEAR(hx * cy - hy * cx, 0, 1e-6) << "handle " << h << " parallel to the diagonal";
            // Outgoing handles point towards the next anchor, incoming ones away from it.
            EXPECT_GT((h == 3 * k + 2 ? 1 : -1) * (hx * cx + hy * cy), 0) << "handle " << h;
        }
    }
}

TEST(VLCurveGeometry, AutoHandlesOfAnOpenCurveKeepTheEnds) {
    auto points = vertices({{0, 0}, {1, 0}, {2, 1}});
    // Handles are placed in the list itself, so a copy is needed to compare against.
    const auto before = points;
    const auto visited = VLPlaceAutoBezierHandles(points, false);
    // Only the middle vertex has neighbours on both sides, so just its handles, 3 and 5, are
    // visited. The end vertices' handles at 0, 2, 6 and 8 must stay put.
    EXPECT_EQ(visited, (std::vector<std::size_t>{3, 5}));
    for (std::size_t i : {0u, 2u, 6u, 8u})
        EXPECT_EQ(points[i], before[i]);
    EXPECT_NE(points[3], before[3]);
    // Fewer than six points: nothing to place.
    auto two = vertices({{0, 0}});
    EXPECT_TRUE(VLPlaceAutoBezierHandles(two, true).empty());
}

TEST(VLCurveGeometry, AnchoredTransforms) {
    EXPECT_EQ(VLTranslateCoords({0.25f, 0.5f}, {0.5f, -0.25f}), (VLCoords{0.75f, 0.25f}));
    // The last argument is an aspect ratio that stretches x before turning: the offset (0.5, 0)
    // counts as (1, 0), and a quarter turn makes it (0, 1), giving (0.5, 1.5).
    const VLCoords rotated = VLRotateCoords({1, 0.5f}, static_cast<float>(M_PI / 2), {0.5f, 0.5f}, 2);
    EXPECT_NEAR(rotated[0], 0.5f, 1e-6);
    EXPECT_NEAR(rotated[1], 1.5f, 1e-6);
    const CGRect from{{0, 0}, {1, 2}}, to{{1, 1}, {2, 1}};
    // Each axis maps on its own: x = 1 + 0.5 * 2 = 2 and y = 1 + 1 * 0.5 = 1.5.
    EXPECT_EQ(VLScaleCoords({0.5f, 1}, from, to), (VLCoords{2, 1.5f}));
    // A degenerate source rectangle keeps the scale at 1 and only moves.
    EXPECT_EQ(VLScaleCoords({0.5f, 1}, CGRect{{0, 0}, {0, 2}}, to), (VLCoords{1.5f, 2}));
}

TEST(VLCurveGeometry, PolylineHitWithinTwoPixels) {
    const std::vector<VLCoords> line{{0, 0}, {0.5f, 0}, {0.5f, 0.5f}};
    // Distances are measured after multiplying by this size, so 0.019 is 1.9 pixels, a hit, and
    // 0.021 is 2.1, a miss. The result is the index of the edge, or -1.
    const VLCoords size{100, 100};
    EXPECT_EQ(VLPolylineHitIndex(line, {0.25f, 0.019f}, size), 0);
    EXPECT_EQ(VLPolylineHitIndex(line, {0.25f, 0.021f}, size), -1);
    EXPECT_EQ(VLPolylineHitIndex(line, {0.51f, 0.25f}, size), 1);
    EXPECT_EQ(VLPolylineHitIndex(line, {0.6f, 0.0f}, size), -1) << "beyond the end of the edge";
    EXPECT_EQ(VLPolylineHitIndex(line, {0.25f, 0.25f}, size), -1) << "no closing edge";
    EXPECT_EQ(VLPolylineHitIndex({{0.3f, 0.3f}}, {0.3f, 0.3f}, size), -1);
    EXPECT_EQ(VLPolylineHitIndex({{0.3f, 0.3f}, {0.3f, 0.3f}}, {0.3f, 0.3f}, size), -1) << "zero-length edge";
}

TEST(VLCurveGeometry, LandmarkCountsForFiveSubdivisions) {
    const float white[3] = {1, 1, 1};
    struct Case {
        int vertexCount;
        bool bezier, closed;
        std::size_t expected;
    } cases[] = {
        {3, true, false, 13}, // 2 segments x 6 samples + the end anchor
        {3, true, true, 20},  // 3 x 6 + the closing anchor + the first anchor again
        {2, true, false, 6},  // one segment: no end landmark
        {2, true, true, 13},  // 2 x 6 + the closing anchor
        {1, true, true, 0},   // fewer than 4 points
        {4, true, false, 20}, // 3 x 6 + the end anchor + the first anchor again
    };
    // Five subdivisions yield six samples per segment, at t = j/6, and the end of a segment is not
    // among them. That is why the end anchor has to come as an extra landmark in the cases that
    // have one.
    for (const auto& c : cases) {
        std::vector<VLCoords> points;
        for (int k = 0; k < c.vertexCount; ++k)
            addVertex(points, 0.1f * k, 0.2f * (k % 2));
        EXPECT_EQ(VLCurveLandmarks(points, c.bezier, c.closed, 5, 0, white).size(), c.expected)
            << c.vertexCount << " vertices, closed " << c.closed;
    }
    const std::vector<VLCoords> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Polygons ignore the subdivisions: four corners stay four landmarks, plus one closing
    // landmark when closed.
    auto closedPolygon = VLCurveLandmarks(square, false, true, 5, 0, white);
    ASSERT_EQ(closedPolygon.size(), 5u);
    EXPECT_TRUE(closedPolygon[4]->isClosing());
    EXPECT_FALSE(closedPolygon[4]->isFirst());
    EXPECT_EQ(VLCurveLandmarks(square, false, false, 5, 0, white).size(), 4u);
}

TEST(VLCurveGeometry, LandmarksOfAKnownCurve) {
    // Evenly spaced control points make x(t) = t on a straight segment: the samples sit at j/6.
    std::vector<VLCoords> points{{0, 0.5f}, {0, 0.5f}, {1.0f / 3, 0.5f}, {2.0f / 3, 0.5f}, {1, 0.5f}, {1, 0.5f}};
    const float rgb[3] = {1, 0, 0};
    auto open = VLCurveLandmarks(points, true, false, 5, 2.5f, rgb);
    ASSERT_EQ(open.size(), 6u);
    for (int j = 0; j < 6; ++j) {
        EXPECT_NEAR(open[j]->x(), j / 6.0f, 1e-6) << j;
        EXPECT_FLOAT_EQ(open[j]->y(), 0.5f);
        EXPECT_EQ(open[j]->z(), 2.5f);
        EXPECT_EQ(open[j]->isFirst(), j == 0);
        float c[3];
        open[j]->getRGB(c);
        EXPECT_EQ(c[1], 0);
    }
    // Closed with three vertices: the end landmark closes the path at the first anchor, then the first anchor
    // opens a path again.
    points = vertices({{0, 0}, {1, 0}, {0, 1}});
    // One subdivision gives samples at t = 0 and 0.5, so three segments fill indexes 0 to 5, the
    // closing landmark is 6 and the reopened path starts at 7. Index 1 is the middle of the first
    // edge.
    auto closed = VLCurveLandmarks(points, true, true, 1, 0, rgb);
    ASSERT_EQ(closed.size(), 8u);
    EXPECT_EQ(closed[1]->x(), 0.5f);
    EXPECT_TRUE(closed[6]->isClosing());
    EXPECT_EQ(closed[6]->x(), 0);
    EXPECT_TRUE(closed[7]->isFirst());
    EXPECT_FALSE(closed[7]->isClosing());
    // Polygons ignore the colour.
    float c[3];
    VLCurveLandmarks(points, false, false, 1, 0, rgb)[0]->getRGB(c);
    EXPECT_EQ(c[1], 1);
}

// The landmarks of one list share their storage: one kept alone outlives its list and its neighbours, and a
// change to one leaves the others as they were.
TEST(VLCurveGeometry, ALandmarkOutlivesItsList) {
    const float rgb[3] = {1, 1, 1};
    std::shared_ptr<PMLandmark> kept, blended;
    {
        auto list = VLCurveLandmarks(vertices({{0, 0}, {1, 0}, {0, 1}}), true, true, 3, 0, rgb);
        ASSERT_GE(list.size(), 3u);
        kept = list[2];
        const float moved[3] = {7, 8, 9};
        // The value 7 lies far outside the curve, so it would show up in a neighbour if the write
        // reached beyond its own landmark.
        list[1]->setCoords(moved);
        EXPECT_NE(list[0]->x(), 7);
        EXPECT_NE(kept->x(), 7);
        // Destination and warp may be null, leaving the source positions. The blended list is a
        // temporary, so its last landmark must also survive on its own.
        blended = VLBlendLandmarks(&list, nullptr, nullptr, 0, 0, 4).back();
    }
    const float x = kept->x(), z = blended->z();
    EXPECT_TRUE(std::isfinite(x));
    EXPECT_EQ(z, 4);
}

TEST(VLCurveGeometry, BlendedTargetLandmarks) {
    auto make = [](float x, float y) {
        const float c[3] = {x, y, 9};
        return PMLandmarkList{std::make_shared<PMLandmark>(c, true)};
    };
    const auto s = make(0, 0), d = make(1, 0), w = make(0, 1);
    auto blended = VLBlendLandmarks(&s, &d, nullptr, 0.25f, 0, 3);
    ASSERT_EQ(blended.size(), 1u);
    EXPECT_EQ(blended[0]->x(), 0.25f);
    EXPECT_EQ(blended[0]->z(), 3);
    EXPECT_TRUE(blended[0]->isFirst());
    // The blends run in sequence: halfway from source to destination is (0.5, 0), then halfway
    // from there to the warp is (0.25, 0.5). Adding both offsets to the source instead would give
    // x = 0.5.
    blended = VLBlendLandmarks(&s, &d, &w, 0.5f, 0.5f, 0);
    EXPECT_FLOAT_EQ(blended[0]->x(), 0.25f);
    EXPECT_FLOAT_EQ(blended[0]->y(), 0.5f);
    const PMLandmarkList two{s[0], d[0]};
    try {
        VLBlendLandmarks(&s, &two, nullptr, 0, 0, 0);
        // Reached only if nothing was thrown; it fails the test and returns.
        FAIL();
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Count mismatch");
        EXPECT_EQ(e.reason(), "Source / Destination / Warp arrays of different count");
    }
    // The warp list's count is checked even without a destination.
    EXPECT_THROW(VLBlendLandmarks(&s, nullptr, &two, 0, 0, 0), NSException);
}

} // namespace
