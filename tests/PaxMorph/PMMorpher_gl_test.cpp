#include "DrawingTestSupport.h"
#include "GLHeaders.h"
#include "GLReadBack.h"
#include "NSColor.h"
#include "NSException.h"
#include "PMEngineTuning.h"
#include "PMMorpher.h"
#include "PMTexture.h"
#include "VLMorpherCoverage.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {
std::shared_ptr<PMLandmark> Landmark(double x, double y) {
    const float coords[3] = {float(x), float(y), 0};
    return std::make_shared<PMLandmark>(coords);
}

void ExpectPixel(const NSBitmapImageRep& rep, int x, int y, int a, int b, int c, int d, int tolerance = 1) {
    const uint8_t* p = PixelAt(rep, x, y);
    EXPECT_TRUE(std::abs(p[0] - a) <= tolerance && std::abs(p[1] - b) <= tolerance && std::abs(p[2] - c) <= tolerance &&
                std::abs(p[3] - d) <= tolerance)
        << "pixel (" << x << ", " << y << ") is " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " "
        << int(p[3]) << ", expected " << a << " " << b << " " << c << " " << d;
}

void ExpectRaises(const std::function<void()>& call, const std::string& name, const std::string& reason = {}) {
    try {
        call();
        ADD_FAILURE() << "expected " << name;
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), name);
        EXPECT_EQ(e.reason(), reason);
    }
}
} // namespace

TEST(PMMorpherDrawing, TwoPicturesBlendByTheirWeights) {
    DrawingRig rig(64, 64);
    auto red = std::make_shared<PMTexture>(SolidPicture(64, 64, 255, 255, 0, 0));
    auto blue = std::make_shared<PMTexture>(SolidPicture(64, 64, 255, 0, 0, 255));
    PMMorpher morpher;
    morpher.setRenderSize(CGSizeMake(64, 64));
    auto rep = morpher.computeMorphRep({{}, {}, {}}, {0.75f, 0.25f}, {red, blue}, *rig.context, 1);
    ASSERT_EQ(rep->pixelsWide(), 64);
    ExpectPixel(*rep, 32, 32, 255, 191, 0, 64);
    // Format 0 orders the same pixel R G B A; the bitmap is reused when its layout fits.
    auto rgba = morpher.computeMorphRep({{}, {}, {}}, {0.75f, 0.25f}, {red, blue}, *rig.context, 0);
    ExpectPixel(*rgba, 32, 32, 191, 0, 64, 255);
    auto again = morpher.computeMorphRep({{}, {}, {}}, {0.75f, 0.25f}, {red, blue}, *rig.context, 0, rgba);
    EXPECT_EQ(again, rgba);
    red->unloadFromAllPools();
    blue->unloadFromAllPools();
}

TEST(PMMorpherDrawing, FitModeLeavesTheBordersTransparentOrPaintsTheBackground) {
    DrawingRig rig(200, 100);
    auto red = std::make_shared<PMTexture>(SolidPicture(50, 50, 255, 255, 0, 0));
    red->setResizeMode(2);
    PMMorpher morpher;
    morpher.setRenderSize(CGSizeMake(200, 100));
    auto rep = morpher.computeMorphRep({{}, {}}, {1.0f}, {red}, *rig.context, 1);
    ExpectPixel(*rep, 100, 50, 255, 255, 0, 0);
    ExpectPixel(*rep, 10, 50, 0, 0, 0, 0);
    ExpectPixel(*rep, 190, 50, 0, 0, 0, 0);

    morpher.setBackgroundColor(NSColor::colorWithCalibratedRed(0, 1, 0, 1));
    morpher.setRendersBackground(true);
    rep = morpher.computeMorphRep({{}, {}}, {1.0f}, {red}, *rig.context, 1);
    ExpectPixel(*rep, 100, 50, 255, 255, 0, 0);
    ExpectPixel(*rep, 10, 50, 255, 0, 255, 0);
    ExpectPixel(*rep, 190, 50, 255, 0, 255, 0);
    red->unloadFromAllPools();
}

