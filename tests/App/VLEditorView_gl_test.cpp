// The editor pane's passes on an offscreen context: what a display pass leaves in the framebuffer, the
// coordinate conversions on its saved matrices and the selection pass's hits.
#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "GLOffscreenBuffer.h"
#include "NSBitmapImageRep.h"
#include "PMContextPool.h"
#include "PMTexture.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLEditorViewRendering.h"
#include "VLMorphTarget.h"
#include "VLPoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using RGBA = std::array<int, 4>;

/// `w` x `h` pixels, the top half red and the bottom half blue; with `transparentRight`, the right half is
/// fully transparent.
std::shared_ptr<NSBitmapImageRep> twoColourPicture(int w, int h, bool transparentRight = false) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            const bool top = y < h / 2;
            if (transparentRight && x >= w / 2)
                p[0] = p[1] = p[2] = p[3] = 0;
            else
                p[0] = 255, p[1] = top ? 255 : 0, p[2] = 0, p[3] = top ? 0 : 255;
        }
    return rep;
}

/// A document whose selected target shows a 40 x 20 two-colour picture at the render size 800 x 400 in
/// editor 0, drawn into a pane of 400 x 400 points: the picture fills view y 100 ... 300, one image unit is
/// 400 points across and 200 points up.
struct PaneFixture {
    explicit PaneFixture(bool transparentRight = false) {
        document.setUpContexts();
        target = document.selectedMorphTarget();
        target->replaceTextureAtIndex(0, std::make_shared<PMTexture>(twoColourPicture(40, 20, transparentRight)));
        document.setRenderSize(NSSize{800, 400});
        target->setChannelForEditor(0, 0);
        // The pane's own context, as the window makes it: the hardware format, in the hardware pool.
        context = EGLOffscreenContext::create(document.hardwarePixelFormat(), document.hardwareContext().get());
        document.hardwarePool().addContext(context);
        buffer = std::make_unique<GLOffscreenBuffer>(context, 400, 400);
        GLContextGuard guard(*context);
        buffer->bind();
    }

    /// A display of `ratio` device pixels per point: the same 400-point pane in a framebuffer `ratio` times as
    /// wide and high.
    void useDevicePixelRatio(double ratio) {
        const int side = static_cast<int>(400 * ratio);
        buffer = std::make_unique<GLOffscreenBuffer>(context, side, side);
        GLContextGuard guard(*context);
        buffer->bind();
        frame.devicePixelRatio = ratio;
    }

