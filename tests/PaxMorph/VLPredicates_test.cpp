// The mesh predicates against determinants evaluated in rational arithmetic, on inputs chosen so close to
// collinear or co-circular that a plain double evaluation often gets the sign wrong.

#include "VLPredicates.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

int sign(const mpq_class& value) {
    return sgn(value);
}

int rationalOrientation(const double a[2], const double b[2], const double c[2]) {
    const mpq_class bx = mpq_class(b[0]) - a[0], by = mpq_class(b[1]) - a[1];
    const mpq_class cx = mpq_class(c[0]) - a[0], cy = mpq_class(c[1]) - a[1];
    return sign(bx * cy - by * cx);
}

int rationalInCircle(const double a[2], const double b[2], const double c[2], const double d[2]) {
    mpq_class m[3][3];
    const double* rows[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        m[i][0] = mpq_class(rows[i][0]) - d[0];
        m[i][1] = mpq_class(rows[i][1]) - d[1];
        m[i][2] = m[i][0] * m[i][0] + m[i][1] * m[i][1];
    }
    const mpq_class det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                          m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                          m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    return sign(det);
}

int plainOrientation(const double a[2], const double b[2], const double c[2]) {
    const double det = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    return (det > 0) - (det < 0);
}

/// x moved by `steps` units in the last place.
double ulps(double x, int steps) {
    for (; steps > 0; --steps)
        x = std::nextafter(x, INFINITY);
    for (; steps < 0; ++steps)
        x = std::nextafter(x, -INFINITY);
    return x;
}

TEST(VLPredicates, ExactCasesGiveZeroAndTheirSigns) {
    const double origin[2] = {0, 0}, east[2] = {1, 0}, north[2] = {0, 1}, far[2] = {1e300, 0};
    EXPECT_EQ(VLOrientation(origin, east, north), 1); // counter-clockwise with y up
    EXPECT_EQ(VLOrientation(origin, north, east), -1);
    EXPECT_EQ(VLOrientation(origin, east, far), 0);
    const double onLine[2] = {0.1 * 3, 0.3}, diagonal[2] = {0.3, 0.3};
    EXPECT_EQ(VLOrientation(origin, diagonal, onLine), rationalOrientation(origin, diagonal, onLine));

    // Points of a circle of radius 65 about (320, 240): all of them exactly co-circular.
    const double centre[2] = {320, 240};
    const double P[4][2] = {{320 + 16, 240 + 63}, {320 - 25, 240 + 60}, {320 - 56, 240 - 33}, {320 + 39, 240 - 52}};
    EXPECT_EQ(VLInCircle(P[0], P[1], P[2], P[3]), 0);
    EXPECT_EQ(VLInCircle(P[0], P[1], P[2], centre), VLOrientation(P[0], P[1], P[2]));
    EXPECT_EQ(VLInCircle(P[2], P[1], P[0], centre), VLOrientation(P[2], P[1], P[0]));
    const double outside[2] = {320 + 66, 240};
    EXPECT_EQ(VLInCircle(P[0], P[1], P[2], outside), -VLOrientation(P[0], P[1], P[2]));

    const double nan[2] = {NAN, 0};
    EXPECT_EQ(VLOrientation(origin, east, nan), 0);
    EXPECT_EQ(VLInCircle(origin, east, north, nan), 0);
}

TEST(VLPredicates, NearlyDegenerateInputsAgreeWithRationalArithmetic) {
    std::mt19937 random(25);
    std::uniform_real_distribution<double> coordinate(-1000, 3000), unit(0, 1), angle(0, 2 * M_PI);
    std::uniform_int_distribution<int> steps(-4, 4);
    int plainWrong = 0, zeros = 0;
    for (int i = 0; i < 20000; ++i) {
        // Orientation: c on the line through a and b as far as doubles allow, then a few ulps off it.
        // Every fourth case has whole coordinates and a whole t, so that c starts exactly on the line.
        const bool whole = i % 4 == 0;
        auto pick = [&] { return whole ? std::round(coordinate(random)) : coordinate(random); };
        const double a[2] = {pick(), pick()}, b[2] = {pick(), pick()};
        const double t = whole ? std::round(unit(random) * 4 - 1) : unit(random) * 3 - 1;
        const double c[2] = {ulps(a[0] + t * (b[0] - a[0]), steps(random)),
                             ulps(a[1] + t * (b[1] - a[1]), steps(random))};
        const int expected = rationalOrientation(a, b, c);
        ASSERT_EQ(VLOrientation(a, b, c), expected) << i;
        ASSERT_EQ(VLOrientation(b, c, a), expected) << i;
        plainWrong += plainOrientation(a, b, c) != expected;
        zeros += expected == 0;

        // In-circle: four points of one circle as far as doubles allow, the last a few ulps off.
        const double centre[2] = {coordinate(random), coordinate(random)}, radius = 1 + unit(random) * 2000;
        double P[4][2];
        for (auto& p : P) {
            const double phi = angle(random);
            p[0] = centre[0] + radius * std::cos(phi);
            p[1] = centre[1] + radius * std::sin(phi);
        }
        P[3][0] = ulps(P[3][0], steps(random));
        P[3][1] = ulps(P[3][1], steps(random));
        ASSERT_EQ(VLInCircle(P[0], P[1], P[2], P[3]), rationalInCircle(P[0], P[1], P[2], P[3])) << i;
    }
    // The inputs were hard: a plain evaluation misjudged many of them, and some were exactly collinear.
    EXPECT_GT(plainWrong, 100);
    EXPECT_GT(zeros, 10);
}

} // namespace
