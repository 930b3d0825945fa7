/*
 * Checks the step that gives dependent vertices their targets: each free vertex takes a
 * stiffness-weighted mean of its neighbours' displacements, with landmarks and frame corners held
 * fixed. Most tests run the whole chain through buildWarp, from loading landmarks to the solved
 * record. Where a special state is needed, they mesh, add dependent vertices, triangulate the
 * pending ones and solve by hand, in that order. The remaining cases cover the stiffness of a
 * single triangle, inputs that could produce NaN, and reuse of a record's arrays.
 */
#include "MeshTestSupport.h"
#include "VLMorpherDependent.h"
#include "VLMorpherSolve.h"
#include "VLMorpherWarp.h"

#include <gtest/gtest.h>

#include <random>

namespace {

void buildWarp(_VLMorpher* record, const std::vector<LandmarkPair>& pairs, int width, int height) {
    PMLandmarkList sources, targets;
    makeLandmarkLists(pairs, sources, targets);
    VLMorpherLoadLandmarks(record, sources, targets, width, height);
    VLMorpherBuildWarp(record);
}

// Looks at all three target components, so a NaN or an infinity in the third one fails too. A
// record without vertices passes.
bool allTargetsFinite(const _VLMorpher* record) {
    for (const _VLVertex& v : record->vertices)
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(v.target[k]))
                return false;
    return true;
}

/// Two concentric closed squares: the inner one's centre is solved, the ring between them is free.
std::vector<LandmarkPair> nestedSquares(float dx, float dy) {
    // dx and dy are fractions of the render size: 0.05 at 400 px is 20 px. The corners move
    // unequally, some in x only, some in y only and some not at all, so the result is not a plain
    // shift that would hide wrong weights.
    std::vector<LandmarkPair> pairs = closedPath({{0.1f, 0.1f, 0.1f + dx, 0.1f + dy},
                                                  {0.9f, 0.1f, 0.9f + dx, 0.1f},
                                                  {0.9f, 0.9f, 0.9f, 0.9f},
                                                  {0.1f, 0.9f, 0.1f, 0.9f + dy}});
    const auto inner = closedPath({{0.3f, 0.3f, 0.3f + dx, 0.3f + dy},
                                   {0.7f, 0.3f, 0.7f, 0.3f},
                                   {0.7f, 0.7f, 0.7f + dx, 0.7f},
                                   {0.3f, 0.7f, 0.3f, 0.7f + dy}});
    // The inner square comes second, so its landmarks are 4 to 7, the frame is 8 to 11 and
    // dependent vertices start at 12.
    pairs.insert(pairs.end(), inner.begin(), inner.end());
    return pairs;
}

TEST(VLMorpherSolve, FixedVerticesKeepTheirTargetsAndFreeOnesInterpolate) {
    VLMorpherRecord record;
    // Nothing dependent: every target stays as given.
    buildWarp(record.get(), {{0.2f, 0.3f, 0.25f, 0.35f}, {0.6f, 0.6f, 0.5f, 0.7f}}, 300, 200);
    ASSERT_EQ(record->vertices.size(), 6u);
    // The expected products are formed in float before widening, as EXPECT_DOUBLE_EQ leaves only 4
    // units in the last place. 0.7f * 200.0f rounds to 140 in float, but in double it would be
    // about 139.9999976.
    EXPECT_DOUBLE_EQ(record->vertices[0].target[0], double(0.25f * 300.0f));
    EXPECT_DOUBLE_EQ(record->vertices[1].target[1], double(0.7f * 200.0f));
    for (int corner = 2; corner < 6; ++corner)
        EXPECT_EQ(record->vertices[size_t(corner)].target[0], record->vertices[size_t(corner)].source[0]);

    // Nothing moves: the dependent vertices stay where they are.
    buildWarp(record.get(), nestedSquares(0, 0), 400, 400);
    // Without at least one dependent vertex the loops over them would pass without checking
    // anything.
    ASSERT_GT(record->vertices.size(), 12u);
    for (size_t v = 12; v < record->vertices.size(); ++v) {
        EXPECT_NEAR(record->vertices[v].target[0], record->vertices[v].source[0], 1e-9);
        EXPECT_NEAR(record->vertices[v].target[1], record->vertices[v].source[1], 1e-9);
    }

    // Horizontal motion only: y is solved independently and stays put.
    buildWarp(record.get(), nestedSquares(0.05f, 0), 400, 400);
    // With dy = 0 every fixed vertex has zero displacement in y, so the y solution must be zero
    // everywhere. In x one clearly moved vertex is enough; it shows that the solve ran and did not
    // just copy the sources.
    bool someMoved = false;
    for (size_t v = 12; v < record->vertices.size(); ++v) {
        EXPECT_NEAR(record->vertices[v].target[1], record->vertices[v].source[1], 1e-9);
        someMoved |= std::fabs(record->vertices[v].target[0] - record->vertices[v].source[0]) > 1e-3;
    }
    EXPECT_TRUE(someMoved);
}

