#pragma once
// What the export benchmarks share: a document rendered for real at 1920 x 1080, and an export of it through the
// whole render job as the render sheet runs it.
#include "BezierCurves.h"
#include "ExportPictures.h"
#include "PMTexture.h"
#include "VLDocument.h"
#include "VLMainThreadQueue.h"
#include "VLMorphTarget.h"
#include "VLMovieExport.h"
#include "VLMovieRenderJob.h"
#include "VLRenderFrameSource.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

inline constexpr int kExportWidth = 1920, kExportHeight = 1080;

/// A file of this benchmark process in the temporary folder.
inline std::filesystem::path benchOutputPath(const char* name) {
    return std::filesystem::temp_directory_path() / ("velora-bench-" + std::to_string(getpid()) + "-" + name);
}

/// Exports the document's frames (`frameCount` of them) through the render job, the worker handing every step to
/// this thread, as the render sheet runs it. The files written are removed afterwards.
inline void exportThroughJob(benchmark::State& state, VLDocument& document, const VLRenderSettings& settings,
                             VLRenderFrameSource& source, int frameCount) {
    VLMainThreadQueue mainThread;
    std::vector<std::filesystem::path> written;
    for (auto _ : state) {
        VLMovieExport output(document, settings, source);
        VLMovieRenderJob job(document, settings, output, mainThread);
        VLRenderJobResult result;
        job.start([&](const VLRenderJobResult& r) { result = r; });
        mainThread.runUntil([&] { return job.isFinished(); });
        if (result.status != VLRenderJobResult::finished || result.framesRendered != frameCount)
            state.SkipWithError(("export failed: " + result.message).c_str());
        written = output.writtenFiles();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frameCount);
    for (const auto& file : written)
        std::filesystem::remove(file);
}

/// A document morphing between two pictures (1920 x 1080 unless told), rendered for real: the job's frames come
/// from the document renderer (OpenGL draw and read-back on the main thread while the output's threads work on
/// the frames before). `frameCount` frames from one second on, 24 a second.
struct RenderedDocument {
    explicit RenderedDocument(int frameCount, int bezierCurves = 0, int width = kExportWidth,
                              int height = kExportHeight)
        : width(width), height(height) {
        VLMorphTarget* target = document.selectedMorphTarget();
        for (int i = 0; i < 2; ++i)
            target->addTexture(std::make_shared<PMTexture>(exportPicture(width, height, i)));
        document.setRenderSize(NSSize{double(width), double(height)});
        target->addSquareWithFrame(NSMakeRect(0.3, 0.3, 0.4, 0.4));
        addBezierCurves(*target, bezierCurves);
        settings.hasPartialRendering = true;
        settings.renderFrom = 1;
        settings.renderTo = 1 + double(frameCount) / 24;
        if (settings.renderTo > YKTimeValueGetSeconds(document.totalDuration())) {
            // Frames past the end of the document are not drawn: start earlier instead.
            settings.renderTo = YKTimeValueGetSeconds(document.totalDuration());
            settings.renderFrom = settings.renderTo - double(frameCount) / 24;
        }
    }
    /// The document time of frame `i` of the export.
    _YKTimeValue timeOfFrame(int i) const {
        return YKTimeValueMake(24000, (int64_t(std::lround(settings.renderFrom * 24)) + i) * 1000);
    }
    int width, height;
    VLDocument document;
    VLRenderSettings settings;
};
