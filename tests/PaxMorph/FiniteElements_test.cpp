/*
 * Checks the finite element code, from the mesh through matrix assembly to the sparse solve, and
 * uses it as an independent reference for the warp solver. Small meshes with hand-computed values
 * come first, then random triangles whose stiffness is compared with VLTriangleStiffness. The last
 * test lets the warp code solve for its free vertices and solves the same problem again through
 * solveWithLibrary. Node and triangle lists passed in are 1-based, while matrix rows, vertex
 * records and derived boundary nodes are 0-based, so conversions between the two need care.
 */
#include "MeshTestSupport.h"
#include "NSException.h"
#include "VLMorpherSolve.h"
#include "VLMorpherWarp.h"
#include "disl.h"
#include "lfel.h"

#include <gtest/gtest.h>

#include <random>

namespace {

/// A mesh from points (x, y pairs) and 1-based triangles.
lfel_mesh_ptr makeMesh(const std::vector<double>& points, const std::vector<int>& triangles,
                       const std::vector<int>* boundary = nullptr) {
    meml_vector_ptr p(meml_vector_new(int(points.size())));
    std::copy(points.begin(), points.end(), p->values);
    meml_ivector_ptr t(meml_ivector_new(int(triangles.size())));
    std::copy(triangles.begin(), triangles.end(), t->values);
    meml_ivector_ptr b;
    // Without a boundary list b stays null, and the mesh has to derive its boundary nodes itself.
    if (boundary) {
        b.reset(meml_ivector_new(int(boundary->size())));
        std::copy(boundary->begin(), boundary->end(), b->values);
    }
    return lfel_mesh_ptr(lfel_mesh_new('l', b.get(), p.get(), t.get()));
}

TEST(FiniteElementMesh, UnitSquareEdgesAndAdjacency) {
    auto mesh = makeMesh({0, 0, 1, 0, 1, 1, 0, 1}, {1, 2, 4, 2, 3, 4});
    // Each edge takes two entries. Two triangles have 3 + 3 sides and share one, which leaves 5
    // edges: the diagonal and the 4 sides of the square.
    ASSERT_EQ(mesh->edges.size() / 2, 5u);
    EXPECT_EQ(mesh->boundaryEdgeCount, 4);
    int interior = 0;
    // The second triangle slot is negative on a boundary edge, so this picks out the shared
    // diagonal. Its end nodes are 1-based (2 and 4), its triangles 0-based (0 and 1).
    for (size_t e = 0; e < 5; ++e)
        if (mesh->edgeTriangles[2 * e + 1] >= 0) {
            ++interior;
            EXPECT_EQ(mesh->edges[2 * e], 2);
            EXPECT_EQ(mesh->edges[2 * e + 1], 4);
            EXPECT_EQ(mesh->edgeTriangles[2 * e], 0);
            EXPECT_EQ(mesh->edgeTriangles[2 * e + 1], 1);
        }
    EXPECT_EQ(interior, 1);
    EXPECT_EQ(mesh->boundaryNodes, (std::vector<int>{0, 1, 2, 3})); // derived: 0-based
    // Counts the edges that meet at each node: the two ends of the diagonal have 3, the other two
    // corners 2.
    EXPECT_EQ(mesh->nodeDegree, (std::vector<int>{2, 3, 2, 3}));
    EXPECT_DOUBLE_EQ(mesh->largestDiameter, std::sqrt(2.0));
    // Corner 4 names a point beyond the three given, which must be refused when the mesh is built.
    EXPECT_EQ(raisedName([] { makeMesh({0, 0, 1, 0, 1, 1}, {1, 2, 4}); }), "Bad parameters");
}

TEST(FiniteElementAssembly, StiffnessOfTheRightTriangle) {
    auto mesh = makeMesh({0, 0, 1, 0, 0, 1}, {1, 2, 3});
    meml_matrix* A = nullptr;
    meml_vector* b = nullptr;
    lfel_assemb(nullptr, nullptr, nullptr, nullptr, mesh.get(), &A, 1.0, 0.0, 0.0, &b);
    // The assembly hands back raw pointers that the caller must free; wrapping them before the
    // first assertion releases them even when that assertion ends the test early.
    meml_matrix_ptr owned(A);
    meml_vector_ptr ownedB(b);
    ASSERT_TRUE(A);
    EXPECT_EQ(A->type, MEML_CRS);
    // The gradients of the three corner functions are (-1, -1), (1, 0) and (0, 1), and the area is
    // 0.5. Entry (0, 0) is 0.5 * 2 = 1, entry (0, 1) is 0.5 * -1 = -0.5, and entry (1, 2) is 0
    // because the legs are perpendicular.
    const double expected[3][3] = {{1, -0.5, -0.5}, {-0.5, 0.5, 0}, {-0.5, 0, 0.5}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            EXPECT_DOUBLE_EQ(meml_matrix_element_get_f(A, i, j), expected[i][j]) << i << "," << j;
        EXPECT_EQ(b->values[i], 0);
    }

    // With all three factors zero there is nothing to assemble. Starting from a non-null dummy
    // shows that the call stores null instead of leaving the argument untouched; the dummy is
    // never dereferenced.
    meml_matrix* none = reinterpret_cast<meml_matrix*>(1);
    lfel_assemb(nullptr, nullptr, nullptr, nullptr, mesh.get(), &none, 0.0, 0.0, 0.0, nullptr);
    EXPECT_EQ(none, nullptr);
}

TEST(FiniteElementAssembly, AgreesWithTheWarpStiffnessOnRandomTriangles) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-50, 50);
    for (int trial = 0; trial < 50; ++trial) {
        std::vector<double> p(6);
        for (double& v : p)
            v = coordinate(random);
        auto mesh = makeMesh(p, {1, 2, 3});
        meml_matrix* A = nullptr;
        lfel_assemb(nullptr, nullptr, nullptr, nullptr, mesh.get(), &A, 1.0, 0.0, 0.0, nullptr);
        meml_matrix_ptr owned(A);
        double k[6];
        ASSERT_TRUE(VLTriangleStiffness(&p[0], &p[2], &p[4], k));
        // Maps a matrix position to the packed result: k[0] to k[2] hold the diagonal, k[3], k[4]
        // and k[5] the pairs (0, 1), (0, 2) and (1, 2).
        const int entry[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};
        for (int i = 0; i < 3; ++i) {
            double rowSum = 0;
            for (int j = 0; j < 3; ++j) {
                const double value = meml_matrix_element_get_f(A, i, j);
                // Thin triangles have large entries, so the tolerance grows with the value; the
                // added 1 keeps it usable near zero.
                EXPECT_NEAR(value, k[entry[i][j]], 1e-9 * (1 + std::fabs(value))) << trial;
                rowSum += value;
            }
            // A constant function has no gradient, so the stiffness matrix must map it to zero.
            EXPECT_NEAR(rowSum, 0, 1e-9) << trial;
        }
    }
}

