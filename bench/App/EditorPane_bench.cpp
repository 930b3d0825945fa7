// One drag step in the editor, offscreen at 1280 x 720: a two-picture target with 20 Bézier curves of 20 points,
// one curve moved (the model update the mouse makes), then the three panes' display passes (picture, warp,
// preview), finished once as the peer's draws are; the counters give the model's share, each pass's (the time to
// hand it to the renderer) and the wait for all three to finish. Beside it, in the same run, the
// peer: the morpher's own warp and morph draws of the same landmarks and textures into the same context.
// "ratio" is the drag step's time over the peer's (the goal is at most 1.25). "drag_main_us" and "peer_main_us"
// are the drawing thread's own CPU on each side: what the renderer's threads cannot take over.

#include "../Model/BezierCurves.h"
#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "GLOffscreenBuffer.h"
#include "NSBitmapImageRep.h"
#include "NSUndoManager.h"
#include "PMContextPool.h"
#include "PMMorpher.h"
#include "PMTexture.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLEditorViewRendering.h"
#include "VLMorphTarget.h"
#include "VLProcessHeap.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>

namespace {

// The heap settings the application and the export tool start with, for this whole benchmark process.
[[maybe_unused]] const bool heapKeptForReuse = VLKeepFreedHeapForReuse();

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kCurves = 20;

std::shared_ptr<NSBitmapImageRep> gradientPicture(int w, int h, int seed) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = 255, p[1] = uint8_t(x * 255 / w), p[2] = uint8_t(y * 255 / h), p[3] = uint8_t(seed * 97 + x + y);
        }
    return rep;
}

/// A document of two pictures with closed Bézier curves around a grid of shapes, the three panes' contexts
/// (one context drawing three times: the passes differ by channel, not by context) and their frame.
struct EditorRig {
    EditorRig() {
        document.setUpContexts();
        target = document.selectedMorphTarget();
        document.undoManager()->disableUndoRegistration();
        target->replaceTextureAtIndex(0, std::make_shared<PMTexture>(gradientPicture(kWidth, kHeight, 1)));
        target->addTexture(std::make_shared<PMTexture>(gradientPicture(kWidth, kHeight, 2)));
        document.setRenderSize(NSSize{kWidth, kHeight});
        addBezierCurves(*target, kCurves);
        document.undoManager()->enableUndoRegistration();
        target->setChannelForEditor(0, 0);
        target->setChannelForEditor(VLWarpChannel, 1);
        target->setChannelForEditor(VLPreviewChannel, 2);
        target->resetCurveSelection();
        target->selectCurveWithIndex(3);
        context = EGLOffscreenContext::create(document.hardwarePixelFormat(), document.hardwareContext().get());
        document.hardwarePool().addContext(context);
        buffer = std::make_unique<GLOffscreenBuffer>(context, kWidth, kHeight);
        GLContextGuard guard(*context);
        buffer->bind();
    }

    /// The model's part of a drag step: the selected curve moves from its anchored points.
    void dragStep(int step) {
        const float offset[2] = {0.002f * float(step % 10), -0.001f * float(step % 10)};
        target->curveAtIndex(3)->translateFromAnchoredBy(offset, 0, false);
        target->curveAtIndex(3)->setReferenceAtTime(true, document.editingTime(), 0);
    }

    void finish() {
        GLContextGuard guard(*context);
        glFinish();
    }

    VLDocument document;
    VLMorphTarget* target = nullptr;
    std::shared_ptr<EGLOffscreenContext> context;
    std::unique_ptr<GLOffscreenBuffer> buffer;
    VLEditorViewState panes[3];
    VLEditorViewFrame frame{kWidth, kHeight, 1, false};
};

/// CPU seconds of the calling thread alone: the drawing thread's own work, the part no renderer thread can
/// take over, beside the whole process's.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// CPU seconds of every thread of the process (the renderer's own threads included): steadier than the wall
/// clock on a shared machine, where other programs' load stretches both sides unevenly.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double secondsSince(std::chrono::steady_clock::time_point& start) {
    const auto now = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(now - start).count();
    start = now;
    return s;
}