TEST(PMMorpherDrawing, ALandmarkCarriesItsFeatureToItsTarget) {
    DrawingRig rig(64, 64);
    // Black picture, a white square around pixel (16, 16) counted from the top-left.
    auto picture = SolidPicture(64, 64, 255, 0, 0, 0);
    for (int y = 13; y <= 19; ++y)
        for (int x = 13; x <= 19; ++x)
            picture->rowAt(y)[4 * x + 1] = picture->rowAt(y)[4 * x + 2] = picture->rowAt(y)[4 * x + 3] = 255;
    auto texture = std::make_shared<PMTexture>(picture);
    texture->setResizeMode(0);
    // Landmarks are y-up fractions of the frame; four anchors stay, one moves the square to (40, 40).
    PMLandmarkList sources{Landmark(0.1, 0.1), Landmark(0.9, 0.1), Landmark(0.1, 0.9), Landmark(0.9, 0.9),
                           Landmark(16.5 / 64, 1 - 16.5 / 64)};
    PMLandmarkList targets{Landmark(0.1, 0.1), Landmark(0.9, 0.1), Landmark(0.1, 0.9), Landmark(0.9, 0.9),
                           Landmark(40.5 / 64, 1 - 40.5 / 64)};
    PMMorpher morpher;
    morpher.setRenderSize(CGSizeMake(64, 64));
    auto rep = morpher.computeMorphRep({sources, targets}, {1.0f}, {texture}, *rig.context, 1);
    // Read-back rows start at the frame's top, as the picture's do.
    ExpectPixel(*rep, 40, 40, 255, 255, 255, 255, 2);
    ExpectPixel(*rep, 16, 16, 255, 0, 0, 0, 2);
    ExpectPixel(*rep, 58, 58, 255, 0, 0, 0, 2);
    // The solve keeps the landmark's vertex on its target (render pixels, y down).
    const _VLVertex& moved = morpher.record()->vertices[4];
    EXPECT_DOUBLE_EQ(moved.target[0], double(float(40.5 / 64) * 64.0f));
    EXPECT_NEAR(moved.target[1], 64 - 40.5, 1e-4);
    texture->unloadFromAllPools();
}

TEST(PMMorpherDrawing, WireframeSettingOutlinesTheTriangles) {
    DrawingRig rig(64, 64);
    auto blue = std::make_shared<PMTexture>(SolidPicture(64, 64, 255, 0, 0, 255));
    PMMorpher morpher;
    morpher.setRenderSize(CGSizeMake(64, 64));
    // The orange lines are added onto the blue picture by the blending the last warp pass left on.
    auto countOrange = [](const NSBitmapImageRep& rep) {
        int count = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint8_t* p = PixelAt(rep, x, y);
                count += p[1] == 255 && std::abs(p[2] - 128) <= 1;
            }
        return count;
    };
    auto plain = morpher.computeMorphRep({{}, {}}, {1.0f}, {blue}, *rig.context, 1);
    EXPECT_EQ(countOrange(*plain), 0);

    VLShowsMeshWireframe = 1;
    auto outlined = morpher.computeMorphRep({{}, {}}, {1.0f}, {blue}, *rig.context, 1);
    VLShowsMeshWireframe = 0;
    // The empty mesh is two triangles split by a diagonal: at least that diagonal is drawn, the rest stays blue.
    EXPECT_GE(countOrange(*outlined), 60);
    ExpectPixel(*outlined, 10, 32, 255, 0, 0, 255);
    ExpectPixel(*outlined, 54, 32, 255, 0, 0, 255);
    blue->unloadFromAllPools();
}

TEST(PMMorpherDrawing, RefusesBadArguments) {
    DrawingRig rig(8, 8);
    PMMorpher morpher;
    morpher.setRenderSize(CGSizeMake(0.5, 100));
    ExpectRaises([&] { morpher.computeMorphRep({{}}, {}, {}, *rig.context); }, "Bad Texture or Size",
                 "width:0 height:100");
    morpher.setRenderSize(CGSizeMake(8, 8));
    ExpectRaises([&] { morpher.renderIncrementalWarp({Landmark(0, 0)}, {}, 1, nullptr, *rig.context); },
                 "Landmark mismatch");
    ExpectRaises([&] { morpher.renderCompleteMorph({{}}, {1.0f}, {}, *rig.context); }, "Bad alpha count");
    ExpectRaises([&] { morpher.renderCompleteMorph({{}, {}}, {1.0f}, {}, *rig.context); }, "Bad texture count");
    // One list and nothing to warp: a cleared frame.
    auto rep = morpher.computeMorphRep({{}}, {}, {}, *rig.context, 1);
    ExpectPixel(*rep, 4, 4, 0, 0, 0, 0, 0);
    // A missing texture draws nothing.
    rep = morpher.computeMorphRep({{}, {}}, {1.0f}, {nullptr}, *rig.context, 1);
    ExpectPixel(*rep, 4, 4, 0, 0, 0, 0, 0);
}