TEST(FiniteElementAssembly, RightSidesAndDegenerateTriangles) {
    // Unit square plus a zero-area triangle (1, 2, 5) along its bottom edge.
    auto mesh = makeMesh({0, 0, 1, 0, 1, 1, 0, 1, 0.5, 0}, {1, 2, 4, 2, 3, 4, 1, 2, 5});
    meml_vector_ptr ones(meml_vector_new(5));
    for (int k = 0; k < 5; ++k)
        ones->values[k] = 1;
    // The corner functions add up to 1 everywhere, so the entries for a right side of 1 sum to the
    // area of the square. The flat triangle must add nothing to it.
    meml_vector_ptr b(lfel_assemb_right_side(ones.get(), mesh.get()));
    double total = 0;
    for (int k = 0; k < 5; ++k)
        total += b->values[k];
    EXPECT_NEAR(total, 1.0, 1e-12);

    meml_vector_ptr fromF(
        lfel_assemb_right_side_f([](double x, double, double tau) { return tau * x; }, mesh.get(), 2));
    total = 0;
    for (int k = 0; k < 5; ++k)
        total += fromF->values[k];
    EXPECT_NEAR(total, 1.0, 1e-12); // the integral of 2x over the unit square

    meml_matrix* A = nullptr;
    // An element stiffness has the area in its denominator. Assembled like the others, the flat
    // triangle would put infinities or NaN into the rows of nodes 0, 1 and 4.
    lfel_assemb(nullptr, nullptr, nullptr, nullptr, mesh.get(), &A, 1.0, 1.0, 0.0, nullptr);
    meml_matrix_ptr owned(A);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            EXPECT_TRUE(std::isfinite(meml_matrix_element_get_f(A, i, j))) << i << "," << j;

    meml_vector_ptr shortG(meml_vector_new(3));
    EXPECT_EQ(raisedName([&] { meml_vector_ptr bad(lfel_assemb_right_side(shortG.get(), mesh.get())); }),
              "lfel_assemb_right_side : Dimension of f does not agree with the number of points");
}

