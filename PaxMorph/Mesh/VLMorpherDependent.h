#pragma once
// Dependent vertices: points of the source picture whose target is not given but solved, so the warp bends
// smoothly inside shapes instead of along long thin triangles. They are added after the frame step and
// before the pending vertices are triangulated; source = target until the solve.

#include "VLMorpher.h"

#include <vector>

inline bool VLInterPointLessX(const _VLInterPoint& a, const _VLInterPoint& b) {
    return a.x < b.x;
}
inline bool VLInterPointLessY(const _VLInterPoint& a, const _VLInterPoint& b) {
    return a.y < b.y;
}

/// Appends a dependent vertex at (x, y) with depth and colour interpolated from the triangle it lies in.
/// Returns false (and adds nothing) when the point is within 0.001 px of a corner or outside the mesh.
bool VLMorpherAddDependentVertex(_VLMorpher* record, double x, double y);

/// Corner (0, 1 or 2) of the triangle's smallest angle when that angle is strictly below the threshold
/// (radians), else -1. On equal angles the later corner wins.
int VLMorpherThinCorner(const _VLMorpher* record, int triangle, double threshold);
/// Extends one side (0 or 1) of a fan through the thin triangles across its edge.
void VLMorpherGrowFan(_VLMorpher* record, PMTriangleFan& fan, int side, std::vector<uint8_t>& visited,
                      double threshold);
/// Mean source position of the corners of the fan's triangles (shared corners count once per triangle).
void VLMorpherFanCentroid(const PMTriangleFan& fan, double out[2], const _VLMorpher* record);
/// Groups adjacent thin triangles into fans and adds one dependent vertex at each fan's centroid.
void VLMorpherTesselateFans(_VLMorpher* record, double threshold);

/// Adds a dependent vertex where the horizontal and vertical midlines of each closed path cross
/// (26 scan lines per axis across the render frame).
void VLMorpherAddCurveCentreVertices(_VLMorpher* record);