namespace {
// A picture the filtering cannot flatten: a pattern in every channel, and alpha that varies when `translucent`.
std::shared_ptr<NSBitmapImageRep> PatternPicture(int w, int h, int seed, bool translucent) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            const unsigned a = translucent ? 40 + unsigned(x * 3 + y * 5 + seed) % 216 : 255;
            p[0] = uint8_t(a);
            p[1] = uint8_t(unsigned(x * 7 + seed) % 256 * a / 255);
            p[2] = uint8_t(unsigned(y * 11 + 3 * seed) % 256 * a / 255);
            p[3] = uint8_t(unsigned((x ^ y) * 5 + seed) % 256 * a / 255);
        }
    return rep;
}

// A closed path through four corners (y-up fractions of the frame).
PMLandmarkList FourCornerPath(const float corners[4][2]) {
    PMLandmarkList path;
    for (int i = 0; i <= 4; ++i) {
        const float coords[3] = {corners[i % 4][0], corners[i % 4][1], 0};
        path.push_back(std::make_shared<PMLandmark>(coords, i == 0, i == 4));
    }
    return path;
}

// A closed path of `count` points round a circle of `radius` pixels centred in a `w` x `h` frame, shifted by
// `shift` pixels: consecutive points so close to a straight line that the triangles between them are under a
// fiftieth of a pixel high.
PMLandmarkList CirclePath(int w, int h, double radius, int count, double shift) {
    PMLandmarkList path;
    for (int i = 0; i <= count; ++i) {
        const double a = 6.283185307179586 * (i % count) / count;
        const float coords[3] = {float((w / 2.0 + shift + radius * std::cos(a)) / w),
                                 float((h / 2.0 + radius * std::sin(a)) / h), 0};
        path.push_back(std::make_shared<PMLandmark>(coords, i == 0, i == count));
    }
    return path;
}
} // namespace

