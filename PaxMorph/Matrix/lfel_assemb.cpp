/*
 * Assembles the matrix and the right side of a diffusion, reaction and convection problem with
 * linear finite elements on triangles, with streamline stabilisation where convection dominates.
 * The assembly routines share one pattern: load the corners and gradients of a triangle, skip it
 * if it has no area, reduce the coefficients to one value there, and add a 3 by 3 block or three
 * numbers at its corner nodes. Matrix routines add to what the matrix already holds, so several
 * terms can be summed in one; right sides come back as new vectors that the caller owns. Nodes are
 * 1-based in the mesh and 0-based in matrices and vectors.
 */
#include "lfel.h"

#include "NSException.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

/// Geometry of one triangle: corners, doubled signed area D and |D| * the gradients of the hat functions.
struct Element {
    int nodes[3]; ///< 1-based
    double p[3][2];
    // Positive when the corners run counterclockwise, negative when clockwise; the integrals below
    // take its absolute value, so both orientations give the same result.
    double D;
    double grad[3][2]; ///< |D| * grad(phi_i)
};

/// False for a triangle without area (relative to its longest edge): its gradients do not exist, and dividing
/// by its area would put infinities and NaN into the system.
bool loadElement(const lfel_mesh* mesh, int t, Element& e) {
    lfel_triangle_nodes(t, mesh->triangles, e.nodes);
    for (int k = 0; k < 3; ++k) {
        // Points are stored as x, y pairs and nodes count from 1, so node 3 has its x at index 4
        // and its y at index 5.
        e.p[k][0] = mesh->points[size_t(2 * (e.nodes[k] - 1))];
        e.p[k][1] = mesh->points[size_t(2 * (e.nodes[k] - 1) + 1)];
    }
    const double x21 = e.p[1][0] - e.p[0][0], y21 = e.p[1][1] - e.p[0][1];
    const double x31 = e.p[2][0] - e.p[0][0], y31 = e.p[2][1] - e.p[0][1];
    const double x32 = e.p[2][0] - e.p[1][0], y32 = e.p[2][1] - e.p[1][1];
    e.D = x21 * y31 - x31 * y21;
    const double longest = std::max({x21 * x21 + y21 * y21, x31 * x31 + y31 * y31, x32 * x32 + y32 * y32});
    // D and the squared edge length both grow with the square of the mesh scale, so the test does
    // not depend on the units. Written as a negated comparison it also rejects NaN coordinates and
    // three coinciding corners, where it asks 0 > 0. On false the gradients are left unset, so the
    // caller has to skip the triangle.
    if (!(std::fabs(e.D) > 1e-14 * longest))
        return false;
    // Swapping two corners flips the sign of D and of the edge differences, and this factor
    // cancels the flip. For corners (0,0), (1,0), (0,1) D is 1 and the gradients are (-1,-1),
    // (1,0) and (0,1); they sum to zero, as the hat functions sum to one.
    const double sign = e.D > 0 ? 1.0 : -1.0;
    e.grad[0][0] = sign * (e.p[1][1] - e.p[2][1]);
    e.grad[0][1] = sign * (e.p[2][0] - e.p[1][0]);
    e.grad[1][0] = sign * (e.p[2][1] - e.p[0][1]);
    e.grad[1][1] = sign * (e.p[0][0] - e.p[2][0]);
    e.grad[2][0] = sign * (e.p[0][1] - e.p[1][1]);
    e.grad[2][1] = sign * (e.p[1][0] - e.p[0][0]);
    return true;
}

// Guards the three layouts that coefficient() can read; it has to pass before that function
// indexes the values.
bool coefficientSizeFits(const meml_vector* v, const lfel_mesh* mesh) {
    return v->dim == 1 || v->dim == mesh->triangleCount || v->dim == mesh->nodeCount;
}

/// One value, one per triangle, or one per node averaged over the triangle's corners.
double coefficient(const meml_vector* v, const lfel_mesh* mesh, int t, const int nodes[3]) {
    if (v->dim == 1)
        return v->values[0];
    // The triangle count is tested before the node count, so on a mesh with as many triangles as
    // nodes a vector of that length is read per triangle.
    if (v->dim == mesh->triangleCount)
        return v->values[t];
    return (v->values[nodes[0] - 1] + v->values[nodes[1] - 1] + v->values[nodes[2] - 1]) / 3.0;
}

