#pragma once
#include <array>

/// A cubic Bézier segment in screen (device pixel) coordinates: anchor, handle, handle, anchor.
using VLScreenBezier = std::array<std::array<double, 2>, 4>;

/// The fewest uniform subdivisions (1 ... `maxSubdivisions`) that keep the polyline through the segment's points
/// at parameters i / n within `tolerance` of the curve.
/// - A segment whose handles lie within `tolerance` of its chord is that close to the chord all along (the curve
///   stays inside the hull of its control points), so one piece draws it: a straight side whose handles sit on
///   its anchors needs no more, however unevenly its parameter runs.
/// - Otherwise linear interpolation over a parameter step of 1 / n strays at most max|B''| / (8 n^2) from the
///   curve, and a cubic's second derivative is 6 ((1 - t) (P0 - 2 P1 + P2) + t (P1 - 2 P2 + P3)), whose size is
///   at most six times the larger of the two second differences.
/// A segment that cannot be measured (non-finite coordinates) or a tolerance that is not positive gets
/// `maxSubdivisions`.
int VLBezierSubdivisionsWithin(const VLScreenBezier& segment, double tolerance, int maxSubdivisions);
