// Exporting 120 frames of 1920 x 1080 through the whole render job (a worker thread handing every step to the main
// thread, the export writing each frame into the movie) beside the video encoder alone on the same frames in the
// same run. Goals: at least 0.85 times the encoder-alone rate for H.264, 0.9 times for ProRes 4444.
//
// The job's frame source stands in for the renderer's read-back: it copies a ready frame into the one bitmap it
// reuses, as the read-back fills its buffer, so what is measured is the job, the hand-over and the encoder.
#include "ExportDocument.h"
#include "NSBitmapImageRep.h"
#include "NSDictionary.h"
#include "NSNumber.h"
#include "PVVideoEncoder.h"
#include "PMTexture.h"
#include "VLDocument.h"
#include "VLDocumentFrameSource.h"
#include "VLExportRasteriserThreads.h"
#include "VLMorphTarget.h"
#include "VLMainThreadQueue.h"
#include "VLMovieExport.h"
#include "VLMovieRenderJob.h"
#include "VLRenderFrameSource.h"
#include "VLProcessHeap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

// The heap settings the application and the export tool start with, for this whole benchmark process.
[[maybe_unused]] const bool heapKeptForReuse = VLKeepFreedHeapForReuse();

// The rasteriser as the export tool runs it, before the first OpenGL display (LP_NUM_THREADS set outside wins:
// LP_NUM_THREADS=8 measures the program's own render sheet, which leaves the rasteriser every core).
const unsigned rasteriserThreads = VLLimitRasteriserThreadsForExport();

constexpr int kWidth = kExportWidth, kHeight = kExportHeight, kFrames = 120;

// Eight premultiplied alpha-first frames of a moving gradient with a translucent band, handed out in turn.
const std::vector<std::shared_ptr<NSBitmapImageRep>>& frames() {
    static const std::vector<std::shared_ptr<NSBitmapImageRep>> all = [] {
        std::vector<std::shared_ptr<NSBitmapImageRep>> f;
        for (int i = 0; i < 8; ++i) {
            auto bitmap = std::make_shared<NSBitmapImageRep>(kWidth, kHeight, 8, 4, true, false,
                                                             NSCalibratedRGBColorSpace, NSAlphaFirstBitmapFormat);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    uint8_t* p = bitmap->rowAt(y) + x * 4;
                    const unsigned a = y > kHeight / 3 && y < kHeight / 2 ? 128 : 255;
                    p[0] = uint8_t(a);
                    p[1] = uint8_t(((x + i * 24) & 255) * a / 255);
                    p[2] = uint8_t(((y + i * 8) & 255) * a / 255);
                    p[3] = uint8_t(((x ^ y) & 255) * a / 255);
                }
            f.push_back(std::move(bitmap));
        }
        return f;
    }();
    return all;
}

class ReadyFrames : public VLRenderFrameSource {
public:
    NSSize renderSize(bool) override { return {kWidth, kHeight}; }
    void prepareFrames(int32_t w, int32_t h, bool) override {
        if (!buffer_ || buffer_->pixelsWide() != w || buffer_->pixelsHigh() != h)
            buffer_ = std::make_shared<NSBitmapImageRep>(w, h, 8, 4, true, false, NSCalibratedRGBColorSpace,
                                                         NSAlphaFirstBitmapFormat);
        next_ = 0;
    }
    const NSBitmapImageRep* renderFrame(VLMorphTarget&, _YKTimeValue, int32_t) override {
        const auto& ready = *frames()[size_t(next_++) % frames().size()];
        std::memcpy(buffer_->bitmapData(), ready.bitmapData(), ready.byteCount());
        return buffer_.get();
    }
    const NSBitmapImageRep* renderMatte(_YKTimeValue, int32_t) override { return nullptr; }

private:
    std::shared_ptr<NSBitmapImageRep> buffer_;
    int next_ = 0;
};

