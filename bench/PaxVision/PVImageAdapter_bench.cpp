// The adapter's pixel work beside the OpenCV calls that do the same job on the same input, in one run:
// - 4:2:0 bi-planar (NV12) to RGBA at 1920 × 1080 vs cv::cvtColor(COLOR_YUV2RGBA_NV12) (goal: at most 1.5×);
// - four-channel 8-bit resampling 1920 × 1080 to 1280 × 720 vs cv::warpAffine (goal: at most 1.2×);
// - the four-channel 256-bin histogram of a 1920 × 1080 image vs four cv::calcHist calls (goal: at most 1.2×);
// - the bilateral processor on 2000 × 1500 floats (σs 16, σr 0.1) vs cv::bilateralFilter with the same sigmas
//   on the same values (goal: at most 0.1×).
// Buffers are made once outside the timed loops.

#include "PVBilateralFilter.h"
#include "PVImageAdapter.h"
#include "PVSampledFunction.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <random>

namespace {

constexpr int kW = 1920, kH = 1080;

cv::Mat randomBytes(int rows, int cols, int type, unsigned seed) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

/// NV12 as one matrix: the luma rows, then the interleaved chroma rows.
const cv::Mat& nv12() {
    static const cv::Mat m = randomBytes(kH * 3 / 2, kW, CV_8UC1, 1);
    return m;
}

void BM_NV12ToRGBA_Adapter(benchmark::State& state) {
    auto* bytes = const_cast<uint8_t*>(nv12().data);
    auto luma = PVImageAdapter::imageAdapterWithData(bytes, kW, kH, kW, 8, 1, kPVImageFormat_8LUM);
    auto chroma = PVImageAdapter::imageAdapterWithData(bytes + kW * kH, kW / 2, kH / 2, kW, 8, 2, kPVImageFormat_16BR);
    auto rgba = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(kW, kH, 0, 8, 4, kPVImageFormat_32RGBA);
    for (auto _ : state) {
        PVImageAdapter::convertLuma(*luma, *chroma, *rgba);
        benchmark::DoNotOptimize(rgba->imageData());
    }
}
BENCHMARK(BM_NV12ToRGBA_Adapter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NV12ToRGBA_OpenCV(benchmark::State& state) {
    cv::Mat rgba(kH, kW, CV_8UC4);
    for (auto _ : state) {
        cv::cvtColor(nv12(), rgba, cv::COLOR_YUV2RGBA_NV12);
        benchmark::DoNotOptimize(rgba.data);
    }
}
BENCHMARK(BM_NV12ToRGBA_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();

const cv::Mat& rgbaPicture() {
    static const cv::Mat m = randomBytes(kH, kW, CV_8UC4, 2);
    return m;
}

void BM_Resample4_Adapter(benchmark::State& state) {
    auto src = PVImageAdapter::imageAdapterWithData(rgbaPicture().data, kW, kH, 0, 8, 4, kPVImageFormat_32RGBA);
    auto dst = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(1280, 720, 0, 8, 4, kPVImageFormat_32RGBA);
    for (auto _ : state) {
        PVImageAdapter::resample(*src, *dst);
        benchmark::DoNotOptimize(dst->imageData());
    }
}
BENCHMARK(BM_Resample4_Adapter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Resample4_OpenCV(benchmark::State& state) {
    cv::Mat out(720, 1280, CV_8UC4);
    const double s = 1280.0 / kW;
    const cv::Matx23d map(s, 0, 0.5 * s - 0.5, 0, s, 0.5 * s - 0.5);
    for (auto _ : state) {
        cv::warpAffine(rgbaPicture(), out, map, out.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_Resample4_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Histogram4_Adapter(benchmark::State& state) {
    auto src = PVImageAdapter::imageAdapterWithData(rgbaPicture().data, kW, kH, 0, 8, 4, kPVImageFormat_32RGBA);
    PVSampledFunction histogram(256, 4);
    for (auto _ : state) {
        histogram.setWithImageAdapterHistogram(*src);
        benchmark::DoNotOptimize(histogram.sampleValues());
    }
}
BENCHMARK(BM_Histogram4_Adapter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Histogram4_OpenCV(benchmark::State& state) {
    const int size = 256;
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::Mat hist[4];
    for (auto _ : state) {
        for (int c = 0; c < 4; ++c)
            cv::calcHist(&rgbaPicture(), 1, &c, cv::Mat(), hist[c], 1, &size, ranges);
        benchmark::DoNotOptimize(hist[3].data);
    }
}
BENCHMARK(BM_Histogram4_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kBW = 2000, kBH = 1500;

/// A smooth picture with an edge and some noise, values 0…1.
const cv::Mat& greyFloats() {
    static const cv::Mat m = [] {
        cv::Mat v(kBH, kBW, CV_32F);
        std::mt19937 random(5);
        std::normal_distribution<float> noise(0, 0.02f);
        for (int y = 0; y < kBH; ++y)
            for (int x = 0; x < kBW; ++x)
                v.at<float>(y, x) = std::clamp((x < kBW / 2 ? 0.3f : 0.7f) + 0.2f * float(y) / kBH + noise(random), 0.f, 1.f);
        return v;
    }();
    return m;
}

void BM_Bilateral_Processor(benchmark::State& state) {
    std::vector<float> pixels(size_t(kBW) * kBH * 4), work(pixels.size());
    for (int y = 0; y < kBH; ++y)
        for (int x = 0; x < kBW; ++x)
            pixels[4 * (size_t(y) * kBW + x)] = greyFloats().at<float>(y, x);
    auto src = PVImageAdapter::imageAdapterWithData(pixels.data(), kBW, kBH, 16 * kBW, 32, 4, kPVImageFormat_128RGBAFloat);
    auto dst = PVImageAdapter::imageAdapterWithData(work.data(), kBW, kBH, 16 * kBW, 32, 4, kPVImageFormat_128RGBAFloat);
    PVBilateralProcessor processor;
    for (auto _ : state) {
        processor.processSourceAdapter(*src, *dst);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_Bilateral_Processor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Bilateral_OpenCV(benchmark::State& state) {
    cv::Mat out(kBH, kBW, CV_32F);
    for (auto _ : state) {
        cv::bilateralFilter(greyFloats(), out, -1, 0.1, 16);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_Bilateral_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
