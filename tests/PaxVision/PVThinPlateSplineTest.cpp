/*
 * Drives the thin plate spline through its plain functions: create by type number, add points,
 * solve, evaluate, destroy. Types 0 and 1 carry one value per point, types 2 and 3 carry three,
 * and the caller's arrays must match. A solve covers the points added up to then; when it fails,
 * or has not yet run, evaluation gives the mean of the values instead. The small matrix and radial
 * basis helpers underneath are checked directly.
 */
#include "PVThinPlateSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace PVThinPlateSplineNS;

// The spline is given back through the function that pairs with its creation, even when a failed
// assertion leaves the test early.
struct SplineDeleter {
    void operator()(ThinPlateSplineBase* s) const { PVThinPlateSplineDestroy(s); }
};
using Spline = std::unique_ptr<ThinPlateSplineBase, SplineDeleter>;

Spline make(int type) { return Spline(PVThinPlateSplineCreate(type)); }

} // namespace

TEST(PVThinPlateSpline, CreationByType) {
    for (int type = 0; type < 4; ++type)
        EXPECT_NE(make(type), nullptr) << type;
    EXPECT_EQ(PVThinPlateSplineCreate(4), nullptr);
    EXPECT_EQ(PVThinPlateSplineCreate(-1), nullptr);
    // Destroying null must do nothing; unique_ptr skips its deleter for null, so this has to be
    // called directly.
    PVThinPlateSplineDestroy(nullptr);
}

TEST(PVThinPlateSpline, TooFewPointsGiveTheMean) {
    for (int type : {0, 1}) {
        auto s = make(type);
        const float at[2] = {5, 5};
        float v = -1;
        // Evaluation is allowed before any solve and must overwrite the -1 even without points.
        PVThinPlateSplineEvaluate(s.get(), at, &v);
        EXPECT_EQ(v, 0) << "no points";
        const float p0[2] = {0, 0}, p1[2] = {1, 0}, v0 = 2, v1 = 6;
        PVThinPlateSplineAddPoint(s.get(), p0, &v0);
        PVThinPlateSplineAddPoint(s.get(), p1, &v1);
        // A plane has three unknowns, so two points cannot settle it. The answer is then (2 + 6) /
        // 2 = 4, wherever it is asked for.
        EXPECT_FALSE(PVThinPlateSplineSolve(s.get(), 0));
        PVThinPlateSplineEvaluate(s.get(), at, &v);
        EXPECT_EQ(v, 4);
    }
}

TEST(PVThinPlateSpline, ThreePointsFixAPlane) {
    for (int type : {0, 1}) {
        auto s = make(type);
        // The values lie on 1 + x / 4 + y: (4, 0) gives 2 and (0, 2) gives 3.
        const float p[3][2] = {{0, 0}, {4, 0}, {0, 2}}, v[3] = {1, 2, 3};
        for (int i = 0; i < 3; ++i)
            PVThinPlateSplineAddPoint(s.get(), p[i], &v[i]);
        ASSERT_TRUE(PVThinPlateSplineSolve(s.get(), 0));
        for (int i = 0; i < 3; ++i) {
            float out;
            PVThinPlateSplineEvaluate(s.get(), p[i], &out);
            EXPECT_NEAR(out, v[i], 1e-4) << type;
        }
        // Affine: the value at (2, 1) is the plane's 1 + x / 4 + y.
        const float mid[2] = {2, 1};
        float out;
        PVThinPlateSplineEvaluate(s.get(), mid, &out);
        EXPECT_NEAR(out, 2.5, 1e-4);
    }
}

