/*
 * Checks the vertices that building a warp adds by itself: centres of closed paths and centroids
 * in thin triangles. Landmark pairs, given as fractions of the render size, go through buildWarp
 * into a record, and the tests then read its vertices and its mesh. They rely on the vertex order:
 * landmarks first, then the four frame corners, then the added vertices, so with four landmarks
 * the first added one has index 8. The last two tests skip the warp and call the mesh functions
 * directly on a record prepared by meshPoints.
 */
#include "MeshTestSupport.h"
#include "VLMorpherDependent.h"
#include "VLMorpherWarp.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int S = 260;

/// The square (0.25 .. 0.75)^2 as a closed path; each corner's target moved by its own pixel offset.
std::vector<LandmarkPair> square(const float offsets[4][2]) {
    const float corners[4][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
    std::vector<std::array<float, 4>> path;
    // Dividing by S turns a pixel offset into a fraction of the render size, so non-zero offsets
    // mean pixels only when the warp is built at S x S.
    for (int i = 0; i < 4; ++i)
        path.push_back(
            {corners[i][0], corners[i][1], corners[i][0] + offsets[i][0] / S, corners[i][1] + offsets[i][1] / S});
    return closedPath(path);
}

// Building again on the same record replaces the previous warp instead of adding to it; the tests
// count on this when they expect 9 vertices after every rebuild.
void buildWarp(_VLMorpher* record, const std::vector<LandmarkPair>& pairs, int width = S, int height = S) {
    PMLandmarkList sources, targets;
    makeLandmarkLists(pairs, sources, targets);
    VLMorpherLoadLandmarks(record, sources, targets, width, height);
    VLMorpherBuildWarp(record);
}

TEST(VLMorpherCurveCentres, ClosedSquareGetsOneCentreThatFollowsItsCorners) {
    const float still[4][2] = {};
    VLMorpherRecord record;
    buildWarp(record.get(), square(still));
    // 4 landmarks, 4 frame corners, 1 centre
    ASSERT_EQ(record->vertices.size(), 9u);
    const _VLVertex& centre = record->vertices[8];
    EXPECT_EQ(centre.source[0], 130);
    EXPECT_EQ(centre.source[1], 130);
    EXPECT_EQ(centre.fixed, 0);
    EXPECT_NEAR(centre.target[0], 130, 1e-9);
    EXPECT_NEAR(centre.target[1], 130, 1e-9);
    EXPECT_TRUE(isDelaunayTriangulation(record.get()));

    // Only the two corners at x = 0.75 move, by 20 px. By symmetry all four corners weigh the
    // same, so the centre moves (0 + 20 + 20 + 0) / 4 = 10 px, to 140.
    const float right[4][2] = {{0, 0}, {20, 0}, {20, 0}, {0, 0}};
    buildWarp(record.get(), square(right));
    ASSERT_EQ(record->vertices.size(), 9u);
    EXPECT_NEAR(record->vertices[8].target[0], 140, 1e-9);
    EXPECT_NEAR(record->vertices[8].target[1], 130, 1e-9);

    // When all four corners share one offset, their weighted mean is that offset whatever the
    // weights are. The frame corners stay put, so this also shows that they do not pull on a
    // centre enclosed by the square.
    for (const auto& d : {std::array<float, 2>{7, -3}, {-12.5f, 30}, {0, 9}}) {
        const float all[4][2] = {{d[0], d[1]}, {d[0], d[1]}, {d[0], d[1]}, {d[0], d[1]}};
        buildWarp(record.get(), square(all));
        ASSERT_EQ(record->vertices.size(), 9u);
        // The landmark targets are rounded to single precision on the way in; compare with what they became.
        const double dx = record->vertices[0].target[0] - record->vertices[0].source[0];
        const double dy = record->vertices[0].target[1] - record->vertices[0].source[1];
        // The wide margin checks only that the corner received the requested offset; the centre is
        // then held to 1e-9 against the offset as it was stored.
        EXPECT_NEAR(dx, d[0], 1e-4);
        EXPECT_NEAR(record->vertices[8].target[0], 130 + dx, 1e-9);
        EXPECT_NEAR(record->vertices[8].target[1], 130 + dy, 1e-9);
    }
}

TEST(VLMorpherCurveCentres, HugeRenderSizesKeepTheirScanLines) {
    // The scan lines sit at size * k / 26: at these sizes size * k no longer fits in an int.
    const float still[4][2] = {};
    // With 1e8 the product passes the int limit of about 2.147e9 from k = 22 on, so the midline (k
    // = 13) still fits; with 1e9 it does so from k = 3, midline included.
    for (int size : {100000000, 1000000000}) {
        VLMorpherRecord record;
        buildWarp(record.get(), square(still), size, size);
        ASSERT_EQ(record->vertices.size(), 9u) << size;
        // The margin grows with the size: 100 px for the first one and 1000 px for the second.
        EXPECT_NEAR(record->vertices[8].source[0], 0.5 * size, 1e-6 * size) << size;
        EXPECT_NEAR(record->vertices[8].source[1], 0.5 * size, 1e-6 * size) << size;
        EXPECT_TRUE(isDelaunayTriangulation(record.get())) << size;
    }
}

TEST(VLMorpherCurveCentres, OnlyPathsCrossedExactlyTwiceGetACentre) {
    struct Case {
        const char* name;
        std::vector<LandmarkPair> pairs;
        size_t centres;
    };
    // closedPath puts the closing pair last, so removing it leaves the same points as a path that
    // never returns to its start.
    auto open = [](std::vector<std::array<float, 4>> points) {
        std::vector<LandmarkPair> pairs = closedPath(points);
        pairs.pop_back();
        return pairs;
    };
    auto concat = [](std::vector<LandmarkPair> a, const std::vector<LandmarkPair>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Source and target are equal because this test counts vertices and does not look at motion.
    auto box = [](float x0, float y0, float x1, float y1) {
        return closedPath({{x0, y0, x0, y0}, {x1, y0, x1, y0}, {x1, y1, x1, y1}, {x0, y1, x0, y1}});
    };
    // In pixels, the interleaved boxes meet the line x = 130 at y = 52 (first), 104 (second), 156
    // (first) and 208 (second). The side by side boxes meet y = 130 at x = 26, 104, 156 and 234,
    // two neighbouring crossings each. The small box spans 117 to 127.4, so only the line at 120
    // cuts it.
    const std::vector<Case> cases = {
        {"open path", open({{0.2f, 0.2f, 0.2f, 0.2f}, {0.8f, 0.3f, 0.8f, 0.3f}, {0.7f, 0.8f, 0.7f, 0.8f}}), 0},
        {"two squares side by side", concat(box(0.1f, 0.2f, 0.4f, 0.8f), box(0.6f, 0.2f, 0.9f, 0.8f)), 2},
        // Interleaved on the vertical lines (a b a b): neither path has a single pair there.
        {"interleaved", concat(box(0.2f, 0.2f, 0.8f, 0.6f), box(0.3f, 0.4f, 0.7f, 0.8f)), 0},
        {"too small for two lines", box(0.45f, 0.45f, 0.49f, 0.49f), 0},
    };
    for (const Case& c : cases) {
        VLMorpherRecord record;
        buildWarp(record.get(), c.pairs);
        // A closing pair refers back to its path's start and makes no vertex of its own, so it
        // must not be counted. What remains after subtracting the landmarks and the 4 frame
        // corners is the number of centres.
        size_t landmarkVertices = 0;
        for (const LandmarkPair& p : c.pairs)
            landmarkVertices += p.closing ? 0 : 1;
        EXPECT_EQ(record->vertices.size() - landmarkVertices - 4, c.centres) << c.name;
        EXPECT_TRUE(isDelaunayTriangulation(record.get())) << c.name;
    }
}

TEST(VLMorpherCurveCentres, ScanLineThroughACornerIsNoCrossing) {
    // Corners on the grid lines x = 70 and x = 190 (26 lines over 260 px, 10 px apart): the lines through the
    // corners must not count the corners, so each midline still sees exactly two crossings.
    VLMorpherRecord record;
    // The corners are given as single-precision fractions, so the centre, (70 + 190) / 2 = 130, is
    // compared with a margin of 1e-4 px.
    const float a = 70.0f / S, b = 190.0f / S;
    buildWarp(record.get(), closedPath({{a, a, a, a}, {b, a, b, a}, {b, b, b, b}, {a, b, a, b}}));
    ASSERT_EQ(record->vertices.size(), 9u);
    EXPECT_NEAR(record->vertices[8].source[0], 130, 1e-4);
    EXPECT_NEAR(record->vertices[8].source[1], 130, 1e-4);
}

TEST(VLMorpherFans, ThinTrianglesGetCentroidVertices) {
    // Points along a shallow arc make long thin triangles between them and the frame.
    std::vector<LandmarkPair> pairs;
    // Neighbouring sources are 18.2 px apart and alternate between y = 130 and 130.52, which keeps
    // them just off a common line. Only the first pair starts a path and none closes it, so no
    // centre can add to the vertex count.
    for (int i = 0; i < 12; ++i) {
        const float x = 0.1f + 0.07f * float(i);
        pairs.push_back({x, 0.5f + 0.002f * float(i % 2), x, 0.52f, i == 0});
    }
    VLMorpherRecord record;
    record->fanTesselation = false;
    buildWarp(record.get(), pairs);
    const size_t withoutFans = record->vertices.size();
    EXPECT_EQ(withoutFans, 12u + 4u);

    // The same landmarks are rebuilt with fans on. The count from the first build is then also the
    // index of the first fan vertex, which is where the loop below starts.
    record->fanTesselation = true;
    buildWarp(record.get(), pairs);
    EXPECT_GT(record->vertices.size(), withoutFans);
    for (size_t v = withoutFans; v < record->vertices.size(); ++v) {
        EXPECT_TRUE(std::isfinite(record->vertices[v].target[0]));
        EXPECT_TRUE(std::isfinite(record->vertices[v].target[1]));
    }
    EXPECT_TRUE(isDelaunayTriangulation(record.get()));
}

TEST(VLMorpherFans, GridLandmarksKeepAValidMesh) {
    // Landmarks on a coarse grid (duplicates, points on the picture's edges, collinear runs) put fan centroids
    // exactly on existing edges.
    std::mt19937 random(5);
    // The fixed seed makes the set number in a failure message enough to find the same landmarks
    // again.
    for (int set = 0; set < 400; ++set) {
        std::vector<LandmarkPair> pairs;
        const int count = 1 + int(random() % 80);
        for (int k = 0; k < count; ++k) {
            // Eighths are exact in binary and become whole steps of 80 and 60 px at 640 x 480, so
            // duplicates and collinear runs are exact. There are 81 places for up to 80 points,
            // which makes duplicates common.
            const float x = float(random() % 9) / 8, y = float(random() % 9) / 8;
            pairs.push_back(
                {x, y, x + 0.01f * float(random() % 5), y, k == 0 || random() % 13 == 0, k > 0 && random() % 17 == 0});
        }
        VLMorpherRecord record;
        record->fanTesselation = true;
        buildWarp(record.get(), pairs, 640, 480);
        ASSERT_TRUE(isDelaunayTriangulation(record.get())) << "set " << set;
        for (const _VLVertex& v : record->vertices)
            ASSERT_TRUE(std::isfinite(v.target[0]) && std::isfinite(v.target[1])) << "set " << set;
    }
}

TEST(VLMorpherFans, ThinCornerThresholdIsStrict) {
    VLMorpherRecord record;
    // A right triangle with legs 1 and 10: its smallest angle atan(0.1) is at corner 2.
    meshPoints(record.get(), {}, 100, 100);
    const float white[3] = {1, 1, 1};
    // The empty mesh already holds the frame as vertices 0 to 3, so these three points become 4, 5
    // and 6.
    const double p[3][3] = {{0, 0, 0}, {0, 1, 0}, {10, 0, 0}};
    for (const auto& q : p)
        VLMorpherAddVertex(record.get(), q, q, white);
    const int t = VLMorpherAddTriangle(record.get(), 4, 5, 6);
    const double angle = std::atan(0.1);
    // The result is the corner's position within the triangle, 2, and not its vertex index, 6; -1
    // means that no corner is below the threshold. The angle is about 0.0997 radians.
    EXPECT_EQ(VLMorpherThinCorner(record.get(), t, angle + 1e-12), 2);
    EXPECT_EQ(VLMorpherThinCorner(record.get(), t, angle - 1e-12), -1);
}

TEST(VLMorpherDependentVertex, PointsNearACornerOrOutsideAreDropped) {
    VLMorpherRecord record;
    meshPoints(record.get(), {{100, 100}}, 200, 200);
    const size_t before = record->vertices.size();
    // The first point is 0.0005 px from the landmark, inside the 0.001 px limit. The second lies
    // outside the frame, which spans -200 to 400 here. Both must leave the vertex list untouched,
    // while 0.01 px is far enough to be added.
    EXPECT_FALSE(VLMorpherAddDependentVertex(record.get(), 100.0005, 100));
    EXPECT_FALSE(VLMorpherAddDependentVertex(record.get(), 5000, 100));
    EXPECT_EQ(record->vertices.size(), before);
    EXPECT_TRUE(VLMorpherAddDependentVertex(record.get(), 100.01, 100));
    EXPECT_EQ(record->vertices.size(), before + 1);
}

} // namespace