// A larger matrix is accepted, which lets the node block occupy the leading rows and columns of a
// bigger system.
bool matrixFits(const meml_matrix* matrix, const lfel_mesh* mesh) {
    return matrix->rows >= mesh->nodeCount && matrix->cols >= mesh->nodeCount;
}

// Checking c1 alone for its layout is enough, because the two lengths are already known to agree.
bool velocityFits(const meml_vector* c1, const meml_vector* c2, const lfel_mesh* mesh, const char* prefix) {
    if (c1->dim != c2->dim) {
        std::fprintf(stderr, "%s : size of c1 and c2 muss agree!\n", prefix);
        return false;
    }
    if (!coefficientSizeFits(c1, mesh)) {
        std::fprintf(stderr, "%s : size of c1 can be 1, the number of points or the number of triangles.\n", prefix);
        return false;
    }
    return true;
}

// Largest absolute component, not the Euclidean length: c1 = 3 and c2 = -4 give 4. It scans the
// raw values once per assembly, before the triangle loop, and a per-node average can never exceed
// it.
double largestVelocity(const meml_vector* c1, const meml_vector* c2) {
    double largest = 0;
    for (int k = 0; k < c1->dim; ++k)
        largest = std::fmax(largest, std::fmax(std::fabs(c1->values[k]), std::fabs(c2->values[k])));
    return largest;
}

/// Streamline weight of triangle t, or 0 where its mesh Peclet number is not above 1.
double streamlineWeight(const lfel_mesh* mesh, int t, double v1, double v2, double eps, double largest) {
    // With speed 1, diameter 0.1 and eps 0.01 the Peclet number is 0.1 / 0.02 = 5, so the triangle
    // is stabilised; if the largest velocity is 2 the weight is 0.1 / 4 = 0.025. With eps 0.1 the
    // number is 0.5 and the weight 0.
    const double speed = std::fmax(std::fabs(v1), std::fabs(v2));
    const double diameter = mesh->diameters[size_t(t)];
    // Without diffusion the quotient would divide by zero, so there a nonzero velocity is enough
    // to count as convective.
    const bool convective = eps != 0 ? speed * diameter / (2 * eps) > 1 : speed > 0;
    return convective && largest > 0 ? diameter / (2 * largest) : 0;
}

// Rows hold xi, eta and weight on the reference triangle: corners, edge midpoints, centroid. The
// weights sum to 3/40 + 3/15 + 9/40 = 1/2, the area of that triangle, so multiplying by |D| gives
// the integral over the real one. The rule is exact for cubic polynomials.
constexpr double kQuadrature[7][3] = {{0, 0, 1.0 / 40},
                                      {1, 0, 1.0 / 40},
                                      {0, 1, 1.0 / 40},
                                      {0.5, 0, 1.0 / 15},
                                      {0.5, 0.5, 1.0 / 15},
                                      {0, 0.5, 1.0 / 15},
                                      {1.0 / 3, 1.0 / 3, 9.0 / 40}};

/// Element right side of f: for each corner i, the sum over the quadrature points of w f phi_i |D|, or with
/// `derivative` the streamline derivative of phi_i (given as |D| * c . grad phi_i) in place of phi_i.
void functionRightSide(lfel_function f, const Element& e, double tau, const double* derivative, double out[3]) {
    out[0] = out[1] = out[2] = 0;
    // This is |D|, twice the true area; the weights already contain the factor 1/2. For f = 1 each
    // corner receives |D| / 6, a third of the triangle's area.
    const double area = std::fabs(e.D);
    for (const auto& q : kQuadrature) {
        const double xi = q[0], eta = q[1];
        // Maps the reference point to the plane: (0,0), (1,0) and (0,1) land on corners 0, 1 and
        // 2, in line with the hat function values below.
        const double x = e.p[0][0] + xi * (e.p[1][0] - e.p[0][0]) + eta * (e.p[2][0] - e.p[0][0]);
        const double y = e.p[0][1] + xi * (e.p[1][1] - e.p[0][1]) + eta * (e.p[2][1] - e.p[0][1]);
        const double value = f(x, y, tau);
        const double phi[3] = {1 - xi - eta, xi, eta};
        for (int i = 0; i < 3; ++i)
            out[i] += q[2] * value * (derivative ? derivative[i] / area : phi[i]) * area;
    }
}