namespace {
struct DrawingCase {
    const char* name;
    std::vector<PMLandmarkList> landmarks; // one list per picture, then the common target
    std::vector<float> alphas;
    bool translucent;
    int resizeMode; // of every picture; 2 fits it, leaving transparent borders
    bool background;
    bool coversOnce; // of the last warp pass, drawn at the frame's own size
    bool firstMissing = false; // the first picture has no texture: the next one is the first drawn
};

// Morphs whose meshes cover once and fold, with blends, borders and backgrounds, in a w x h frame.
std::vector<DrawingCase> DrawingCases(int w, int h) {
    const float square[4][2] = {{0.3f, 0.3f}, {0.7f, 0.3f}, {0.7f, 0.7f}, {0.3f, 0.7f}};
    const float grown[4][2] = {{0.25f, 0.28f}, {0.74f, 0.3f}, {0.72f, 0.75f}, {0.3f, 0.7f}};
    const float shrunk[4][2] = {{0.35f, 0.32f}, {0.66f, 0.35f}, {0.65f, 0.62f}, {0.36f, 0.66f}};
    const float mirrored[4][2] = {{0.7f, 0.3f}, {0.3f, 0.3f}, {0.3f, 0.7f}, {0.7f, 0.7f}};
    return {
        {"two pictures, a path moved", {FourCornerPath(square), FourCornerPath(shrunk), FourCornerPath(grown)},
         {0.75f, 0.25f}, false, 1, false, true},
        {"two translucent pictures", {FourCornerPath(square), FourCornerPath(grown), FourCornerPath(shrunk)},
         {0.5f, 0.5f}, true, 1, false, true},
        {"three pictures on a background",
         {FourCornerPath(square), FourCornerPath(grown), FourCornerPath(shrunk), FourCornerPath(square)},
         {0.2f, 0.3f, 0.5f}, true, 1, true, true},
        {"a fitted picture", {{}, {}}, {1.0f}, true, 2, false, true},
        {"a path folded over", {FourCornerPath(square), FourCornerPath(mirrored)}, {1.0f}, true, 1, false, false},
        {"a folded first picture under an unfolded one",
         {FourCornerPath(mirrored), FourCornerPath(square), FourCornerPath(square)}, {0.6f, 0.4f}, true, 1, false,
         true},
        {"the first picture missing", {FourCornerPath(square), FourCornerPath(grown), FourCornerPath(shrunk)},
         {0.5f, 0.5f}, true, 1, true, true, true},
        {"a circle of close points, moved", {CirclePath(w, h, 20, 180, 0), CirclePath(w, h, 20, 180, 3)}, {1.0f},
         true, 1, false, true},
    };
}

// The case's pictures, as textures (the first missing where the case says so).
std::vector<std::shared_ptr<PMTexture>> CaseTextures(const DrawingCase& c) {
    std::vector<std::shared_ptr<PMTexture>> textures;
    for (size_t i = 0; i < c.alphas.size(); ++i) {
        const int seed = int(i) * 37;
        textures.push_back(std::make_shared<PMTexture>(PatternPicture(80 + 7 * int(i), 50, seed, c.translucent)));
        textures.back()->setResizeMode(c.resizeMode);
    }
    if (c.firstMissing)
        textures[0] = nullptr;
    return textures;
}

// A morpher drawing a w x h frame, on the case's background where it has one.
void SetUpForCase(PMMorpher& morpher, const DrawingCase& c, int w, int h) {
    morpher.setRenderSize(CGSizeMake(w, h));
    morpher.setRendersBackground(c.background);
    morpher.setBackgroundColor(NSColor::colorWithCalibratedRed(0.2, 0.6, 0.9, 0.8));
}

void UnloadTextures(const std::vector<std::shared_ptr<PMTexture>>& textures) {
    for (const auto& texture : textures)
        if (texture)
            texture->unloadFromAllPools();
}

std::vector<uint8_t> ReadBuffer(GLContext& context, int w, int h) {
    std::vector<uint8_t> bytes(size_t(w) * h * 4);
    GLContextGuard guard(context);
    GLReadPixelsPremultiplied(GLReadBackFormatARGB, w, h, false, bytes.data());
    return bytes;
}

size_t DifferingBytes(const uint8_t* a, const std::vector<uint8_t>& b) {
    size_t differing = 0;
    for (size_t i = 0; i < b.size(); ++i)
        differing += a[i] != b[i];
    return differing;
}
} // namespace

// The read-back frame is drawn in one pass where the mesh covers every pixel once and in the three depth passes
// where it folds; either way it must hold the very bytes the three passes give. The first picture in the cleared
// frame is written without blending: a picture drawn over one that folded, or after one with no texture, must
// still blend or be first as the three passes have it.
TEST(PMMorpherDrawing, TheReadBackFrameMatchesTheThreePassDrawingByteForByte) {
    constexpr int w = 96, h = 64;
    DrawingRig rig(w, h);
    for (const DrawingCase& c : DrawingCases(w, h)) {
        const auto textures = CaseTextures(c);
        PMMorpher morpher;
        SetUpForCase(morpher, c, w, h);

        morpher.prepareDefaultCoordinateSystem(true, *rig.context);
        morpher.renderCompleteMorph(c.landmarks, c.alphas, textures, *rig.context);
        const std::vector<uint8_t> threePasses = ReadBuffer(*rig.context, w, h);
        auto frame = morpher.computeMorphRep(c.landmarks, c.alphas, textures, *rig.context, GLReadBackFormatARGB);
        GLint subpixelBits = 0;
        {
            GLContextGuard guard(*rig.context);
            glGetIntegerv(GL_SUBPIXEL_BITS, &subpixelBits);
        }
        EXPECT_EQ(VLMorpherTargetMeshCoversOnce(*morpher.record(), subpixelBits), c.coversOnce) << c.name;
        ASSERT_EQ(frame->byteCount(), threePasses.size());
        EXPECT_EQ(DifferingBytes(frame->bitmapData(), threePasses), 0u) << c.name;
        UnloadTextures(textures);
    }
}

