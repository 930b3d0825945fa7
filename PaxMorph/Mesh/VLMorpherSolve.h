#pragma once
// The finite-element warp solve: the displacement (target - source) of every vertex outside first ... last is
// the discrete harmonic interpolation (Laplace equation on the triangulated source picture, linear-triangle
// stiffness) of the displacements of the vertices inside the range, which stay fixed.
//
// Rows of the fixed vertices are identity rows, so they drop out: only the free vertices are unknowns, with
// the fixed displacements moved to the right side. One sparse LU factorisation serves both axes. Storage is
// kept in the record between passes.

#include "VLMorpher.h"

/// Assembles the system of the free vertices. A free vertex that is no corner of a triangle with area (a
/// duplicate skipped at insertion) gets no unknown: it keeps target = source. Zero-area triangles (points on
/// the frame's edge) are left out, so no division by zero reaches the matrix.
void VLMorpherAssembleWarpSystem(_VLMorpher* record, int first, int last);
/// Factorises the assembled system once. Raises NSException when the sparse solver reports an error.
void VLMorpherFactorWarpSystem(_VLMorpher* record);
/// Solves x and y with the factorisation and writes the targets of the free vertices (a value that is not
/// finite, from a singular system, leaves target = source). Releases the factorisation.
void VLMorpherSolveWarpSystem(_VLMorpher* record);
/// The three steps above.
void VLMorpherSolveDependentVertices(_VLMorpher* record, int first, int last);
/// Frees a factorisation left behind by an interrupted pass.
void VLMorpherReleaseFactorisation(_VLMorpher* record);

/// Stiffness of the linear triangle (p0, p1, p2) for the Laplace operator: k = {00, 11, 22, 01, 02, 12}.
/// False, with k untouched, for a triangle without area (relative to its longest edge).
bool VLTriangleStiffness(const double* p0, const double* p1, const double* p2, double k[6]);