/// Element right side of node values g by the edge-midpoint rule, with phi_i or its streamline derivative.
void nodeRightSide(const meml_vector* g, const Element& e, const double* derivative, double out[3]) {
    // Again |D|, so each midpoint weight |D| / 6 is a third of the true area. The rule is exact
    // for quadratics, hence for linear g times a hat function. With |D| = 1 and corner values 6,
    // 0, 0 the midpoints are 3, 0, 3 and the corners receive 0.5, 0.25, 0.25, together the
    // integral 1.
    const double area = std::fabs(e.D);
    double gv[3];
    for (int k = 0; k < 3; ++k)
        gv[k] = g->values[e.nodes[k] - 1];
    // Midpoints of edges (0,1), (1,2), (2,0); phi_i is 1/2 at the two midpoints next to corner i.
    const double mid[3] = {(gv[0] + gv[1]) / 2, (gv[1] + gv[2]) / 2, (gv[2] + gv[0]) / 2};
    const double phi[3][3] = {{0.5, 0, 0.5}, {0.5, 0.5, 0}, {0, 0.5, 0.5}}; // [corner][midpoint]
    for (int i = 0; i < 3; ++i) {
        out[i] = 0;
        for (int m = 0; m < 3; ++m)
            out[i] += area / 6 * mid[m] * (derivative ? derivative[i] / area : phi[i][m]);
    }
}

} // namespace

// Adds the integral of eps grad phi_i . grad phi_j for each triangle. Both size checks come before
// the loop, so a return of 1 leaves the matrix unchanged.
int lfel_assemb_diffusion(const meml_vector* eps, meml_matrix* matrix, const lfel_mesh* mesh) {
    if (!coefficientSizeFits(eps, mesh)) {
        std::fputs("lfel_assemb_diffusion : The size of the eps indexarray does not fit!\n", stderr);
        return 1;
    }
    if (!matrixFits(matrix, mesh)) {
        std::fputs("lfel_assemb_diffusion : The size of the matrix is not big enough so store the data!\n", stderr);
        return 1;
    }
    // Integrals of products of hat function derivatives on the reference triangle. Sxy already
    // holds the mixed product plus its transpose, so l is applied once. Rows sum to zero, which
    // keeps a constant solution free of diffusion.
    static const double Sxx[3][3] = {{0.5, -0.5, 0}, {-0.5, 0.5, 0}, {0, 0, 0}};
    static const double Sxy[3][3] = {{1, -0.5, -0.5}, {-0.5, 0, 0.5}, {-0.5, 0.5, 0}};
    static const double Syy[3][3] = {{0.5, 0, -0.5}, {0, 0, 0}, {-0.5, 0, 0.5}};
    for (int t = 0; t < mesh->triangleCount; ++t) {
        Element e;
        if (!loadElement(mesh, t, e))
            continue;
        const double kappa = coefficient(eps, mesh, t, e.nodes);
        const double ax = e.p[1][0] - e.p[0][0], ay = e.p[1][1] - e.p[0][1]; // P2 - P1
        const double bx = e.p[2][0] - e.p[0][0], by = e.p[2][1] - e.p[0][1]; // P3 - P1
        const double area = std::fabs(e.D);
        // These carry the change of variables to the real triangle. For corners (0,0), (1,0),
        // (0,1) h = 1, l = 0 and m = 1, so the block is Sxx + Syy with first row 1, -0.5, -0.5.
        const double h = (bx * bx + by * by) / area, l = -(bx * ax + by * ay) / area, m = (ax * ax + ay * ay) / area;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                meml_matrix_element_add(matrix, e.nodes[i] - 1, e.nodes[j] - 1,
                                        kappa * (h * Sxx[i][j] + l * Sxy[i][j] + m * Syy[i][j]));
    }
    return 0;
}

