/*
 * Computes how many equal parameter steps draw a cubic Bézier segment as a polyline within a
 * tolerance, trying the cheap test of the handles against the chord before the bound on the second
 * derivative.
 */
#include "VLBezierFlattening.h"

#include <algorithm>
#include <cmath>

namespace {

using Point = std::array<double, 2>;

double distanceToSegment(const Point& p, const Point& a, const Point& b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double lengthSquared = dx * dx + dy * dy;
    // Clamping keeps the nearest point between a and b; when they coincide, the distance is to a.
    const double t =
        lengthSquared > 0 ? std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / lengthSquared, 0.0, 1.0) : 0.0;
    return std::hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

double secondDifference(const Point& a, const Point& b, const Point& c) {
    return std::hypot(a[0] - 2 * b[0] + c[0], a[1] - 2 * b[1] + c[1]);
}

} // namespace

int VLBezierSubdivisionsWithin(const VLScreenBezier& segment, double tolerance, int maxSubdivisions) {
    const int most = std::max(1, maxSubdivisions);
    const auto& [p0, p1, p2, p3] = segment;
    const double bend = 6 * std::max(secondDifference(p0, p1, p2), secondDifference(p1, p2, p3));
    if (!std::isfinite(bend) || !(tolerance > 0))
        return most;
    if (distanceToSegment(p1, p0, p3) <= tolerance && distanceToSegment(p2, p0, p3) <= tolerance)
        return 1;
    // bend / (8 n^2) <= tolerance
    const double needed = std::ceil(std::sqrt(bend / (8 * tolerance)));
    // Compared as a double, so a huge count is capped before the cast.
    return needed >= most ? most : std::max(1, static_cast<int>(needed));
}
