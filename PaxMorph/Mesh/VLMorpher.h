#pragma once
// The mesh record of one warp pass: vertices with a source and a target position (render pixels, y down),
// the constraint segments of the landmark paths, and a Delaunay triangulation of the source positions.
// Plain record plus free functions; the arrays are emptied for each pass and keep their capacity, so a warm
// record does not allocate per frame. Failed growth raises NSException (the caller's document is untouched).

#include <cstdint>
#include <utility>
#include <vector>

struct _VLVertex {
    double source[3];       ///< x, y, z in the image being warped
    double target[3];       ///< x, y, z where that point is drawn
    double displacement[3]; ///< target - source in x and y, 0; written only while diffusion is enabled
    float colour[3];        ///< modulates the texture at this vertex
    int gridLinks[4];       ///< dormant diffusion grid: -1
    float gridWeights[4];   ///< dormant diffusion grid: 0
    uint8_t gridFlags;      ///< dormant diffusion grid: 0
    uint8_t fixed;          ///< 1 for the four frame corners
};

struct _VLSegment {
    int from;
    int to;
    int path; ///< numbered from 1 in landmark order; 0 before the first path start
};

/// Three vertex indices; the winding is not normalised.
struct _VLTriangle {
    int v[3];
};

/// The triangles across the three edges of one triangle: across[k] lies beyond the edge from corner k to
/// corner k + 1 (mod 3); -1 on the mesh's outer edge.
struct _VLTriangleLinks {
    int across[3];
};

/// The position k of edge (a, b), either way round, in a triangle: the edge from corner k to corner k + 1;
/// -1 when the triangle has no such edge.
inline int VLTriangleEdgeSlot(const _VLTriangle& triangle, int a, int b) {
    for (int k = 0; k < 3; ++k) {
        const int from = triangle.v[k], to = triangle.v[(k + 1) % 3];
        if ((from == a && to == b) || (from == b && to == a))
            return k;
    }
    return -1;
}

/// The triangles incident to one vertex. Counts are plain ints: a vertex may touch any number of triangles.
struct _VLVertexBackRef {
    std::vector<int> triangles;
};

/// Where the point-location walk ended.
struct _VLLocation {
    int triangle = -1;
    int edgeFrom = -1; ///< the edge the point lies on (both -1 when inside)
    int edgeTo = -1;
    int neighbour = -1; ///< the triangle across that edge, -1 when none
};

/// A scan-line crossing, a midpoint or an intersection point, with its path number.
struct _VLInterPoint {
    float x;
    float y;
    int path;
};

/// One group of adjacent thin triangles, grown from both sides of the first one.
struct PMTriangleFan {
    int sideEdge[2][2];  ///< [side][2 vertex indices]; side 1 starts at (a, a+1), side 0 at (a, a+2)
    int lastTriangle[2]; ///< last triangle added on each side
    std::vector<int> members;
};

/// A midpoint of one path on one scan line.
struct _VLCentreEntry {
    int path;
    int line;
    float x, y;
};

/// A run of midpoints of one path on consecutive scan lines: the path's midline.
struct _VLMidline {
    int path;
    int closeLine;
    int first; ///< index into the axis's entries
    int count;
};

/// Reusable storage of the dependent-vertex generators.
struct _VLDependentScratch {
    std::vector<uint8_t> visited;
    std::vector<PMTriangleFan> fans;
    std::vector<_VLInterPoint> crossings;
    int lineStart[27]; ///< scan line k's segments: lineSegments[lineStart[k] ... lineStart[k + 1] - 1]
    std::vector<int> lineSegments;
    std::vector<int> pairCount; ///< per path
    std::vector<_VLCentreEntry> entries[2];
    std::vector<_VLMidline> midlines[2];
    std::vector<_VLInterPoint> centres;
};

/// Reusable storage of the finite-element solve (see VLMorpherSolve.h).
struct _VLSolveSystem {
    std::vector<int> unknownOf;   ///< per vertex: its unknown number, or -1
    std::vector<double> diagonal; ///< per vertex: assembled diagonal
    std::vector<double> local;    ///< per triangle: 6 stiffness entries (00 11 22 01 02 12), or NaN
    std::vector<int> tripletRow, tripletCol;
    std::vector<double> tripletValue;
    std::vector<int> rowStart, rowFill, rowCols; ///< rows compressed with duplicates summed
    std::vector<double> rowValues;
    std::vector<int> marker;
    std::vector<int> Ap, Ai; ///< compressed columns, rows sorted, for the sparse LU
    std::vector<double> Ax;
    std::vector<double> bx, by, ux, uy;
    std::vector<int> workIndices; ///< solver workspace
    std::vector<double> workValues;
    std::vector<int> unknownVertex; ///< per unknown: its vertex
    int unknowns = 0;
    void* numeric = nullptr; ///< the factorisation of the current pass
    double control[20] = {};
    int factorStatus = 0;
};