int lfel_assemb_diffusion_const(meml_matrix* matrix, const lfel_mesh* mesh, double eps) {
    // A one-element vector on the stack that points at the parameter; it owns nothing and must not
    // reach meml_vector_free.
    meml_vector value{&eps, 1};
    return lfel_assemb_diffusion(&value, matrix, mesh);
}

int lfel_assemb_reaction(const meml_vector* sigma, meml_matrix* matrix, const lfel_mesh* mesh) {
    if (!coefficientSizeFits(sigma, mesh)) {
        std::fputs("lfel_assemb_reaction : The size of the eps indexarray does not fit!\n", stderr);
        return 1;
    }
    if (!matrixFits(matrix, mesh)) {
        std::fputs("The size of the matrix is not big enough so store the data!\n", stderr);
        return 1;
    }
    for (int t = 0; t < mesh->triangleCount; ++t) {
        Element e;
        if (!loadElement(mesh, t, e))
            continue;
        // The exact integral of phi_i phi_j is |D| / 12 on the diagonal and |D| / 24 off it. The
        // nine entries add up to |D| / 2, the triangle's area, times sigma.
        const double scale = coefficient(sigma, mesh, t, e.nodes) * std::fabs(e.D) / 24;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                meml_matrix_element_add_checked(matrix, e.nodes[i] - 1, e.nodes[j] - 1, scale * (i == j ? 2 : 1));
    }
    return 0;
}

int lfel_assemb_reaction_const(meml_matrix* matrix, const lfel_mesh* mesh, double sigma) {
    meml_vector value{&sigma, 1};
    return lfel_assemb_reaction(&value, matrix, mesh);
}

// Entry (i, j) integrates phi_i times c . grad phi_j, so the row belongs to the test function and
// the block is not symmetric. The integral of phi_i is |D| / 6, and its |D| cancels the one inside
// grad, which leaves only the division by 6.
int lfel_assemb_convection(const meml_vector* c1, const meml_vector* c2, meml_matrix* matrix, const lfel_mesh* mesh) {
    if (!velocityFits(c1, c2, mesh, "lfel_assemb_convection"))
        return 1;
    for (int t = 0; t < mesh->triangleCount; ++t) {
        Element e;
        if (!loadElement(mesh, t, e))
            continue;
        const double v1 = coefficient(c1, mesh, t, e.nodes), v2 = coefficient(c2, mesh, t, e.nodes);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                meml_matrix_element_add(matrix, e.nodes[i] - 1, e.nodes[j] - 1,
                                        (v1 * e.grad[j][0] + v2 * e.grad[j][1]) / 6);
    }
    return 0;
}

int lfel_assemb_streamline(const meml_vector* c1, const meml_vector* c2, meml_matrix* matrix, const lfel_mesh* mesh,
                           double eps) {
    if (!velocityFits(c1, c2, mesh, "lfel_assemb_convection"))
        return 1;
    const double largest = largestVelocity(c1, c2);
    for (int t = 0; t < mesh->triangleCount; ++t) {
        Element e;
        if (!loadElement(mesh, t, e))
            continue;
        const double v1 = coefficient(c1, mesh, t, e.nodes), v2 = coefficient(c2, mesh, t, e.nodes);
        // Zero marks a triangle where diffusion is strong enough; it gets no extra term, here or
        // in the matching right sides.
        const double delta = streamlineWeight(mesh, t, v1, v2, eps, largest);
        if (delta == 0)
            continue;
        const double area = std::fabs(e.D);
        double derivative[3]; // c . grad phi_i
        for (int i = 0; i < 3; ++i)
            derivative[i] = (v1 * e.grad[i][0] + v2 * e.grad[i][1]) / area;
        // The derivatives are constant on the triangle, so the integral is their product times the
        // true area |D| / 2. The block is symmetric and acts as diffusion along the flow only.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                meml_matrix_element_add(matrix, e.nodes[i] - 1, e.nodes[j] - 1,
                                        delta * area / 2 * derivative[i] * derivative[j]);
    }
    return 0;
}

