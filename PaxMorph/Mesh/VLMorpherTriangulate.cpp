#include "VLMorpher.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr double kOnEdge = 1e-14;
constexpr double kHugeRadius2 = 3.402823466381886e38;

/// The walk's start edge for a triangle: a private generator seeded with the triangle index, so the
/// triangulation never depends on (or disturbs) the process-wide random state.
int startEdgeFor(int triangle) {
    const uint32_t next = uint32_t(triangle) * 1103515245u + 12345u;
    return int((next / 65536u) % 32768u) % 3;
}

bool isFinite2(const double* p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]);
}

enum class Visit { Duplicate, Inside, Recorded };

/// Examines the three edges of t as seen from q. Records the most negative side value below 0 (negative:
/// q lies beyond that edge, away from the opposite corner).
Visit examineTriangle(const _VLMorpher* record, int t, const double q[2], double tolerance, double& best,
                      int& bestEdge) {
    const int* corners = record->triangles[size_t(t)].v;
    const double* P[3];
    for (int k = 0; k < 3; ++k)
        P[k] = record->vertices[size_t(corners[k])].source;
    best = 0;
    bestEdge = -1;
    const int start = startEdgeFor(t);
    for (int e = 0; e < 3; ++e) {
        const int j = (start + e) % 3;
        const double* a = P[j];
        const double* b = P[(j + 1) % 3];
        const double* opposite = P[(j + 2) % 3];
        const double qx = q[0] - a[0], qy = q[1] - a[1];
        const double distance2 = qx * qx + qy * qy;
        if (distance2 <= tolerance * tolerance)
            return Visit::Duplicate;
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        const double length2 = dx * dx + dy * dy;
        if (!(length2 > 0) || !(distance2 > 0))
            continue;
        // s = n . (q - a) / |q - a| with the unit normal n = (-dy, dx) / |d|, turned towards the opposite
        // corner. Its sign needs no square root; only a negative s (q beyond this edge) is normalised.
        double cross = dx * qy - dy * qx;
        if (dx * (opposite[1] - a[1]) - dy * (opposite[0] - a[0]) < 0)
            cross = -cross;
        if (!(cross < 0))
            continue;
        const double s = cross / std::sqrt(length2 * distance2);
        if (s < best) {
            best = s;
            bestEdge = j;
        }
    }
    return bestEdge < 0 ? Visit::Inside : Visit::Recorded;
}

void reportEdge(const _VLMorpher* record, int t, int edge, _VLLocation* out) {
    const int* corners = record->triangles[size_t(t)].v;
    out->triangle = t;
    out->edgeFrom = corners[edge];
    out->edgeTo = corners[(edge + 1) % 3];
    out->neighbour = VLMorpherAdjacentTriangle(record, t, out->edgeFrom, out->edgeTo);
}

/// Visits every triangle in turn; used only when the walk goes round in circles, which degenerate
/// (zero-area) triangles on the frame can cause.
bool locateByScan(_VLMorpher* record, const double q[2], double tolerance, _VLLocation* out) {
    for (int t = 0; t < int(record->triangles.size()); ++t) {
        double best;
        int edge;
        switch (examineTriangle(record, t, q, tolerance, best, edge)) {
        case Visit::Duplicate:
            ++record->duplicateCount;
            return false;
        case Visit::Inside:
            *out = _VLLocation{t, -1, -1, -1};
            return true;
        case Visit::Recorded:
            if (std::fabs(best) < kOnEdge) {
                reportEdge(record, t, edge, out);
                return true;
            }
            break;
        }
    }
    return false;
}

void circumcircle(const double* P, const double* A, const double* B, double centre[2], double& radius2) {
    const double ax = A[0] - P[0], ay = A[1] - P[1];
    const double bx = B[0] - P[0], by = B[1] - P[1];
    const double cross = ax * by - ay * bx;
    if (cross == 0) {
        centre[0] = centre[1] = 0;
        radius2 = kHugeRadius2;
        return;
    }
    const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
    const double d = 2 * cross;
    centre[0] = P[0] + (by * a2 - ay * b2) / d;
    centre[1] = P[1] + (ax * b2 - bx * a2) / d;
    auto dist2 = [&](const double* X) {
        const double x = X[0] - centre[0], y = X[1] - centre[1];
        return x * x + y * y;
    };
    const double r2 = (dist2(P) + dist2(A) + dist2(B)) / 3.0;
    // A corner on the circle, or within this relative margin inside it, must not flip: co-circular points
    // would otherwise flip back and forth for ever.
    radius2 = r2 > double(FLT_MAX) ? kHugeRadius2 : r2 * 0.999999999999;
}