/// Reusable storage of the insertion order (VLMorpherInsertionOrder.h).
struct _VLInsertionScratch {
    std::vector<int> order;          ///< the vertices to insert, in insertion order
    std::vector<uint64_t> cells;     ///< hashed duplicate grid: (cell key << 32) | last kept point of the cell
    std::vector<int> next;           ///< per kept point: the one kept before it in its cell, or -1
    std::vector<uint64_t> keyed;     ///< (Hilbert index << 32) | vertex
    std::vector<uint64_t> sortScratch;
    std::vector<double> positions;   ///< x, y of every vertex, packed for the insertion
};

struct _VLMorpher {
    int state = 1; ///< 1 = ready
    std::vector<_VLVertex> vertices;
    std::vector<_VLVertexBackRef> backRefs;
    unsigned backRefCount = 0;    ///< lists in use; the rest keep their storage for the next pass
    bool backRefsCurrent = false; ///< the lists match the triangles
    std::vector<_VLSegment> segments;
    std::vector<_VLTriangle> triangles;
    std::vector<_VLTriangleLinks> links; ///< one per triangle, kept up to date by the insertion
    bool linksCurrent = true;
    int firstUnmeshedVertex = 0;
    uint8_t diffusionEnabled = 0;
    uint8_t gridDisabled = 1;
    uint8_t gridReady = 0;
    bool fanTesselation = false;
    int renderSize[2] = {0, 0};
    double texCoordScale[2] = {0, 0};
    double texCoordOffset[2] = {0, 0};
    int duplicateCount = 0;
    std::vector<int> legalizeStack; ///< pending (triangle, A, B) triples of the edge legalisation
    _VLInsertionScratch insertion;
    _VLDependentScratch dependent;
    _VLSolveSystem solve;
};

/// New record: room for 256 vertices, segments and triangles, state 1, grid disabled.
_VLMorpher* VLMorpherCreate();
void VLMorpherFree(_VLMorpher* record);

void VLMorpherAddVertex(_VLMorpher* record, const double source[3], const double target[3], const float colour[3]);
void VLMorpherClearVertices(_VLMorpher* record);
void VLMorpherClearSegments(_VLMorpher* record);
void VLMorpherClearTriangles(_VLMorpher* record);
void VLMorpherAddSegment(_VLMorpher* record, int from, int to, int path);
int VLMorpherAddTriangle(_VLMorpher* record, int a, int b, int c);
void VLMorpherSetTriangle(_VLMorpher* record, int index, int a, int b, int c);

/// Gives every vertex the list of the triangles it is a corner of.
void VLMorpherBuildBackRefs(_VLMorpher* record);
/// The same when the lists may be stale (the insertion leaves them so); when only vertices were added
/// since, they just get empty lists.
void VLMorpherUpdateBackRefs(_VLMorpher* record);
void VLMorpherBackRefAdd(_VLMorpher* record, int vertex, int triangle);
void VLMorpherBackRefRemove(_VLMorpher* record, int vertex, int triangle);
/// Finds every triangle's neighbours again, after the triangles were changed from outside the insertion.
void VLMorpherBuildLinks(_VLMorpher* record);
/// A triangle other than t that has both a and b as corners; -1 when none. Constant time when t has the
/// edge (a, b) and the links are current; otherwise a search of the back-references (when current) or of
/// every triangle.
int VLMorpherAdjacentTriangle(const _VLMorpher* record, int t, int a, int b);

/// Clears the triangles, appends the four fixed frame corners (one render size beyond every side), the two
/// triangles covering them, and triangulates every vertex present before.
void VLMorpherAddFrame(_VLMorpher* record);
/// Inserts vertices first ... end - 1. Duplicates (within 1e-5 of the bounding-box diagonal), points outside
/// the frame or on its outer edge and non-finite points are skipped: they keep their index but belong to no
/// triangle.
void VLMorpherTriangulate(_VLMorpher* record, int first, int end);
/// Inserts the vertices added since the last triangulation.
void VLMorpherTriangulatePending(_VLMorpher* record);
/// Walks from triangle `start` towards q. False for a duplicate of a corner (counted) or a point outside.
bool VLMorpherLocatePoint(_VLMorpher* record, const double q[2], int start, double tolerance, _VLLocation* out);
/// Flips edge (a, b) of triangle t, and the edges it uncovers, until every one is locally Delaunay
/// as seen from the inserted vertex p.
void VLMorpherLegalizeEdge(_VLMorpher* record, int p, int a, int b, int t);

/// Owns one mesh record: created with the object and freed with it.
class VLMorpherRecord {
public:
    VLMorpherRecord() : _record(VLMorpherCreate()) {}
    ~VLMorpherRecord() { VLMorpherFree(_record); }
    VLMorpherRecord(const VLMorpherRecord&) = delete;
    VLMorpherRecord& operator=(const VLMorpherRecord&) = delete;
    _VLMorpher* get() const { return _record; }
    _VLMorpher* operator->() const { return _record; }
    void swap(VLMorpherRecord& other) noexcept { std::swap(_record, other._record); }

private:
    _VLMorpher* _record;
};
