// Long curves in the model, on a target of two 640 x 480 pictures. A press of the Bézier tool with automatic
// handles is one undo step: a vertex added, its handles placed and its outgoing handle selected (as the editor's
// press without a drag does, without the window). Goals, in one run:
//
//   BM_DrawCurvePoint/N   the N-th point's press ("point_ms"): at 300 under 5 ms, and at 300 / at 100 <= 3
//   BM_DrawCurveMemory/N  memory taken by drawing N points from an empty curve, undo history included: the
//                         process's resident size ("resident_MB") and the allocator's, mapped blocks too
//                         ("heap_MB"): under 30 MB at 300, and growing with the points, not their square
//   BM_PointsTarget/N     a target of N points (curves of 100): the model's share of pasting a curve of 100
//                         points ("paste_ms"), of a drag's first step, the press's manipulation and the curves'
//                         copy it makes included ("drag_first_step_ms"), of its later steps ("drag_step_ms") and
//                         of the undo of a drag ("undo_drag_ms"); each at 1,000 points far below 0.1 s
#include "NSUndoManager.h"
#include "PMTexture.h"
#include "TracedCurves.h"
#include "VLCurve.h"
#include "VLCurveClipboard.h"
#include "VLDocument.h"
#include "VLModelArchivedClasses.h"
#include "VLMorphTarget.h"
#include "VLUndoGroup.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

namespace {

/// A document whose selected target shows two pictures, with its undo history empty.
struct PicturesTarget {
    PicturesTarget() {
        VLModelRegisterArchivedClasses(); // the clipboard's curves are read back
        target = document.selectedMorphTarget();
        undo()->disableUndoRegistration();
        target->replaceTextureAtIndex(0, std::make_shared<PMTexture>(tracedCurvesPicture(1)));
        target->addTexture(std::make_shared<PMTexture>(tracedCurvesPicture(2)));
        undo()->enableUndoRegistration();
        undo()->removeAllActions();
    }
    NSUndoManager* undo() const { return document.undoManager(); }

    VLDocument document;
    VLMorphTarget* target = nullptr;
};

/// One press of the Bézier tool that adds a vertex, as the editor makes it (its drag bracket begins with a drag).
void press(VLMorphTarget& target, VLCurve& curve, std::array<float, 2> at) {
    VLUndoGroup group(target.undoManager());
    curve.addPointWithCoords(at.data());
    curve.setAutoBezierHandles();
    target.selectPointAtIndex(static_cast<int64_t>(curve.pointCount()) - 1);
    group.setActionName("add_point");
}

std::shared_ptr<VLCurve> newCurve(VLMorphTarget& target) {
    VLUndoGroup group(target.undoManager());
    return target.curveAtIndex(static_cast<int64_t>(target.addBezierCurve()));
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DrawCurvePoint(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    PicturesTarget rig;
    const auto curve = newCurve(*rig.target);
    for (int k = 0; k + 1 < points; ++k)
        press(*rig.target, *curve, outlinePoint(k));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        press(*rig.target, *curve, outlinePoint(points - 1));
        seconds += secondsSince(start);
        state.PauseTiming();
        rig.undo()->undo();
        state.ResumeTiming();
    }
    state.counters["point_ms"] = seconds / double(state.iterations()) * 1e3;
}

/// The allocator's bytes in use, the blocks it mapped on their own (large ones) included.
double heapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

/// The process's resident size, from the kernel.
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * double(sysconf(_SC_PAGESIZE));
}

void BM_DrawCurveMemory(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    double heap = 0, resident = 0;
    for (auto _ : state) {
        PicturesTarget rig;
        const auto curve = newCurve(*rig.target);
        const double heapBefore = heapBytes(), residentBefore = residentBytes();
        for (int k = 0; k < points; ++k)
            press(*rig.target, *curve, outlinePoint(k));
        heap += heapBytes() - heapBefore;
        resident += residentBytes() - residentBefore;
    }
    state.counters["heap_MB"] = heap / double(state.iterations()) / 1e6;
    state.counters["resident_MB"] = resident / double(state.iterations()) / 1e6;
}

/// A target of `points` points in closed curves of 100, drawn as a user draws them.
struct PointsTarget : PicturesTarget {
    explicit PointsTarget(int points) {
        for (int c = 0; c * 100 < points; ++c) {
            const auto curve = newCurve(*target);
            for (int k = 0; k < 100; ++k)
                press(*target, *curve, outlinePoint(3 * k, c));
            VLUndoGroup group(undo());
            curve->setIsClosed(true);
            curve->setAutoBezierHandles();
        }
        undo()->removeAllActions();
        target->resetCurveSelection();
        target->selectCurveWithIndex(0);
    }
};

void BM_PointsTarget(benchmark::State& state) {
    PointsTarget rig(static_cast<int>(state.range(0)));
    const auto copied = VLCurvesPasteboardData({rig.target->curveAtIndex(0)});
    const auto dragged = rig.target->curveAtIndex(0);
    double paste = 0, firstStep = 0, step = 0, undo = 0;
    int steps = 0;
    for (auto _ : state) {
        // Paste, then take it back out of the history.
        auto start = std::chrono::steady_clock::now();
        const float offset[2] = {0.05f, -0.05f};
        VLPasteCurves(*rig.target, VLCurvesFromPasteboardData(copied), offset, "paste");
        paste += secondsSince(start);
        rig.undo()->undo();
        rig.target->selectCurveWithIndex(0);

        // A drag of the first curve, step by step as the editor moves it, and its undo. The first step counts from
        // the press, which opens the manipulation: the curves' copies for the undo are made at that step.
        {
            start = std::chrono::steady_clock::now();
            VLUndoGroup group(rig.undo());
            dragged->anchorPoints();
            rig.target->startManipulatingCurves();
            for (int i = 1; i <= 5; ++i) {
                if (i > 1)
                    start = std::chrono::steady_clock::now();
                const float by[2] = {0.002f * float(i), -0.001f * float(i)};
                dragged->translateFromAnchoredBy(by, 0, false);
                dragged->setReferenceAtTime(true, rig.document.editingTime(), 0);
                if (i == 1) {
                    firstStep += secondsSince(start);
                } else {
                    step += secondsSince(start);
                    ++steps;
                }
            }
            rig.target->stopManipulatingCurves();
        }
        start = std::chrono::steady_clock::now();
        rig.undo()->undo();
        undo += secondsSince(start);
        rig.undo()->removeAllActions();
    }
    const double n = double(state.iterations());
    state.counters["paste_ms"] = paste / n * 1e3;
    state.counters["drag_first_step_ms"] = firstStep / n * 1e3;
    state.counters["drag_step_ms"] = step / double(steps) * 1e3;
    state.counters["undo_drag_ms"] = undo / n * 1e3;
}

} // namespace

BENCHMARK(BM_DrawCurvePoint)->Arg(10)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawCurveMemory)->Arg(10)->Arg(100)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointsTarget)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
