#pragma once
#include "CGGeometry.h"
#include "PMLandmark.h"

#include <array>
#include <cstdint>
#include <vector>

/// The numerical core of a curve: plain functions over the positions of its points on one stack, in the
/// normalised image coordinates of the points (single precision, as the points store them).
///
/// Point layout: points come in triples, index 3k the incoming handle, 3k + 1 the anchor and 3k + 2 the outgoing
/// handle of vertex k. Bézier segment s runs from anchor 3s + 1 through handles 3s + 2 and 3s + 3 to anchor
/// 3s + 4, every index taken modulo the point count. A polygon uses every point, handles included, as a vertex.

using VLCoords = std::array<float, 2>;

/// The point of the cubic Bézier (p0 anchor, p1 handle, p2 handle, p3 anchor) at parameter t, evaluated in single
/// precision by repeated linear interpolation (so the drawn, sampled and landmark positions agree bit for bit).
VLCoords VLBezierPointAtParameter(const VLCoords& p0, const VLCoords& p1, const VLCoords& p2, const VLCoords& p3,
                                  float t);

/// Number of Bézier segments of a curve of n points: n/3 - 1 when open, n/3 when closed; 0 below 4 points.
int VLBezierSegmentCount(std::size_t pointCount, bool closed);

/// Index of point `index` modulo the count, for any (also negative) index; the count must not be 0.
std::size_t VLWrapPointIndex(int64_t index, std::size_t count);

/// The four control points of segment s (points 3s + 1 ... 3s + 4 modulo the count). The list must not be empty.
std::array<VLCoords, 4> VLBezierSegmentControlPoints(const std::vector<VLCoords>& points, int64_t segment);

/// The parameter among i/50 (i = 0 ... 50) whose point of the segment lies nearest to `position` (plain
/// Euclidean distance in point coordinates); the earlier parameter wins a tie.
float VLClosestParameterOnSegment(const std::array<VLCoords, 4>& segment, const VLCoords& position);

/// De Casteljau split of one segment at t: the five points that replace the segment's inner handles and the new
/// vertex, in curve order: start anchor's out-handle, new in-handle, new anchor, new out-handle, end anchor's
/// in-handle. The two halves trace the original segment.
std::array<VLCoords, 5> VLSplitBezierSegment(const std::array<VLCoords, 4>& segment, float t);

/// Places the automatic handles of one stack's positions in place: every handle goes on the parallel to the chord
/// between the neighbouring anchors, at 0.4 of the distance to the anchor on its side. An open curve keeps the
/// handles of its first and last vertex. Answers the indexes of the handles visited (in visiting order); a handle
/// whose chord or distance is zero is visited but keeps its position. Nothing happens below 6 points.
std::vector<std::size_t> VLPlaceAutoBezierHandles(std::vector<VLCoords>& points, bool closed);

/// The anchored transforms applied to one position.
VLCoords VLTranslateCoords(const VLCoords& anchor, const VLCoords& offset);
/// From rectangle `from` to rectangle `to`; a zero side of `from` leaves the scale at 1 on both axes.
VLCoords VLScaleCoords(const VLCoords& anchor, const CGRect& from, const CGRect& to);
/// By `angle` radians about `center`, in a space whose x is stretched by `imageRatio` (width over height).
VLCoords VLRotateCoords(const VLCoords& anchor, float angle, const VLCoords& center, float imageRatio);

/// Index of the first edge of the open polyline through `points` (no closing edge) that passes within 2 pixels of
/// `position`, every coordinate scaled by `imageSize` first; -1 when none (and below 2 points).
int VLPolylineHitIndex(const std::vector<VLCoords>& points, const VLCoords& position, const VLCoords& imageSize);

/// The landmarks of a curve whose points stand at `points`, at depth z. Bézier curves are sampled with
/// `subdivisions` + 1 samples per segment in the colour `rgb`; polygons give one landmark per point in white.
PMLandmarkList VLCurveLandmarks(const std::vector<VLCoords>& points, bool bezier, bool closed, int subdivisions,
                                float z, const float rgb[3]);

/// The blend of matching source, destination and warp landmarks: W·w + (D·m + S·(1 − m))·(1 − w) for positions
/// and colours, at depth z, each keeping the first flag of its source landmark. A null list stands for zeros.
/// Raises "Count mismatch" when the given lists differ in length.
PMLandmarkList VLBlendLandmarks(const PMLandmarkList* source, const PMLandmarkList* destination,
                                const PMLandmarkList* warp, float morphWeight, float warpWeight, float z);
