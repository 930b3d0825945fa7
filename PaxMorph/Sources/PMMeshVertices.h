#pragma once
// The warp mesh's triangles as the vertex array OpenGL draws them from.
#include "VLMorpher.h"

#include <cstddef>
#include <vector>

/// One corner of a drawn triangle, in the single-precision values OpenGL works in.
struct PMMeshVertex {
    float position[3]; ///< the vertex's target
    float texCoord[2]; ///< its source in the placed texture (PMMorpherTexCoord)
    float colour[4];   ///< its colour with the pass's weight as alpha
};

/// Every triangle of the record, three corners each in the record's order, replacing `out`'s contents (its
/// storage is kept for the next mesh).
void PMMeshVerticesFromRecord(const _VLMorpher& record, float alpha, std::vector<PMMeshVertex>& out);

/// Triangles per draw call. The software renderer clips a draw whose vertices reach beyond the frame, as the
/// mesh's do, through a pipeline that walks every vertex of the draw each time it passes a batch of triangles
/// on: cost that grows with the square of the draw's size. Draws this small keep that walk short.
inline constexpr std::size_t PMMeshTrianglesPerDraw = 256;

/// Draws `vertices` as triangles with the state as it is, PMMeshTrianglesPerDraw at a time, in order; the
/// vertex array state is left as it was, the current colour and texture coordinate as drawing the last corner
/// with glColor and glTexCoord leaves them.
void PMDrawMeshVertices(const std::vector<PMMeshVertex>& vertices);
