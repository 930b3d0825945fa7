#pragma once
// Exact orientation and in-circle tests for the mesh. Each first evaluates its determinant in doubles and
// compares it with a bound on that evaluation's rounding error; only when the value is too close to zero to
// trust its sign is the determinant decided in exact arithmetic (VLPredicatesExact.cpp). The bounds assume
// round-to-nearest doubles without underflow, which holds for any coordinates a picture can give.
//
// Points are (x, y) pairs. Signs follow the usual convention of a y-up plane: VLOrientation is positive when
// a, b, c turn counter-clockwise. In render pixels, y down, that is clockwise on screen; callers compare signs
// with each other, never with a fixed direction.

#include <cmath>

/// Exact sign of the orientation determinant, from the exact fallback; 0 when a coordinate is not finite.
int VLOrientationExact(const double a[2], const double b[2], const double c[2]);
/// Exact sign of the in-circle determinant, from the exact fallback; 0 when a coordinate is not finite.
int VLInCircleExact(const double a[2], const double b[2], const double c[2], const double d[2]);

namespace vl_predicates {
constexpr double kEpsilon = 0x1p-53; // half an ulp of 1: the relative error of one rounding
constexpr double kOrientationBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
constexpr double kInCircleBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;
} // namespace vl_predicates

/// The orientation determinant (b - a) x (c - a) in doubles, and whether its sign is certain.
inline double VLOrientationEstimate(const double a[2], const double b[2], const double c[2], bool& certain) {
    const double left = (b[0] - a[0]) * (c[1] - a[1]);
    const double right = (b[1] - a[1]) * (c[0] - a[0]);
    const double det = left - right;
    // Both products exactly 0 means a repeated coordinate and a determinant of exactly 0; any other value
    // within the bound may have the wrong sign.
    certain = std::fabs(det) > vl_predicates::kOrientationBound * (std::fabs(left) + std::fabs(right)) ||
              (left == 0 && right == 0);
    return det;
}

/// +1 when a, b, c turn counter-clockwise (y up), -1 clockwise, 0 when they are collinear. Exact.
inline int VLOrientation(const double a[2], const double b[2], const double c[2]) {
    bool certain;
    const double det = VLOrientationEstimate(a, b, c, certain);
    if (certain)
        return (det > 0) - (det < 0);
    return VLOrientationExact(a, b, c);
}

/// +1 when d lies strictly inside the circle through a, b, c taken counter-clockwise (y up), -1 outside, 0 on
/// it. The sign turns over with the orientation of a, b, c. Exact.
inline int VLInCircle(const double a[2], const double b[2], const double c[2], const double d[2]) {
    const double adx = a[0] - d[0], ady = a[1] - d[1];
    const double bdx = b[0] - d[0], bdy = b[1] - d[1];
    const double cdx = c[0] - d[0], cdy = c[1] - d[1];
    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double alift = adx * adx + ady * ady;
    const double blift = bdx * bdx + bdy * bdy;
    const double clift = cdx * cdx + cdy * cdy;
    const double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
    if (std::fabs(det) > vl_predicates::kInCircleBound * permanent)
        return (det > 0) - (det < 0);
    return VLInCircleExact(a, b, c, d);
}
