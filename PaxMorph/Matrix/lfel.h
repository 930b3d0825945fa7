#pragma once
// Finite elements on triangles: a mesh record with edges, adjacency and per-triangle geometry, and the
// assembly of a stationary convection-diffusion-reaction problem on linear triangles (optionally with
// streamline diffusion). Node numbers in triangle and boundary lists are 1-based; matrix and vector indices
// are 0-based (node k is row k - 1). A coefficient vector holds one value, one value per triangle or one per
// node (averaged over the triangle's corners). Triangles without area add nothing to any term.

#include "meml.h"

#include <memory>
#include <vector>

struct lfel_mesh {
    char type; ///< 'l' linear (3 nodes), 'b' (4), 'q' quadratic (6: corners and edge midpoints)
    int nodesPerElement;
    int nodeCount;
    int triangleCount;
    int triangleEntries;            ///< 3 x triangle count
    std::vector<double> points;     ///< x1, y1, x2, y2, ...
    std::vector<int> triangles;     ///< three 1-based node numbers per triangle
    std::vector<int> boundaryNodes; ///< as given (1-based), or derived (0-based)
    int boundaryNodeCount;
    std::vector<int> edges;         ///< node pairs, smaller number first
    std::vector<int> edgeTriangles; ///< per edge two 0-based triangles, -1 for the second of a boundary edge
    std::vector<int> triangleEdges; ///< per triangle its three edge numbers
    std::vector<int> boundaryEdges;
    int boundaryEdgeCount;
    std::vector<int> nodeTriangleStart; ///< node k's triangles: nodeTriangles[start[k] ... start[k + 1] - 1]
    std::vector<int> nodeTriangles;
    std::vector<int> nodeDegree;
    std::vector<int> nodeNeighbourStart;
    std::vector<int> nodeNeighbours;      ///< 1-based node numbers
    std::vector<double> geometry;         ///< per triangle x2 - x1, x3 - x1, y2 - y1, y3 - y1, D
    std::vector<double> inverseJacobians; ///< per triangle y3 - y1, -(x3 - x1), -(y2 - y1), x2 - x1, 1 / D
    std::vector<double> diameters;
    double largestDiameter;
    double smallestDiameter;
    std::vector<double> edgeMidpoints;     ///< type 'q'
    std::vector<int> orderedTriangleEdges; ///< type 'q': edges (1,2), (2,3), (3,1) of each triangle
};

/// Builds the mesh. Raises "Bad parameters" for an odd point vector, a triangle vector that is not a multiple
/// of 3, or a node number outside 1 ... node count.
lfel_mesh* lfel_mesh_new(char type, const meml_ivector* boundaryNodes, const meml_vector* points,
                         const meml_ivector* triangles);
void lfel_mesh_free(lfel_mesh* mesh);
/// Derives the boundary nodes (0-based, increasing) from the boundary edges.
void lfel_mesh_boundary_nodes(lfel_mesh* mesh);
void lfel_triangle_nodes(int i, const std::vector<int>& triangles, int nodes[3]);
void lfel_triangle_edges(const lfel_mesh* mesh, int i, double out[5]);
void lfel_triangle_inverse_jacobians(const lfel_mesh* mesh, int i, double out[5]);

/// A right side function f(x, y, tau).
using lfel_function = double (*)(double x, double y, double tau);

/// Assembles eps * diffusion + sigma * reaction (+ convection and streamline terms when c1 and c2 are given)
/// into `matrix` (compressed rows; null when no term was added) and the right side into `rightSide`.
/// Either output may be null when not wanted.
void lfel_assemb(const meml_vector* c1, const meml_vector* c2, lfel_function f, const meml_vector* g,
                 const lfel_mesh* mesh, meml_matrix** matrix, double eps, double sigma, double tau,
                 meml_vector** rightSide);
int lfel_assemb_diffusion(const meml_vector* eps, meml_matrix* matrix, const lfel_mesh* mesh);
int lfel_assemb_diffusion_const(meml_matrix* matrix, const lfel_mesh* mesh, double eps);
int lfel_assemb_reaction(const meml_vector* sigma, meml_matrix* matrix, const lfel_mesh* mesh);
int lfel_assemb_reaction_const(meml_matrix* matrix, const lfel_mesh* mesh, double sigma);
int lfel_assemb_convection(const meml_vector* c1, const meml_vector* c2, meml_matrix* matrix, const lfel_mesh* mesh);
int lfel_assemb_streamline(const meml_vector* c1, const meml_vector* c2, meml_matrix* matrix, const lfel_mesh* mesh,
                           double eps);
int lfel_add_reaction_steamline_term(meml_matrix* matrix, const meml_vector* c1, const meml_vector* c2,
                                     const lfel_mesh* mesh, double eps, double sigma);
meml_vector* lfel_assemb_right_side_f(lfel_function f, const lfel_mesh* mesh, double tau);
meml_vector* lfel_assemb_streamline_right_side_f(lfel_function f, const meml_vector* c1, const meml_vector* c2,
                                                 const lfel_mesh* mesh, double eps, double tau);
meml_vector* lfel_assemb_right_side(const meml_vector* g, const lfel_mesh* mesh);
meml_vector* lfel_assemb_streamline_right_side(const meml_vector* g, const meml_vector* c1, const meml_vector* c2,
                                               const lfel_mesh* mesh, double eps);

struct lfel_mesh_deleter {
    void operator()(lfel_mesh* mesh) const { lfel_mesh_free(mesh); }
};
using lfel_mesh_ptr = std::unique_ptr<lfel_mesh, lfel_mesh_deleter>;
