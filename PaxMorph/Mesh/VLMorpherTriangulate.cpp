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

enum class Visit { Duplicate, Inside, Recorded, Flat };

/// Examines the three edges of t as seen from q. Records the most negative side value s below 0 (negative:
/// q lies beyond that edge, away from the opposite corner); |s| is the sine of the angle at the edge's first
/// corner between the edge and q. When q lies beyond no edge but within kOnEdge of one, that edge is
/// recorded with its (tiny, maybe 0) value: the two triangles of an edge compute s from different corners, so
/// rounding can put a point on the edge slightly inside either, and splitting that triangle would leave a
/// flat one along the edge. A flat triangle holds no point.
Visit examineTriangle(const _VLMorpher* record, int t, const double q[2], double tolerance, double& best,
                      int& bestEdge) {
    const int* corners = record->triangles[size_t(t)].v;
    const double* P[3];
    for (int k = 0; k < 3; ++k)
        P[k] = record->vertices[size_t(corners[k])].source;
    best = 0;
    bestEdge = -1;
    int nearEdge = -1;
    double nearValue = kOnEdge;
    bool flat = false;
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
        // corner. Its sign needs no square root; only a negative or a tiny s is normalised.
        double cross = dx * qy - dy * qx;
        const double side = dx * (opposite[1] - a[1]) - dy * (opposite[0] - a[0]);
        flat |= side == 0;
        if (side < 0)
            cross = -cross;
        if (cross < 0) {
            const double s = cross / std::sqrt(length2 * distance2);
            if (s < best) {
                best = s;
                bestEdge = j;
            }
        } else if (cross * cross < kOnEdge * kOnEdge * length2 * distance2) {
            const double s = cross / std::sqrt(length2 * distance2);
            if (s < nearValue) {
                nearValue = s;
                nearEdge = j;
            }
        }
    }
    if (flat)
        return Visit::Flat;
    if (bestEdge >= 0)
        return Visit::Recorded;
    if (nearEdge >= 0) {
        best = nearValue;
        bestEdge = nearEdge;
        return Visit::Recorded;
    }
    return Visit::Inside;
}

void reportEdge(const _VLMorpher* record, int t, int edge, _VLLocation* out) {
    const int* corners = record->triangles[size_t(t)].v;
    out->triangle = t;
    out->edgeFrom = corners[edge];
    out->edgeTo = corners[(edge + 1) % 3];
    out->neighbour = record->links[size_t(t)].across[edge];
}

enum class Step { Found, Duplicate, Beyond, Flat };

/// What triangle t says of q: q lies in it or on one of its edges (out is filled), q duplicates a corner
/// (counted), q lies beyond `edge`, or t is flat.
Step stepAt(_VLMorpher* record, int t, const double q[2], double tolerance, _VLLocation* out, int& edge) {
    double best;
    switch (examineTriangle(record, t, q, tolerance, best, edge)) {
    case Visit::Duplicate:
        ++record->duplicateCount;
        return Step::Duplicate;
    case Visit::Inside:
        *out = _VLLocation{t, -1, -1, -1};
        return Step::Found;
    case Visit::Flat:
        return Step::Flat;
    case Visit::Recorded:
        break;
    }
    if (std::fabs(best) < kOnEdge) {
        reportEdge(record, t, edge, out);
        return Step::Found;
    }
    return Step::Beyond;
}

/// Visits every triangle in turn; used only when the walk goes round in circles or reaches a flat triangle,
/// which only rounding can leave in the mesh.
bool locateByScan(_VLMorpher* record, const double q[2], double tolerance, _VLLocation* out) {
    for (int t = 0; t < int(record->triangles.size()); ++t) {
        int edge;
        switch (stepAt(record, t, q, tolerance, out, edge)) {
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
    VLMorpherSetTriangle(record, index, a, b, c);
    record->links[size_t(index)] = _VLTriangleLinks{{nab, nbc, nca}};
    record->linksCurrent = true;
}

int addTriangle(_VLMorpher* record, int a, int b, int c, int nab, int nbc, int nca) {
    const int index = VLMorpherAddTriangle(record, a, b, c);
    record->links.push_back(_VLTriangleLinks{{nab, nbc, nca}}); // room is kept by VLMorpherAddTriangle
    record->linksCurrent = true;
    return index;
}

} // namespace

bool VLMorpherLocatePoint(_VLMorpher* record, const double q[2], int start, double tolerance, _VLLocation* out) {
    const int triangleCount = int(record->triangles.size());
    if (triangleCount == 0 || !isFinite2(q))
        return false;
    if (!record->linksCurrent)
        VLMorpherBuildLinks(record);
    int t = (start >= 0 && start < triangleCount) ? start : 0;
    // A walk in a valid triangulation visits each triangle at most once; beyond that it is circling.
    const int maxSteps = 2 * triangleCount + 16;
    for (int step = 0; step < maxSteps; ++step) {
        int edge;
        switch (stepAt(record, t, q, tolerance, out, edge)) {
        case Step::Found:
            return true;
        case Step::Duplicate:
            return false;
        case Step::Flat: // no way on from a triangle without sides
            return locateByScan(record, q, tolerance, out);
        case Step::Beyond:
            break;
        }
        const int next = record->links[size_t(t)].across[edge];
        if (next < 0)
            return false; // outside the mesh
        t = next;
    }
    return locateByScan(record, q, tolerance, out);
}

void VLMorpherLegalizeEdge(_VLMorpher* record, int p, int a, int b, int t) {
    if (!record->linksCurrent)
        VLMorpherBuildLinks(record);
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
        const int N = across(record, T, A, B);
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
        const int beyondBP = across(record, T, B, p), beyondPA = across(record, T, p, A);
        const int beyondAX = across(record, N, A, X), beyondXB = across(record, N, X, B);
        setTriangle(record, T, p, X, B, N, beyondXB, beyondBP);
        setTriangle(record, N, p, A, X, beyondPA, beyondAX, T);
        relink(record, beyondXB, N, T);
        relink(record, beyondPA, T, N);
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
    if (!record->linksCurrent)
        VLMorpherBuildLinks(record);
    // The insertion keeps only the links; whoever needs the back-references rebuilds them afterwards.
    record->backRefsCurrent = false;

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
            const _VLTriangleLinks beyond = record->links[size_t(T)]; // across ab, bc, ca
            const int t1 = int(record->triangles.size()), t2 = t1 + 1;
            setTriangle(record, T, i, a, b, t2, beyond.across[0], t1);
            addTriangle(record, i, b, c, T, beyond.across[1], t2);
            addTriangle(record, i, c, a, t1, beyond.across[2], T);
            relink(record, beyond.across[1], T, t1);
            relink(record, beyond.across[2], T, t2);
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
            const int beyondRH = across(record, T, r, h), beyondRK = across(record, T, r, k);
            const int beyondEH = across(record, N, e, h), beyondEK = across(record, N, e, k);
            const int t1 = int(record->triangles.size()), t2 = t1 + 1;
            setTriangle(record, T, i, r, h, t1, beyondRH, N);
            setTriangle(record, N, i, e, h, t2, beyondEH, T);
            addTriangle(record, i, r, k, T, beyondRK, t2);
            addTriangle(record, i, e, k, N, beyondEK, t1);
            relink(record, beyondRK, T, t1);
            relink(record, beyondEK, N, t2);
            VLMorpherLegalizeEdge(record, i, r, h, T);
            VLMorpherLegalizeEdge(record, i, e, h, N);
            VLMorpherLegalizeEdge(record, i, r, k, t1);
            VLMorpherLegalizeEdge(record, i, e, k, t2);
        }
    }
}