TEST(VLMorpherSolve, MatchesTheHarmonicMeanAtAnInteriorVertex) {
    // One free vertex: its displacement is the stiffness-weighted mean of its neighbours' displacements.
    VLMorpherRecord record;
    buildWarp(record.get(), nestedSquares(0.02f, -0.03f), 400, 400);
    const int K = 12; // 8 landmarks and the frame
    ASSERT_GT(record->vertices.size(), size_t(K));
    // dx and dy collect, for each vertex, its row of the stiffness matrix multiplied by the
    // displacements. A row sums to zero, so a total of zero means that the vertex's displacement
    // is the weighted mean of its neighbours'.
    std::vector<double> weightSum(record->vertices.size(), 0), dx(record->vertices.size(), 0),
        dy(record->vertices.size(), 0);
    for (const _VLTriangle& t : record->triangles) {
        double k[6];
        // A triangle without area has no stiffness and is passed over.
        if (!VLTriangleStiffness(record->vertices[size_t(t.v[0])].source, record->vertices[size_t(t.v[1])].source,
                                 record->vertices[size_t(t.v[2])].source, k))
            continue;
        // Maps a corner pair to its place in the packed order 00 11 22 01 02 12. The matrix is
        // symmetric, so corners (0, 2) and (2, 0) both read k[4].
        const int entry[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                const _VLVertex& n = record->vertices[size_t(t.v[b])];
                dx[size_t(t.v[a])] += k[entry[a][b]] * (n.target[0] - n.source[0]);
                dy[size_t(t.v[a])] += k[entry[a][b]] * (n.target[1] - n.source[1]);
            }
    }
    // The sums vanish only where the vertex was free to move; at landmarks and frame corners they
    // may take any value, so the check starts at K.
    for (size_t v = K; v < record->vertices.size(); ++v) {
        EXPECT_NEAR(dx[v], 0, 1e-9) << v; // the Laplacian of the solution vanishes at every free vertex
        EXPECT_NEAR(dy[v], 0, 1e-9) << v;
    }
}

TEST(VLMorpherSolve, TriangleStiffness) {
    const double p0[2] = {0, 0}, p1[2] = {1, 0}, p2[2] = {0, 1};
    double k[6];
    ASSERT_TRUE(VLTriangleStiffness(p0, p1, p2, k));
    // Each entry is the dot product of the edges opposite its two corners, divided by four times
    // the area, here 2. Corner 0 faces an edge of squared length 2, giving 1; the other two face
    // edges of length 1, giving 0.5. The edges opposite corners 1 and 2 are perpendicular, hence
    // the final 0.
    const double expected[6] = {1, 0.5, 0.5, -0.5, -0.5, 0}; // 00 11 22 01 02 12
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(k[i], expected[i]) << i;
    // The same triangle the other way round, and a collinear one.
    ASSERT_TRUE(VLTriangleStiffness(p0, p2, p1, k));
    // Reversing the corner order must not flip the sign, or differently turned triangles would
    // cancel each other in the sum.
    EXPECT_DOUBLE_EQ(k[0], 1);
    // (2, 0) is on the line through the first two points, so the area is zero and the function
    // reports failure.
    const double far[2] = {2, 0};
    EXPECT_FALSE(VLTriangleStiffness(p0, p1, far, k));
}

