// Exporting 120 frames of 1920 x 1080 through the whole render job with the image effect "Black and White", beside
// the same export without an effect, in one run. Goal: the export with the effect takes at most 1.15 times as long.
//
// Both render the document for real (OpenGL draw and read-back on the main thread) and write an H.264 movie, as
// the render sheet and the command-line renderer do; the effect runs on every frame read back.
#include "ExportDocument.h"
#include "VLDocumentFrameSource.h"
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

void exportWithEffect(benchmark::State& state, const char* effect) {
    RenderedDocument fixture(kFrames);
    if (effect) {
        const auto& names = VLImageFilter::builtinEffectNames();
        const auto found = std::find(names.begin(), names.end(), effect);
        if (found == names.end()) {
            state.SkipWithError("no such built-in effect (are the resources built?)");
            return;
        }
        fixture.document.filter().setSelectedBuiltins({int32_t(found - names.begin())});
    }
    fixture.settings.outputPath = benchOutputPath("effect.mov");
    fixture.settings.renderOutputFormat = 0; // H.264
    VLDocumentFrameSource source(fixture.document);
    exportThroughJob(state, fixture.document, fixture.settings, source, kFrames);
    state.counters["rasteriser_threads"] = rasteriserThreads;
}

} // namespace

// Wall time decides: the effect runs on the main thread between the frames the other threads work on.
void effectTiming(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(2);
}

BENCHMARK_CAPTURE(exportWithEffect, NoEffect, nullptr)->Apply(effectTiming);
BENCHMARK_CAPTURE(exportWithEffect, BlackAndWhite, "Black and White")->Apply(effectTiming);
