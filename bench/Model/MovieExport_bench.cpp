// Exporting 120 frames of 1920 x 1080 through the whole render job (a worker thread handing every step to the main
// thread, the export writing each frame into the movie) beside the video encoder alone on the same frames in the
// same run. Goals: at least 0.85 times the encoder-alone rate for H.264, 0.9 times for ProRes 4444.
//
// The job's frame source stands in for the renderer's read-back: it copies a ready frame into the one bitmap it
// reuses, as the read-back fills its buffer, so what is measured is the job, the hand-over and the encoder.
#include "NSBitmapImageRep.h"
#include "NSDictionary.h"
#include "NSNumber.h"
#include "PVVideoEncoder.h"
#include "VLDocument.h"
#include "VLMainThreadQueue.h"
#include "VLMovieExport.h"
#include "VLMovieRenderJob.h"
#include "VLRenderFrameSource.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 120;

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

std::filesystem::path moviePath(const char* name) {
    return std::filesystem::temp_directory_path() / ("velora-bench-" + std::to_string(getpid()) + "-" + name);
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

void throughRenderJob(benchmark::State& state, int64_t outputFormat) {
    VLDocument document; // one target of 5 s at 24 frames a second: 120 frames
    VLRenderSettings settings;
    settings.outputPath = moviePath("job.mov");
    settings.renderOutputFormat = outputFormat;
    ReadyFrames source;
    VLMainThreadQueue mainThread;
    for (auto _ : state) {
        VLMovieExport output(document, settings, source);
        VLMovieRenderJob job(document, settings, output, mainThread);
        VLRenderJobResult result;
        job.start([&](const VLRenderJobResult& r) { result = r; });
        mainThread.runUntil([&] { return job.isFinished(); });
        if (result.status != VLRenderJobResult::finished || result.framesRendered != kFrames)
            state.SkipWithError(("export failed: " + result.message).c_str());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    std::filesystem::remove(settings.outputPath);
}

// The peer: the encoder fed the same frames straight, one after the other, on the calling thread.
void encoderAlone(benchmark::State& state, int codec) {
    const auto path = moviePath("encoder.mov");
    auto options = NSDictionary::make();
    options->setObject(NSNumber::numberWithInt(codec), "codec");
    for (auto _ : state) {
        PVVideoEncoder encoder;
        encoder.prepareForInputFormat(0, kWidth, kHeight, path, options);
        if (!encoder.beginEncoding(nullptr))
            state.SkipWithError("begin failed");
        for (int i = 0; i < kFrames; ++i)
            encoder.appendImage(PVPixelBufferWithBitmap(*frames()[size_t(i) % frames().size()]),
                                PVMediaTimeMake(1000, 24000), nullptr);
        if (!encoder.endEncoding(nullptr))
            state.SkipWithError("end failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    std::filesystem::remove(path);
}

void BM_H264EncoderAlone(benchmark::State& state) {
    encoderAlone(state, 0);
}
void BM_H264ThroughRenderJob(benchmark::State& state) {
    throughRenderJob(state, 0);
}
void BM_ProRes4444EncoderAlone(benchmark::State& state) {
    encoderAlone(state, 1);
}
void BM_ProRes4444ThroughRenderJob(benchmark::State& state) {
    throughRenderJob(state, 2);
}

} // namespace

BENCHMARK(BM_H264EncoderAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_H264ThroughRenderJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ProRes4444EncoderAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ProRes4444ThroughRenderJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
