// One two-picture morph frame on the offscreen context, about 200 landmarks on four closed curves, textures
// already uploaded, frame buffer and read-back bitmap reused. Counters (microseconds per frame): mesh_us (load,
// mesh and solve of both passes), draw_us (the drawing passes, finished), readback_us, and bare_us: the same
// meshes and textures drawn with raw OpenGL calls and read back, the limit of this way of drawing. "ratio" is
// the frame's time over the bare time (the goal is at most 1.3).

#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "GLOffscreenBuffer.h"
#include "GLReadBack.h"
#include "NSBitmapImageRep.h"
#include "PMContextPool.h"
#include "PMMorpher.h"
#include "PMTexture.h"
#include "VLMorpherWarp.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr int kCurves = 4;
constexpr int kPointsPerCurve = 50;

// Four wobbly ellipses; the second picture's landmarks are the first's moved by a smooth field.
void makeFrameLandmarks(PMLandmarkList& first, PMLandmarkList& second, PMLandmarkList& target) {
    for (int c = 0; c < kCurves; ++c) {
        const float cx = 0.3f + 0.4f * float(c % 2), cy = 0.3f + 0.4f * float(c / 2);
        for (int k = 0; k <= kPointsPerCurve; ++k) {
            const bool closing = k == kPointsPerCurve;
            const float a = 6.2831853f * float(closing ? 0 : k) / float(kPointsPerCurve);
            const float r = 0.15f * (1 + 0.08f * std::sin(3 * a + float(c)));
            const float p[3] = {cx + r * std::cos(a), cy + 0.8f * r * std::sin(a), 0};
            const float q[3] = {p[0] + 0.02f * std::sin(6 * p[1]), p[1] + 0.02f * std::cos(4 * p[0]), 0};
            const float m[3] = {(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, 0};
            first.push_back(std::make_shared<PMLandmark>(p, k == 0, closing));
            second.push_back(std::make_shared<PMLandmark>(q, k == 0, closing));
            target.push_back(std::make_shared<PMLandmark>(m, k == 0, closing));
        }
    }
}

std::shared_ptr<NSBitmapImageRep> gradientPicture(int w, int h, int seed) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = 255, p[1] = uint8_t(x * 255 / w), p[2] = uint8_t(y * 255 / h), p[3] = uint8_t(seed * 97 + x + y);
        }
    return rep;
}

double secondsSince(std::chrono::steady_clock::time_point& start) {
    const auto now = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(now - start).count();
    start = now;
    return s;
}

struct FrameRig {
    std::shared_ptr<EGLOffscreenContext> context = EGLOffscreenContext::create();
    PMContextPool pool;
    GLOffscreenBuffer buffer;
    std::vector<std::shared_ptr<PMTexture>> textures;
    std::vector<PMLandmarkList> landmarks{3};
    PMMorpher morpher;

    FrameRig(int w, int h) : buffer((pool.addContext(context), context), w, h) {
        {
            GLContextGuard guard(*context);
            buffer.bind();
        }
        textures = {std::make_shared<PMTexture>(gradientPicture(w, h, 1)),
                    std::make_shared<PMTexture>(gradientPicture(w, h, 2))};
        for (auto& texture : textures)
            texture->loadInContext(*context);
        makeFrameLandmarks(landmarks[0], landmarks[1], landmarks[2]);
        morpher.setRenderSize(CGSizeMake(w, h));
    }
    ~FrameRig() {
        for (auto& texture : textures)
            texture->unloadFromAllPools();
    }
};

// The drawing of one solved mesh with plain OpenGL calls: the same three passes, vertex arrays of the
// precomputed triangles (no per-vertex calls).
struct BareMesh {
    std::vector<float> positions, texCoords;
    unsigned texture = 0;
};

BareMesh bareMeshOf(const _VLMorpher* record, unsigned texture) {
    BareMesh mesh;
    mesh.texture = texture;
    for (const _VLTriangle& t : record->triangles)
        for (int corner : t.v) {
            const _VLVertex& v = record->vertices[size_t(corner)];
            double st[2];
            PMMorpherTexCoord(record, v.source, st);
            mesh.positions.insert(mesh.positions.end(), {float(v.target[0]), float(v.target[1]), float(v.target[2])});
            mesh.texCoords.insert(mesh.texCoords.end(), {float(st[0]), float(st[1])});
        }
    return mesh;
}

