#include "MeshTestSupport.h"
#include "VLMorpherCoverage.h"
#include "VLMorpherWarp.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int W = 640, H = 480;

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
    // The centre pulled out past the right edge: the right-hand triangle turns over.
    const std::vector<std::array<double, 3>> pulled{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {130, 50, 0}};
    // The centre moved to a hundredth of a pixel inside the top edge.
    const std::vector<std::array<double, 3>> sliver{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {50, 0.01, 0}};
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
        {"a corner that does not exist", square, {{0, 1, 2}, {0, 2, 7}}, false},
        {"two meshes apart", apart, {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}}, false},
        {"no triangles", square, {}, false},
    };
    VLMorpherRecord record;
    for (const Shape& shape : shapes) {
        fill(record.get(), shape);
        EXPECT_EQ(VLMorpherTargetMeshCoversOnce(*record.get()), shape.coversOnce) << shape.name;
    }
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
        EXPECT_EQ(VLMorpherTargetMeshCoversOnce(*record.get()), warp.coversOnce) << warp.name;
    }
}

} // namespace
