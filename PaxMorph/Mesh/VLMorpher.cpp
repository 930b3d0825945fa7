/*
 * Keeps the arrays of a mesh record and two indexes over its triangles: the links across each edge
 * and the triangle lists of each vertex. Adding or replacing a triangle marks both indexes stale,
 * and a neighbour look-up uses whichever is still current before falling back to a scan of all
 * triangles. A pass adds its vertices, then the frame, which triangulates them; vertices added
 * later wait behind a marker until the pending call inserts them.
 */
#include "VLMorpher.h"

#include "NSException.h"
#include "VLMorpherSolve.h"

#include <algorithm>
#include <new>

namespace {

/// Appends with the record's growth rule (2 * count + 6 when full); a failed growth raises instead of
/// leaving the record half-written.
template <class T> void appendGrowing(std::vector<T>& array, const T& item, const char* failure) {
    if (array.size() == array.capacity()) {
        try {
            // A full array of 256 entries grows to 518 and an empty one to 6. Growing here means
            // the append below never has to reallocate.
            array.reserve(2 * array.size() + 6);
        } catch (const std::bad_alloc&) {
            NSException::raise(failure);
        } catch (const std::length_error&) {
            NSException::raise(failure);
        }
    }
    array.push_back(item);
}

/// The triangle other than t with corners a and b, read from the shorter back-reference list: an edge has at
/// most two triangles, so either corner's list gives the same answer, and a vertex with thousands of triangles
/// does not make every look-up slow.
int adjacentByBackRefs(const _VLMorpher* record, int t, int a, int b) {
    // Neither corner is checked here, so callers must pass vertices that already have a list.
    const std::vector<int>& aList = record->backRefs[size_t(a)].triangles;
    const std::vector<int>& bList = record->backRefs[size_t(b)].triangles;
    const bool scanA = aList.size() <= bList.size();
    const int other = scanA ? b : a;
    for (int candidate : scanA ? aList : bList) {
        // When t itself has the edge it stands in both lists, so it must be passed over.
        if (candidate == t)
            continue;
        const int* v = record->triangles[size_t(candidate)].v;
        if (v[0] == other || v[1] == other || v[2] == other)
            return candidate;
    }
    return -1;
}

bool hasCorners(const _VLTriangle& triangle, int a, int b) {
    const int* v = triangle.v;
    return (v[0] == a || v[1] == a || v[2] == a) && (v[0] == b || v[1] == b || v[2] == b);
}

} // namespace

_VLMorpher* VLMorpherCreate() {
    try {
        auto* record = new _VLMorpher;
        record->vertices.reserve(256);
        record->segments.reserve(256);
        record->triangles.reserve(256);
        record->links.reserve(256);
        return record;
    } catch (const std::bad_alloc&) {
        // No return follows, so this relies on the raise not coming back.
        NSException::raise("Could not allocate the mesh");
    }
}

void VLMorpherFree(_VLMorpher* record) {
    if (!record)
        return;
    // The factorisation hangs on a raw pointer that the record's destructor would not free, so it
    // has to go before the delete.
    VLMorpherReleaseFactorisation(record);
    delete record;
}

void VLMorpherAddVertex(_VLMorpher* record, const double source[3], const double target[3], const float colour[3]) {
    _VLVertex vertex{};
    std::copy(source, source + 3, vertex.source);
    std::copy(target, target + 3, vertex.target);
    std::copy(colour, colour + 3, vertex.colour);
    std::fill(vertex.gridLinks, vertex.gridLinks + 4, -1);
    // Only x and y are written; z stays 0 from the value initialisation above.
    if (record->diffusionEnabled) {
        vertex.displacement[0] = target[0] - source[0];
        vertex.displacement[1] = target[1] - source[1];
    }
    appendGrowing(record->vertices, vertex, "Could not reallocate vertices");
}

void VLMorpherClearVertices(_VLMorpher* record) {
    record->vertices.clear();
    // Segments and triangles are left alone and still hold the old indices, so they need clearing
    // too before the record is filled again.
    record->firstUnmeshedVertex = 0;
}

void VLMorpherClearSegments(_VLMorpher* record) {
    record->segments.clear();
}

