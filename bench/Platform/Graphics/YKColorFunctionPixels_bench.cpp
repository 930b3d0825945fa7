// The image effects' colour pass on one 1920 x 1080 frame: "Black and White" (saturation 0) over opaque
// premultiplied alpha-first pixels, as the export runs it on every frame, on all of OpenCV's threads and on one.
#include "YKColorFunctionPixels.h"

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>

#include <cstdint>
#include <vector>

namespace {

void greyFrame(benchmark::State& state) {
    constexpr int width = 1920, height = 1080;
    const int threads = int(state.range(0));
    std::vector<uint8_t> frame(size_t(width) * height * 4);
    for (size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = 255;
        frame[i + 1] = uint8_t(i / 4 % 251), frame[i + 2] = uint8_t(i / 4 % 241), frame[i + 3] = uint8_t(i / 4 % 239);
    }
    const YKPixelLayout argb{4, 8, 1, 2, 3, 0, true};
    const std::vector<CIColorFunction> functions{CIColorControlsFunction(0, 0, 1)};
    const int before = cv::getNumThreads();
    cv::setNumThreads(threads);
    for (auto _ : state) {
        YKApplyColorFunctions(frame.data(), size_t(width) * 4, width, height, argb, functions);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(before);
    state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
}

} // namespace

// -1: OpenCV's own count (every core), 4 threads, 1: the calling thread alone.
BENCHMARK(greyFrame)->Arg(-1)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