int lfel_add_reaction_steamline_term(meml_matrix* matrix, const meml_vector* c1, const meml_vector* c2,
                                     const lfel_mesh* mesh, double eps, double sigma) {
    if (!velocityFits(c1, c2, mesh, "lfel_add_reaction_steamline_term"))
        return 1;
    const double largest = largestVelocity(c1, c2);
    // Both cases make the term zero everywhere, so the loop is skipped.
    if (largest == 0 || sigma == 0)
        return 0;
    for (int t = 0; t < mesh->triangleCount; ++t) {
        Element e;
        if (!loadElement(mesh, t, e))
            continue;
        const double v1 = coefficient(c1, mesh, t, e.nodes), v2 = coefficient(c2, mesh, t, e.nodes);
        const double delta = streamlineWeight(mesh, t, v1, v2, eps, largest);
        if (delta == 0)
            continue;
        for (int i = 0; i < 3; ++i) {
            const double derivative = v1 * e.grad[i][0] + v2 * e.grad[i][1]; // |D| * c . grad phi_i
            // The value does not depend on j: c . grad phi_i is constant and each phi_j has the
            // same integral |D| / 6. The |D| cancels the scale of derivative.
            for (int j = 0; j < 3; ++j)
                meml_matrix_element_add(matrix, e.nodes[i] - 1, e.nodes[j] - 1, delta * sigma * derivative / 6);
        }
    }
    return 0;
}

// Sums the element integrals by +=, so it relies on meml_vector_new handing out zeros. The holder
// frees the vector if f throws; release passes it to the caller.
meml_vector* lfel_assemb_right_side_f(lfel_function f, const lfel_mesh* mesh, double tau) {
    meml_vector_ptr b(meml_vector_new(mesh->nodeCount));
    for (int t = 0; t < mesh->triangleCount; ++t) {
        Element e;
        if (!loadElement(mesh, t, e))
            continue;
        double local[3];
        functionRightSide(f, e, tau, nullptr, local);
        for (int i = 0; i < 3; ++i)
            b->values[e.nodes[i] - 1] += local[i];
    }
    return b.release();
}

meml_vector* lfel_assemb_streamline_right_side_f(lfel_function f, const meml_vector* c1, const meml_vector* c2,
                                                 const lfel_mesh* mesh, double eps, double tau) {
    meml_vector_ptr b(meml_vector_new(mesh->nodeCount));
    // A velocity that does not fit still yields a vector, not null, because lfel_assemb reads the
    // result without a test.
    if (!velocityFits(c1, c2, mesh, "lfel_assemb_convection"))
        return b.release();
    const double largest = largestVelocity(c1, c2);
    for (int t = 0; t < mesh->triangleCount; ++t) {
        Element e;
        if (!loadElement(mesh, t, e))
            continue;
        const double v1 = coefficient(c1, mesh, t, e.nodes), v2 = coefficient(c2, mesh, t, e.nodes);
        const double delta = streamlineWeight(mesh, t, v1, v2, eps, largest);
        if (delta == 0)
            continue;
        double derivative[3], local[3];
        // Left scaled by |D|, as functionRightSide expects; it divides the factor out itself.
        for (int i = 0; i < 3; ++i)
            derivative[i] = v1 * e.grad[i][0] + v2 * e.grad[i][1];
        functionRightSide(f, e, tau, derivative, local);
        for (int i = 0; i < 3; ++i)
            b->values[e.nodes[i] - 1] += delta * local[i];
    }
    return b.release();
}

// g holds one value per node; other layouts raise before anything is allocated.
meml_vector* lfel_assemb_right_side(const meml_vector* g, const lfel_mesh* mesh) {
    if (g->dim != mesh->nodeCount)
        meml_raise("lfel_assemb_right_side : Dimension of f does not agree with the number of points");
    meml_vector_ptr b(meml_vector_new(mesh->nodeCount));
    for (int t = 0; t < mesh->triangleCount; ++t) {
        Element e;
        if (!loadElement(mesh, t, e))
            continue;
        double local[3];
        nodeRightSide(g, e, nullptr, local);
        for (int i = 0; i < 3; ++i)
            b->values[e.nodes[i] - 1] += local[i];
    }
    return b.release();
}

