#include "VLMorpher.h"

#include "NSException.h"
#include "VLMorpherInsertionOrder.h"
#include "VLPredicates.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

namespace {

/// Where the source positions of the vertices are read: in the vertex records themselves, or, while a batch
/// is inserted, in a packed copy of their x and y, which keeps the walk and the flips within the cache.
struct Positions {
    const unsigned char* base;
    size_t stride;
    const double* operator()(int vertex) const {
        return reinterpret_cast<const double*>(base + size_t(vertex) * stride);
    }
};

Positions inVertexRecords(const _VLMorpher* record) {
    return {reinterpret_cast<const unsigned char*>(record->vertices.data()) + offsetof(_VLVertex, source),
            sizeof(_VLVertex)};
}

/// The walk's start edge for a triangle: a private generator seeded with the triangle index, so the
/// triangulation never depends on (or disturbs) the process-wide random state.
int startEdgeFor(int triangle) {
    const uint32_t next = uint32_t(triangle) * 1103515245u + 12345u;
    return int((next / 65536u) % 32768u) % 3;
}

bool isFinite2(const double* p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]);
}

void reportEdge(const _VLMorpher* record, int t, int edge, _VLLocation* out) {
    const int* corners = record->triangles[size_t(t)].v;
    out->triangle = t;
    out->edgeFrom = corners[edge];
    out->edgeTo = corners[(edge + 1) % 3];
    out->neighbour = record->links[size_t(t)].across[edge];
}

enum class Step { Found, Duplicate, Beyond, Flat };

/// How the walk picks between two edges q lies beyond.
enum class Pick {
    /// The edge q lies most clearly beyond, so that the walk heads straight for q: for a single look-up
    /// from wherever the walk starts.
    Steepest,
    /// The first found: for the insertion, whose walks are a step or two long and whose mesh is Delaunay, in
    /// which a walk that crosses any edge q lies beyond never comes back to a triangle.
    First,
};

/// What triangle t says of q: q lies inside it or exactly on one of its edges (out is filled), q duplicates a
/// corner (counted), q lies beyond `edge`, or t is flat and holds no point. `entry` is the edge the walk came
/// in through (-1: none): q lies strictly on this side of it, so it is not tested again.
/// Which side of an edge q is on is decided exactly: a point rounding puts a hair's breadth inside or outside
/// is placed where it really is, so a split never leaves a triangle turned over. With Pick::Steepest, among
/// the edges q lies beyond the one with the most negative side value s wins: s = n . (q - a) / |q - a| with
/// n the unit normal of the edge turned towards the opposite corner, the sine of the angle at the edge's
/// first corner between the edge and q. It only ranks the edges; the random start edge decides between
/// exactly equal values, and is the one Pick::First tests first.
Step stepAt(_VLMorpher* record, Positions source, int t, int entry, const double q[2], double tolerance, Pick pick,
            _VLLocation* out, int& edge) {
    const int* corners = record->triangles[size_t(t)].v;
    const double* P[3];
    for (int k = 0; k < 3; ++k) {
        P[k] = source(corners[k]);
        const double qx = q[0] - P[k][0], qy = q[1] - P[k][1];
        if (qx * qx + qy * qy <= tolerance * tolerance) {
            ++record->duplicateCount;
            return Step::Duplicate;
        }
    }
    const int orientation = VLOrientation(P[0], P[1], P[2]);
    if (orientation == 0)
        return Step::Flat;
    int onEdge = -1;
    int beyond[3], beyondCount = 0;
    double beyondCross[3];
    const int start = startEdgeFor(t);
    for (int e = 0; e < 3; ++e) {
        const int j = (start + e) % 3;
        if (j == entry)
            continue;
        bool certain;
        const double cross = VLOrientationEstimate(P[j], P[(j + 1) % 3], q, certain);
        const int side = (certain ? (cross > 0) - (cross < 0) : VLOrientationExact(P[j], P[(j + 1) % 3], q)) * orientation;
        // Written without branches on the side: which way a side test goes cannot be predicted.
        onEdge = side == 0 ? j : onEdge;
        beyond[beyondCount] = j;
        beyondCross[beyondCount] = orientation < 0 ? -cross : cross;
        beyondCount += side < 0;
        if (pick == Pick::First && beyondCount > 0) {
            edge = j;
            return Step::Beyond;
        }
    }
    // With q beyond one edge only there is nothing to rank. Between two, the smaller s is the larger s^2
    // (both are negative), compared as products to spare the root and the division.
    edge = beyondCount > 0 ? beyond[0] : -1;
    if (beyondCount > 1) {
        double weight[2];
        for (int i = 0; i < 2; ++i) {
            const double* a = P[beyond[i]];
            const double* b = P[(beyond[i] + 1) % 3];
            const double dx = b[0] - a[0], dy = b[1] - a[1];
            const double qx = q[0] - a[0], qy = q[1] - a[1];
            weight[i] = (dx * dx + dy * dy) * (qx * qx + qy * qy);
        }
        const double c0 = beyondCross[0] * beyondCross[0], c1 = beyondCross[1] * beyondCross[1];
        edge = c1 * weight[0] > c0 * weight[1] ? beyond[1] : beyond[0];
    }
    if (edge >= 0)
        return Step::Beyond;
    if (onEdge >= 0)
        reportEdge(record, t, onEdge, out);
    else
        *out = _VLLocation{t, -1, -1, -1};
    return Step::Found;
}

