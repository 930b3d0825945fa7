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

/// The OpenGL canvas with one of its choices overridden: every element a primitive of its own, as in a selection
/// pass, or every Bézier segment in the fixed 20 pieces, as before the pieces followed the screen. Counts the
/// vertices drawn.
class OverridingCanvas final : public VLCurveCanvas {
public:
    enum Override { nothing, onePrimitivePerElement, fixedPieces };
    OverridingCanvas(VLGLCurveCanvas& gl, Override what) : gl_(gl), what_(what) {}
    int vertices = 0;

    void setColor(float r, float g, float b, float a) override { gl_.setColor(r, g, b, a); }
    void setLineWidth(float width) override { gl_.setLineWidth(width); }
    void setPointSize(float size) override { gl_.setPointSize(size); }
    bool isLineStippleEnabled() override { return gl_.isLineStippleEnabled(); }
    void setLineStippleEnabled(bool enabled) override { gl_.setLineStippleEnabled(enabled); }
    void setLineStipplePattern(int factor, uint16_t pattern) override { gl_.setLineStipplePattern(factor, pattern); }
    void begin(unsigned primitive) override { gl_.begin(primitive); }
    void vertex(double x, double y, double z) override {
        ++vertices;
        gl_.vertex(x, y, z);
    }
    void end() override { gl_.end(); }
    void edgeFlag(bool boundary) override { gl_.edgeFlag(boundary); }
    void pushName(uint32_t name) override { gl_.pushName(name); }
    void popName() override { gl_.popName(); }
    void loadName(uint32_t name) override { gl_.loadName(name); }
    bool namesEachPrimitive() const override { return what_ == onePrimitivePerElement || gl_.namesEachPrimitive(); }
    bool areApartOnScreen(const std::array<float, 2>& a, const std::array<float, 2>& b, double z,
                          double points) const override {
        return gl_.areApartOnScreen(a, b, z, points);
    }
    int subdivisionsForSegment(const std::array<std::array<float, 2>, 4>& controlPoints, double z) const override {
        return what_ == fixedPieces ? VLCurveMaxSegmentSubdivisions : gl_.subdivisionsForSegment(controlPoints, z);
    }

private:
    VLGLCurveCanvas& gl_;
    Override what_;
};

/// A closed Bézier curve of nine vertices on a circle of radius 0.3 about the centre.
VLCurveDrawingInput circleCurve() {
    VLCurveDrawingInput curve;
    for (int k = 0; k < 9; ++k) {
        const double a = 6.2831853 * k / 9;
        for (int i = 0; i < 3; ++i)
            curve.points.push_back(
                {float(0.5 + 0.3 * std::cos(a + 0.1 * (i - 1))), float(0.5 + 0.3 * std::sin(a + 0.1 * (i - 1)))});
    }
    curve.bezier = true;
    curve.closed = true;
    return curve;
}

