#include "MeshTestSupport.h"
#include "VLMorpherCoverage.h"
#include "VLMorpherWarp.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int W = 640, H = 480;
// The software rasteriser's sub-pixel precision.
constexpr int kSubpixelBits = 8;

// A record of bare target positions and triangles, for the shapes a warp seldom makes.
struct Shape {
    const char* name;
    std::vector<std::array<double, 3>> corners; // x, y, z at the target
    std::vector<std::array<int, 3>> triangles;
    bool coversOnce;
};

void fill(_VLMorpher* record, const Shape& shape) {
    VLMorpherClearVertices(record);
    VLMorpherClearTriangles(record);
    const float white[3] = {1, 1, 1};
    for (const auto& c : shape.corners) {
        const double position[3] = {c[0], c[1], c[2]};
        VLMorpherAddVertex(record, position, position, white);
    }
    for (const auto& t : shape.triangles)
        record->triangles.push_back(_VLTriangle{{t[0], t[1], t[2]}});
}

TEST(VLMorpherCoverage, TellsOneLayerFromOverlapsAndDoubts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A square of 100 pixels and its centre.
    const std::vector<std::array<double, 3>> square{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {50, 50, 0}};
    const std::vector<std::array<double, 3>> squareFar{{0, 0, 0}, {100, 0, 0}, {100, 100, -1}, {0, 100, 0}};
    const std::vector<std::array<double, 3>> squareNaN{{0, 0, 0}, {100, 0, 0}, {100, nan, 0}, {0, 100, 0}};
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::array<double, 3>> squareInf{{0, 0, 0}, {100, 0, 0}, {inf, inf, 0}, {0, 100, 0}};
    // The centre pulled out past the right edge: the right-hand triangle turns over.
    const std::vector<std::array<double, 3>> pulled{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {130, 50, 0}};
    // The centre moved to a two-hundredth of a pixel inside the top edge: a snap of 1/512 pixel at each corner
    // could turn the top triangle over.
    const std::vector<std::array<double, 3>> sliver{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {50, 0.005, 0}};
    // Two squares side by side with a gap: two loops.
    const std::vector<std::array<double, 3>> apart{{0, 0, 0},  {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                                                   {20, 0, 0}, {30, 0, 0}, {30, 10, 0}, {20, 10, 0}};
    const Shape shapes[] = {
        {"two halves, wound either way", square, {{0, 1, 2}, {0, 3, 2}}, true},
        {"four quarters round the centre", square, {{0, 1, 4}, {1, 2, 4}, {4, 3, 2}, {3, 0, 4}}, true},
        {"a half given twice", square, {{0, 1, 2}, {0, 2, 3}, {2, 1, 0}}, false},
        {"halves over each other", square, {{0, 1, 2}, {0, 1, 3}}, false},
        {"a corner pulled across an edge", pulled, {{0, 1, 4}, {1, 2, 4}, {4, 3, 2}, {3, 0, 4}}, false},
        {"a triangle too thin to trust", sliver, {{0, 1, 4}, {1, 2, 4}, {4, 3, 2}, {3, 0, 4}}, false},
        {"a corner on the far plane", squareFar, {{0, 1, 2}, {0, 2, 3}}, false},
        {"a corner nobody can place", squareNaN, {{0, 1, 2}, {0, 2, 3}}, false},
        {"a corner at infinity", squareInf, {{0, 1, 2}, {0, 2, 3}}, false},
        {"a corner that does not exist", square, {{0, 1, 2}, {0, 2, 7}}, false},
        {"two meshes apart", apart, {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}}, false},
        {"no triangles", square, {}, false},
    };
    VLMorpherRecord record;
    for (const Shape& shape : shapes) {
        fill(record.get(), shape);
        EXPECT_EQ(VLMorpherTargetMeshCoversOnce(*record.get(), kSubpixelBits), shape.coversOnce) << shape.name;
    }
}

// How thin a triangle may be depends on the rasteriser's sub-pixel grid and on the size of its coordinates (the
// projection's rounding grows with them): a hundredth of a pixel is enough on a grid of 1/256 near the origin,
// not on the coarsest grid OpenGL allows, nor thousands of pixels out.
TEST(VLMorpherCoverage, LetsThinTrianglesThroughWhereSnappingCannotTurnThem) {
    struct Case {
        const char* name;
        double height; // of the top triangle, over the top edge
        double offset; // of the whole square, in x
        int subpixelBits;
        bool coversOnce;
    };
    const Case cases[] = {
        {"a hundredth of a pixel on the software rasteriser's grid", 0.01, 0, 8, true},
        {"the same on the coarsest grid allowed", 0.01, 0, VLMorpherLeastSubpixelBits, false},
        {"the same six thousand pixels out", 0.01, 6000, 8, false},
        {"a fifth of a pixel on the coarsest grid", 0.2, 0, VLMorpherLeastSubpixelBits, true},
        {"a twentieth of a pixel six thousand pixels out", 0.05, 6000, 8, true},
    };
    VLMorpherRecord record;
    for (const Case& c : cases) {
        const double x = c.offset;
        fill(record.get(), {c.name,
                            {{x, 0, 0}, {x + 100, 0, 0}, {x + 100, 100, 0}, {x, 100, 0}, {x + 50, c.height, 0}},
                            {{0, 1, 4}, {1, 2, 4}, {4, 3, 2}, {3, 0, 4}},
                            c.coversOnce});
        EXPECT_EQ(VLMorpherTargetMeshCoversOnce(*record.get(), c.subpixelBits), c.coversOnce) << c.name;
    }
}