/// Visits every triangle in turn; used only when the walk goes round in circles or reaches a flat triangle,
/// which only a mesh changed from outside the insertion (or a frame of size 0) can hold.
bool locateByScan(_VLMorpher* record, Positions source, const double q[2], double tolerance, _VLLocation* out) {
    for (int t = 0; t < int(record->triangles.size()); ++t) {
        int edge;
        switch (stepAt(record, source, t, -1, q, tolerance, Pick::Steepest, out, edge)) {
        case Step::Found:
            return true;
        case Step::Duplicate:
            return false;
        case Step::Beyond:
        case Step::Flat:
            break;
        }
    }
    return false;
}

/// The sign of an orientation determinant l - r computed in doubles, or -2 when rounding leaves it open.
inline int certainSign(double l, double r) {
    const double det = l - r;
    if (std::fabs(det) > vl_predicates::kOrientationBound * (std::fabs(l) + std::fabs(r)) || (l == 0 && r == 0))
        return (det > 0) - (det < 0);
    return -2;
}

/// Whether edge (A, B) between triangle (p, A, B), whose corners turn as `turn` says, and the triangle (A, B, X)
/// across it must flip: X lies strictly inside the circle through p, A and B (a collinear triple's circle
/// holds every point), and the quadrilateral p A X B is strictly convex, so the two new triangles cover the
/// same ground without a fold. A point on the circle does not flip: co-circular points would otherwise flip
/// back and forth for ever.
/// Every determinant is taken about p, so that the convexity test reuses two cross products of the in-circle
/// test; each is filtered like VLOrientation and VLInCircle and decided exactly when rounding leaves it open.
bool mustFlip(const double* p, const double* A, const double* B, const double* X, int turn) {
    const double ax = A[0] - p[0], ay = A[1] - p[1];
    const double bx = B[0] - p[0], by = B[1] - p[1];
    const double xx = X[0] - p[0], xy = X[1] - p[1];
    const double xaL = xx * ay, xaR = xy * ax; // (X - p) x (A - p) = xaL - xaR
    const double xbL = xx * by, xbR = xy * bx; // (X - p) x (B - p) = xbL - xbR
    if (turn != 0) {
        const double abL = ax * by, abR = ay * bx;
        const double alift = ax * ax + ay * ay, blift = bx * bx + by * by, xlift = xx * xx + xy * xy;
        // The in-circle determinant of (A, B, X) about p; that of (p, A, B, X) is its negative.
        const double det = alift * (xbR - xbL) + blift * (xaL - xaR) + xlift * (abL - abR);
        const double permanent = (std::fabs(xbR) + std::fabs(xbL)) * alift +
                                 (std::fabs(xaL) + std::fabs(xaR)) * blift + (std::fabs(abL) + std::fabs(abR)) * xlift;
        const int inCircle = std::fabs(det) > vl_predicates::kInCircleBound * permanent ? (det < 0) - (det > 0)
                                                                                       : VLInCircleExact(p, A, B, X);
        if (inCircle * turn <= 0)
            return false;
    }
    // Convex when A and B lie strictly on opposite sides of the diagonal from p to X.
    int sideA = certainSign(xaL, xaR), sideB = certainSign(xbL, xbR);
    if (sideA == -2)
        sideA = VLOrientationExact(p, X, A);
    if (sideB == -2)
        sideB = VLOrientationExact(p, X, B);
    return sideA * sideB < 0;
}