TEST(FiniteElementAssembly, ConvectionAndStreamlineTermsStayConsistent) {
    // A constant field: the convection rows still sum to zero (the derivative of a constant is zero).
    auto mesh = makeMesh({0, 0, 1, 0, 1, 1, 0, 1}, {1, 2, 4, 2, 3, 4});
    // Vectors of length 1 give one velocity for the whole mesh, here (3, -1).
    meml_vector_ptr c1(meml_vector_new(1)), c2(meml_vector_new(1));
    c1->values[0] = 3;
    c2->values[0] = -1;
    meml_matrix* A = nullptr;
    lfel_assemb(c1.get(), c2.get(), nullptr, nullptr, mesh.get(), &A, 0.01, 0.0, 0.0, nullptr);
    meml_matrix_ptr owned(A);
    ASSERT_TRUE(A);
    for (int i = 0; i < 4; ++i) {
        double rowSum = 0;
        for (int j = 0; j < 4; ++j)
            rowSum += meml_matrix_element_get_f(A, i, j);
        EXPECT_NEAR(rowSum, 0, 1e-12) << i;
    }
    // A velocity vector of a length that fits nothing is reported and skipped.
    meml_vector_ptr odd(meml_vector_new(3)), odd2(meml_vector_new(3));
    meml_matrix_ptr S(meml_matrix_new(MEML_SSML, 4, 4));
    // The mesh has 4 nodes and 2 triangles, so length 3 matches neither of them, nor a single
    // constant. The call returns 1 instead of raising.
    EXPECT_EQ(lfel_assemb_convection(odd.get(), odd2.get(), S.get(), mesh.get()), 1);
}

