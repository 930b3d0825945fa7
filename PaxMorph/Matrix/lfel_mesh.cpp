/*
 * Builds a triangle mesh from flat point and triangle lists and derives the tables that assembly
 * reads: edges, boundary, node-to-triangle and node-to-node lists, and geometry per triangle.
 * Input is validated first, because the builders index by node number without checks. Edges are
 * built before the tables that depend on them: midpoints, neighbours and the derived boundary
 * nodes. Node numbers in triangles and edges are 1-based, while triangle and edge indices are
 * 0-based. Lists of varying length share one layout, a start array with one extra slot plus a
 * packed data array.
 */
#include "lfel.h"

#include "NSException.h"

#include <cmath>
#include <limits>

// Triangle i is 0-based, but the three numbers it returns are 1-based nodes.
void lfel_triangle_nodes(int i, const std::vector<int>& triangles, int nodes[3]) {
    for (int k = 0; k < 3; ++k)
        nodes[k] = triangles[size_t(3 * i + k)];
}

void lfel_triangle_edges(const lfel_mesh* mesh, int i, double out[5]) {
    for (int k = 0; k < 5; ++k)
        out[k] = mesh->geometry[size_t(5 * i + k)];
}

// Gives the four entries of the adjugate, not yet divided by the determinant, followed by the
// factor 1 / D to multiply them with.
void lfel_triangle_inverse_jacobians(const lfel_mesh* mesh, int i, double out[5]) {
    for (int k = 0; k < 5; ++k)
        out[k] = mesh->inverseJacobians[size_t(5 * i + k)];
}