// Every triangle let through keeps its side when each corner is pushed half a sub-pixel step along each axis, the
// worst the snapping can do, in every combination: the bound holds for any shape, obtuse ones and ones a few
// sub-pixel steps across included.
TEST(VLMorpherCoverage, TrianglesLetThroughKeepTheirSideWhenSnapped) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> position(0, 2000), angle(0, 6.2831853), along(-0.5, 1.5),
        logLength(std::log(0.01), std::log(200.0)), height(0.001, 0.03);
    VLMorpherRecord record;
    int accepted = 0, thinner = 0, small = 0; // thinner: under 1/64 pixel high, the least allowed before
    for (int bits : {VLMorpherLeastSubpixelBits, 8}) {
        const double half = std::ldexp(0.5, -bits), scale = bits == 8 ? 1 : 16;
        for (int trial = 0; trial < 4000; ++trial) {
            // An edge and a third corner just off its line, beside it or past one of its ends.
            const double ax = position(random), ay = position(random), a = angle(random);
            const double length = std::exp(logLength(random)) * scale;
            const double bx = ax + length * std::cos(a), by = ay + length * std::sin(a);
            const double t = along(random), h = std::min(height(random) * scale, length);
            const double cx = ax + t * (bx - ax) - h * std::sin(a), cy = ay + t * (by - ay) + h * std::cos(a);
            fill(record.get(), {"", {{ax, ay, 0}, {bx, by, 0}, {cx, cy, 0}}, {{0, 1, 2}}, true});
            if (!VLMorpherTargetMeshCoversOnce(*record.get(), bits))
                continue;
            ++accepted;
            thinner += bits == 8 && h < 1.0 / 64;
            small += length < 0.1 * scale;
            const double p[3][2] = {{ax, ay}, {bx, by}, {cx, cy}};
            // Twice the signed area with each corner pushed by +-`push` along x and y as the bits of `pushes` say.
            const auto side = [&](int pushes, double push) {
                double q[3][2];
                for (int k = 0; k < 3; ++k)
                    for (int axis = 0; axis < 2; ++axis)
                        q[k][axis] = double(float(p[k][axis])) + ((pushes >> (2 * k + axis)) & 1 ? push : -push);
                return (q[1][0] - q[0][0]) * (q[2][1] - q[0][1]) - (q[1][1] - q[0][1]) * (q[2][0] - q[0][0]);
            };
            const bool positive = side(0, 0) > 0;
            for (int pushes = 0; pushes < 64; ++pushes)
                ASSERT_EQ(side(pushes, half) > 0, positive) << "bits " << bits << ", trial " << trial;
        }
    }
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(thinner, 100);
    EXPECT_GT(small, 10);
}

// The meshes the warp itself builds: landmarks moved within reason leave one layer; landmarks that trade places
// fold the picture over itself.
TEST(VLMorpherCoverage, FollowsTheWarpsOwnMeshes) {
    struct Warp {
        const char* name;
        std::vector<LandmarkPair> pairs;
        bool coversOnce;
    };
    const Warp warps[] = {
        {"no landmarks", {}, true},
        {"a square path grown a little",
         closedPath({{0.3f, 0.3f, 0.28f, 0.28f},
                     {0.7f, 0.3f, 0.72f, 0.28f},
                     {0.7f, 0.7f, 0.72f, 0.72f},
                     {0.3f, 0.7f, 0.28f, 0.72f}}),
         true},
        {"lone points moved", {{0.2f, 0.5f, 0.25f, 0.45f, true, true}, {0.8f, 0.5f, 0.75f, 0.55f, true, true}}, true},
        {"two points trading places",
         {{0.3f, 0.5f, 0.7f, 0.5f, true, true}, {0.7f, 0.5f, 0.3f, 0.5f, true, true}},
         false},
        {"a path mirrored",
         closedPath(
             {{0.3f, 0.3f, 0.7f, 0.3f}, {0.7f, 0.3f, 0.3f, 0.3f}, {0.7f, 0.7f, 0.3f, 0.7f}, {0.3f, 0.7f, 0.7f, 0.7f}}),
         false},
    };
    for (const Warp& warp : warps) {
        PMLandmarkList sources, targets;
        makeLandmarkLists(warp.pairs, sources, targets);
        VLMorpherRecord record;
        VLMorpherLoadLandmarks(record.get(), sources, targets, W, H);
        VLMorpherBuildWarp(record.get());
        EXPECT_EQ(VLMorpherTargetMeshCoversOnce(*record.get(), kSubpixelBits), warp.coversOnce) << warp.name;
    }
}

} // namespace
