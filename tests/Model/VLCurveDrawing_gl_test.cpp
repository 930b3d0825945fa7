#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "GLOffscreenBuffer.h"
#include "VLCurveDrawing.h"
#include "VLCurvePickCanvas.h"
#include "VLGLCurveCanvas.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int side = 100;

std::vector<VLCoords> closedSquare() {
    std::vector<VLCoords> points;
    for (VLCoords a : {VLCoords{0.2f, 0.2f}, VLCoords{0.8f, 0.2f}, VLCoords{0.8f, 0.8f}, VLCoords{0.2f, 0.8f}})
        for (int i = 0; i < 3; ++i)
            points.push_back(a);
    return points;
}

void drawScene(VLCurveCanvas& canvas) {
    VLCurveDrawingInput curve;
    curve.points = closedSquare();
    curve.bezier = true;
    curve.closed = true;
    curve.selected = true;
    curve.selectedPoint = 4;
    canvas.pushName(3);
    VLDrawCurveMatte(canvas, VLCurveRenderMaskCurves, true, curve.points, true, VLCurveDrawingStyle());
    VLDrawCurveOutline(canvas, curve, VLCurveDrawingStyle());
    canvas.popName();
}

void setOrtho() {
    glOrtho(0, 1, 0, 1, -2, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

TEST(VLCurveDrawingGL, CpuPickingWritesTheSelectionBufferOfTheDriver) {
    auto context = EGLOffscreenContext::create();
    GLOffscreenBuffer target(context, side, side);
    VLPickProjection projection;
    projection.nearPlane = -2;
    projection.viewportWidth = side;
    projection.viewportHeight = side;
    // On an anchor, on a segment, inside the matte only, and on nothing at all (outside the viewport's curve).
    for (auto [x, y] : {std::pair{80.0, 20.0}, std::pair{50.0, 20.0}, std::pair{50.0, 50.0}, std::pair{5.0, 95.0}}) {
        std::vector<GLuint> driver(1024);
        GLint driverHits = 0;
        {
            GLContextGuard guard(*context);
            target.bind();
            glSelectBuffer(static_cast<GLsizei>(driver.size()), driver.data());
            glRenderMode(GL_SELECT);
            glInitNames();
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            GLint viewport[4] = {0, 0, side, side};
            gluPickMatrix(x, y, 7, 7, viewport);
            setOrtho();
            VLGLCurveCanvas canvas(*context);
            drawScene(canvas);
            driverHits = glRenderMode(GL_RENDER);
        }
        VLCurvePickCanvas cpu(projection, x, y, 7, 7);
        drawScene(cpu);
        const int cpuHits = cpu.finish();
        ASSERT_EQ(cpuHits, driverHits) << x << ", " << y;
        if (x == 80.0) {
            EXPECT_GE(cpuHits, 3) << "matte, segments and anchor under the corner";
        }
        const auto& buffer = cpu.buffer();
        std::size_t at = 0;
        for (int h = 0; h < cpuHits; ++h) {
            const uint32_t n = buffer[at];
            ASSERT_EQ(driver[at], n);
            EXPECT_NEAR(double(driver[at + 1]), double(buffer[at + 1]), 1e-5 * 4294967295.0) << "min depth";
            EXPECT_NEAR(double(driver[at + 2]), double(buffer[at + 2]), 1e-5 * 4294967295.0) << "max depth";
            for (uint32_t i = 0; i < n; ++i)
                EXPECT_EQ(driver[at + 3 + i], buffer[at + 3 + i]) << "record " << h << " name " << i;
            at += 3 + n;
        }
    }
}

TEST(VLCurveDrawingGL, MatteExportFillsTheCurveInWhite) {
    auto context = EGLOffscreenContext::create();
    GLOffscreenBuffer target(context, side, side);
    std::vector<uint8_t> pixels(side * side * 4);
    {
        GLContextGuard guard(*context);
        target.bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        setOrtho();
        glEnable(GL_LINE_STIPPLE);
        {
            VLGLCurveCanvas canvas(*context);
            EXPECT_TRUE(canvas.contextWasCurrent());
            VLDrawCurveMatte(canvas, VLCurveRenderMaskCurves | VLCurveRenderMaskMatte, false, closedSquare(), true,
                             VLCurveDrawingStyle());
            VLCurveDrawingInput curve;
            curve.points = closedSquare();
            curve.bezier = true;
            curve.closed = true;
            curve.reference = true;
            VLDrawCurveOutline(canvas, curve, VLCurveDrawingStyle());
        }
        EXPECT_TRUE(glIsEnabled(GL_LINE_STIPPLE)) << "stipple state restored";
        glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    auto pixel = [&](int x, int y) { return &pixels[(y * side + x) * 4]; };
    EXPECT_EQ(pixel(50, 50)[0], 255);
    EXPECT_EQ(pixel(50, 50)[2], 255);
    EXPECT_EQ(pixel(5, 5)[0], 0);
    EXPECT_EQ(pixel(95, 50)[0], 0);
}

/// The OpenGL canvas made to keep every element a primitive of its own, as in a selection pass.
class OnePrimitivePerElement final : public VLCurveCanvas {
public:
    explicit OnePrimitivePerElement(VLGLCurveCanvas& gl) : gl_(gl) {}
    void setColor(float r, float g, float b, float a) override { gl_.setColor(r, g, b, a); }
    void setLineWidth(float width) override { gl_.setLineWidth(width); }
    void setPointSize(float size) override { gl_.setPointSize(size); }
    bool isLineStippleEnabled() override { return gl_.isLineStippleEnabled(); }
    void setLineStippleEnabled(bool enabled) override { gl_.setLineStippleEnabled(enabled); }
    void setLineStipplePattern(int factor, uint16_t pattern) override { gl_.setLineStipplePattern(factor, pattern); }
    void begin(unsigned primitive) override { gl_.begin(primitive); }
    void vertex(double x, double y, double z) override { gl_.vertex(x, y, z); }
    void end() override { gl_.end(); }
    void edgeFlag(bool boundary) override { gl_.edgeFlag(boundary); }
    void pushName(uint32_t name) override { gl_.pushName(name); }
    void popName() override { gl_.popName(); }
    void loadName(uint32_t name) override { gl_.loadName(name); }
    bool namesEachPrimitive() const override { return true; }

private:
    VLGLCurveCanvas& gl_;
};

TEST(VLCurveDrawingGL, JoinedPrimitivesDrawTheSamePixels) {
    // Smoothed, blended lines and points, as the editor draws them, where overlaps show any change of order.
    VLCurveDrawingInput curve;
    for (int k = 0; k < 9; ++k) {
        const double a = 6.2831853 * k / 9;
        for (int i = 0; i < 3; ++i)
            curve.points.push_back(
                {float(0.5 + 0.3 * std::cos(a + 0.1 * (i - 1))), float(0.5 + 0.3 * std::sin(a + 0.1 * (i - 1)))});
    }
    curve.bezier = true;
    curve.closed = true;
    curve.selected = true;
    curve.selectedPoint = 7;
    curve.keyframe = {false, true, false, false, false, false, false, true};
    auto context = EGLOffscreenContext::create();
    GLOffscreenBuffer target(context, side, side);
    auto draw = [&](bool onePerElement) {
        std::vector<uint8_t> pixels(side * side * 4);
        GLContextGuard guard(*context);
        target.bind();
        glClearColor(0.1f, 0.2f, 0.3f, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        setOrtho();
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_POINT_SMOOTH);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        {
            VLGLCurveCanvas gl(*context);
            EXPECT_FALSE(gl.namesEachPrimitive()) << "render mode";
            OnePrimitivePerElement separate(gl);
            VLDrawCurveOutline(onePerElement ? static_cast<VLCurveCanvas&>(separate) : gl, curve,
                               VLCurveDrawingStyle());
        }
        glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return pixels;
    };
    const auto separate = draw(true);
    const auto joined = draw(false);
    ASSERT_EQ(separate.size(), joined.size());
    std::size_t differing = 0, drawn = 0;
    for (std::size_t i = 0; i < joined.size(); i += 4) {
        differing += !std::equal(&joined[i], &joined[i] + 4, &separate[i]);
        drawn += joined[i] != 25; // the clear colour's red
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(drawn, 100u) << "the curve was drawn";

    GLContextGuard guard(*context);
    std::vector<GLuint> names(64);
    glSelectBuffer(static_cast<GLsizei>(names.size()), names.data());
    glRenderMode(GL_SELECT);
    EXPECT_TRUE(VLGLCurveCanvas(*context).namesEachPrimitive()) << "selection mode";
    glRenderMode(GL_RENDER);
}

TEST(VLCurveDrawingGL, CanvasRestoresTheCallersContext) {
    auto first = EGLOffscreenContext::create();
    auto second = EGLOffscreenContext::create();
    GLContextGuard outer(*first);
    {
        VLGLCurveCanvas canvas(*second);
        EXPECT_FALSE(canvas.contextWasCurrent());
        EXPECT_EQ(GLContext::current(), second.get());
    }
    EXPECT_EQ(GLContext::current(), first.get());
}

} // namespace
