#pragma once
// The order in which VLMorpherTriangulate places a batch of vertices.

#include "VLMorpher.h"

/// The vertices first ... end - 1 to insert, in the order to insert them, given their x and y packed in pairs
/// (`positions`, vertex order, from vertex 0 on): those strictly inside the frame
/// rectangle (minX, minY, maxX, maxY) and finite, less every point within `tolerance` of a point kept before
/// it in vertex order (each counted in duplicateCount), sorted along a Hilbert curve. The list lives in the
/// record's scratch until the next call. Failed growth raises NSException.
const std::vector<int>& VLMorpherInsertionOrder(_VLMorpher* record, const double* positions, int first, int end,
                                                const double frame[4], double tolerance);