// An editor pane, which draws over the mesh without its depth, has a mesh that covers once drawn in one pass on
// the pixel grid its zoom and scrolling make: the same bytes as the three passes, zoomed in, out, scrolled and
// with its y axis either way up. A projection that is not a scale and a shift keeps the three passes.
TEST(PMMorpherDrawing, APaneDrawsTheSameBytesWhetherItNeedsTheMeshDepthOrNot) {
    constexpr int w = 96, h = 64;
    struct View {
        const char* name;
        double left, right, bottom, top; // the part of the frame the pane shows, as the pane's projection has it
        double turn = 0; // degrees the model-view turns the frame
    };
    const View views[] = {
        {"the frame as it is", 0, w, h, 0},
        {"zoomed in and scrolled", 13.5, 13.5 + w / 1.7, 7.25 + h / 1.7, 7.25},
        {"zoomed out", -40, w + 40, h + 30, -30},
        {"y up", 5, w + 5, 0, h},
        {"turned", 0, w, h, 0, 10},
    };
    DrawingRig rig(w, h);
    for (const View& view : views)
        for (const DrawingCase& c : DrawingCases(w, h)) {
            const auto textures = CaseTextures(c);
            PMMorpher morpher;
            SetUpForCase(morpher, c, w, h);
            std::vector<uint8_t> drawn[2];
            for (const bool needsDepth : {true, false}) {
                {
                    GLContextGuard guard(*rig.context);
                    glViewport(0, 0, w, h);
                    glMatrixMode(GL_PROJECTION);
                    glLoadIdentity();
                    glOrtho(view.left, view.right, view.bottom, view.top, -2, 1);
                    glMatrixMode(GL_MODELVIEW);
                    glLoadIdentity();
                    glRotated(view.turn, 0, 0, 1);
                    glClearColor(0, 0, 0, 0);
                    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                }
                morpher.setNeedsMeshDepth(needsDepth);
                morpher.renderCompleteMorph(c.landmarks, c.alphas, textures, *rig.context);
                drawn[needsDepth ? 0 : 1] = ReadBuffer(*rig.context, w, h);
            }
            EXPECT_EQ(DifferingBytes(drawn[1].data(), drawn[0]), 0u) << view.name << ": " << c.name;
            UnloadTextures(textures);
        }
}

// The mesh is drawn without line and point smoothing whatever the caller has on (the editor panes keep both on for
// their curves): the same pixels, and the caller's setting is as it was afterwards, in both drawings.
TEST(PMMorpherDrawing, TheCallersSmoothingChangesNoPixelAndIsLeftAsItWas) {
    constexpr int w = 64, h = 48;
    const float square[4][2] = {{0.3f, 0.3f}, {0.7f, 0.3f}, {0.7f, 0.7f}, {0.3f, 0.7f}};
    const float grown[4][2] = {{0.25f, 0.28f}, {0.74f, 0.3f}, {0.72f, 0.75f}, {0.3f, 0.7f}};
    const std::vector<PMLandmarkList> landmarks = {FourCornerPath(square), FourCornerPath(grown),
                                                   FourCornerPath(square)};
    const std::vector<float> alphas = {0.6f, 0.4f};
    DrawingRig rig(w, h);
    std::vector<std::shared_ptr<PMTexture>> textures;
    for (int i = 0; i < 2; ++i)
        textures.push_back(std::make_shared<PMTexture>(PatternPicture(70, 50, 11 * i, true)));
    PMMorpher morpher;
    morpher.setRenderSize(CGSizeMake(w, h));

    std::vector<uint8_t> drawn[2];
    for (const bool smoothing : {false, true}) {
        {
            GLContextGuard guard(*rig.context);
            for (const GLenum capability : {GL_LINE_SMOOTH, GL_POINT_SMOOTH})
                smoothing ? glEnable(capability) : glDisable(capability);
        }
        morpher.prepareDefaultCoordinateSystem(true, *rig.context);
        morpher.renderCompleteMorph(landmarks, alphas, textures, *rig.context);
        auto& bytes = drawn[smoothing ? 1 : 0];
        bytes.resize(size_t(w) * h * 4);
        GLContextGuard guard(*rig.context);
        GLReadPixelsPremultiplied(GLReadBackFormatARGB, w, h, false, bytes.data());
        EXPECT_EQ(glIsEnabled(GL_LINE_SMOOTH) == GL_TRUE, smoothing);
        EXPECT_EQ(glIsEnabled(GL_POINT_SMOOTH) == GL_TRUE, smoothing);
    }
    EXPECT_EQ(drawn[0], drawn[1]);
    for (const auto& texture : textures)
        texture->unloadFromAllPools();
}