namespace {

// Finds the unique edges by sorting all triangle sides by their smaller node and pairing equal
// sides. Triangles (1,2,3) and (2,4,3) give six sides but five edges: 2-3 lists both triangles,
// and the other four keep -1 as second triangle and form the boundary.
void buildEdges(lfel_mesh* mesh) {
    const int pairCount = 3 * mesh->triangleCount;
    meml_ivector_ptr first(meml_ivector_new(pairCount));
    std::vector<int> second(static_cast<size_t>(pairCount)), owner(static_cast<size_t>(pairCount));
    for (int t = 0; t < mesh->triangleCount; ++t) {
        int n[3];
        lfel_triangle_nodes(t, mesh->triangles, n);
        const int pairs[3][2] = {{n[0], n[1]}, {n[0], n[2]}, {n[1], n[2]}};
        for (int k = 0; k < 3; ++k) {
            // Ordering each pair makes side 3-2 of one triangle equal to side 2-3 of its
            // neighbour.
            const int a = pairs[k][0] < pairs[k][1] ? pairs[k][0] : pairs[k][1];
            const int b = pairs[k][0] < pairs[k][1] ? pairs[k][1] : pairs[k][0];
            first->values[3 * t + k] = a;
            second[size_t(3 * t + k)] = b;
            owner[size_t(3 * t + k)] = t;
        }
    }
    // Sorting changes first in place, while second and owner keep their original order. After
    // this, first is read by sorted position p and the other two through order.
    meml_ivector_ptr order(meml_ivector_sort_index(first.get()));
    std::vector<int> edgeOfPair(size_t(pairCount), -1);
    mesh->edges.clear();
    mesh->edgeTriangles.clear();
    for (int p = 0; p < pairCount; ++p) {
        const int original = order->values[p];
        // Already claimed as the partner of an earlier side.
        if (edgeOfPair[size_t(original)] >= 0)
            continue;
        const int edge = int(mesh->edges.size() / 2);
        edgeOfPair[size_t(original)] = edge;
        mesh->edges.push_back(first->values[p]);
        mesh->edges.push_back(second[size_t(original)]);
        mesh->edgeTriangles.push_back(owner[size_t(original)]);
        // Stays -1 unless the scan below finds a second triangle; the boundary list depends on
        // that.
        mesh->edgeTriangles.push_back(-1);
        // Equal smaller nodes are adjacent after sorting, so the scan can stop at the first
        // different one. It takes one partner at most, as an edge record has room for two
        // triangles.
        for (int q = p + 1; q < pairCount && first->values[q] == first->values[p]; ++q) {
            const int other = order->values[q];
            if (edgeOfPair[size_t(other)] < 0 && second[size_t(other)] == second[size_t(original)]) {
                edgeOfPair[size_t(other)] = edge;
                mesh->edgeTriangles.back() = owner[size_t(other)];
                break;
            }
        }
    }
    mesh->triangleEdges.assign(size_t(pairCount), -1);
    for (int p = 0; p < pairCount; ++p)
        mesh->triangleEdges[size_t(p)] = edgeOfPair[size_t(p)];
    mesh->boundaryEdges.clear();
    for (size_t e = 0; e < mesh->edgeTriangles.size() / 2; ++e)
        if (mesh->edgeTriangles[2 * e + 1] < 0)
            mesh->boundaryEdges.push_back(int(e));
    mesh->boundaryEdgeCount = int(mesh->boundaryEdges.size());
}

// Counting sort of triangle corners by node. For triangles (1,2,3) and (2,4,3) the starts become
// 0, 1, 3, 5, 6, so node 2 owns entries 1 and 2, which hold triangles 0 and 1.
void buildNodeLists(lfel_mesh* mesh) {
    const size_t n = size_t(mesh->nodeCount);
    mesh->nodeTriangleStart.assign(n + 1, 0);
    // The 1-based node number puts each count one slot past the node's own start, which is what
    // the running sum below needs.
    for (int node : mesh->triangles)
        ++mesh->nodeTriangleStart[size_t(node)];
    for (size_t k = 0; k < n; ++k)
        mesh->nodeTriangleStart[k + 1] += mesh->nodeTriangleStart[k];
    mesh->nodeTriangles.assign(mesh->triangles.size(), 0);
    // A moving copy of the starts, so that filling does not destroy the start array itself.
    std::vector<int> fill(mesh->nodeTriangleStart.begin(), mesh->nodeTriangleStart.end() - 1);
    for (size_t p = 0; p < mesh->triangles.size(); ++p)
        mesh->nodeTriangles[size_t(fill[size_t(mesh->triangles[p] - 1)]++)] = int(p / 3);
}

// Each edge makes its two ends neighbours of each other, so this needs the finished edge list.
// Edges 1-2, 1-3, 2-3, 2-4, 3-4 give degrees 2, 3, 3, 2 and starts 0, 2, 5, 8, 10. Neighbours are
// stored as 1-based nodes.
void buildNeighbours(lfel_mesh* mesh) {
    const size_t n = size_t(mesh->nodeCount);
    const size_t edgeCount = mesh->edges.size() / 2;
    mesh->nodeDegree.assign(n, 0);
    for (size_t e = 0; e < edgeCount; ++e) {
        ++mesh->nodeDegree[size_t(mesh->edges[2 * e] - 1)];
        ++mesh->nodeDegree[size_t(mesh->edges[2 * e + 1] - 1)];
    }
    mesh->nodeNeighbourStart.assign(n + 1, 0);
    for (size_t k = 0; k < n; ++k)
        mesh->nodeNeighbourStart[k + 1] = mesh->nodeNeighbourStart[k] + mesh->nodeDegree[k];
    mesh->nodeNeighbours.assign(size_t(mesh->nodeNeighbourStart[n]), 0);
    std::vector<int> fill(mesh->nodeNeighbourStart.begin(), mesh->nodeNeighbourStart.end() - 1);
    for (size_t e = 0; e < edgeCount; ++e) {
        const int a = mesh->edges[2 * e], b = mesh->edges[2 * e + 1];
        mesh->nodeNeighbours[size_t(fill[size_t(a - 1)]++)] = b;
        mesh->nodeNeighbours[size_t(fill[size_t(b - 1)]++)] = a;
    }
}

void buildGeometry(lfel_mesh* mesh) {
    const size_t m = size_t(mesh->triangleCount);
    mesh->geometry.assign(5 * m, 0);
    mesh->inverseJacobians.assign(5 * m, 0);
    mesh->diameters.assign(m, 0);
    mesh->largestDiameter = 0;
    // Start value for the minimum; a mesh without triangles keeps infinity here and 0 as the
    // largest diameter.
    mesh->smallestDiameter = std::numeric_limits<double>::infinity();
    for (size_t t = 0; t < m; ++t) {
        int n[3];
        lfel_triangle_nodes(int(t), mesh->triangles, n);
        const double* P1 = &mesh->points[size_t(2 * (n[0] - 1))];
        const double* P2 = &mesh->points[size_t(2 * (n[1] - 1))];
        const double* P3 = &mesh->points[size_t(2 * (n[2] - 1))];
        const double x21 = P2[0] - P1[0], x31 = P3[0] - P1[0], y21 = P2[1] - P1[1], y31 = P3[1] - P1[1];
        const double D = x21 * y31 - x31 * y21;
        double* g = &mesh->geometry[5 * t];
        g[0] = x21, g[1] = x31, g[2] = y21, g[3] = y31, g[4] = D;
        double* j = &mesh->inverseJacobians[5 * t];
        // For corners (0,0), (3,0), (0,4) D is 12, the entries are 4, 0, 0, 3 and the factor is
        // 1/12. A zero determinant stores 0 instead of infinity.
        j[0] = y31, j[1] = -x31, j[2] = -y21, j[3] = x21, j[4] = D != 0 ? 1.0 / D : 0.0;
        // The diameter is the longest edge, 5 in the 3-4-5 triangle. The streamline weights in
        // assembly are computed from it.
        const double diameter =
            std::fmax(std::hypot(x21, y21), std::fmax(std::hypot(x31, y31), std::hypot(P3[0] - P2[0], P3[1] - P2[1])));
        mesh->diameters[t] = diameter;
        mesh->largestDiameter = std::fmax(mesh->largestDiameter, diameter);
        mesh->smallestDiameter = std::fmin(mesh->smallestDiameter, diameter);
    }
}

// Reads edges and triangleEdges, so it has to run after buildEdges. Midpoints are stored as x, y
// pairs in edge order.
void buildQuadratic(lfel_mesh* mesh) {
    const size_t edgeCount = mesh->edges.size() / 2;
    mesh->edgeMidpoints.assign(2 * edgeCount, 0);
    for (size_t e = 0; e < edgeCount; ++e)
        for (int k = 0; k < 2; ++k)
            mesh->edgeMidpoints[2 * e + size_t(k)] = (mesh->points[size_t(2 * (mesh->edges[2 * e] - 1) + k)] +
                                                      mesh->points[size_t(2 * (mesh->edges[2 * e + 1] - 1) + k)]) /
                                                     2;
    // Stored pairs are (1,2), (1,3), (2,3); corners order wants (1,2), (2,3), (3,1).
    mesh->orderedTriangleEdges.assign(mesh->triangleEdges.size(), -1);
    for (int t = 0; t < mesh->triangleCount; ++t) {
        const int* e = &mesh->triangleEdges[size_t(3 * t)];
        int* o = &mesh->orderedTriangleEdges[size_t(3 * t)];
        o[0] = e[0], o[1] = e[2], o[2] = e[1];
    }
}

} // namespace

