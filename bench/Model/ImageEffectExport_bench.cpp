// Exporting 120 frames of 1920 x 1080 through the whole render job with the image effect "Black and White", beside
// the same export without an effect, in one run. Goal: the export with the effect takes at most 1.15 times as long.
//
// Both render the document for real (OpenGL draw and read-back on the main thread) and write an H.264 movie, as
// the render sheet and the command-line renderer do; the effect runs on every frame read back. The whole export
// also times the encoder, so the effect's own cost is measured apart too: the effect alone on one 1080p frame,
// beside the drawing and read-back of that frame without the encoder.
#include "ExportDocument.h"
#include "NSBitmapImageRep.h"
#include "VLDocumentFrameSource.h"
#include "VLDocumentRenderer.h"
#include "VLExportRasteriserThreads.h"
#include "VLImageFilter.h"
#include "VLProcessHeap.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// The heap settings and the rasteriser's threads the export tool starts with.
[[maybe_unused]] const bool heapKeptForReuse = VLKeepFreedHeapForReuse();
const unsigned rasteriserThreads = VLLimitRasteriserThreadsForExport();

constexpr int kFrames = 120;

/// The index of the built-in effect `name`; -1 (and the benchmark skipped) without it.
int32_t builtinEffect(benchmark::State& state, const char* name) {
    const auto& names = VLImageFilter::builtinEffectNames();
    const auto found = std::find(names.begin(), names.end(), name);
    if (found != names.end())
        return int32_t(found - names.begin());
    state.SkipWithError("no such built-in effect (are the resources built?)");
    return -1;
}

void exportWithEffect(benchmark::State& state, const char* effect) {
    RenderedDocument fixture(kFrames);
    if (effect) {
        const int32_t index = builtinEffect(state, effect);
        if (index < 0)
            return;
        fixture.document.filter().setSelectedBuiltins({index});
    }
    fixture.settings.outputPath = benchOutputPath("effect.mov");
    fixture.settings.renderOutputFormat = 0; // H.264
    VLDocumentFrameSource source(fixture.document);
    exportThroughJob(state, fixture.document, fixture.settings, source, kFrames);
    state.counters["rasteriser_threads"] = rasteriserThreads;
}

/// One frame of the export drawn and read back (the frames of the export in turn), without effect or encoder.
void renderFrame(benchmark::State& state) {
    RenderedDocument fixture(kFrames);
    VLDocumentRenderer renderer(fixture.document, fixture.document.useHardware());
    int i = 0;
    for (auto _ : state) {
        const auto frame = renderer.renderFrameAtTime(fixture.timeOfFrame(i++ % kFrames),
                                                      NSSize{double(fixture.width), double(fixture.height)});
        if (!frame) {
            state.SkipWithError("no frame");
            return;
        }
        benchmark::DoNotOptimize(frame->bitmapData());
    }
}

/// "Black and White" alone on one such frame, in place, as the export runs it on each frame read back.
void effectOnFrame(benchmark::State& state) {
    RenderedDocument fixture(kFrames);
    VLDocumentRenderer renderer(fixture.document, fixture.document.useHardware());
    const auto frame =
        renderer.renderFrameAtTime(fixture.timeOfFrame(0), NSSize{double(fixture.width), double(fixture.height)});
    const int32_t effect = builtinEffect(state, "Black and White");
    if (!frame || effect < 0)
        return;
    VLImageFilter& filter = fixture.document.filter();
    filter.setSelectedBuiltins({effect});
    for (auto _ : state)
        if (!filter.applyToFrame(*frame, 1.0)) {
            state.SkipWithError("the effect did not run");
            return;
        }
}

} // namespace

// Wall time decides: the effect runs on the main thread between the frames the other threads work on.
void effectTiming(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(2);
}

BENCHMARK_CAPTURE(exportWithEffect, NoEffect, nullptr)->Apply(effectTiming);
BENCHMARK_CAPTURE(exportWithEffect, BlackAndWhite, "Black and White")->Apply(effectTiming);
// The parts of one frame: the effect beside the drawing and read-back it follows.
BENCHMARK(renderFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(effectOnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
