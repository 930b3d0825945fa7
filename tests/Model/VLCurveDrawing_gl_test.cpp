#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "GLOffscreenBuffer.h"
#include "VLCurveDrawing.h"
#include "VLCurvePickCanvas.h"
#include "VLGLCurveCanvas.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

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
