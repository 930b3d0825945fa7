/*
 * Checks the fitting of a rotation, uniform scale and shift to point pairs, together with the
 * small 3 × 3 solver, inverse and matrix class. The matcher collects pairs until they are removed
 * and evaluates them all on request. Failure is reported by a false or null result, except for a
 * missing matrix operand, which raises an exception. Most expected values follow from simple
 * shapes that can be worked out by hand.
 */
#include "NSException.h"
#include "YKAffineMatcher.h"
#include "YKGeometry.h"
#include "YKMatrix3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

/// Angle difference folded into (-pi, pi], so that pi and -pi compare equal.
double angleDifference(double a, double b) {
    // The difference between pi and -pi is 2 pi, which std::remainder reduces to 0, so either sign
    // of a half turn is accepted.
    return std::remainder(a - b, 2 * pi);
}

TEST(YKAffineMatcher, RecoversKnownSimilarities) {
    struct Case {
        double angle, scale, tx, ty;
    };
    const Case cases[] = {{0, 1, 0, 0},       {0, 2.5, -3, 7},      {pi / 2, 1, 0, 0},  {pi / 2, 0.5, 10, -4},
                          {pi, 3, 1.25, 2.5}, {-pi / 2, 1.7, 0, 9}, {0.61, 1.1, -2, -2}};
    const double sources[][2] = {{0, 0}, {4, 1}, {3, 5}, {-2, 3}, {1, -1}};
    for (const Case& c : cases) {
        YKAffineMatcher matcher;
        for (const auto& s : sources) {
            // Each destination is the source turned counter-clockwise, scaled and then shifted. No
            // noise is added, so the fit must return the inputs to within rounding.
            const double d[2] = {c.scale * (std::cos(c.angle) * s[0] - std::sin(c.angle) * s[1]) + c.tx,
                                 c.scale * (std::sin(c.angle) * s[0] + std::cos(c.angle) * s[1]) + c.ty};
            matcher.addPointWithSourceCoords(s, d);
        }
        _YKAffineTransform2 t;
        ASSERT_TRUE(matcher.evalAffineTranform(&t));
        EXPECT_NEAR(angleDifference(t.angle, c.angle), 0, 1e-9) << "angle " << c.angle;
        EXPECT_NEAR(t.scale, c.scale, 1e-9) << "angle " << c.angle;
        EXPECT_NEAR(t.translation[0], c.tx, 1e-9) << "angle " << c.angle;
        EXPECT_NEAR(t.translation[1], c.ty, 1e-9) << "angle " << c.angle;
    }
}

TEST(YKAffineMatcher, QuarterTurnOfTwoPairsIsARotationNotATranslation) {
    YKAffineMatcher matcher;
    // The source segment (1, 0) becomes (0, 2), twice as long and turned by a quarter. The shift
    // is where the origin lands, (10, 10), and not the distance between the midpoints, which would
    // be (9.5, 11).
    const double s0[2] = {0, 0}, d0[2] = {10, 10}, s1[2] = {1, 0}, d1[2] = {10, 12};
    matcher.addPointWithSourceCoords(s0, d0);
    matcher.addPointWithSourceCoords(s1, d1);
    _YKAffineTransform2 t;
    ASSERT_TRUE(matcher.evalAffineTranform(&t));
    EXPECT_DOUBLE_EQ(t.scale, 2);
    EXPECT_NEAR(t.angle, pi / 2, 1e-12);
    EXPECT_NEAR(t.translation[0], 10, 1e-12);
    EXPECT_NEAR(t.translation[1], 10, 1e-12);
}