TEST(VLMorpherSolve, DependentVertexSkippedAtInsertionKeepsItsPlace) {
    // The insertion's duplicate tolerance (1e-5 of the frame's diagonal, here 0.042 px) is larger than the
    // 0.001 px with which a dependent vertex is accepted: such a vertex is added but never meshed.
    VLMorpherRecord record;
    PMLandmarkList sources, targets;
    makeLandmarkLists({{0.3f, 0.3f, 0.35f, 0.3f}, {0.6f, 0.5f, 0.6f, 0.55f}}, sources, targets);
    VLMorpherLoadLandmarks(record.get(), sources, targets, 1000, 1000);
    // K is 6 here, two landmarks and four frame corners, and so is also the index of the first
    // dependent vertex.
    const int K = VLMorpherMeshLandmarks(record.get());
    // An offset of 0.01 px falls between the two limits: far enough to be accepted, too close to
    // be meshed.
    const double x = record->vertices[0].source[0] + 0.01, y = record->vertices[0].source[1];
    ASSERT_TRUE(VLMorpherAddDependentVertex(record.get(), x, y));
    ASSERT_TRUE(VLMorpherAddDependentVertex(record.get(), 450, 450));
    VLMorpherTriangulatePending(record.get());
    // The rest of the test means something only if the vertex really has no triangle. It then has
    // no neighbours to take a mean from, and its target must stay exactly at its source.
    ASSERT_EQ(trianglesAt(record.get(), K), 0u);
    VLMorpherSolveDependentVertices(record.get(), 0, K - 1);
    EXPECT_EQ(record->vertices[size_t(K)].target[0], x);
    EXPECT_EQ(record->vertices[size_t(K)].target[1], y);
    // Landmark 0 moves 50 px to the right and nothing moves left, so a meshed vertex can only be
    // drawn to the right.
    EXPECT_GT(record->vertices[size_t(K) + 1].target[0], 450); // the meshed one follows the landmarks
    EXPECT_TRUE(allTargetsFinite(record.get()));
}

TEST(VLMorpherSolve, PointsOnTheFrameEdgeAreLeftOutAndGiveNoNaN) {
    // Two corners of the path lie exactly on the frame's outer edge (one render width left of the picture).
    VLMorpherRecord record;
    // At 200 px the path runs from x = -200, the frame's edge, to 300 and from y = 40 to 160,
    // which puts its centre at (50, 100). Only the second corner moves, by 10 px in both
    // directions, so the centre has to move right.
    std::vector<LandmarkPair> pairs = closedPath(
        {{-1.0f, 0.2f, -1.0f, 0.2f}, {1.5f, 0.2f, 1.55f, 0.25f}, {1.5f, 0.8f, 1.5f, 0.8f}, {-1.0f, 0.8f, -1.0f, 0.8f}});
    buildWarp(record.get(), pairs, 200, 200);
    EXPECT_EQ(trianglesAt(record.get(), 0), 0u);
    EXPECT_EQ(trianglesAt(record.get(), 3), 0u);
    ASSERT_EQ(record->vertices.size(), 9u); // the path's centre at (50, 100)
    EXPECT_NEAR(record->vertices[8].source[0], 50, 1e-3);
    EXPECT_GT(record->vertices[8].target[0], 50);
    EXPECT_TRUE(isDelaunayTriangulation(record.get()));
    EXPECT_TRUE(allTargetsFinite(record.get()));

    // A zero-area triangle that does reach the assembly adds nothing to it.
    meshPoints(record.get(), {{50, 50}, {150, 60}}, 200, 200);
    const float white[3] = {1, 1, 1};
    // The two meshed points are vertices 0 and 1 and the frame is 2 to 5, so this free point
    // becomes vertex 6, just after the last fixed index, 5, passed to the solve.
    const double free[3] = {100, 100, 0};
    VLMorpherAddVertex(record.get(), free, free, white);
    VLMorpherTriangulatePending(record.get());
    // Naming vertex 6 twice gives a triangle of no area. It is added after the triangulation, so
    // that only the solve has to deal with it.
    const int flat = VLMorpherAddTriangle(record.get(), 0, 6, 6);
    VLMorpherSolveDependentVertices(record.get(), 0, 5);
    EXPECT_GT(flat, 0);
    EXPECT_TRUE(allTargetsFinite(record.get()));
}