/// The triangle across edge (a, b) of t, which must have that edge.
int across(const _VLMorpher* record, int t, int a, int b) {
    const int slot = VLTriangleEdgeSlot(record->triangles[size_t(t)], a, b);
    return slot < 0 ? -1 : record->links[size_t(t)].across[slot];
}

/// Makes the neighbour t (-1: none) point at `to` where it pointed at `from`.
void relink(_VLMorpher* record, int t, int from, int to) {
    if (t < 0)
        return;
    for (int& link : record->links[size_t(t)].across)
        if (link == from) {
            link = to;
            return;
        }
}

/// Triangle changes of the insertion itself, which keeps the links current alongside: the neighbours are
/// given across the edges (a, b), (b, c) and (c, a).
void setTriangle(_VLMorpher* record, int index, int a, int b, int c, int nab, int nbc, int nca) {
    record->triangles[size_t(index)] = _VLTriangle{{a, b, c}};
    record->links[size_t(index)] = _VLTriangleLinks{{nab, nbc, nca}};
    record->backRefsCurrent = false;
}

inline void push3(std::vector<int>& stack, int t, int a, int b) {
    const size_t end = stack.size();
    stack.resize(end + 3);
    stack[end] = t;
    stack[end + 1] = a;
    stack[end + 2] = b;
}

int addTriangle(_VLMorpher* record, int a, int b, int c, int nab, int nbc, int nca) {
    const int index = VLMorpherAddTriangle(record, a, b, c);
    record->links.push_back(_VLTriangleLinks{{nab, nbc, nca}}); // room is kept by VLMorpherAddTriangle
    record->linksCurrent = true;
    return index;
}

} // namespace