/// Triangle changes of the insertion itself, which updates the back-references alongside.
void setTriangle(_VLMorpher* record, int index, int a, int b, int c) {
    const bool current = record->backRefsCurrent;
    VLMorpherSetTriangle(record, index, a, b, c);
    record->backRefsCurrent = current;
}

int addTriangle(_VLMorpher* record, int a, int b, int c) {
    const bool current = record->backRefsCurrent;
    const int index = VLMorpherAddTriangle(record, a, b, c);
    record->backRefsCurrent = current;
    return index;
}

} // namespace

bool VLMorpherLocatePoint(_VLMorpher* record, const double q[2], int start, double tolerance, _VLLocation* out) {
    const int triangleCount = int(record->triangles.size());
    if (triangleCount == 0 || !isFinite2(q))
        return false;
    int t = (start >= 0 && start < triangleCount) ? start : 0;
    // A walk in a valid triangulation visits each triangle at most once; beyond that it is circling.
    const int maxSteps = 2 * triangleCount + 16;
    for (int step = 0; step < maxSteps; ++step) {
        double best;
        int edge;
        switch (examineTriangle(record, t, q, tolerance, best, edge)) {
        case Visit::Duplicate:
            ++record->duplicateCount;
            return false;
        case Visit::Inside:
            *out = _VLLocation{t, -1, -1, -1};
            return true;
        case Visit::Recorded:
            break;
        }
        if (std::fabs(best) < kOnEdge) {
            reportEdge(record, t, edge, out);
            return true;
        }
        const int* corners = record->triangles[size_t(t)].v;
        const int next = VLMorpherAdjacentTriangle(record, t, corners[edge], corners[(edge + 1) % 3]);
        if (next < 0)
            return false; // outside the mesh
        t = next;
    }
    return locateByScan(record, q, tolerance, out);
}

void VLMorpherLegalizeEdge(_VLMorpher* record, int p, int a, int b, int t) {
    std::vector<int>& stack = record->legalizeStack;
    stack.clear();
    stack.insert(stack.end(), {t, a, b});
    // Each flip removes a non-Delaunay edge; the cap only guards against rounding cycles on degenerate input.
    long flipsLeft = 8 * long(record->triangles.size()) + 64;
    const double* P = record->vertices[size_t(p)].source;
    while (!stack.empty()) {
        const int B = stack.back();
        stack.pop_back();
        const int A = stack.back();
        stack.pop_back();
        const int T = stack.back();
        stack.pop_back();
        const int N = VLMorpherAdjacentTriangle(record, T, A, B);
        if (N < 0)
            continue;
        const int* n = record->triangles[size_t(N)].v;
        const int X = (n[0] != A && n[0] != B) ? n[0] : (n[1] != A && n[1] != B) ? n[1] : n[2];
        if (X == p)
            continue;
        double centre[2], radius2;
        circumcircle(P, record->vertices[size_t(A)].source, record->vertices[size_t(B)].source, centre, radius2);
        const double* x = record->vertices[size_t(X)].source;
        const double dx = x[0] - centre[0], dy = x[1] - centre[1];
        if (!(radius2 > dx * dx + dy * dy) || flipsLeft-- <= 0)
            continue;
        setTriangle(record, T, p, X, B);
        setTriangle(record, N, p, A, X);
        VLMorpherBackRefRemove(record, A, T);
        VLMorpherBackRefAdd(record, X, T);
        VLMorpherBackRefRemove(record, B, N);
        VLMorpherBackRefAdd(record, p, N);
        // Edge (X, B) of T first, then (A, X) of N: pushed in reverse.
        stack.insert(stack.end(), {N, A, X});
        stack.insert(stack.end(), {T, X, B});
    }
}