// The peer: the encoder fed `frameCount` of the frames in turn, straight, on the calling thread.
void encodeAlone(benchmark::State& state, int codec, const std::vector<std::shared_ptr<NSBitmapImageRep>>& frames,
                 int frameCount) {
    const auto path = benchOutputPath("encoder.mov");
    auto options = NSDictionary::make();
    options->setObject(NSNumber::numberWithInt(codec), "codec");
    for (auto _ : state) {
        PVVideoEncoder encoder;
        encoder.prepareForInputFormat(0, kWidth, kHeight, path, options);
        if (!encoder.beginEncoding(nullptr))
            state.SkipWithError("begin failed");
        for (int i = 0; i < frameCount; ++i)
            encoder.appendImage(PVPixelBufferWithBitmap(*frames[size_t(i) % frames.size()]),
                                PVMediaTimeMake(1000, 24000), nullptr);
        if (!encoder.endEncoding(nullptr))
            state.SkipWithError("end failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frameCount);
    std::filesystem::remove(path);
}

void readyFramesThroughJob(benchmark::State& state, int64_t outputFormat) {
    VLDocument document; // one target of 5 s at 24 frames a second: 120 frames
    VLRenderSettings settings;
    settings.outputPath = benchOutputPath("job.mov");
    settings.renderOutputFormat = outputFormat;
    ReadyFrames source;
    exportThroughJob(state, document, settings, source, kFrames);
}

void readyFramesEncoderAlone(benchmark::State& state, int codec) {
    encodeAlone(state, codec, frames(), kFrames);
}

// The document rendered for real through the job, beside the encoder alone on the very frames the renderer draws,
// drawn beforehand. The argument is the number of frames, from one second on: 24 (one second) shows the start-up
// and the end of the codec's frame threads, 120 (the document's five seconds) a whole export.
void renderedThroughJob(benchmark::State& state, int64_t outputFormat) {
    const int frameCount = int(state.range(0));
    RenderedDocument fixture(frameCount);
    fixture.settings.outputPath = benchOutputPath("rendered-job.mov");
    fixture.settings.renderOutputFormat = outputFormat;
    VLDocumentFrameSource source(fixture.document);
    exportThroughJob(state, fixture.document, fixture.settings, source, frameCount);
    state.counters["rasteriser_threads"] = rasteriserThreads;
}

void renderedEncoderAlone(benchmark::State& state, int codec) {
    const int frameCount = int(state.range(0));
    RenderedDocument fixture(frameCount);
    std::vector<std::shared_ptr<NSBitmapImageRep>> drawn;
    VLDocumentFrameSource source(fixture.document);
    source.prepareFrames(kWidth, kHeight, true);
    for (int i = 0; i < frameCount; ++i) {
        const _YKTimeValue time = fixture.timeOfFrame(i);
        const NSBitmapImageRep* frame = source.renderFrame(*fixture.document.morphTargetForTime(time), time, i);
        drawn.push_back(std::make_shared<NSBitmapImageRep>(*frame));
    }
    source.finishFrames();
    encodeAlone(state, codec, drawn, frameCount);
}

// The renderer alone on the same document and frames: what drawing and reading back a frame costs, without the
// encoder, so that the share of the export the engine takes can be read beside the two above. The arguments: the
// number of frames, of Bézier curves added to the document, and the height it is rendered at (16:9).
void renderedFramesAlone(benchmark::State& state) {
    const int frameCount = int(state.range(0)), height = int(state.range(2));
    RenderedDocument fixture(frameCount, int(state.range(1)), height * 16 / 9, height);
    VLDocumentFrameSource source(fixture.document);
    for (auto _ : state) {
        source.prepareFrames(fixture.width, fixture.height, true);
        for (int i = 0; i < frameCount; ++i) {
            const _YKTimeValue time = fixture.timeOfFrame(i);
            benchmark::DoNotOptimize(source.renderFrame(*fixture.document.morphTargetForTime(time), time, i));
        }
        source.finishFrames();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frameCount);
}

} // namespace

// Wall time decides; the CPU column counts every thread of the process (the codecs', the conversion's, the
// rasteriser's): on a machine with no core to spare, what the job adds to it is what it adds to the time.
void exportTiming(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

BENCHMARK_CAPTURE(readyFramesEncoderAlone, H264, 0)->Apply(exportTiming)->Iterations(3);
BENCHMARK_CAPTURE(readyFramesThroughJob, H264, 0)->Apply(exportTiming)->Iterations(3);
BENCHMARK_CAPTURE(readyFramesEncoderAlone, ProRes4444, 1)->Apply(exportTiming)->Iterations(3);
BENCHMARK_CAPTURE(readyFramesThroughJob, ProRes4444, 2)->Apply(exportTiming)->Iterations(3);
// 24 frames three times, 120 frames once (as long as three of 24 and then some): each repetition a few seconds.
BENCHMARK_CAPTURE(renderedEncoderAlone, H264, 0)->Apply(exportTiming)->Iterations(3)->Arg(24);
BENCHMARK_CAPTURE(renderedThroughJob, H264, 0)->Apply(exportTiming)->Iterations(3)->Arg(24);
BENCHMARK_CAPTURE(renderedEncoderAlone, ProRes4444, 1)->Apply(exportTiming)->Iterations(3)->Arg(24);
BENCHMARK_CAPTURE(renderedThroughJob, ProRes4444, 2)->Apply(exportTiming)->Iterations(3)->Arg(24);
BENCHMARK(renderedFramesAlone)->Apply(exportTiming)->Iterations(3)->Args({24, 0, kHeight});
// A document as a user draws it, at the editor benchmark's size.
BENCHMARK(renderedFramesAlone)->Apply(exportTiming)->Iterations(3)->Args({24, 20, 720});
BENCHMARK_CAPTURE(renderedEncoderAlone, H264, 0)->Apply(exportTiming)->Iterations(1)->Arg(120);
BENCHMARK_CAPTURE(renderedThroughJob, H264, 0)->Apply(exportTiming)->Iterations(1)->Arg(120);
BENCHMARK_CAPTURE(renderedEncoderAlone, ProRes4444, 1)->Apply(exportTiming)->Iterations(1)->Arg(120);
BENCHMARK_CAPTURE(renderedThroughJob, ProRes4444, 2)->Apply(exportTiming)->Iterations(1)->Arg(120);
BENCHMARK(renderedFramesAlone)->Apply(exportTiming)->Iterations(1)->Args({120, 0, kHeight});