// Partner of the streamline matrix terms for a source given at the nodes: the same weight
// multiplies g tested with c . grad phi_i.
meml_vector* lfel_assemb_streamline_right_side(const meml_vector* g, const meml_vector* c1, const meml_vector* c2,
                                               const lfel_mesh* mesh, double eps) {
    if (g->dim != mesh->nodeCount)
        meml_raise("lfel_assemb_right_side : Dimension of f does not agree with the number of points");
    meml_vector_ptr b(meml_vector_new(mesh->nodeCount));
    if (!velocityFits(c1, c2, mesh, "lfel_assemb_convection"))
        return b.release();
    const double largest = largestVelocity(c1, c2);
    for (int t = 0; t < mesh->triangleCount; ++t) {
        Element e;
        if (!loadElement(mesh, t, e))
            continue;
        const double v1 = coefficient(c1, mesh, t, e.nodes), v2 = coefficient(c2, mesh, t, e.nodes);
        const double delta = streamlineWeight(mesh, t, v1, v2, eps, largest);
        if (delta == 0)
            continue;
        double derivative[3], local[3];
        for (int i = 0; i < 3; ++i)
            derivative[i] = v1 * e.grad[i][0] + v2 * e.grad[i][1];
        nodeRightSide(g, e, derivative, local);
        for (int i = 0; i < 3; ++i)
            b->values[e.nodes[i] - 1] += delta * local[i];
    }
    return b.release();
}

// Either output pointer may be null to skip that half. An output is set to null before work starts
// and filled last, so after an exception the caller does not hold a half-built object.
void lfel_assemb(const meml_vector* c1, const meml_vector* c2, lfel_function f, const meml_vector* g,
                 const lfel_mesh* mesh, meml_matrix** matrix, double eps, double sigma, double tau,
                 meml_vector** rightSide) {
    const int n = mesh->nodeCount;
    // Convection and its stabilisation need both components; with only one given they are left
    // out.
    const bool velocity = c1 && c2;
    if (matrix) {
        *matrix = nullptr;
        // The linked sparse form takes new entries in arbitrary order during assembly; the sum is
        // then converted to compressed rows. With eps and sigma 0 and no velocity, nothing is
        // added and *matrix stays null.
        meml_matrix_ptr S(meml_matrix_new(MEML_SSML, n, n));
        bool added = false;
        if (eps != 0) {
            lfel_assemb_diffusion_const(S.get(), mesh, eps);
            added = true;
        }
        if (sigma != 0) {
            lfel_assemb_reaction_const(S.get(), mesh, sigma);
            added = true;
        }
        if (velocity) {
            lfel_assemb_convection(c1, c2, S.get(), mesh);
            lfel_assemb_streamline(c1, c2, S.get(), mesh, eps);
            lfel_add_reaction_steamline_term(S.get(), c1, c2, mesh, eps, sigma);
            added = true;
        }
        if (added)
            *matrix = meml_matrix_convert(MEML_CRS, S.get());
    }
    if (rightSide) {
        *rightSide = nullptr;
        // Starts from the integral of f, or from an empty vector when there is no f, so the result
        // exists even without a source.
        meml_vector_ptr b(f ? lfel_assemb_right_side_f(f, mesh, tau) : meml_vector_new(n));
        // Takes ownership of part and frees it after adding its n values.
        auto accumulate = [&](meml_vector* part) {
            meml_vector_ptr owned(part);
            for (int k = 0; k < n; ++k)
                b->values[k] += owned->values[k];
        };
        if (g)
            accumulate(lfel_assemb_right_side(g, mesh));
        if (velocity) {
            if (f)
                accumulate(lfel_assemb_streamline_right_side_f(f, c1, c2, mesh, eps, tau));
            if (g)
                accumulate(lfel_assemb_streamline_right_side(g, c1, c2, mesh, eps));
        }
        *rightSide = b.release();
    }
}