namespace {

bool locate(_VLMorpher* record, Positions source, const double q[2], int start, double tolerance, Pick pick,
            _VLLocation* out) {
    const int triangleCount = int(record->triangles.size());
    if (triangleCount == 0 || !isFinite2(q))
        return false;
    if (!record->linksCurrent)
        VLMorpherBuildLinks(record);
    int t = (start >= 0 && start < triangleCount) ? start : 0;
    // A walk in a valid triangulation visits each triangle at most once; beyond that it is circling.
    const int maxSteps = 2 * triangleCount + 16;
    int entry = -1;
    for (int step = 0; step < maxSteps; ++step) {
        int edge;
        switch (stepAt(record, source, t, entry, q, tolerance, pick, out, edge)) {
        case Step::Found:
            return true;
        case Step::Duplicate:
            return false;
        case Step::Flat: // no way on from a triangle without sides
            return locateByScan(record, source, q, tolerance, out);
        case Step::Beyond:
            break;
        }
        const int next = record->links[size_t(t)].across[edge];
        if (next < 0)
            return false; // outside the mesh
        const int* corners = record->triangles[size_t(t)].v;
        entry = VLTriangleEdgeSlot(record->triangles[size_t(next)], corners[edge], corners[(edge + 1) % 3]);
        t = next;
    }
    return locateByScan(record, source, q, tolerance, out);
}

void legalize(_VLMorpher* record, Positions source, int p, int a, int b, int t) {
    if (!record->linksCurrent)
        VLMorpherBuildLinks(record);
    std::vector<int>& stack = record->legalizeStack;
    stack.clear();
    push3(stack, t, a, b);
    // Each flip removes an edge that is not Delaunay, decided exactly, so flipping ends; the cap only guards
    // against a mesh handed in from outside that was not Delaunay to begin with.
    long flipsLeft = 8 * long(record->triangles.size()) + 64;
    const double* P = source(p);
    // A flip of a convex quadrilateral keeps the turn of (p, A, B) in both new triangles, (p, X, B) and
    // (p, A, X): one orientation serves the whole loop, unless the first triangle is flat.
    const int firstTurn = VLOrientation(P, source(a), source(b));
    while (!stack.empty()) {
        const int B = stack.back();
        stack.pop_back();
        const int A = stack.back();
        stack.pop_back();
        const int T = stack.back();
        stack.pop_back();
        // The insertion's triangles are stored as (p, A, B): their links are read without a search.
        const int* corners = record->triangles[size_t(T)].v;
        const _VLTriangleLinks& beyondT = record->links[size_t(T)];
        const bool stored = corners[0] == p && corners[1] == A && corners[2] == B;
        const int N = stored ? beyondT.across[1] : across(record, T, A, B);
        if (N < 0)
            continue;
        // X is N's third corner; found from the sum of the corners, as which corner it is cannot be predicted.
        const int* n = record->triangles[size_t(N)].v;
        const int X = int(int64_t(n[0]) + n[1] + n[2] - A - B);
        const int cornerX = (n[1] == X) + 2 * (n[2] == X);
        const int slot = cornerX == 2 ? 0 : cornerX + 1; // the edge (A, B) of N
        if ((n[0] != X) + (n[1] != X) + (n[2] != X) != 2 || (n[slot] != A && n[slot] != B))
            continue; // links that do not match the corners: leave the edge
        if (X == p)
            continue;
        const int turn = firstTurn != 0 ? firstTurn : VLOrientation(P, source(A), source(B));
        if (!mustFlip(P, source(A), source(B), source(X), turn) || flipsLeft-- <= 0)
            continue;
        const int beyondBP = stored ? beyondT.across[2] : across(record, T, B, p);
        const int beyondPA = stored ? beyondT.across[0] : across(record, T, p, A);
        // N runs A, B, X or B, A, X from `slot` on; its other two edges follow in that order.
        const int afterAB = record->links[size_t(N)].across[(slot + 1) % 3];
        const int afterX = record->links[size_t(N)].across[(slot + 2) % 3];
        const bool forward = n[slot] == A;
        const int beyondXB = forward ? afterAB : afterX, beyondAX = forward ? afterX : afterAB;
        setTriangle(record, T, p, X, B, N, beyondXB, beyondBP);
        setTriangle(record, N, p, A, X, beyondPA, beyondAX, T);
        relink(record, beyondXB, N, T);
        relink(record, beyondPA, T, N);
        // Edge (X, B) of T first, then (A, X) of N: pushed in reverse.
        push3(stack, N, A, X);
        push3(stack, T, X, B);
    }
}

} // namespace

bool VLMorpherLocatePoint(_VLMorpher* record, const double q[2], int start, double tolerance, _VLLocation* out) {
    return locate(record, inVertexRecords(record), q, start, tolerance, Pick::Steepest, out);
}

void VLMorpherLegalizeEdge(_VLMorpher* record, int p, int a, int b, int t) {
    legalize(record, inVertexRecords(record), p, a, b, t);
}

