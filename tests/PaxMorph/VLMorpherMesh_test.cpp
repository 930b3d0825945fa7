#include "MeshTestSupport.h"
#include "VLMorpher.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int W = 640, H = 480;

TEST(VLMorpherMesh, EmptyMeshIsTheTwoFrameTriangles) {
    VLMorpherRecord record;
    meshPoints(record.get(), {}, W, H);
    ASSERT_EQ(record->vertices.size(), 4u);
    ASSERT_EQ(record->triangles.size(), 2u);
    const double corners[4][2] = {{-W, -H}, {2 * W, -H}, {2 * W, 2 * H}, {-W, 2 * H}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(record->vertices[size_t(i)].source[0], corners[i][0]);
        EXPECT_EQ(record->vertices[size_t(i)].source[1], corners[i][1]);
        EXPECT_EQ(record->vertices[size_t(i)].fixed, 1);
    }
    const int expected[2][3] = {{0, 1, 3}, {1, 2, 3}};
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(record->triangles[size_t(t)].v[k], expected[t][k]);
    EXPECT_TRUE(isDelaunayTriangulation(record.get()));
}

std::vector<std::array<double, 2>> randomPoints(std::mt19937& random, int count) {
    std::uniform_real_distribution<double> x(0, W), y(0, H);
    std::vector<std::array<double, 2>> points;
    for (int i = 0; i < count; ++i)
        points.push_back({x(random), y(random)});
    return points;
}

TEST(VLMorpherMesh, RandomPointsGiveADelaunayTriangulation) {
    std::mt19937 random(7);
    for (int count : {1, 2, 3, 10, 100, 2000}) {
        VLMorpherRecord record;
        meshPoints(record.get(), randomPoints(random, count), W, H);
        EXPECT_TRUE(isDelaunayTriangulation(record.get())) << count << " points";
        // Every point strictly inside the frame is inserted: 2n + 2 triangles.
        EXPECT_EQ(record->triangles.size(), size_t(2 * count + 2)) << count << " points";
        EXPECT_EQ(record->duplicateCount, 0);
    }
}

TEST(VLMorpherMesh, DegenerateInputsStayDelaunay) {
    struct Case {
        const char* name;
        std::vector<std::array<double, 2>> points;
    };
    std::vector<Case> cases;
    Case collinear{"collinear", {}}, diagonal{"diagonal", {}}, circle{"co-circular", {}}, grid{"grid", {}},
        frame{"on the frame", {}}, render{"on the render edges", {}};
    for (int i = 0; i < 50; ++i) {
        collinear.points.push_back({10.0 + 12 * i, 240});
        diagonal.points.push_back({5.0 * i, 5.0 * i});
        const double a = 2 * M_PI * i / 50;
        circle.points.push_back({320 + 100 * std::cos(a), 240 + 100 * std::sin(a)});
    }
    circle.points.push_back({320, 240}); // the centre too
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j)
            grid.points.push_back({64.0 * i, 48.0 * j});
    frame.points = {{-W, 0}, {0, -H}, {2 * W, 100}, {100, 2 * H}, {-W, 200}, {320, 240}, {2.0 * W - 1e-15, 50}};
    render.points = {{0, 0}, {W, 0}, {W, H}, {0, H}, {0, 100}, {320, 0}, {W, 300}};
    cases = {collinear, diagonal, circle, grid, frame, render};
    for (const Case& c : cases) {
        VLMorpherRecord record;
        meshPoints(record.get(), c.points, W, H);
        EXPECT_TRUE(isDelaunayTriangulation(record.get())) << c.name;
        for (size_t v = 0; v < c.points.size(); ++v) {
            const bool onFrame =
                c.points[v][0] == -W || c.points[v][0] == 2 * W || c.points[v][1] == -H || c.points[v][1] == 2 * H;
            EXPECT_EQ(trianglesAt(record.get(), int(v)) == 0, onFrame) << c.name << " point " << v;
        }
    }
}