TEST(SparseSolve, SolvesAndRefusesNonSquareMatrices) {
    meml_matrix_ptr A(meml_matrix_new(MEML_SSML, 3, 3));
    // The matrix is deliberately not symmetric, so a solver that read it transposed would miss the
    // solution of ones. The right side holds the row sums 5, 8 and 4.
    const double values[3][3] = {{4, 1, 0}, {2, 5, 1}, {0, 1, 3}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            meml_matrix_element_set(A.get(), i, j, values[i][j]);
    meml_vector_ptr b(meml_vector_new(3));
    b->values[0] = 5, b->values[1] = 8, b->values[2] = 4; // x = (1, 1, 1)
    meml_vector_ptr x(disl_umfpack(A.get(), b.get()));
    ASSERT_TRUE(x);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(x->values[i], 1, 1e-12);

    meml_matrix_ptr wide(meml_matrix_new(MEML_CRS, 2, 3));
    EXPECT_EQ(disl_umfpack(wide.get(), b.get()), nullptr);
}

/// The solve through the general library: the full matrix with identity rows for the fixed vertices, one
/// factorisation per axis.
std::vector<double> solveWithLibrary(const _VLMorpher* record, int K, int axis) {
    const int n = int(record->vertices.size()), m = int(record->triangles.size());
    meml_vector_ptr points(meml_vector_new(2 * n));
    for (int i = 0; i < n; ++i) {
        points->values[2 * i] = record->vertices[size_t(i)].source[0];
        points->values[2 * i + 1] = record->vertices[size_t(i)].source[1];
    }
    meml_ivector_ptr triangles(meml_ivector_new(3 * m));
    for (int t = 0; t < m; ++t)
        for (int k = 0; k < 3; ++k)
            triangles->values[3 * t + k] = record->triangles[size_t(t)].v[k] + 1;
    lfel_mesh_ptr mesh(lfel_mesh_new('l', nullptr, points.get(), triangles.get()));
    meml_matrix* A = nullptr;
    meml_vector* b = nullptr;
    // No source is given, so the rows of the free vertices keep a zero right side and their
    // displacement follows from the fixed vertices alone.
    lfel_assemb(nullptr, nullptr, nullptr, nullptr, mesh.get(), &A, 1.0, 0.0, 0.0, &b);
    meml_matrix_ptr ownedA(A);
    meml_vector_ptr ownedB(b);
    // The unknown is the displacement, not the position: a fixed vertex going from 100 to 110 gets
    // the row u = 10. Vertices 0 to K - 1 must be the fixed ones, and all their rows must be
    // replaced before the solve, since a pure stiffness matrix is singular.
    for (int i = 0; i < K; ++i) {
        b->values[i] = record->vertices[size_t(i)].target[axis] - record->vertices[size_t(i)].source[axis];
        meml_matrix_row_dirichlet(A, i);
    }
    meml_vector_ptr u(disl_umfpack(A, b));
    std::vector<double> targets(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        targets[size_t(i)] = record->vertices[size_t(i)].source[axis] + u->values[i];
    return targets;
}

TEST(SparseSolve, WarpSolveMatchesTheFullLibrarySystem) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.05f, 0.95f), shift(-0.05f, 0.05f);
    for (int trial = 0; trial < 5; ++trial) {
        // A few closed polygons with moved corners: their centres are the free vertices.
        std::vector<LandmarkPair> pairs;
        for (int path = 0; path < 4; ++path) {
            const float cx = unit(random), cy = unit(random), r = 0.05f + 0.1f * unit(random);
            std::vector<std::array<float, 4>> corners;
            for (int k = 0; k < 6; ++k) {
                // 1.0472 is about a sixth of a full turn, so the six corners are spread evenly
                // around the centre.
                const float a = float(k) * 1.0472f;
                const float x = cx + r * std::cos(a), y = cy + r * std::sin(a);
                corners.push_back({x, y, x + shift(random), y + shift(random)});
            }
            const auto closed = closedPath(corners);
            pairs.insert(pairs.end(), closed.begin(), closed.end());
        }
        VLMorpherRecord record;
        PMLandmarkList sources, targets;
        makeLandmarkLists(pairs, sources, targets);
        VLMorpherLoadLandmarks(record.get(), sources, targets, 500, 400);
        // K separates the vertices: those below it come from the landmarks and have given targets,
        // those added by the next call are free. Both solvers rely on this order.
        const int K = VLMorpherMeshLandmarks(record.get());
        VLMorpherAddDependentVertices(record.get());
        // Without free vertices the comparison below would run over nothing and pass.
        ASSERT_GT(int(record->vertices.size()), K) << trial;
        VLMorpherSolveDependentVertices(record.get(), 0, K - 1);
        const auto x = solveWithLibrary(record.get(), K, 0);
        const auto y = solveWithLibrary(record.get(), K, 1);
        for (size_t v = size_t(K); v < record->vertices.size(); ++v) {
            EXPECT_NEAR(record->vertices[v].target[0], x[v], 1e-9) << trial << " vertex " << v;
            EXPECT_NEAR(record->vertices[v].target[1], y[v], 1e-9) << trial << " vertex " << v;
        }
    }
}

} // namespace