    void display() { VLEditorViewRender(pane, document, *context, frame, false); }
    void pickAt(double x, double y, double w = 0, double h = 0) {
        pane.pickResult_x = x, pane.pickResult_y = y, pane.pickResult_w = w, pane.pickResult_h = h;
        VLEditorViewRender(pane, document, *context, frame, true);
    }
    RGBA pixel(int x, int y) {
        GLContextGuard guard(*context);
        uint8_t p[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }
    void fill(float r, float g, float b) {
        GLContextGuard guard(*context);
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    /// A closed Bézier square on the image rectangle, as the square tool makes it.
    uint64_t square(double x, double y, double w, double h) { return target->addSquareWithFrame(NSMakeRect(x, y, w, h)); }
    /// The image position of the pane's last picked point.
    std::array<float, 2> pickedPoint() const {
        float coords[2] = {-1, -1};
        auto curve = target->curveAtIndex(pane.pickResult_curve);
        curve->pointAtIndex(static_cast<uint64_t>(pane.pickResult_point))->getCoords(coords, 0);
        return {coords[0], coords[1]};
    }

    VLDocument document;
    VLMorphTarget* target = nullptr;
    std::shared_ptr<EGLOffscreenContext> context;
    std::unique_ptr<GLOffscreenBuffer> buffer;
    VLEditorViewState pane;
    VLEditorViewFrame frame{400, 400, 1, false};
};

/// The checker's grey at a pane pixel: squares of 30 points counted from the pane's top-left corner.
int checkerGrey(int x, int y, int viewHeight) {
    const int column = static_cast<int>(std::floor((x + 0.5) / 30));
    const int row = static_cast<int>(std::floor((viewHeight - (y + 0.5)) / 30));
    return (column + row) % 2 == 0 ? 160 : 100;
}

} // namespace

TEST(VLEditorViewGL, AnImagePaneDrawsThePictureOnItsTextureRectangleOverTheChecker) {
    PaneFixture f;
    f.display();
    EXPECT_EQ(f.pixel(200, 250), (RGBA{255, 0, 0, 255})) << "the picture's first row is at the top";
    EXPECT_EQ(f.pixel(200, 150), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(f.pixel(20, 280), (RGBA{255, 0, 0, 255}));
    // Outside the picture nothing was drawn, so the checker shows.
    for (auto [x, y] : {std::pair{45, 50}, std::pair{200, 350}, std::pair{15, 345}}) {
        const int grey = checkerGrey(x, y, 400);
        EXPECT_EQ(f.pixel(x, y), (RGBA{grey, grey, grey, 255})) << x << ", " << y;
    }
}

TEST(VLEditorViewGL, TheCheckerShowsInThirtyPointSquaresWhereThePictureIsTransparent) {
    PaneFixture f(true);
    f.display();
    // Away from the picture's edge, which the texture's filtering may soften.
    for (int x = 211; x < 398; ++x) {
        const int grey = checkerGrey(x, 200, 400);
        ASSERT_EQ(f.pixel(x, 200), (RGBA{grey, grey, grey, 255})) << "x " << x;
    }
    EXPECT_NE(f.pixel(209, 200), f.pixel(210, 200)) << "a square ends at 210 points";
    EXPECT_EQ(f.pixel(189, 180), (RGBA{0, 0, 255, 255}));
}

TEST(VLEditorViewGL, ThePaneFrameHasNoTopEdge) {
    PaneFixture f;
    f.display();
    const RGBA frameGrey = f.pixel(0, 200);
    EXPECT_EQ(frameGrey[0], frameGrey[1]);
    EXPECT_NEAR(frameGrey[0], 128, 40);
    EXPECT_EQ(f.pixel(200, 0), frameGrey) << "bottom edge";
    EXPECT_EQ(f.pixel(399, 200), frameGrey) << "right edge";
    const int grey = checkerGrey(200, 399, 400);
    EXPECT_EQ(f.pixel(200, 399), (RGBA{grey, grey, grey, 255})) << "no top edge";
}

TEST(VLEditorViewGL, ConversionsRoundTripThroughTheSavedMatrices) {
    PaneFixture f;
    f.display();
    // OpenGL keeps its matrices in single precision.
    auto near = [](NSPoint a, NSPoint b) { return std::fabs(a.x - b.x) < 1e-4 && std::fabs(a.y - b.y) < 1e-4; };
    EXPECT_TRUE(near(VLEditorProjectPoint(f.pane.renderMat, {0, 0}), {0, 100}));
    EXPECT_TRUE(near(VLEditorUnprojectPoint(f.pane.renderMat, {400, 300}), {800, 400}));
    EXPECT_TRUE(near(VLEditorProjectPoint(f.pane.imageMat, {0.5, 0.5}), {200, 200}));
    EXPECT_TRUE(near(VLEditorUnprojectPoint(f.pane.imageMat, {100, 150}), {0.25, 0.25}));

    f.pane.zoom = 2.5;
    f.pane.zoomOffset = {0.3, 0.65};
    f.display();
    for (NSPoint p : {NSPoint{0, 0}, NSPoint{0.3, 0.35}, NSPoint{1, 1}, NSPoint{-0.5, 2}}) {
        EXPECT_TRUE(near(VLEditorUnprojectPoint(f.pane.imageMat, VLEditorProjectPoint(f.pane.imageMat, p)), p))
            << p.x << ", " << p.y;
        EXPECT_TRUE(near(VLEditorUnprojectPoint(f.pane.renderMat, VLEditorProjectPoint(f.pane.renderMat, p)), p));
    }
    // The visible centre is the offset: x from the left, y from the top of the picture.
    EXPECT_TRUE(near(VLEditorUnprojectPoint(f.pane.imageMat, {200, 200}), {0.3, 0.35}));
}

TEST(VLEditorViewGL, PickingFindsPointsSegmentsAndHandlesInOrder) {
    PaneFixture f;
    f.square(0.25, 0.25, 0.5, 0.5); // view 100 ... 300 across, 150 ... 250 up
    f.target->deselectAllCurves();
    f.display();

    f.pickAt(20, 380);
    EXPECT_EQ(f.pane.pickResult_curve, -1) << "empty picture";
    EXPECT_EQ(f.pane.pickResult_point, -1);
    EXPECT_EQ(f.pane.pickResult_segment, -1);
    EXPECT_EQ(f.pane.pickResult_resize, -1);
    EXPECT_TRUE(f.pane.pickResult_curveIndexes.empty());

    f.pickAt(300, 250);
    EXPECT_EQ(f.pane.pickResult_curve, 0) << "the upper-right corner";
    ASSERT_GE(f.pane.pickResult_point, 0);
    EXPECT_EQ(f.pane.pickResult_segment, -1);
    EXPECT_EQ(f.pickedPoint(), (std::array<float, 2>{0.75f, 0.75f}));
    EXPECT_EQ(f.pane.pickResult_curveIndexes, std::set<uint64_t>{0});

    f.pickAt(200, 150);
    EXPECT_EQ(f.pane.pickResult_curve, 0) << "the middle of the bottom side";
    EXPECT_EQ(f.pane.pickResult_point, -1);
    EXPECT_GE(f.pane.pickResult_segment, 0);

    // Selected in the select state, the square gets its resize frame: handle 0 lies 16 points below and left of
    // the lower-left corner, its square up and right of that point.
    f.target->selectCurveWithIndex(0);
    f.pane.state = VLEditorStateSelect;
    f.display();
    f.pickAt(87, 137);
    EXPECT_EQ(f.pane.pickResult_resize, 0);
    EXPECT_EQ(f.pane.pickResult_curve, -1);
    f.pickAt(316 - 4, 266 - 4);
    EXPECT_EQ(f.pane.pickResult_resize, 2);
    f.pickAt(200, 134 - 4);
    EXPECT_EQ(f.pane.pickResult_resize, 8) << "the rotation arc below the bottom handle";

    // A point of another curve under handle 0: the curve is found, its point and the handle are not.
    const uint64_t other = f.square(84.0 / 400, 35.0 / 200, 3.0 / 400, 3.0 / 200);
    f.target->resetCurveSelection();
    f.target->selectCurveWithIndex(0);
    f.display();
    f.pickAt(86, 136);
    EXPECT_EQ(f.pane.pickResult_curve, static_cast<int32_t>(other));
    EXPECT_EQ(f.pane.pickResult_point, -1);
    EXPECT_EQ(f.pane.pickResult_resize, -1);
}

TEST(VLEditorViewGL, ARubberBandFindsEveryCurveItCrosses) {
    PaneFixture f;
    for (double x : {0.1, 0.4, 0.7})
        f.square(x, 0.4, 0.1, 0.2);
    f.square(0.4, 0.9, 0.05, 0.05);
    f.display();
    // From the lower left to the upper right across the three, short of the fourth.
    f.pickAt(200, 200, 360, 60);
    EXPECT_EQ(f.pane.pickResult_curveIndexes, (std::set<uint64_t>{0, 1, 2}));
}

TEST(VLEditorViewGL, TooManyHitsForTheBufferFindNothing) {
    PaneFixture f;
    for (int i = 0; i < 256; ++i)
        f.square(0.02 + 0.06 * (i % 16), 0.02 + 0.06 * (i / 16), 0.03, 0.03);
    f.display();
    f.pickAt(200, 200, 400, 400);
    EXPECT_TRUE(f.pane.pickResult_curveIndexes.empty());
    EXPECT_EQ(f.pane.pickResult_curve, -1);
}

TEST(VLEditorViewGL, APaneWithAZeroSideDrawsAndPicksNothing) {
    PaneFixture f;
    f.square(0.25, 0.25, 0.5, 0.5);
    f.fill(0, 1, 0);
    f.frame = {0, 400, 1, false};
    f.display();
    EXPECT_EQ(f.pixel(200, 200), (RGBA{0, 255, 0, 255}));
    f.pickAt(0, 250);
    EXPECT_EQ(f.pane.pickResult_curve, -1);
    EXPECT_TRUE(f.pane.pickResult_curveIndexes.empty());
}

TEST(VLEditorViewGL, APreviewPaneOutsideEveryTargetKeepsItsPreviousPicture) {
    PaneFixture f;
    f.square(0.25, 0.25, 0.5, 0.5);
    f.target->setChannelForEditor(VLPreviewChannel, 0);
    f.document.setEditingTime(YKTimeValueMakeWithSeconds(24000, 60));
    ASSERT_EQ(f.document.morphTargetForTime(f.document.editingTime()), nullptr);
    f.fill(0, 1, 0);
    f.display();
    EXPECT_EQ(f.pixel(200, 200), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(f.pixel(300, 250), (RGBA{0, 255, 0, 255}));
}

TEST(VLEditorViewGL, TheResizeFrameDrawsItsHandlesAroundTheSelection) {
    PaneFixture f;
    f.square(0.25, 0.25, 0.5, 0.5);
    f.target->deselectAllCurves();
    f.display();
    const RGBA withoutFrame = f.pixel(87, 137);
    f.target->selectCurveWithIndex(0);
    f.pane.state = VLEditorStateSelect;
    f.display();
    EXPECT_NE(f.pixel(87, 137), withoutFrame) << "handle 0";
    EXPECT_EQ(f.pane.resizeFrame, NSMakeRect(0.25, 0.25, 0.5, 0.5));
    const auto handles = VLEditorResizeHandlePoints(f.pane);
    EXPECT_NEAR(handles[0].x, 84, 1e-4);
    EXPECT_NEAR(handles[0].y, 134, 1e-4);
    EXPECT_NEAR(handles[2].x, 316, 1e-4);
    EXPECT_NEAR(handles[2].y, 266, 1e-4);
    EXPECT_NEAR(handles[4].x, 200, 1e-4);
    EXPECT_NEAR(handles[4].y, 134, 1e-4);

    // 48 points or less between the outer handles: squares but no rotation arcs.
    f.pane.resizeFrame = NSMakeRect(0.5, 0.5, 16.0 / 400, 16.0 / 200);
    EXPECT_FALSE(VLEditorShowsRotationArcs(VLEditorResizeHandlePoints(f.pane)));
    f.pane.resizeFrame = NSMakeRect(0.5, 0.5, 17.0 / 400, 17.0 / 200);
    EXPECT_TRUE(VLEditorShowsRotationArcs(VLEditorResizeHandlePoints(f.pane)));
    // A box of negative width has the handles of its normalised box.
    f.pane.resizeFrame = NSMakeRect(0.75, 0.25, -0.5, 0.5);
    EXPECT_EQ(VLEditorResizeHandlePoints(f.pane), handles);
}

TEST(VLEditorViewGL, ZoomedInThePaneShowsTheNavigationFrame) {
    PaneFixture f;
    f.display();
    const RGBA unzoomed = f.pixel(360, 20);
    f.pane.zoom = 1.01;
    f.display();
    EXPECT_NE(f.pixel(360, 20), unzoomed);
    f.pane.zoom = 1;
    f.pane.renderMask = VLEditorRenderMaskDropHighlight;
    f.display();
    const RGBA highlighted = f.pixel(200, 250);
    EXPECT_LT(highlighted[0], 255) << "the drop highlight darkens the pane";
    EXPECT_GT(highlighted[0], 150);
}

TEST(VLEditorViewGL, LinesAreAsWideInPointsOnADisplayOfTwoPixelsPerPoint) {
    struct Widths {
        int frame;    ///< pixels of the pane frame's left edge, over the checker
        double curve; ///< the blue a curve's left side adds to the picture's red half, in whole pixels
    };
    // Across rows at the same points: the smoothed curve line spreads over partly covered pixels, so its width
    // is the coverage it adds up to.
    auto measure = [](double ratio) {
        PaneFixture f;
        f.useDevicePixelRatio(ratio);
        f.square(0.25, 0.25, 0.5, 0.5); // its left side at x 100 points, from y 150 to 250
        f.target->deselectAllCurves();
        f.display();
        const int checkerRow = static_cast<int>(350 * ratio), curveRow = static_cast<int>(230 * ratio);
        const RGBA checker = f.pixel(static_cast<int>(20 * ratio), checkerRow);
        Widths widths{0, 0};
        for (int x = 0; x < static_cast<int>(10 * ratio); ++x)
            widths.frame += f.pixel(x, checkerRow) != checker;
        for (int x = static_cast<int>(90 * ratio); x < static_cast<int>(110 * ratio); ++x)
            widths.curve += f.pixel(x, curveRow)[2] / 255.0;
        return widths;
    };
    const Widths one = measure(1), two = measure(2);
    ASSERT_GE(one.frame, 1);
    ASSERT_GT(one.curve, 0.5);
    EXPECT_NEAR(two.frame, 2 * one.frame, 1) << one.frame << " pixels at one pixel per point";
    EXPECT_NEAR(two.curve / one.curve, 2, 0.3) << one.curve << " pixels at one pixel per point";
}

TEST(VLEditorViewGL, CurvesShowOverThePictureWhateverPassDrewTheContextBefore) {
    // The panes share contexts: a pass must not test its curves against the depth another pass (the morpher's
    // mesh) or its own picture layer left behind, nor draw them with the state another pass left.
    struct Case {
        int32_t before, shown;
        const char* name;
    };
    const Case cases[] = {
        {0, 0, "picture after picture"},     {VLWarpChannel, 0, "picture after warp"},
        {VLPreviewChannel, 0, "picture after preview"}, {0, VLWarpChannel, "warp after picture"},
        {VLWarpChannel, VLWarpChannel, "warp after warp"}, {VLPreviewChannel, VLWarpChannel, "warp after preview"},
    };
    for (const Case& c : cases) {
        PaneFixture f;
        f.square(0.25, 0.25, 0.5, 0.5); // its left side at x 100 points, from y 150 to 250
        f.target->deselectAllCurves();
        f.target->setChannelForEditor(c.before, 0);
        f.display();
        f.target->setChannelForEditor(c.shown, 0);
        f.display();
        double blue = 0;
        int touched = 0, filled = 0;
        for (int x = 90; x < 110; ++x) {
            const int b = f.pixel(x, 230)[2];
            blue += b / 255.0;
            touched += b > 0;
            filled += b == 255;
        }
        EXPECT_GT(blue, 0.5) << c.name;
        // Smoothed, whatever the pass before left switched off: the line along x 100 shares its colour between
        // the two pixel columns it touches and fills neither.
        EXPECT_GE(touched, 2) << c.name;
        EXPECT_EQ(filled, 0) << c.name;
        EXPECT_GT(f.pixel(150, 230)[0], 200) << c.name << ": the picture's red half beside the curve";
    }
}

TEST(VLEditorViewGL, EveryPassDrawsItsLayersWhateverDepthTheContextHolds) {
    // A display pass neither clears nor tests depth: the morpher's mesh leaves its depth behind in the warp and
    // the preview, and whatever drew the context before may have left any. Here the nearest depth everywhere:
    // each pass still shows its picture, its curves where it has them, its frame and the drop highlight.
    struct Case {
        int32_t channel;
        bool drawsCurves;
        const char* name;
    };
    for (const Case& c : {Case{0, true, "picture"}, Case{VLWarpChannel, true, "warp"},
                          Case{VLPreviewChannel, false, "preview"}}) {
        PaneFixture f;
        f.square(0.25, 0.25, 0.5, 0.5); // its left side at x 100 points, from y 150 to 250
        f.target->deselectAllCurves();
        f.target->setChannelForEditor(c.channel, 0);
        {
            GLContextGuard guard(*f.context);
            glDepthMask(GL_TRUE);
            glClearDepth(0);
            glClear(GL_DEPTH_BUFFER_BIT);
            glClearDepth(1);
        }
        f.display();
        EXPECT_GT(f.pixel(150, 230)[0], 200) << c.name << ": the picture's red half";
        double blue = 0;
        for (int x = 90; x < 110; ++x)
            blue += f.pixel(x, 230)[2] / 255.0;
        if (c.drawsCurves)
            EXPECT_GT(blue, 0.5) << c.name << ": the curve's left side";
        else
            EXPECT_LT(blue, 0.1) << c.name << ": no curves over the preview";
        const RGBA frameGrey = f.pixel(0, 200);
        EXPECT_EQ(frameGrey[0], frameGrey[1]) << c.name << ": the frame over the picture";
        EXPECT_NEAR(frameGrey[0], 128, 40) << c.name;

        f.pane.renderMask = VLEditorRenderMaskDropHighlight;
        f.display();
        const int red = f.pixel(150, 230)[0];
        EXPECT_LT(red, 255) << c.name << ": the drop highlight darkens the picture";
        EXPECT_GT(red, 150) << c.name;
    }
}

namespace {

/// A `w` x `h` picture of varied colours, opaque except the top-left pixel when `translucentCorner` (alpha 254).
std::shared_ptr<NSBitmapImageRep> patternPicture(int w, int h, bool translucentCorner) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = 255, p[1] = uint8_t(x * 7), p[2] = uint8_t(y * 13), p[3] = uint8_t((x ^ y) * 5);
        }
    if (translucentCorner)
        rep->rowAt(0)[0] = 254;
    return rep;
}

std::vector<uint8_t> framebuffer(PaneFixture& f, int side) {
    std::vector<uint8_t> pixels(size_t(side) * size_t(side) * 4);
    GLContextGuard guard(*f.context);
    glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

} // namespace

// An opaque picture's pane skips the blending and the checker inside the picture; the pixels must stay those of
// the whole drawing. The same picture with one translucent pixel is drawn the whole way: the two panes may
// differ only around that pixel.
TEST(VLEditorViewGL, AnOpaquePictureShowsAsTheSamePictureDrawnTheWholeWay) {
    struct Case {
        int pictureWidth, pictureHeight;
        double zoom, ratio, offsetX, offsetY;
        int resizeMode;
    };
    const Case cases[] = {
        {40, 20, 1, 1, 0.5, 0.5, 1},     {40, 20, 2.5, 1, 0.3, 0.2, 1},  {40, 20, 1, 2, 0.5, 0.5, 1},
        {1600, 800, 1, 1, 0.5, 0.5, 1},  {1600, 800, 1.7, 2, 0.1, 0.9, 1}, {1601, 777, 1, 1.25, 0.5, 0.5, 2},
        {300, 400, 1, 1, 0.5, 0.5, 2},   {300, 400, 3, 1, 0.5, 0.5, 0},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.pictureWidth) + "x" + std::to_string(c.pictureHeight) + " zoom " +
                                 std::to_string(c.zoom) + " ratio " + std::to_string(c.ratio) + " mode " +
                                 std::to_string(c.resizeMode);
        std::vector<uint8_t> shown[2];
        std::array<double, 4> corner{}; // device pixels of the translucent pixel: left, bottom, right, top
        const int side = static_cast<int>(400 * c.ratio);
        for (int translucent = 0; translucent < 2; ++translucent) {
            PaneFixture f;
            auto texture = std::make_shared<PMTexture>(patternPicture(c.pictureWidth, c.pictureHeight, translucent));
            texture->setResizeMode(c.resizeMode);
            f.target->replaceTextureAtIndex(0, texture);
            f.useDevicePixelRatio(c.ratio);
            f.pane.zoom = c.zoom;
            f.pane.zoomOffset = {c.offsetX, c.offsetY};
            f.display();
            EXPECT_EQ(texture->isOpaqueInContext(*f.context), translucent == 0) << name;
            shown[translucent] = framebuffer(f, side);
            // The first stored row is the picture's top: image y from 1 - 1/h to 1.
            const NSPoint a = VLEditorProjectPoint(f.pane.imageMat, {0, 1 - 1.0 / c.pictureHeight});
            const NSPoint b = VLEditorProjectPoint(f.pane.imageMat, {1.0 / c.pictureWidth, 1});
            corner = {a.x * c.ratio, a.y * c.ratio, b.x * c.ratio, b.y * c.ratio};
        }
        int differing = 0, outside = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const size_t at = (size_t(y) * size_t(side) + size_t(x)) * 4;
                if (std::equal(shown[0].begin() + long(at), shown[0].begin() + long(at) + 4, shown[1].begin() + long(at)))
                    continue;
                ++differing;
                if (x < corner[0] - 3 || x > corner[2] + 3 || y < corner[1] - 3 || y > corner[3] + 3)
                    ++outside;
            }
        EXPECT_EQ(outside, 0) << name << ": " << differing << " pixels differ";
    }
}