void VLMorpherTriangulate(_VLMorpher* record, int first, int end) {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    double frame[4] = {-INFINITY, -INFINITY, INFINITY, INFINITY}; // the fixed corners' rectangle
    bool framed = false;
    for (const _VLVertex& vertex : record->vertices) {
        if (!isFinite2(vertex.source))
            continue;
        minX = std::fmin(minX, vertex.source[0]);
        maxX = std::fmax(maxX, vertex.source[0]);
        minY = std::fmin(minY, vertex.source[1]);
        maxY = std::fmax(maxY, vertex.source[1]);
        if (vertex.fixed) {
            if (!framed)
                frame[0] = frame[2] = vertex.source[0], frame[1] = frame[3] = vertex.source[1];
            framed = true;
            frame[0] = std::fmin(frame[0], vertex.source[0]);
            frame[1] = std::fmin(frame[1], vertex.source[1]);
            frame[2] = std::fmax(frame[2], vertex.source[0]);
            frame[3] = std::fmax(frame[3], vertex.source[1]);
        }
    }
    const double tolerance = minX <= maxX ? 1e-5 * std::hypot(maxX - minX, maxY - minY) : 0;
    VLMorpherUpdateBackRefs(record);

    int start = 0;
    for (int i = first; i < end; ++i) {
        const double* q = record->vertices[size_t(i)].source;
        // A point on the frame's outer edge would leave a zero-area triangle there that no flip can remove
        // (nothing lies across the edge), and later points on that edge would overlap it: such points count
        // as outside.
        const bool inside = q[0] > frame[0] && q[0] < frame[2] && q[1] > frame[1] && q[1] < frame[3];
        _VLLocation where;
        if (!inside || !VLMorpherLocatePoint(record, q, start, tolerance, &where)) {
            start = 0;
            continue;
        }
        const int T = where.triangle;
        start = T;
        if (where.edgeFrom < 0 || where.neighbour < 0) {
            // Inside T (or on its outer edge): split into three.
            const int a = record->triangles[size_t(T)].v[0];
            const int b = record->triangles[size_t(T)].v[1];
            const int c = record->triangles[size_t(T)].v[2];
            setTriangle(record, T, i, a, b);
            const int t1 = addTriangle(record, i, b, c);
            const int t2 = addTriangle(record, i, c, a);
            VLMorpherBackRefRemove(record, c, T);
            VLMorpherBackRefAdd(record, i, T);
            VLMorpherBackRefAdd(record, i, t1);
            VLMorpherBackRefAdd(record, b, t1);
            VLMorpherBackRefAdd(record, c, t1);
            VLMorpherBackRefAdd(record, i, t2);
            VLMorpherBackRefAdd(record, c, t2);
            VLMorpherBackRefAdd(record, a, t2);
            VLMorpherLegalizeEdge(record, i, a, b, T);
            VLMorpherLegalizeEdge(record, i, b, c, t1);
            VLMorpherLegalizeEdge(record, i, c, a, t2);
        } else {
            // On the edge (h, k) shared with N: split both into two.
            const int h = where.edgeFrom, k = where.edgeTo, N = where.neighbour;
            auto oppositeCorner = [&](int triangle) {
                const int* v = record->triangles[size_t(triangle)].v;
                return (v[0] != h && v[0] != k) ? v[0] : (v[1] != h && v[1] != k) ? v[1] : v[2];
            };
            const int r = oppositeCorner(T);
            const int e = oppositeCorner(N);
            setTriangle(record, T, i, r, h);
            setTriangle(record, N, i, e, h);
            const int t1 = addTriangle(record, i, r, k);
            const int t2 = addTriangle(record, i, e, k);
            VLMorpherBackRefRemove(record, k, T);
            VLMorpherBackRefRemove(record, k, N);
            VLMorpherBackRefAdd(record, i, T);
            VLMorpherBackRefAdd(record, i, N);
            for (int corner : {i, r, k})
                VLMorpherBackRefAdd(record, corner, t1);
            for (int corner : {i, e, k})
                VLMorpherBackRefAdd(record, corner, t2);
            VLMorpherLegalizeEdge(record, i, r, h, T);
            VLMorpherLegalizeEdge(record, i, e, h, N);
            VLMorpherLegalizeEdge(record, i, r, k, t1);
            VLMorpherLegalizeEdge(record, i, e, k, t2);
        }
    }
}
