/*
 * Checks how many straight pieces a cubic Bézier segment, given in screen pixels, is cut into for
 * a tolerance and a cap. One table of segments serves the tests: the first compares exact counts,
 * and the last measures the real distance between curve and polyline by dense sampling,
 * independently of the function's own estimate. Input that gives no usable measure is tested
 * apart, with a table of its own.
 */
#include "VLBezierFlattening.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Point = std::array<double, 2>;

Point pointAt(const VLScreenBezier& b, double t) {
    const double s = 1 - t;
    Point p{};
    for (int k = 0; k < 2; ++k)
        p[k] = s * s * s * b[0][k] + 3 * s * s * t * b[1][k] + 3 * s * t * t * b[2][k] + t * t * t * b[3][k];
    return p;
}

// The projection on the piece's line is clamped to the piece, so beyond an end the distance is to
// that end: from (13, 4) to the piece (0, 0)-(10, 0), t is 1.3, clamped to 1, and the distance is
// 5. A piece of no length takes t = 0, which avoids dividing by zero.
double distanceToPiece(const Point& p, const Point& a, const Point& b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1], ll = dx * dx + dy * dy;
    const double t = ll > 0 ? std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / ll, 0.0, 1.0) : 0.0;
    return std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

/// How far the polyline through the curve's points at i / n and the curve lie apart at most, both ways (each
/// densely sampled point of one to the nearest point of the other).
double polylineDeviation(const VLScreenBezier& b, int n) {
    std::vector<Point> polyline;
    for (int i = 0; i <= n; ++i)
        polyline.push_back(pointAt(b, double(i) / n));
    std::vector<Point> curve;
    for (int i = 0; i <= 4000; ++i)
        curve.push_back(pointAt(b, i / 4000.0));
    double worst = 0;
    for (const auto& p : curve) {
        double nearest = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i + 1 < polyline.size(); ++i)
            nearest = std::min(nearest, distanceToPiece(p, polyline[i], polyline[i + 1]));
        worst = std::max(worst, nearest);
    }
    // The other direction is needed too: a piece could run where the curve does not go, though
    // every curve point has some piece near it.
    for (std::size_t i = 0; i + 1 < polyline.size(); ++i)
        for (int k = 0; k <= 50; ++k) {
            const double u = k / 50.0;
            const Point q{polyline[i][0] + u * (polyline[i + 1][0] - polyline[i][0]),
                          polyline[i][1] + u * (polyline[i + 1][1] - polyline[i][1])};
            double nearest = std::numeric_limits<double>::infinity();
            for (std::size_t j = 0; j + 1 < curve.size(); ++j)
                nearest = std::min(nearest, distanceToPiece(q, curve[j], curve[j + 1]));
            worst = std::max(worst, nearest);
        }
    return worst;
}

struct Segment {
    const char* name;
    VLScreenBezier points;
    int pieces; ///< at 0.1 pixel, at most 20
};

// In pixels.
const Segment segments[] = {
    {"straight, even handles", {{{10, 10}, {30, 30}, {50, 50}, {70, 70}}}, 1},
    {"straight, uneven handles", {{{10, 10}, {11, 11}, {69, 69}, {70, 70}}}, 1},
    {"straight side, handles on the anchors", {{{10, 10}, {10, 10}, {70, 40}, {70, 40}}}, 1},
    {"degenerate: one point", {{{50, 50}, {50, 50}, {50, 50}, {50, 50}}}, 1},
    {"tiny bump of a fifth of a pixel", {{{50, 50}, {50, 50.2}, {50.2, 50.2}, {50.2, 50}}}, 2},
    {"quarter circle of 20 pixels", {{{30, 50}, {30, 61}, {39, 70}, {50, 70}}}, 9},
    {"S bend", {{{0, 0}, {10, 8}, {20, -8}, {30, 0}}}, 14},
    {"small loop", {{{0, 0}, {10, 10}, {0, 10}, {10, 0}}}, 13},
    {"tight hairpin: anchors together, handles 40 pixels out", {{{50, 50}, {90, 50}, {90, 50}, {50, 50}}}, 18},
    {"large: 100 pixels, capped", {{{0, 0}, {0, 100}, {100, 100}, {100, 0}}}, 20},
    {"straight but overshooting its anchors", {{{10, 10}, {90, 10}, {-50, 10}, {30, 10}}}, 20},
};