void VLMorpherClearTriangles(_VLMorpher* record) {
    record->triangles.clear();
    record->links.clear();
    // No links match no triangles, so the links count as current. The vertex lists still name the
    // removed triangles, so they do not.
    record->linksCurrent = true;
    record->backRefsCurrent = false;
}

void VLMorpherAddSegment(_VLMorpher* record, int from, int to, int path) {
    appendGrowing(record->segments, _VLSegment{from, to, path}, "Could not reallocate segments");
}

// The insertion keeps the links up to date itself; any other change of the triangles makes them and the
// back-references stale until the next rebuild. The links always have room for every triangle, so the
// insertion can append one without a failure point of its own.
int VLMorpherAddTriangle(_VLMorpher* record, int a, int b, int c) {
    appendGrowing(record->triangles, _VLTriangle{{a, b, c}}, "Could not reallocate triangles");
    if (record->links.capacity() < record->triangles.capacity()) {
        try {
            record->links.reserve(record->triangles.capacity());
        } catch (const std::bad_alloc&) {
            // Takes the new triangle back out, so a failed call leaves the list as it was.
            record->triangles.pop_back();
            NSException::raise("Could not reallocate triangles");
        }
    }
    // The new triangle is in no vertex list and has no links entry yet. A caller that fills the
    // links itself must set their flag again afterwards.
    record->backRefsCurrent = false;
    record->linksCurrent = false;
    return int(record->triangles.size()) - 1;
}

void VLMorpherSetTriangle(_VLMorpher* record, int index, int a, int b, int c) {
    record->triangles[size_t(index)] = _VLTriangle{{a, b, c}};
    record->backRefsCurrent = false;
    record->linksCurrent = false;
}

void VLMorpherBuildBackRefs(_VLMorpher* record) {
    const size_t count = record->vertices.size();
    try {
        // The array only grows: after a pass with fewer vertices the surplus lists stay allocated,
        // and the count of lists in use tells which ones matter.
        if (record->backRefs.size() < count)
            record->backRefs.resize(count);
        for (size_t i = 0; i < count; ++i) {
            record->backRefs[i].triangles.clear();
            record->backRefs[i].triangles.reserve(8);
        }
    } catch (const std::bad_alloc&) {
        NSException::raise("Could not reallocate vertices");
    }
    record->backRefCount = unsigned(count);
    // Triangle 12 with corners 4, 7 and 9 is entered as 12 in those three lists. Corners must be
    // valid vertex indices, as the add does not check them.
    for (size_t t = 0; t < record->triangles.size(); ++t)
        for (int corner : record->triangles[t].v)
            VLMorpherBackRefAdd(record, corner, int(t));
    record->backRefsCurrent = true;
}

void VLMorpherUpdateBackRefs(_VLMorpher* record) {
    if (!record->backRefsCurrent) {
        VLMorpherBuildBackRefs(record);
        return;
    }
    const size_t count = record->vertices.size();
    try {
        if (record->backRefs.size() < count)
            record->backRefs.resize(count);
        // With lists for 100 vertices and 104 now present, only 100 to 103 are emptied. The
        // earlier lists stay valid because any triangle added or replaced would have dropped the
        // flag and led to the full rebuild above.
        for (size_t i = record->backRefCount; i < count; ++i) {
            record->backRefs[i].triangles.clear();
            record->backRefs[i].triangles.reserve(8);
        }
    } catch (const std::bad_alloc&) {
        NSException::raise("Could not reallocate vertices");
    }
    record->backRefCount = unsigned(count);
}

void VLMorpherBackRefAdd(_VLMorpher* record, int vertex, int triangle) {
    std::vector<int>& list = record->backRefs[size_t(vertex)].triangles;
    try {
        list.push_back(triangle);
    } catch (const std::bad_alloc&) {
        NSException::raise("Could not reallocate triangles");
    }
}

void VLMorpherBackRefRemove(_VLMorpher* record, int vertex, int triangle) {
    std::vector<int>& list = record->backRefs[size_t(vertex)].triangles;
    // The order of a list carries no meaning: the last entry fills the gap.
    auto found = std::find(list.begin(), list.end(), triangle);
    // A triangle missing from the list is ignored. If it is the last entry, it is copied onto
    // itself and then dropped.
    if (found != list.end()) {
        *found = list.back();
        list.pop_back();
    }
}

