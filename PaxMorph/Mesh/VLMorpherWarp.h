#pragma once
// One warp pass without the drawing: landmark pairs become vertices and path segments, the frame and the
// Delaunay mesh are built, dependent vertices are added and their targets solved. Each step is its own
// function so that callers (and the benchmark) can run them one by one.

#include "PMLandmark.h"
#include "VLMorpher.h"

/// Sets the render size, empties the vertices and segments and adds one vertex per landmark pair (source and
/// target in render pixels, colour from the target) plus the segments of the paths. A closing landmark adds
/// no vertex but the segment back to its path's first vertex. Raises "Landmark mismatch" when the lists have
/// different lengths.
void VLMorpherLoadLandmarks(_VLMorpher* record, const PMLandmarkList& sources, const PMLandmarkList& targets, int width,
                            int height);
/// The frame step and the Delaunay triangulation of the landmark vertices. Returns K, the vertex count after
/// the frame: vertices below K are fixed in the solve.
int VLMorpherMeshLandmarks(_VLMorpher* record);
/// Fan vertices (when the record's fan flag is set), curve-centre vertices, then their triangulation.
void VLMorpherAddDependentVertices(_VLMorpher* record);
/// All of the above and the solve; nothing happens unless the record is ready (state 1).
void VLMorpherBuildWarp(_VLMorpher* record);

/// The angle below which a triangle corner counts as thin for the fans: 5 degrees.
inline constexpr double VLFanThresholdAngle = 0.08726646259971647;
