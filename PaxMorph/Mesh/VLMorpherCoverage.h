#pragma once
// Whether a warp's mesh, drawn at its targets, lays one layer of picture everywhere, so that the three drawing
// passes that pick the nearest surface where the warp folds over itself can be one pass.
#include "VLMorpher.h"

/// Nearest and farthest depth the morpher's projection draws (glOrtho near -2, far 1: z from 2 down to -1).
inline constexpr double VLMorpherNearestDepth = 2.0;
inline constexpr double VLMorpherFarthestDepth = -1.0;

/// Sub-pixel precision OpenGL guarantees at least; the software rasteriser has 8 bits.
inline constexpr int VLMorpherLeastSubpixelBits = 4;

/// True when no point of the plane lies in two of the record's triangles at their target positions (as OpenGL
/// takes them, in float): none is so thin that the rounding of the projection and the snapping of its corners to
/// the rasteriser's sub-pixel grid (`subpixelBits`, as the context reports them) could turn it over, and, with
/// all of them turned alike, the edges not shared by two of them form one convex loop around the mesh. Every
/// depth also lies well inside the projection's range, so no triangle is clipped there. False for an empty
/// mesh, for a mesh that folds over itself, and whenever any of this is in doubt.
///
/// The projection takes a target position p (render pixels) to the device pixel s p + t, with s =
/// `devicePixelsPerUnit` and no component of t larger than `deviceOffset`: a frame drawn at its own size (the
/// export's) has 1 and 0, an editor pane its zoom's scale and the shift of its visible part. A scale that is not
/// a positive finite number answers false.
bool VLMorpherTargetMeshCoversOnce(const _VLMorpher& record, int subpixelBits, double devicePixelsPerUnit = 1,
                                   double deviceOffset = 0);