TEST(YKAffineMatcher, SmallAndDegenerateInputs) {
    _YKAffineTransform2 t;
    YKAffineMatcher matcher;
    EXPECT_FALSE(matcher.evalAffineTranform(nullptr));
    EXPECT_FALSE(matcher.evalAffineTranform(&t)); // no pairs

    const double a[2] = {0, 0}, b[2] = {1, 0}, c[2] = {1, 1};
    matcher.addPointWithSourceCoords(a, a);
    // The point (1, 0) goes to (1, 1), whose length is the square root of 2 and whose direction is
    // 45 degrees.
    matcher.addPointWithSourceCoords(b, c);
    ASSERT_TRUE(matcher.evalAffineTranform(&t));
    EXPECT_DOUBLE_EQ(t.scale, std::sqrt(2.0));
    EXPECT_NEAR(t.angle, pi / 4, 1e-12);
    EXPECT_NEAR(t.translation[0], 0, 1e-12);
    EXPECT_NEAR(t.translation[1], 0, 1e-12);
    EXPECT_EQ(t.bounds[0], 0);
    EXPECT_EQ(t.bounds[1], 0);
    EXPECT_EQ(t.bounds[2], 1);
    // This bound cannot come from the sources alone, since both have y = 0; the destination (1, 1)
    // has to be included.
    EXPECT_EQ(t.bounds[3], 1);

    matcher.removeAllPoints();
    const double s[2] = {2, 3}, d[2] = {7, -1};
    // One pair fixes only a shift, here (7 - 2, -1 - 3) = (5, -4), so scale and angle keep their
    // neutral values.
    matcher.addPointWithSourceCoords(s, d);
    ASSERT_TRUE(matcher.evalAffineTranform(&t));
    EXPECT_EQ(t.scale, 1);
    EXPECT_EQ(t.angle, 0);
    EXPECT_DOUBLE_EQ(t.translation[0], 5);
    EXPECT_DOUBLE_EQ(t.translation[1], -4);

    matcher.removeAllPoints(); // coinciding sources: no length to scale by, no direction to turn by
    const double d2[2] = {4, 4};
    matcher.addPointWithSourceCoords(s, d);
    matcher.addPointWithSourceCoords(s, d2);
    ASSERT_TRUE(matcher.evalAffineTranform(&t));
    EXPECT_EQ(t.scale, 1);
    EXPECT_EQ(t.angle, 0);
}

TEST(YKSignedAngleBetweenVectors, SignAndDegenerateVectors) {
    struct Case {
        double u[2], v[2], angle;
    };
    // The angle is positive when the turn from u to v is counter-clockwise. Opposite vectors give
    // pi with a plus sign, and a zero vector, which has no direction, gives 0.
    const Case cases[] = {{{1, 0}, {0, 1}, pi / 2}, {{0, 1}, {1, 0}, -pi / 2}, {{1, 0}, {-1, 0}, pi},
                          {{0, 0}, {1, 0}, 0},      {{2, 2}, {3, 3}, 0},       {{1, 0}, {1, -1}, -pi / 4}};
    for (const Case& c : cases)
        EXPECT_NEAR(YKSignedAngleBetweenVectors(c.u, c.v), c.angle, 1e-12);
}

TEST(YKSolve3x3, PivotsAndSingularMatrices) {
    // The first element is 0, so elimination without exchanging rows would divide by zero. The
    // matrix swaps the first two unknowns, which turns (2, 3, 4) into (3, 2, 4).
    const double A[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1}, b[3] = {2, 3, 4};
    double x[3] = {-1, -1, -1};
    ASSERT_TRUE(YKSolve3x3(x, A, b));
    EXPECT_EQ(x[0], 3);
    EXPECT_EQ(x[1], 2);
    EXPECT_EQ(x[2], 4);

    // The first two rows are equal, so no unique solution exists. The solver must then leave the
    // output as it was, which the starting values of 9 make visible.
    const double singular[9] = {1, 2, 3, 1, 2, 3, 0, 1, 1};
    double untouched[3] = {9, 9, 9};
    EXPECT_FALSE(YKSolve3x3(untouched, singular, b));
    EXPECT_EQ(untouched[0], 9);
    EXPECT_EQ(YKMatrix3::matrixFrom(singular)->inverseMatrix(), nullptr);
}

TEST(YKInvert3x3, InPlaceGivesTheSameInverse) {
    const double M[9] = {2, 1, 0, -1, 3, 2, 0.5, 0, 4};
    double separate[9], inPlace[9];
    std::copy(M, M + 9, inPlace);
    ASSERT_TRUE(YKInvert3x3(separate, M));
    // Input and output are the same array, so the function must not read an element after
    // overwriting it. The separate result serves as the reference; the determinant is 29, far from
    // singular.
    ASSERT_TRUE(YKInvert3x3(inPlace, inPlace));
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(inPlace[i], separate[i]) << i;
    // M x inverse = identity
    YKMatrix3 m(M);
    auto product = m.matrixByPostMultiplyingWith(m.inverseMatrix().get());
    // The diagonal elements sit at indexes 0, 4 and 8, the multiples of 4.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(product->getValues()[i], i % 4 == 0 ? 1 : 0, 1e-12) << i;
}

TEST(YKMatrix3, IdentityAndMissingOperand) {
    YKMatrix3 m;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m.getValues()[i], i % 4 == 0 ? 1 : 0);
    // The exception is caught by hand because its name and reason are both compared, which
    // EXPECT_THROW alone would not do.
    try {
        m.matrixByPostMultiplyingWith(nullptr);
        FAIL() << "no exception";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), NSInvalidArgumentException);
        EXPECT_EQ(e.reason(), "b==nil");
    }
}

} // namespace
