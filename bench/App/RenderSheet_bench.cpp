// Exporting 120 frames of 1280 x 720 (a two-picture morph, 5 s at 24 frames a second) into an H.264 movie from the
// render sheet with "show output" on: the job on its worker, every step queued to the GUI thread's event loop,
// the count text and the preview updated on every frame. Beside it, in the same run, the peer: the headless export
// of the same document (the job run straight on the calling thread, as the command-line renderer does). Goal: the
// sheet keeps at least 0.95 times the headless frame rate.
#include "../Model/ExportPictures.h"
#include "BenchApplication.h"
#include "PMTexture.h"
#include "VLDocument.h"
#include "VLDocumentFrameSource.h"
#include "VLMainThreadQueue.h"
#include "VLMorphTarget.h"
#include "VLMovieExport.h"
#include "VLMovieRenderJob.h"
#include "VLRenderSheet.h"
#include "VLUserPrompts.h"

#include <QCheckBox>
#include <QEventLoop>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFrames = 120;

std::filesystem::path moviePath(const char* name) {
    return std::filesystem::temp_directory_path() / ("velora-bench-" + std::to_string(getpid()) + "-" + name);
}

struct MorphDocument {
    explicit MorphDocument(const char* movieName) {
        VLMorphTarget* target = document.selectedMorphTarget();
        target->replaceTextureAtIndex(0, std::make_shared<PMTexture>(exportPicture(kWidth, kHeight, 0)));
        target->addTexture(std::make_shared<PMTexture>(exportPicture(kWidth, kHeight, 1)));
        document.setRenderSize(NSSize{kWidth, kHeight});
        target->addSquareWithFrame(NSMakeRect(0.3, 0.3, 0.4, 0.4));
        document.setOutputPath(moviePath(movieName).string());
        document.setRenderOutputFormat(0);
    }
    ~MorphDocument() { std::filesystem::remove(document.outputPath()); }
    VLDocument document;
};

/// The sheet's questions answered at once, as a user who is not there: the movie of the iteration before is
/// replaced, and the message that says where the movie went, a window that would wait for its OK, is not shown.
struct UnattendedPrompts : VLQtUserPrompts {
    bool confirm(QWidget*, const QString&, const QString&) override { return true; }
    void inform(QWidget*, const QString&, const QString&) override {}
};

void reportFrames(benchmark::State& state, const VLRenderJobResult& result) {
    if (result.status != VLRenderJobResult::finished || result.framesRendered != kFrames)
        state.SkipWithError(("export failed: " + result.message).c_str());
}

void BM_RenderSheetExport(benchmark::State& state) {
    benchApplication();
    MorphDocument fixture("sheet.mov");
    VLRenderSheet sheet(fixture.document);
    UnattendedPrompts prompts;
    sheet.setPrompts(&prompts);
    sheet.openOutput = [](const QUrl&) { return true; };
    sheet.showOutputCheckBox()->setChecked(true);
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&sheet, &VLRenderSheet::renderFinished, &loop, &QEventLoop::quit);
        if (!sheet.render()) {
            state.SkipWithError("the sheet did not start");
            break;
        }
        loop.exec();
        reportFrames(state, sheet.lastResult());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

void BM_HeadlessExport(benchmark::State& state) {
    benchApplication();
    MorphDocument fixture("headless.mov");
    const VLRenderSettings settings = VLRenderSettingsOfDocument(fixture.document);
    VLMainThreadQueue mainThread;
    for (auto _ : state) {
        VLDocumentFrameSource frames(fixture.document);
        VLMovieExport output(fixture.document, settings, frames);
        VLMovieRenderJob job(fixture.document, settings, output, mainThread);
        reportFrames(state, job.run());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

} // namespace

BENCHMARK(BM_HeadlessExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RenderSheetExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
