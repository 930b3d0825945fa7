#pragma once
// Builders and checks shared by the mesh tests.

#include "NSException.h"
#include "PMLandmark.h"
#include "VLMorpher.h"
#include "VLPredicates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

/// The name of the NSException the action raises, or "(nothing raised)".
inline std::string raisedName(const std::function<void()>& action) {
    try {
        action();
    } catch (const NSException& e) {
        return e.name();
    }
    return "(nothing raised)";
}

struct LandmarkPair {
    float sx, sy, tx, ty;
    bool first = false;
    bool closing = false;
};

inline std::shared_ptr<PMLandmark> makeLandmark(float x, float y, bool first = false, bool closing = false) {
    const float coords[3] = {x, y, 0};
    return std::make_shared<PMLandmark>(coords, first, closing);
}

inline void makeLandmarkLists(const std::vector<LandmarkPair>& pairs, PMLandmarkList& sources,
                              PMLandmarkList& targets) {
    sources.clear();
    targets.clear();
    for (const LandmarkPair& p : pairs) {
        sources.push_back(makeLandmark(p.sx, p.sy, p.first, p.closing));
        targets.push_back(makeLandmark(p.tx, p.ty, p.first, p.closing));
    }
}

/// A closed path through the given corners (fractions of the frame), each moved by its own offset (pixels
/// divided by the frame size are added by the caller).
inline std::vector<LandmarkPair> closedPath(const std::vector<std::array<float, 4>>& corners) {
    std::vector<LandmarkPair> pairs;
    for (size_t i = 0; i < corners.size(); ++i)
        pairs.push_back({corners[i][0], corners[i][1], corners[i][2], corners[i][3], i == 0, false});
    pairs.push_back({corners[0][0], corners[0][1], corners[0][2], corners[0][3], false, true});
    return pairs;
}

/// Adds points (render pixels, source = target) and meshes them inside the frame.
inline void meshPoints(_VLMorpher* record, const std::vector<std::array<double, 2>>& points, int W, int H) {
    VLMorpherClearVertices(record);
    VLMorpherClearSegments(record);
    record->renderSize[0] = W;
    record->renderSize[1] = H;
    const float white[3] = {1, 1, 1};
    for (const auto& p : points) {
        const double position[3] = {p[0], p[1], 0};
        VLMorpherAddVertex(record, position, position, white);
    }
    VLMorpherAddFrame(record);
}

/// How many triangles have vertex v as a corner (the insertion leaves the back-references to be rebuilt).
inline size_t trianglesAt(_VLMorpher* record, int v) {
    VLMorpherUpdateBackRefs(record);
    return record->backRefs[size_t(v)].triangles.size();
}

