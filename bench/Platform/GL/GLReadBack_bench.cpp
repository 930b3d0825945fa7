// Reading a rendered frame back for the exporter, beside a bare glReadPixels of the same frame in the same run.
// Goal: the read-back into the layout the encoder takes costs at most 1.5 times the bare read.
#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "GLOffscreenBuffer.h"
#include "GLReadBack.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// One offscreen frame per size, drawn once: an opaque left half and a half-transparent right half, as a morph
// over no background gives.
struct Frame {
    std::shared_ptr<EGLOffscreenContext> context = EGLOffscreenContext::create();
    std::unique_ptr<GLOffscreenBuffer> buffer;
    std::vector<uint8_t> pixels;

    Frame(int w, int h) : buffer(std::make_unique<GLOffscreenBuffer>(context, w, h)), pixels(size_t(w) * h * 4) {
        GLContextGuard guard(*context);
        buffer->bind();
        glClearColor(0.8f, 0.4f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(w / 2, 0, w - w / 2, h);
        glClearColor(0.3f, 0.6f, 0.9f, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glFinish();
    }
};

Frame& frameOfSize(int w) {
    static Frame hd(1280, 720), fullHD(1920, 1080);
    return w == 1280 ? hd : fullHD;
}

void BM_BareGLReadPixels(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    Frame& frame = frameOfSize(w);
    GLContextGuard guard(*frame.context);
    frame.buffer->bind();
    for (auto _ : state) {
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, frame.pixels.data());
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}

void readBack(benchmark::State& state, int format) {
    const int w = int(state.range(0)), h = int(state.range(1));
    Frame& frame = frameOfSize(w);
    GLContextGuard guard(*frame.context);
    frame.buffer->bind();
    for (auto _ : state) {
        GLReadPixelsPremultiplied(format, w, h, false, frame.pixels.data());
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}

// The rendered frame (A R G B) and the matte (R G B A), as the exporter reads them.
void BM_ReadBackARGBForEncoder(benchmark::State& state) {
    readBack(state, GLReadBackFormatARGB);
}
void BM_ReadBackRGBAForEncoder(benchmark::State& state) {
    readBack(state, GLReadBackFormatRGBA);
}

BENCHMARK(BM_BareGLReadPixels)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadBackARGBForEncoder)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadBackRGBAForEncoder)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

} // namespace