// Raises on missing lists, odd point data, triangle data not divisible by 3 and node numbers
// outside 1 to nodeCount. The lists are copied, so the caller keeps its own. The result is
// released with lfel_mesh_free.
lfel_mesh* lfel_mesh_new(char type, const meml_ivector* boundaryNodes, const meml_vector* points,
                         const meml_ivector* triangles) {
    if (!points || !triangles || points->dim % 2 != 0 || triangles->dim % 3 != 0)
        NSException::raise("Bad parameters");
    const int nodeCount = points->dim / 2;
    for (int k = 0; k < triangles->dim; ++k)
        if (triangles->values[k] < 1 || triangles->values[k] > nodeCount)
            NSException::raise("Bad parameters");
    if (boundaryNodes)
        for (int k = 0; k < boundaryNodes->dim; ++k)
            if (boundaryNodes->values[k] < 1 || boundaryNodes->values[k] > nodeCount)
                NSException::raise("Bad parameters");
    lfel_mesh_ptr mesh(new lfel_mesh{});
    mesh->type = type;
    // Only this number and the extra quadratic tables depend on the type; the triangle list holds
    // three corners per element in each case.
    mesh->nodesPerElement = type == 'q' ? 6 : type == 'b' ? 4 : 3;
    mesh->nodeCount = nodeCount;
    mesh->triangleCount = triangles->dim / 3;
    mesh->triangleEntries = triangles->dim;
    mesh->points.assign(points->values, points->values + points->dim);
    mesh->triangles.assign(triangles->values, triangles->values + triangles->dim);
    if (boundaryNodes)
        mesh->boundaryNodes.assign(boundaryNodes->values, boundaryNodes->values + boundaryNodes->dim);
    mesh->boundaryNodeCount = int(mesh->boundaryNodes.size());
    buildEdges(mesh.get());
    if (type == 'q')
        buildQuadratic(mesh.get());
    buildNodeLists(mesh.get());
    // Without a given list the boundary nodes come from the boundary edges, which buildEdges has
    // filled by now.
    if (!boundaryNodes)
        lfel_mesh_boundary_nodes(mesh.get());
    buildNeighbours(mesh.get());
    buildGeometry(mesh.get());
    return mesh.release();
}

void lfel_mesh_free(lfel_mesh* mesh) {
    delete mesh;
}

// Replaces the boundary node list with the ends of the boundary edges. Flags per node remove
// duplicates, since neighbouring boundary edges share a node, and leave the list in ascending
// order.
void lfel_mesh_boundary_nodes(lfel_mesh* mesh) {
    std::vector<char> marked(size_t(mesh->nodeCount), 0);
    for (int e : mesh->boundaryEdges) {
        marked[size_t(mesh->edges[size_t(2 * e)] - 1)] = 1;
        marked[size_t(mesh->edges[size_t(2 * e + 1)] - 1)] = 1;
    }
    mesh->boundaryNodes.clear();
    for (int k = 0; k < mesh->nodeCount; ++k)
        if (marked[size_t(k)])
            mesh->boundaryNodes.push_back(k);
    mesh->boundaryNodeCount = int(mesh->boundaryNodes.size());
}
