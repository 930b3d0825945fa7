/*
 * Checks how landmarks hold and transform their coordinates, and how paired source and target
 * lists become the vertices and segments of a warp record. Single landmarks are scaled and mapped
 * into a rectangle directly; whole lists go through VLMorpherLoadLandmarks, which multiplies their
 * fractions by the width and height passed in. The last test gives it lists of unequal length,
 * then a closing landmark that has no path open.
 */
#include "MeshTestSupport.h"
#include "NSException.h"
#include "PMLandmark.h"
#include "VLMorpherWarp.h"

#include <gtest/gtest.h>

namespace {

TEST(PMLandmark, DefaultsAndTransforms) {
    PMLandmark landmark;
    float c[3], rgb[3];
    landmark.getCoords(c);
    landmark.getRGB(rgb);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[2], 0);
    EXPECT_EQ(rgb[0], 1);
    EXPECT_EQ(rgb[2], 1);
    EXPECT_FALSE(landmark.isFirst());
    EXPECT_FALSE(landmark.isClosing());
    EXPECT_EQ(landmark.tag(), 0);

    const float p[3] = {0.25f, 0.75f, 3};
    PMLandmark moved(p);
    const double same[2] = {1, 1}, twice[2] = {2, 2};
    moved.transformRatio(same);
    EXPECT_EQ(moved.x(), 0.25f);
    // Scaling works about (0.5, 0.5), so doubling gives 0.5 + (0.25 - 0.5) * 2 = 0 and 0.5 + (0.75
    // - 0.5) * 2 = 1, while z keeps its 3.
    moved.transformRatio(twice);
    EXPECT_EQ(moved.x(), 0);
    EXPECT_EQ(moved.y(), 1);
    EXPECT_EQ(moved.z(), 3);

    const float centre[3] = {0.5f, 0.5f, 2};
    PMLandmark mapped(centre);
    // Each fraction is scaled by the side and shifted by the origin: 10 + 0.5 * 100 = 60, 20 + 0.5
    // * 50 = 45.
    mapped.transformToRect(NSMakeRect(10, 20, 100, 50));
    EXPECT_EQ(mapped.x(), 60);
    EXPECT_EQ(mapped.y(), 45);
    EXPECT_EQ(mapped.z(), 2);
    EXPECT_EQ(mapped.description(), "(60.000000, 45.000000, 2.000000)");
}

TEST(VLMorpherLoadLandmarks, PathsBecomeVerticesAndSegments) {
    VLMorpherRecord record;
    PMLandmarkList sources, targets;
    // Two loose points before any path (path 0), a closed triangle (path 1), a lone point (no path), an open path (2).
    makeLandmarkLists({{0.1f, 0.1f, 0.1f, 0.1f},
                       {0.2f, 0.1f, 0.2f, 0.1f},
                       {0.3f, 0.3f, 0.3f, 0.3f, true},
                       {0.6f, 0.3f, 0.6f, 0.3f},
                       {0.4f, 0.6f, 0.4f, 0.6f},
                       {0.3f, 0.3f, 0.3f, 0.3f, false, true},
                       {0.9f, 0.9f, 0.9f, 0.9f, true, true},
                       {0.7f, 0.1f, 0.7f, 0.1f, true},
                       {0.8f, 0.2f, 0.8f, 0.2f}},
                      sources, targets);
    VLMorpherLoadLandmarks(record.get(), sources, targets, 100, 200);
    // Nine landmarks give eight vertices: the one closing the triangle adds none, so those after
    // it sit one index lower.
    ASSERT_EQ(record->vertices.size(), 8u);
    // The product is rounded to float before widening; multiplying in double would miss by more
    // than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(record->vertices[3].source[0], double(0.6f * 100.0f));
    EXPECT_DOUBLE_EQ(record->vertices[3].source[1], double(0.3f * 200.0f));
    struct Expected {
        int from, to, path;
    };
    // Segment 4 to 2 closes the triangle on its first vertex. Vertex 5, the lone point, has no
    // segment and uses up no path number, so the open path is 2.
    const Expected expected[] = {{0, 1, 0}, {2, 3, 1}, {3, 4, 1}, {4, 2, 1}, {6, 7, 2}};
    ASSERT_EQ(record->segments.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(record->segments[i].from, expected[i].from) << i;
        EXPECT_EQ(record->segments[i].to, expected[i].to) << i;
        EXPECT_EQ(record->segments[i].path, expected[i].path) << i;
    }
}

TEST(VLMorpherLoadLandmarks, BadListsRaise) {
    VLMorpherRecord record;
    PMLandmarkList sources, targets;
    makeLandmarkLists({{0.1f, 0.1f, 0.1f, 0.1f}}, sources, targets);
    targets.clear();
    try {
        VLMorpherLoadLandmarks(record.get(), sources, targets, 10, 10);
        FAIL() << "no exception";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Landmark mismatch");
        EXPECT_EQ(e.reason(), "");
    }
    // A closing landmark with nothing before it has no path to close.
    makeLandmarkLists({{0.1f, 0.1f, 0.1f, 0.1f, false, true}, {0.5f, 0.5f, 0.5f, 0.5f}}, sources, targets);
    // Only the second landmark becomes a vertex, and nothing joins to it.
    VLMorpherLoadLandmarks(record.get(), sources, targets, 10, 10);
    EXPECT_EQ(record->vertices.size(), 1u);
    EXPECT_TRUE(record->segments.empty());
}

} // namespace