TEST(VLMorpherMesh, PointExactlyOnAnEdgeSplitsThatEdge) {
    // The second point lies on the edge from the first to the frame corner (2W, -H), two thirds of the way
    // along, as exactly as doubles allow: it must split that edge, not leave a flat triangle beside it that
    // later points could be placed in.
    const std::vector<std::array<double, 2>> points = {{640, 180}, {1280 - 640 * (2.0 / 3), -480 + 660 * (2.0 / 3)}};
    VLMorpherRecord record;
    meshPoints(record.get(), points, W, H);
    EXPECT_EQ(record->triangles.size(), 6u);
    EXPECT_TRUE(isDelaunayTriangulation(record.get()));

    // Points on the lines of a grid's edges, inserted after the grid.
    std::vector<std::array<double, 2>> grid;
    for (int i = 1; i < 8; ++i)
        for (int j = 1; j < 8; ++j)
            grid.push_back({80.0 * i, 60.0 * j});
    for (int i = 1; i < 8; ++i)
        grid.push_back({80.0 * i + 40, 60.0 * i});
    meshPoints(record.get(), grid, W, H);
    EXPECT_EQ(record->triangles.size(), 2 * grid.size() + 2);
    EXPECT_TRUE(isDelaunayTriangulation(record.get()));
}

TEST(VLMorpherMesh, DuplicatesAreSkippedAndCounted) {
    VLMorpherRecord record;
    // The tolerance is 1e-5 of the bounding box's diagonal (the frame's: 3 * 800 px), i.e. 0.024 px.
    meshPoints(record.get(), {{100, 100}, {100.01, 100}, {300, 200}, {300, 200}, {100, 100.03}}, W, H);
    EXPECT_EQ(record->duplicateCount, 2);
    EXPECT_EQ(record->vertices.size(), 9u);  // skipped vertices keep their index
    EXPECT_EQ(record->triangles.size(), 8u); // three inserted points
    for (int skipped : {1, 3})
        EXPECT_EQ(trianglesAt(record.get(), skipped), 0u);
    EXPECT_TRUE(isDelaunayTriangulation(record.get()));
}

TEST(VLMorpherMesh, OfNearDuplicatesTheEarlierVertexSurvivesWhateverTheInsertionOrder) {
    // The insertion reorders points by position; of each pair closer than the tolerance (0.024 px) the one
    // earlier in vertex order must stay, and a point close only to a skipped one is a point of its own.
    std::mt19937 random(11);
    const std::vector<std::array<double, 2>> originals = randomPoints(random, 300);
    std::vector<std::array<double, 2>> points = originals;
    for (const auto& p : originals) // copies 0.015 px off, after every original
        points.push_back({p[0] + 0.015, p[1]});
    for (const auto& p : originals) // 0.03 px off the originals, 0.015 px off the skipped copies
        points.push_back({p[0] + 0.03, p[1]});
    VLMorpherRecord record;
    meshPoints(record.get(), points, W, H);
    EXPECT_EQ(record->duplicateCount, 300);
    for (int v = 0; v < 900; ++v)
        ASSERT_EQ(trianglesAt(record.get(), v) == 0, v >= 300 && v < 600) << "vertex " << v;
    EXPECT_TRUE(isDelaunayTriangulation(record.get()));

    // The same pairs with the copies first in vertex order: now the copies stay.
    std::vector<std::array<double, 2>> swapped(points.begin() + 300, points.begin() + 600);
    swapped.insert(swapped.end(), originals.begin(), originals.end());
    meshPoints(record.get(), swapped, W, H);
    EXPECT_EQ(record->duplicateCount, 300);
    for (int v = 0; v < 600; ++v)
        ASSERT_EQ(trianglesAt(record.get(), v) == 0, v >= 300) << "vertex " << v;
}

TEST(VLMorpherMesh, ManyTrianglesAroundOneVertex) {
    // A wheel of 33,000 spokes: the centre is a corner of every spoke triangle, more than a 16-bit count holds.
    std::vector<std::array<double, 2>> points{{320, 240}};
    const int spokes = 33000;
    for (int i = 0; i < spokes; ++i) {
        const double a = 2 * M_PI * i / spokes;
        points.push_back({320 + 200 * std::cos(a), 240 + 200 * std::sin(a)});
    }
    VLMorpherRecord record;
    meshPoints(record.get(), points, W, H);
    EXPECT_GT(trianglesAt(record.get(), 0), 32768u);
    EXPECT_TRUE(isDelaunayTriangulation(record.get()));
}

} // namespace
