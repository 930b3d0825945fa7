// Loading a camera-sized JPEG and turning it into the engine's alpha-first bitmap, at full size and at the
// 2048-pixel maximum. Buffers are reused between iterations, as per-frame callers do: on these machines the first
// touch of fresh memory costs more than the conversion itself.
#include "NSImage.h"
#include "YKImageTool.h"
#include "YKPictureFile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <unistd.h>

namespace {

const std::filesystem::path& jpeg24MP() {
    static const std::filesystem::path path = [] {
        const auto file =
            std::filesystem::temp_directory_path() / ("velora-bench-24mp-" + std::to_string(getpid()) + ".jpg");
        // 6000 × 4000 with gradients and noise, so the encoder has real detail to code.
        auto rep = std::make_shared<NSBitmapImageRep>(6000, 4000, 8, 3, false, false, NSCalibratedRGBColorSpace, 0);
        cv::Mat m(4000, 6000, CV_8UC3, rep->bitmapData(), rep->bytesPerRow());
        cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(64));
        for (int y = 0; y < m.rows; ++y) {
            auto* p = m.ptr<cv::Vec3b>(y);
            for (int x = 0; x < m.cols; ++x)
                p[x] += cv::Vec3b(uchar(x * 191 / m.cols), uchar(y * 191 / m.rows), uchar((x + y) % 191));
        }
        cv::circle(m, {3000, 2000}, 1500, cv::Scalar(250, 30, 60), 40);
        if (!YKWritePictureFile(*rep, file, {"jpeg", "", 0.9, 0}))
            std::abort();
        std::atexit([] { std::filesystem::remove(jpeg24MP()); });
        return file;
    }();
    return path;
}

void loadAndConvert(benchmark::State& state, unsigned maxSize) {
    const auto& path = jpeg24MP();
    std::shared_ptr<NSBitmapImageRep> decoded, converted;
    for (auto _ : state) {
        decoded = YKReadPictureFile(path, decoded, nullptr);
        NSImage image(CGSize{double(decoded->pixelsWide()), double(decoded->pixelsHigh())});
        image.addRepresentation(decoded);
        const CGSize size = YKImageTool::sizeForMaxSize(decoded->pixelsWide(), decoded->pixelsHigh(), maxSize);
        converted = YKImageTool::repFromImage(image, size, 0, converted);
        benchmark::DoNotOptimize(converted->bitmapData());
    }
    state.counters["width"] = converted->pixelsWide();
    state.counters["height"] = converted->pixelsHigh();
}

void BM_Jpeg24MPToAlphaFirstFullSize(benchmark::State& state) {
    loadAndConvert(state, 1u << 30);
}
void BM_Jpeg24MPToAlphaFirstMax2048(benchmark::State& state) {
    loadAndConvert(state, 2048);
}

// The decoding alone, to show what the conversion adds.
void BM_Jpeg24MPDecodeOnly(benchmark::State& state) {
    std::shared_ptr<NSBitmapImageRep> decoded;
    for (auto _ : state) {
        decoded = YKReadPictureFile(jpeg24MP(), decoded, nullptr);
        benchmark::DoNotOptimize(decoded->bitmapData());
    }
}

} // namespace

BENCHMARK(BM_Jpeg24MPDecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Jpeg24MPToAlphaFirstFullSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Jpeg24MPToAlphaFirstMax2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