void VLMorpherBuildLinks(_VLMorpher* record) {
    // Must come first: the neighbour search below reads the vertex lists and trusts them to match
    // the triangles.
    VLMorpherUpdateBackRefs(record);
    const size_t count = record->triangles.size();
    record->links.resize(count); // within the capacity kept by VLMorpherAddTriangle
    for (size_t t = 0; t < count; ++t) {
        const int* v = record->triangles[t].v;
        // For k = 2 the modulo closes the triangle, giving the edge from corner 2 back to corner
        // 0.
        for (int k = 0; k < 3; ++k)
            record->links[t].across[k] = adjacentByBackRefs(record, int(t), v[k], v[(k + 1) % 3]);
    }
    record->linksCurrent = true;
}

int VLMorpherAdjacentTriangle(const _VLMorpher* record, int t, int a, int b) {
    const int vertexCount = int(record->vertices.size());
    const int triangleCount = int(record->triangles.size());
    if (a < 0 || b < 0 || a >= vertexCount || b >= vertexCount)
        return -1;
    // An out-of-range t, such as -1, skips the links but still gets an answer from the searches
    // below, which then exclude no triangle.
    if (record->linksCurrent && t >= 0 && t < triangleCount) {
        const int slot = VLTriangleEdgeSlot(record->triangles[size_t(t)], a, b);
        // A stored -1 is returned as it is, so an outer edge ends here without a search.
        if (slot >= 0)
            return record->links[size_t(t)].across[slot];
    }
    // A vertex added after the lists were built has no list yet. It belongs to no triangle either,
    // since adding one would have made the lists stale, so -1 is right.
    if (record->backRefsCurrent)
        return unsigned(a) < record->backRefCount && unsigned(b) < record->backRefCount
                   ? adjacentByBackRefs(record, t, a, b)
                   : -1;
    for (int candidate = 0; candidate < triangleCount; ++candidate)
        if (candidate != t && hasCorners(record->triangles[size_t(candidate)], a, b))
            return candidate;
    return -1;
}

void VLMorpherAddFrame(_VLMorpher* record) {
    VLMorpherClearTriangles(record);
    record->duplicateCount = 0;
    const double W = record->renderSize[0], H = record->renderSize[1];
    // Taken before the corners are appended: it is both the index of the first corner and the end
    // of the range to insert.
    const int n = int(record->vertices.size());
    // A 100 by 50 render gives a frame from (-100, -50) to (200, 100).
    const double corners[4][3] = {{-W, -H, 0}, {2 * W, -H, 0}, {2 * W, 2 * H, 0}, {-W, 2 * H, 0}};
    const float white[3] = {1, 1, 1};
    for (const auto& corner : corners) {
        // The same position serves as source and target, so the warp leaves the frame where it is.
        VLMorpherAddVertex(record, corner, corner, white);
        record->vertices.back().fixed = 1;
    }
    VLMorpherAddTriangle(record, n, n + 1, n + 3);
    VLMorpherAddTriangle(record, n + 1, n + 2, n + 3);
    // The two share the diagonal (n + 1, n + 3); every other edge is the frame's outer edge.
    record->links.assign({_VLTriangleLinks{{-1, 1, -1}}, _VLTriangleLinks{{-1, -1, 0}}});
    // Adding the two triangles cleared this flag; the links just written by hand make it true
    // again before the insertion starts.
    record->linksCurrent = true;
    VLMorpherTriangulate(record, 0, n);
    // Moves the marker past the corners as well, so that the pending call does not insert them as
    // ordinary points.
    record->firstUnmeshedVertex = int(record->vertices.size());
}

void VLMorpherTriangulatePending(_VLMorpher* record) {
    const int count = int(record->vertices.size());
    if (record->firstUnmeshedVertex < count) {
        VLMorpherTriangulate(record, record->firstUnmeshedVertex, count);
        // Set only after the insertion returns, so if it raises, the same vertices still count as
        // pending. A repeated call with nothing new does nothing.
        record->firstUnmeshedVertex = count;
    }
}