void VLMorpherTriangulate(_VLMorpher* record, int first, int end) {
    // The walk and the flips read x and y of every vertex from a packed copy, made in the same pass that
    // finds the bounding box and the frame.
    std::vector<double>& packed = record->insertion.positions;
    try {
        packed.resize(2 * record->vertices.size());
    } catch (const std::bad_alloc&) {
        NSException::raise("Could not reallocate vertices");
    }
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    double frame[4] = {-INFINITY, -INFINITY, INFINITY, INFINITY}; // the fixed corners' rectangle
    bool framed = false;
    double* xy = packed.data();
    for (const _VLVertex& vertex : record->vertices) {
        const double x = vertex.source[0], y = vertex.source[1];
        *xy++ = x;
        *xy++ = y;
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        // Finite values: plain comparisons do, and unlike fmin and fmax they need no library call.
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        if (vertex.fixed) {
            if (!framed)
                frame[0] = frame[2] = x, frame[1] = frame[3] = y;
            framed = true;
            frame[0] = std::min(frame[0], x);
            frame[1] = std::min(frame[1], y);
            frame[2] = std::max(frame[2], x);
            frame[3] = std::max(frame[3], y);
        }
    }
    const double tolerance = minX <= maxX ? 1e-5 * std::hypot(maxX - minX, maxY - minY) : 0;
    if (!record->linksCurrent)
        VLMorpherBuildLinks(record);
    // The insertion keeps only the links; whoever needs the back-references rebuilds them afterwards.
    record->backRefsCurrent = false;

    const Positions source{reinterpret_cast<const unsigned char*>(packed.data()), 2 * sizeof(double)};
    const std::vector<int>& order = VLMorpherInsertionOrder(record, packed.data(), first, end, frame, tolerance);

    // Each walk starts where the last point went in: the order puts the next point close by.
    int start = 0;
    for (const int i : order) {
        const double* q = source(i);
        _VLLocation where;
        if (!locate(record, source, q, start, tolerance, Pick::First, &where))
            continue;
        const int T = where.triangle;
        start = T;
        if (where.edgeFrom < 0 || where.neighbour < 0) {
            // Inside T (or on its outer edge): split into three.
            const int a = record->triangles[size_t(T)].v[0];
            const int b = record->triangles[size_t(T)].v[1];
            const int c = record->triangles[size_t(T)].v[2];
            const _VLTriangleLinks beyond = record->links[size_t(T)]; // across ab, bc, ca
            const int t1 = int(record->triangles.size()), t2 = t1 + 1;
            setTriangle(record, T, i, a, b, t2, beyond.across[0], t1);
            addTriangle(record, i, b, c, T, beyond.across[1], t2);
            addTriangle(record, i, c, a, t1, beyond.across[2], T);
            relink(record, beyond.across[1], T, t1);
            relink(record, beyond.across[2], T, t2);
            legalize(record, source, i, a, b, T);
            legalize(record, source, i, b, c, t1);
            legalize(record, source, i, c, a, t2);
        } else {
            // On the edge (h, k) shared with N: split both into two.
            const int h = where.edgeFrom, k = where.edgeTo, N = where.neighbour;
            auto oppositeCorner = [&](int triangle) {
                const int* v = record->triangles[size_t(triangle)].v;
                return (v[0] != h && v[0] != k) ? v[0] : (v[1] != h && v[1] != k) ? v[1] : v[2];
            };
            const int r = oppositeCorner(T);
            const int e = oppositeCorner(N);
            const int beyondRH = across(record, T, r, h), beyondRK = across(record, T, r, k);
            const int beyondEH = across(record, N, e, h), beyondEK = across(record, N, e, k);
            const int t1 = int(record->triangles.size()), t2 = t1 + 1;
            setTriangle(record, T, i, r, h, t1, beyondRH, N);
            setTriangle(record, N, i, e, h, t2, beyondEH, T);
            addTriangle(record, i, r, k, T, beyondRK, t2);
            addTriangle(record, i, e, k, N, beyondEK, t1);
            relink(record, beyondRK, T, t1);
            relink(record, beyondEK, N, t2);
            legalize(record, source, i, r, h, T);
            legalize(record, source, i, e, h, N);
            legalize(record, source, i, r, k, t1);
            legalize(record, source, i, e, k, t2);
        }
    }
}