void BM_EditorDragStep(benchmark::State& state) {
    EditorRig rig;
    for (int i = 0; i < 3; ++i) {
        rig.panes[i].editorID = i;
        rig.panes[i].state = VLEditorStateSelect;
    }
    rig.target->startManipulatingCurves();
    rig.target->curveAtIndex(3)->anchorPoints();
    // Warm up: textures uploaded, buffers grown.
    for (auto& pane : rig.panes)
        VLEditorViewRender(pane, rig.document, *rig.context, rig.frame, false);
    rig.finish();

    double dragSeconds = 0, peerSeconds = 0, modelSeconds = 0, finishSeconds = 0;
    double passSeconds[3] = {0, 0, 0};
    double passCpu[3] = {0, 0, 0};
    double dragCpu = 0, peerCpu = 0, dragMain = 0, peerMain = 0;
    int step = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const auto stepStart = start;
        double cpu = processCpuSeconds();
        const double stepCpu = cpu;
        const double mainStart = threadCpuSeconds();
        rig.dragStep(++step);
        modelSeconds += secondsSince(start);
        for (int i = 0; i < 3; ++i) {
            VLEditorViewRender(rig.panes[i], rig.document, *rig.context, rig.frame, false);
            passSeconds[i] += secondsSince(start);
            const double now = processCpuSeconds();
            passCpu[i] += now - cpu;
            cpu = now;
        }
        rig.finish();
        finishSeconds += secondsSince(start);
        cpu = processCpuSeconds();
        dragSeconds += std::chrono::duration<double>(start - stepStart).count();
        dragCpu += cpu - stepCpu;
        dragMain += threadCpuSeconds() - mainStart;

        // The peer: the same warp and morph, drawn by the morpher alone from landmarks made outside its time.
        const _YKTimeValue time = rig.document.editingTime();
        const auto curves = rig.target->activeCurvesForTime(time, 0, 0, 0);
        const PMLandmarkList sources = rig.target->sourceLandmarksForCurves(curves, time, 0, rig.context.get());
        const PMLandmarkList targets = rig.target->sourceLandmarksForCurves(
            curves, time, static_cast<int64_t>(rig.target->stackCount() - 1), rig.context.get());
        const VLRenderData data = rig.target->getRenderDataForTime(time, rig.context.get());
        PMMorpher& morpher = *rig.document.morpher();
        // The peer meshes all it draws itself: nothing the panes had made ahead is left for it.
        morpher.prepareWarps({}, {}, {}, *rig.context);
        {
            // The morpher's own draws, as an export makes them: without the smoothing of lines and points the
            // panes leave switched on, which the morpher does not set and which slows the renderer's triangles.
            GLContextGuard guard(*rig.context);
            glDisable(GL_LINE_SMOOTH);
            glDisable(GL_POINT_SMOOTH);
        }
        start = std::chrono::steady_clock::now();
        cpu = processCpuSeconds();
        const double peerMainStart = threadCpuSeconds();
        morpher.prepareDefaultCoordinateSystem(true, *rig.context);
        morpher.renderCompleteWarp(sources, targets, rig.target->textures()[0].get(), *rig.context);
        morpher.prepareDefaultCoordinateSystem(true, *rig.context);
        morpher.renderCompleteMorph(data.landmarks, data.alphas, data.textures, *rig.context);
        rig.finish();
        peerSeconds += secondsSince(start);
        peerCpu += processCpuSeconds() - cpu;
        peerMain += threadCpuSeconds() - peerMainStart;
    }
    rig.target->stopManipulatingCurves();
    const double n = double(state.iterations());
    state.counters["drag_us"] = dragSeconds / n * 1e6;
    state.counters["model_us"] = modelSeconds / n * 1e6;
    state.counters["picture_us"] = passSeconds[0] / n * 1e6;
    state.counters["warp_us"] = passSeconds[1] / n * 1e6;
    state.counters["preview_us"] = passSeconds[2] / n * 1e6;
    state.counters["finish_us"] = finishSeconds / n * 1e6;
    state.counters["peer_us"] = peerSeconds / n * 1e6;
    state.counters["ratio"] = peerSeconds > 0 ? dragSeconds / peerSeconds : 0;
    state.counters["picture_cpu_us"] = passCpu[0] / n * 1e6;
    state.counters["warp_cpu_us"] = passCpu[1] / n * 1e6;
    state.counters["preview_cpu_us"] = passCpu[2] / n * 1e6;
    state.counters["cpu_ratio"] = peerCpu > 0 ? dragCpu / peerCpu : 0;
    state.counters["drag_cpu_us"] = dragCpu / n * 1e6;
    state.counters["peer_cpu_us"] = peerCpu / n * 1e6;
    state.counters["drag_main_us"] = dragMain / n * 1e6;
    state.counters["peer_main_us"] = peerMain / n * 1e6;
}

} // namespace

BENCHMARK(BM_EditorDragStep)->Unit(benchmark::kMillisecond)->UseRealTime();
