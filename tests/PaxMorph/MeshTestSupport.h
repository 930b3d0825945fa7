#pragma once
// Builders and checks shared by the mesh tests.

#include "NSException.h"
#include "PMLandmark.h"
#include "VLMorpher.h"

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

/// x strictly inside the circle through a, b, c, with a relative margin for rounding.
inline bool strictlyInCircle(const double* a, const double* b, const double* c, const double* x) {
    long double ax = a[0] - x[0], ay = a[1] - x[1], bx = b[0] - x[0], by = b[1] - x[1], cx = c[0] - x[0],
                cy = c[1] - x[1];
    long double det = (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
                      (cx * cx + cy * cy) * (ax * by - bx * ay);
    long double orient = (b[0] - a[0]) * (long double)(c[1] - a[1]) - (c[0] - a[0]) * (long double)(b[1] - a[1]);
    const long double scale = ax * ax + ay * ay + bx * bx + by * by + cx * cx + cy * cy; // length^2
    return (orient > 0 ? det : -det) > 1e-9L * scale * scale;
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
/// the neighbouring and incident triangles, every triangle with area is locally Delaunay, and triangles
/// without area lie on the frame's outer edge.
inline testing::AssertionResult isDelaunayTriangulation(_VLMorpher* record) {
    if (testing::AssertionResult manifold = isManifoldWithLinks(record); !manifold)
        return manifold;
    VLMorpherUpdateBackRefs(record);
    const double W = record->renderSize[0], H = record->renderSize[1];
    double area = 0;
    const int count = int(record->triangles.size());
    for (int t = 0; t < count; ++t) {
        const _VLTriangle& tri = record->triangles[size_t(t)];
        const double a2 = signedArea2(record, tri);
        area += std::fabs(a2) / 2;
        for (int e = 0; e < 3; ++e) {
            const int A = tri.v[e], B = tri.v[(e + 1) % 3];
            const int N = VLMorpherAdjacentTriangle(record, t, A, B);
            if (std::fabs(a2) <= 1e-9 * W * H) {
                continue;
            }
            if (N < 0)
                continue;
            const _VLTriangle& n = record->triangles[size_t(N)];
            if (std::fabs(signedArea2(record, n)) <= 1e-9 * W * H)
                continue;
            const int X = (n.v[0] != A && n.v[0] != B) ? n.v[0] : (n.v[1] != A && n.v[1] != B) ? n.v[1] : n.v[2];
            if (strictlyInCircle(record->vertices[size_t(tri.v[0])].source, record->vertices[size_t(tri.v[1])].source,
                                 record->vertices[size_t(tri.v[2])].source, record->vertices[size_t(X)].source))
                return testing::AssertionFailure() << "triangle " << t << " holds vertex " << X << " of " << N;
        }
        if (std::fabs(a2) <= 1e-9 * W * H) {
            bool onOuterEdge = false;
            for (int e = 0; e < 3; ++e)
                onOuterEdge |= VLMorpherAdjacentTriangle(record, t, tri.v[e], tri.v[(e + 1) % 3]) < 0;
            if (!onOuterEdge)
                return testing::AssertionFailure() << "zero-area triangle " << t << " inside the mesh";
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