inline double signedArea2(const _VLMorpher* record, const _VLTriangle& t) {
    const double* a = record->vertices[size_t(t.v[0])].source;
    const double* b = record->vertices[size_t(t.v[1])].source;
    const double* c = record->vertices[size_t(t.v[2])].source;
    return (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
}

inline const double* sourceOf(const _VLMorpher* record, int vertex) {
    return record->vertices[size_t(vertex)].source;
}

/// The corner of triangle t that is neither a nor b.
inline int oppositeCorner(const _VLMorpher* record, int t, int a, int b) {
    const int* v = record->triangles[size_t(t)].v;
    return (v[0] != a && v[0] != b) ? v[0] : (v[1] != a && v[1] != b) ? v[1] : v[2];
}

/// Every edge belongs to two triangles, or to one on the frame's outer edge, and the links name exactly those
/// neighbours: a folded or overlapping mesh fails here even when its areas happen to add up.
inline testing::AssertionResult isManifoldWithLinks(const _VLMorpher* record) {
    std::map<std::pair<int, int>, std::vector<int>> edges;
    const int count = int(record->triangles.size());
    for (int t = 0; t < count; ++t)
        for (int k = 0; k < 3; ++k) {
            const int a = record->triangles[size_t(t)].v[k], b = record->triangles[size_t(t)].v[(k + 1) % 3];
            edges[{std::min(a, b), std::max(a, b)}].push_back(t);
        }
    for (const auto& [edge, owners] : edges) {
        const bool onFrame = record->vertices[size_t(edge.first)].fixed && record->vertices[size_t(edge.second)].fixed;
        if (owners.size() > 2 || (owners.size() == 1 && !onFrame))
            return testing::AssertionFailure()
                   << "edge " << edge.first << "-" << edge.second << " belongs to " << owners.size() << " triangles";
    }
    if (!record->linksCurrent)
        return testing::AssertionSuccess();
    if (record->links.size() != record->triangles.size())
        return testing::AssertionFailure() << record->links.size() << " links for " << count << " triangles";
    for (int t = 0; t < count; ++t)
        for (int k = 0; k < 3; ++k) {
            const int a = record->triangles[size_t(t)].v[k], b = record->triangles[size_t(t)].v[(k + 1) % 3];
            const std::vector<int>& owners = edges[{std::min(a, b), std::max(a, b)}];
            const int expected = owners.size() < 2 ? -1 : owners[0] == t ? owners[1] : owners[0];
            if (record->links[size_t(t)].across[k] != expected)
                return testing::AssertionFailure()
                       << "triangle " << t << " links " << record->links[size_t(t)].across[k] << " across " << a << "-"
                       << b << ", not " << expected;
        }
    return testing::AssertionSuccess();
}

/// The triangulation covers the frame exactly once without folds, the links and back-references name exactly
/// the neighbouring and incident triangles, and every edge is locally Delaunay. The sides and circles are
/// decided exactly (VLPredicates_test checks those predicates against rational arithmetic): no triangle is
/// flat, the two triangles of every inner edge lie on opposite sides of it, and no triangle's circle strictly
/// holds the corner of a neighbour opposite their shared edge.
inline testing::AssertionResult isDelaunayTriangulation(_VLMorpher* record) {
    if (testing::AssertionResult manifold = isManifoldWithLinks(record); !manifold)
        return manifold;
    VLMorpherUpdateBackRefs(record);
    const double W = record->renderSize[0], H = record->renderSize[1];
    double area = 0;
    const int count = int(record->triangles.size());
    for (int t = 0; t < count; ++t) {
        const _VLTriangle& tri = record->triangles[size_t(t)];
        area += std::fabs(signedArea2(record, tri)) / 2;
        const double* P[3] = {sourceOf(record, tri.v[0]), sourceOf(record, tri.v[1]), sourceOf(record, tri.v[2])};
        const int orientation = VLOrientation(P[0], P[1], P[2]);
        if (orientation == 0)
            return testing::AssertionFailure() << "flat triangle " << t;
        for (int e = 0; e < 3; ++e) {
            const int A = tri.v[e], B = tri.v[(e + 1) % 3];
            const int N = VLMorpherAdjacentTriangle(record, t, A, B);
            if (N < 0)
                continue;
            const double* X = sourceOf(record, oppositeCorner(record, N, A, B));
            if (VLOrientation(P[e], P[(e + 1) % 3], X) * VLOrientation(P[e], P[(e + 1) % 3], P[(e + 2) % 3]) >= 0)
                return testing::AssertionFailure() << "triangles " << t << " and " << N << " lie on the same side of "
                                                   << A << "-" << B;
            if (VLInCircle(P[0], P[1], P[2], X) * orientation > 0)
                return testing::AssertionFailure() << "triangle " << t << " holds vertex "
                                                   << oppositeCorner(record, N, A, B) << " of " << N;
        }
    }
    // Every list entry names a triangle of that vertex, once; with 3 entries per triangle in all, each
    // triangle is then listed by each of its corners.
    size_t listed = 0;
    for (unsigned v = 0; v < record->backRefCount; ++v) {
        std::vector<int> list = record->backRefs[v].triangles;
        std::sort(list.begin(), list.end());
        if (std::adjacent_find(list.begin(), list.end()) != list.end())
            return testing::AssertionFailure() << "vertex " << v << " lists a triangle twice";
        for (int t : list) {
            const int* c = record->triangles[size_t(t)].v;
            if (c[0] != int(v) && c[1] != int(v) && c[2] != int(v))
                return testing::AssertionFailure() << "vertex " << v << " lists triangle " << t;
        }
        listed += list.size();
    }
    if (listed != 3 * size_t(count))
        return testing::AssertionFailure() << "back-reference lists hold " << listed << " entries";
    const double frameArea = 9 * W * H;
    if (std::fabs(area - frameArea) > 1e-9 * frameArea)
        return testing::AssertionFailure() << "triangles cover " << area << " of " << frameArea;
    return testing::AssertionSuccess();
}
