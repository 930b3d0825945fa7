#include "VLGLCurveCanvas.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

namespace {

// glOrtho's matrix, column-major.
void Ortho(double m[16], double l, double r, double b, double t, double n, double f) {
    for (int i = 0; i < 16; ++i)
        m[i] = 0;
    m[0] = 2 / (r - l), m[5] = 2 / (t - b), m[10] = -2 / (f - n);
    m[12] = -(r + l) / (r - l), m[13] = -(t + b) / (t - b), m[14] = -(f + n) / (f - n), m[15] = 1;
}

// Translation by (tx, ty) after scaling by (sx, sy), as the editor places the image rectangle.
void TranslateScale(double m[16], double tx, double ty, double sx, double sy) {
    for (int i = 0; i < 16; ++i)
        m[i] = 0;
    m[0] = sx, m[5] = sy, m[10] = 1, m[12] = tx, m[13] = ty, m[15] = 1;
}

} // namespace

// The step the canvas measures between two points is what projecting both and subtracting gives, for the
// projections the panes use (zoomed out, at 1x, zoomed in, on displays of two pixels a point).
TEST(VLScreenStepOfProjection, MatchesProjectingBothPoints) {
    struct Case {
        double left, right, bottom, top;
        double tx, ty, sx, sy;
        int viewport[4];
    };
    const Case cases[] = {
        {0, 1280, 0, 720, 0, 0, 1, 1, {0, 0, 1280, 720}},
        {-300, 1580, -200, 920, 40, 10, 1200, 700, {0, 0, 1280, 720}},
        {200, 600, 0, 400, 0, 100, 800, 400, {0, 0, 800, 800}},
        {310.5, 410.25, 120, 170, 12.5, -3, 640, 360, {0, 0, 400, 200}},
    };
    const float points[][2] = {{0, 0}, {0.25f, 0.75f}, {1, 1}, {-0.5f, 2}, {0.3f, 0.3001f}};
    for (const Case& c : cases) {
        double projection[16], modelView[16];
        Ortho(projection, c.left, c.right, c.bottom, c.top, -2, 1);
        TranslateScale(modelView, c.tx, c.ty, c.sx, c.sy);
        const auto step = VLScreenStepOfProjection(modelView, projection, c.viewport);
        ASSERT_TRUE(step.has_value()) << c.left;
        for (const auto& a : points)
            for (const auto& b : points) {
                double ax = 0, ay = 0, bx = 0, by = 0, z = 0;
                gluProject(a[0], a[1], 1.1, modelView, projection, c.viewport, &ax, &ay, &z);
                gluProject(b[0], b[1], 1.1, modelView, projection, c.viewport, &bx, &by, &z);
                const double dx = double(a[0]) - b[0], dy = double(a[1]) - b[1];
                const auto& m = *step;
                EXPECT_NEAR(m[0] * dx + m[1] * dy, ax - bx, 1e-9 * (1 + std::abs(ax - bx))) << c.left;
                EXPECT_NEAR(m[2] * dx + m[3] * dy, ay - by, 1e-9 * (1 + std::abs(ay - by))) << c.left;
            }
    }
}

TEST(VLScreenStepOfProjection, APerspectiveProjectionHasNoCommonStep) {
    double projection[16] = {}, modelView[16];
    projection[0] = projection[5] = 1, projection[10] = -1, projection[11] = -1, projection[14] = -0.2;
    TranslateScale(modelView, 0, 0, 1, 1);
    const int viewport[4] = {0, 0, 100, 100};
    EXPECT_FALSE(VLScreenStepOfProjection(modelView, projection, viewport).has_value());
}