/// Binds `target` (`size` pixels square) cleared to a dark blue of `alpha`, over the unit square, for smoothed,
/// blended lines and points as the editor draws them.
void startSmoothedDrawing(GLOffscreenBuffer& target, int size, float alpha) {
    target.bind();
    glViewport(0, 0, size, size);
    glClearColor(0.1f, 0.2f, 0.3f, alpha);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    setOrtho();
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

TEST(VLCurveDrawingGL, JoinedPrimitivesDrawTheSamePixels) {
    // Smoothed, blended lines and points, as the editor draws them, where overlaps show any change of order.
    VLCurveDrawingInput curve = circleCurve();
    curve.selected = true;
    curve.selectedPoint = 7;
    curve.keyframe = {false, true, false, false, false, false, false, true};
    auto context = EGLOffscreenContext::create();
    GLOffscreenBuffer target(context, side, side);
    auto draw = [&](bool onePerElement) {
        std::vector<uint8_t> pixels(side * side * 4);
        GLContextGuard guard(*context);
        startSmoothedDrawing(target, side, 0.5f);
        {
            VLGLCurveCanvas gl(*context);
            EXPECT_FALSE(gl.namesEachPrimitive()) << "render mode";
            OverridingCanvas separate(gl, OverridingCanvas::onePrimitivePerElement);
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

TEST(VLCurveDrawingGL, SegmentsAreCutByTheirSizeOnTheScreen) {
    using Segment = std::array<std::array<float, 2>, 4>;
    struct Case {
        const char* name;
        Segment points;
        std::array<int, 3> pieces; ///< zoomed out to a third, at 100 pixels a unit, zoomed in four times
    } cases[] = {
        {"straight", {{{0.1f, 0.1f}, {0.3f, 0.3f}, {0.5f, 0.5f}, {0.7f, 0.7f}}}, {1, 1, 1}},
        {"degenerate", {{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}}, {1, 1, 1}},
        {"tiny", {{{0.5f, 0.5f}, {0.5f, 0.502f}, {0.502f, 0.502f}, {0.502f, 0.5f}}}, {1, 2, 3}},
        {"quarter circle", {{{0.3f, 0.5f}, {0.3f, 0.61f}, {0.39f, 0.7f}, {0.5f, 0.7f}}}, {5, 9, 17}},
        {"tight hairpin", {{{0.5f, 0.5f}, {0.85f, 0.5f}, {0.85f, 0.5f}, {0.5f, 0.5f}}}, {10, 17, 20}},
        {"large", {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}, {19, 20, 20}},
    };
    struct View {
        double left, right; ///< of the unit square, on both axes
        float pixelsPerPoint;
    } views[] = {{-1, 2, 1}, {0, 1, 1}, {0.375, 0.625, 1}, {0.375, 0.625, 2}};
    auto context = EGLOffscreenContext::create();
    GLOffscreenBuffer target(context, side, side);
    GLContextGuard guard(*context);
    target.bind();
    glViewport(0, 0, side, side);
    for (std::size_t v = 0; v < std::size(views); ++v) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(views[v].left, views[v].right, views[v].left, views[v].right, -2, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The viewport counts device pixels already: a display of two pixels per point changes nothing here.
        const VLGLCurveCanvas canvas(*context, views[v].pixelsPerPoint);
        for (const auto& c : cases)
            EXPECT_EQ(canvas.subdivisionsForSegment(c.points, 1.1), c.pieces[std::min<std::size_t>(v, 2)])
                << c.name << " in view " << v;
    }
    // Picking cuts every segment alike, whatever the zoom: its hits must not depend on it.
    std::vector<GLuint> names(64);
    glSelectBuffer(static_cast<GLsizei>(names.size()), names.data());
    glRenderMode(GL_SELECT);
    {
        const VLGLCurveCanvas selecting(*context);
        for (const auto& c : cases)
            EXPECT_EQ(selecting.subdivisionsForSegment(c.points, 1.1), 20) << c.name << " when picking";
    }
    glRenderMode(GL_RENDER);
}

TEST(VLCurveDrawingGL, DashesAreAsLongInPointsOnEveryDisplay) {
    struct Case {
        float pixelsPerPoint;
        int factor;
        GLint repeat; ///< in device pixels
    } cases[] = {
        {1, 1, 1}, {2, 1, 2}, {2, 3, 6}, {1.25f, 1, 1}, {1.5f, 1, 2}, {3, 100, 256}, {0, 1, 1}, {2, 0, 1},
    };
    auto context = EGLOffscreenContext::create();
    GLContextGuard guard(*context);
    for (const Case& c : cases) {
        VLGLCurveCanvas canvas(*context, c.pixelsPerPoint);
        canvas.setLineWidth(2);
        canvas.setLineStipplePattern(c.factor, 0x3333);
        GLint repeat = 0, pattern = 0;
        GLfloat width = 0;
        glGetIntegerv(GL_LINE_STIPPLE_REPEAT, &repeat);
        glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &pattern);
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_EQ(repeat, c.repeat) << c.pixelsPerPoint << " pixels a point, factor " << c.factor;
        EXPECT_EQ(pattern, 0x3333);
        // The line widens by the same ratio, so a dash keeps its length in line widths.
        EXPECT_FLOAT_EQ(width, 2 * std::max(c.pixelsPerPoint, 1.0f)) << c.pixelsPerPoint;
    }
}

TEST(VLCurveDrawingGL, ScreenSampledCurvesLookLikeTheFixedSampling) {
    // Two curves of the editor's widths, the selected one with a handle line and keyframe marks.
    VLCurveDrawingInput selected = circleCurve();
    selected.selected = true;
    selected.selectedPoint = 7;
    selected.keyframe = {false, true, false, false, true};
    VLCurveDrawingInput plain = circleCurve();
    for (auto& p : plain.points)
        p = {0.5f + 0.6f * (p[0] - 0.5f), 0.5f + 0.6f * (p[1] - 0.5f)};
    constexpr int size = 300;
    auto context = EGLOffscreenContext::create();
    GLOffscreenBuffer target(context, size, size);
    int vertices[2] = {}; // screen-sampled, fixed
    auto draw = [&](bool fixed) {
        std::vector<uint8_t> pixels(size * size * 4);
        GLContextGuard guard(*context);
        startSmoothedDrawing(target, size, 1);
        {
            VLGLCurveCanvas gl(*context);
            OverridingCanvas canvas(gl, fixed ? OverridingCanvas::fixedPieces : OverridingCanvas::nothing);
            VLDrawCurveOutline(canvas, plain, VLCurveDrawingStyle());
            VLDrawCurveOutline(canvas, selected, VLCurveDrawingStyle());
            vertices[fixed] = canvas.vertices;
        }
        glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    const auto fixed = draw(true);
    const auto screen = draw(false);
    EXPECT_LT(vertices[false], vertices[true] * 4 / 5) << "fewer pieces";

    // Not byte for byte the same: the pieces run up to a tenth of a pixel from the fixed ones, which moves the
    // shade of a smoothed line's edge pixels a little; and where two pieces of a strip meet, their smoothed ends
    // overlap and blend twice, so an edge pixel at a joint, now at other places, may differ by up to half a shade.
    // What must hold: the same ink in all (to 1 %; half a pixel of tolerance would already add 1.5 %), nothing
    // drawn where the fixed sampling left the background (beyond a neighbouring pixel), and few pixels that differ
    // by more than a fifth of full scale.
    const uint8_t* background = &fixed[0]; // a corner
    auto ink = [&](const std::vector<uint8_t>& pixels, int x, int y) {
        const uint8_t* p = &pixels[(y * size + x) * 4];
        return std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) + std::abs(p[2] - background[2]);
    };
    long inkFixed = 0, inkScreen = 0;
    int drawn = 0, farApart = 0, stray = 0;
    for (int y = 1; y + 1 < size; ++y)
        for (int x = 1; x + 1 < size; ++x) {
            inkFixed += ink(fixed, x, y);
            inkScreen += ink(screen, x, y);
            drawn += ink(fixed, x, y) > 0;
            int difference = 0;
            for (int k = 0; k < 3; ++k)
                difference =
                    std::max(difference, std::abs(fixed[(y * size + x) * 4 + k] - screen[(y * size + x) * 4 + k]));
            farApart += difference > 51;
            bool nearFixedInk = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    nearFixedInk = nearFixedInk || ink(fixed, x + dx, y + dy) > 0;
            stray += ink(screen, x, y) > 0 && !nearFixedInk;
        }
    EXPECT_GT(drawn, 1000);
    EXPECT_NEAR(double(inkScreen) / double(inkFixed), 1, 0.01);
    EXPECT_EQ(stray, 0);
    EXPECT_LT(farApart, drawn / 50) << drawn << " pixels drawn";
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