TEST(VLMorpherSolve, RandomLandmarkSetsNeverGiveNaN) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> unit(0, 1), jitter(-0.1f, 0.1f);
    std::uniform_int_distribution<int> sizes(0, 14), pick(0, 9);
    const float edges[] = {0, 1, -1, 2, 0.5f};
    // One record serves all the sets, so anything left over from a larger set would show up in a
    // smaller one that follows, including a set with no landmarks.
    VLMorpherRecord record;
    for (int set = 0; set < 10000; ++set) {
        const int count = sizes(random);
        std::vector<LandmarkPair> pairs;
        for (int i = 0; i < count; ++i) {
            LandmarkPair p{unit(random), unit(random), 0, 0};
            const int kind = pick(random);
            // Copies the source of the pair just before, while the target gets its own jitter
            // below, so two landmarks in one place can ask for different motions.
            if (kind == 0 && !pairs.empty()) { // a duplicate of an earlier point
                p.sx = pairs[size_t(i) - 1].sx;
                p.sy = pairs[size_t(i) - 1].sy;
            } else if (kind == 1) { // on the render frame, on the outer frame or on a midline
                p.sx = edges[size_t(pick(random)) % std::size(edges)];
            } else if (kind == 2) {
                p.sy = edges[size_t(pick(random)) % std::size(edges)];
            }
            p.tx = p.sx + jitter(random);
            p.ty = p.sy + jitter(random);
            // The flags are drawn independently of each other and of the position, so paths may
            // lack a start, close at once or never close; such lists must still give finite
            // targets.
            p.first = pick(random) < 3;
            p.closing = pick(random) == 0;
            pairs.push_back(p);
        }
        // Odd sets use fans. The sizes run from 50 to 349 by 40 to 239, so most pictures are not
        // square.
        record->fanTesselation = set % 2 == 1;
        buildWarp(record.get(), pairs, 50 + set % 300, 40 + set % 200);
        ASSERT_TRUE(allTargetsFinite(record.get())) << "set " << set;
        ASSERT_TRUE(isManifoldWithLinks(record.get())) << "set " << set;
    }
}

TEST(VLMorpherSolve, WarmRecordKeepsItsArrays) {
    VLMorpherRecord record;
    buildWarp(record.get(), nestedSquares(0.05f, 0.02f), 400, 400);
    // An unchanged data pointer shows that a vector kept its storage. Only the targets differ
    // between the passes, so later builds should need no more room than the first one did.
    const _VLVertex* vertices = record->vertices.data();
    const _VLTriangle* triangles = record->triangles.data();
    const _VLTriangleLinks* links = record->links.data();
    const int* columns = record->solve.Ai.data();
    for (int pass = 0; pass < 5; ++pass)
        buildWarp(record.get(), nestedSquares(0.01f * float(pass), 0.02f), 400, 400);
    EXPECT_EQ(record->vertices.data(), vertices);
    EXPECT_EQ(record->triangles.data(), triangles);
    EXPECT_EQ(record->links.data(), links);
    EXPECT_EQ(record->solve.Ai.data(), columns);
}

} // namespace