void drawBare(const std::vector<BareMesh>& meshes, const float* alphas, int w, int h) {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -2, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_RECTANGLE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    for (size_t i = 0; i < meshes.size(); ++i) {
        const BareMesh& m = meshes[i];
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glBindTexture(GL_TEXTURE_RECTANGLE, m.texture);
        glVertexPointer(3, GL_FLOAT, 0, m.positions.data());
        glTexCoordPointer(2, GL_FLOAT, 0, m.texCoords.data());
        glColor4f(1, 1, 1, alphas[i]);
        const GLsizei count = GLsizei(m.positions.size() / 3);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(0, 1);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthFunc(GL_LESS);
        glDrawArrays(GL_TRIANGLES, 0, count);
        glPolygonOffset(0, 0);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
        glDrawArrays(GL_TRIANGLES, 0, count);
        glDepthFunc(GL_EQUAL);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        glBlendFunc(GL_ONE, GL_ONE);
        glDrawArrays(GL_TRIANGLES, 0, count);
        glDepthFunc(GL_LESS);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void BM_MorphFrame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    FrameRig rig(w, h);
    const std::vector<float> alphas{0.6f, 0.4f};
    std::shared_ptr<NSBitmapImageRep> bitmap;

    // The bare drawing of the same solved meshes, timed first so the ratio is of one process and one machine.
    std::vector<BareMesh> meshes;
    for (int i = 0; i < 2; ++i) {
        VLMorpherRecord record;
        record->texCoordScale[0] = w, record->texCoordScale[1] = h;
        record->texCoordOffset[0] = 1, record->texCoordOffset[1] = 1;
        VLMorpherLoadLandmarks(record.get(), rig.landmarks[size_t(i)], rig.landmarks[2], w, h);
        VLMorpherBuildWarp(record.get());
        meshes.push_back(bareMeshOf(record.get(), rig.textures[size_t(i)]->getTextureID(*rig.context)));
    }
    std::vector<uint8_t> bare(size_t(w) * size_t(h) * 4);
    double bareSeconds = 0;
    const int bareFrames = 20;
    {
        GLContextGuard guard(*rig.context);
        for (int warm = 0; warm < 3; ++warm) {
            drawBare(meshes, alphas.data(), w, h);
            glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bare.data());
        }
        auto clock = std::chrono::steady_clock::now();
        for (int i = 0; i < bareFrames; ++i) {
            drawBare(meshes, alphas.data(), w, h);
            glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bare.data());
        }
        bareSeconds = secondsSince(clock) / bareFrames;
    }

    VLMorpherRecord scratch;
    double meshSeconds = 0, drawSeconds = 0, readSeconds = 0;
    for (int warm = 0; warm < 2; ++warm)
        bitmap = rig.morpher.computeMorphRep(rig.landmarks, alphas, rig.textures, *rig.context, 1, bitmap);
    for (auto _ : state) {
        // Mesh and solve of both passes, as the morpher does them, on a record of their own.
        auto clock = std::chrono::steady_clock::now();
        for (int i = 0; i < 2; ++i) {
            VLMorpherLoadLandmarks(scratch.get(), rig.landmarks[size_t(i)], rig.landmarks[2], w, h);
            VLMorpherBuildWarp(scratch.get());
        }
        meshSeconds += secondsSince(clock);
        // The morpher's frame: its own mesh and solve, the drawing, finished before the read-back.
        rig.morpher.prepareDefaultCoordinateSystem(true, *rig.context);
        rig.morpher.renderCompleteMorph(rig.landmarks, alphas, rig.textures, *rig.context);
        {
            GLContextGuard guard(*rig.context);
            glFinish();
        }
        drawSeconds += secondsSince(clock);
        {
            GLContextGuard guard(*rig.context);
            GLReadPixelsPremultiplied(GLReadBackFormatARGB, w, h, false, bitmap->bitmapData());
        }
        readSeconds += secondsSince(clock);
        benchmark::DoNotOptimize(bitmap->bitmapData());
    }
    const double frames = double(state.iterations());
    const double mesh = meshSeconds / frames, draw = drawSeconds / frames, read = readSeconds / frames;
    // The drawing time includes the morpher's own mesh and solve; the frame is that plus the read-back.
    state.counters["mesh_us"] = mesh * 1e6;
    state.counters["draw_us"] = (draw - mesh) * 1e6;
    state.counters["readback_us"] = read * 1e6;
    state.counters["frame_us"] = (draw + read) * 1e6;
    state.counters["bare_us"] = bareSeconds * 1e6;
    state.counters["ratio"] = (draw + read) / bareSeconds;
}

BENCHMARK(BM_MorphFrame)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