TEST(PVThinPlateSpline, CollinearPointsAreSingularAndAFailedSolveUnsolves) {
    auto s = make(0);
    const float p[4][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, v[4] = {1, 2, 3, 4};
    for (int i = 0; i < 3; ++i)
        PVThinPlateSplineAddPoint(s.get(), p[i], &v[i]);
    EXPECT_FALSE(PVThinPlateSplineSolve(s.get(), 0));
    const float off[2] = {0, 5};
    // A point off the line settles the plane, and the same spline can be solved again after its
    // earlier failure.
    PVThinPlateSplineAddPoint(s.get(), off, &v[3]);
    ASSERT_TRUE(PVThinPlateSplineSolve(s.get(), 0));
    // Past the size limit a solve declines, and the spline it had falls back to the mean of the values.
    double sum = 1 + 2 + 3 + 4;
    // Four points are already in, so these push the count four past the limit. Rows of 50 keep the
    // new points apart from one another, and the sum is kept in double to hold its precision over
    // the many additions.
    for (int i = 0; i < kMaxSolvedPoints; ++i) {
        const float p2[2] = {float(i % 50), float(i / 50)}, value = float(i % 7);
        PVThinPlateSplineAddPoint(s.get(), p2, &value);
        sum += value;
    }
    EXPECT_FALSE(PVThinPlateSplineSolve(s.get(), 0));
    float out;
    PVThinPlateSplineEvaluate(s.get(), off, &out);
    // The mean covers the new points as well as the four solved ones, so nothing of the earlier
    // solution is left in the answer.
    EXPECT_FLOAT_EQ(out, float(sum / (kMaxSolvedPoints + 4)));
}

TEST(PVThinPlateSpline, RegularisationSmooths) {
    const float p[5][2] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}, {5, 5}}, v[5] = {0, 0, 0, 0, 10};
    // Zero and negative values both mean exact interpolation, so the centre stays at 10. With 0.5
    // the surface may miss its points, and the four zeros around the centre pull it below 9.5.
    for (float lambda : {0.0f, -1.0f, 0.5f}) {
        auto s = make(1);
        for (int i = 0; i < 5; ++i)
            PVThinPlateSplineAddPoint(s.get(), p[i], &v[i]);
        ASSERT_TRUE(PVThinPlateSplineSolve(s.get(), lambda));
        float out;
        PVThinPlateSplineEvaluate(s.get(), p[4], &out);
        if (lambda > 0)
            EXPECT_LT(out, 9.5f);
        else
            EXPECT_NEAR(out, 10, 1e-3);
    }
}

TEST(PVThinPlateSpline, ColourSplinesReproduceTheirTriples) {
    for (int type : {2, 3}) {
        auto s = make(type);
        const float p[4][2] = {{0, 0}, {3, 1}, {1, 4}, {5, 5}};
        // Three points share a colour and the fourth differs, with other steps in each channel, so
        // channels mixed up with one another would show.
        const float v[4][3] = {{255, 128, 0}, {255, 128, 0}, {255, 128, 0}, {10, 20, 30}};
        for (int i = 0; i < 4; ++i)
            PVThinPlateSplineAddPoint(s.get(), p[i], v[i]);
        ASSERT_TRUE(PVThinPlateSplineSolve(s.get(), 0));
        for (int i = 0; i < 4; ++i) {
            float out[3];
            PVThinPlateSplineEvaluate(s.get(), p[i], out);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(out[c], v[i][c], 0.02) << type << " point " << i << " channel " << c;
        }
    }
}

TEST(PVThinPlateSpline, RadialBasisAndMatrixHelpers) {
    // At distance 0 the logarithm is minus infinity and its product with 0 would be NaN, so the
    // basis must return 0 itself.
    EXPECT_EQ(radialbasis(vec<float, 2>{{1, 1}}, vec<float, 2>{{1, 1}}), 0);
    // The offset (3, 4) has length 5, and the basis is the squared length times its natural
    // logarithm.
    EXPECT_FLOAT_EQ(radialbasis(vec<double, 2>{{0, 0}}, vec<double, 2>{{3, 4}}), 25 * std::log(5.0f));
    matrix<double> m(2, 2);
    m(0, 0) = 2, m(0, 1) = 1, m(1, 0) = 0, m(1, 1) = 4;
    // The matrix is replaced by its inverse. The determinant is 8, so the upper right entry
    // becomes -1 / 8 = -0.125.
    ASSERT_TRUE(invert(m));
    EXPECT_DOUBLE_EQ(m(0, 0), 0.5);
    EXPECT_DOUBLE_EQ(m(0, 1), -0.125);
    EXPECT_DOUBLE_EQ(m(1, 1), 0.25);
    matrix<float> a(1, 2), b(2, 1);
    a(0, 0) = 1, a(0, 1) = 2, b(0, 0) = 3, b(1, 0) = 4;
    // A row times a column leaves a single entry: 1 * 3 + 2 * 4 = 11.
    EXPECT_EQ(multiply(a, b)(0, 0), 11);
}