TEST(VLBezierFlattening, PiecesFollowTheSegmentsSizeOnTheScreen) {
    // The curved rows agree with the usual bound, the root of 0.75 * d / tolerance rounded up, d
    // being the longer of the second differences of the control points. For the quarter circle d
    // is 9.22, so the root of 69.1 is 8.32 and gives 9. Straight rows whose handles stay between
    // the anchors need one piece however uneven the handles are; the one that overshoots does not
    // get this shortcut.
    for (const auto& s : segments)
        EXPECT_EQ(VLBezierSubdivisionsWithin(s.points, 0.1, 20), s.pieces) << s.name;

    // Rows are addressed by position, here 5 and 9, so a new segment belongs at the end of the
    // table.
    const VLScreenBezier quarter = segments[5].points;
    EXPECT_EQ(VLBezierSubdivisionsWithin(quarter, 0.5, 20), 4) << "a coarser tolerance";
    EXPECT_EQ(VLBezierSubdivisionsWithin(segments[9].points, 0.1, 5), 5) << "the cap given";
    auto scaled = [](VLScreenBezier b, double f) {
        for (auto& p : b)
            p = {p[0] * f, p[1] * f};
        return b;
    };
    // Zooming by 4 doubles the pieces (the deviation grows with the size and falls with the square of the count).
    EXPECT_EQ(VLBezierSubdivisionsWithin(scaled(quarter, 4), 0.1, 100), 17);
    // A quarter of the size halves 8.32 to 4.16, which rounds up to 5, not to half of 9.
    EXPECT_EQ(VLBezierSubdivisionsWithin(scaled(quarter, 0.25), 0.1, 20), 5);
}

TEST(VLBezierFlattening, UnmeasurableSegmentsGetTheFinestSampling) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const VLScreenBezier quarter = segments[5].points;
    // With no usable measure the answer is the cap, which errs towards too many pieces. The huge
    // segment would ask for a count far beyond an int, so it must be limited before any
    // conversion.
    struct Case {
        const char* name;
        VLScreenBezier points;
        double tolerance;
        int maxSubdivisions, expected;
    } cases[] = {
        {"not a number", {{{0, 0}, {nan, 0}, {1, 1}, {2, 0}}}, 0.1, 20, 20},
        {"infinite", {{{0, 0}, {inf, 0}, {1, 1}, {2, 0}}}, 0.1, 20, 20},
        {"huge but finite", {{{0, 0}, {0, 1e300}, {1e300, 1e300}, {1e300, 0}}}, 0.1, 20, 20},
        {"zero tolerance", quarter, 0, 20, 20},
        {"negative tolerance", quarter, -1, 20, 20},
        {"tolerance not a number", quarter, nan, 20, 20},
        {"a cap below one means one", quarter, 0.1, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VLBezierSubdivisionsWithin(c.points, c.tolerance, c.maxSubdivisions), c.expected) << c.name;
}

TEST(VLBezierFlattening, ThePolylineStaysWithinTheToleranceOfTheCurve) {
    for (double tolerance : {0.1, 0.5}) {
        for (const auto& s : segments) {
            // The cap is far above what any row needs (about 41 for the overshooting one), so the
            // tolerance alone decides the count.
            const int n = VLBezierSubdivisionsWithin(s.points, tolerance, 1000);
            EXPECT_LE(polylineDeviation(s.points, n), tolerance) << s.name << " in " << n << " pieces";
        }
    }
    // The bound is not wildly cautious: a quarter circle in half the pieces strays past the tolerance.
    const int n = VLBezierSubdivisionsWithin(segments[5].points, 0.1, 20);
    // Integer division makes 4 pieces of the 9.
    EXPECT_GT(polylineDeviation(segments[5].points, n / 2), 0.1);
}

} // namespace
