// Distance maps and thin-plate splines beside OpenCV on the same input, in one run:
// - the distance map maker on a 2000 × 1500 anti-aliased mask against cv::threshold (both classes) + two
//   cv::distanceTransform + cv::subtract, the signed map OpenCV gives for the same mask:
//   method 0 (5 × 5 chamfer) vs DIST_L2 mask 5, one thread (goal: at most 1.5×);
//   method 1 (anti-aliased Euclidean) vs DIST_MASK_PRECISE, one thread (goal: at most 10×);
//   method 2 (fast marching) vs DIST_MASK_PRECISE, one thread (goal: at most 8×);
// - method 3 (tiled fast marching, stop length 16) on 4000 × 3000 vs DIST_MASK_PRECISE on OpenCV's threads
//   (goal: at most 3×);
// - the single-precision spline solve of 250, 500 and 1000 points vs cv::invert(DECOMP_LU) + cv::gemm on the
//   same system (goal: at most 1.5×).
// Masks and point sets are made once outside the timed loops.

#include "PVDistanceMapMaker.h"
#include "PVThinPlateSpline.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

namespace {

/// Anti-aliased discs on black.
cv::Mat discMask(int w, int h) {
    cv::Mat mask = cv::Mat::zeros(h, w, CV_8UC1);
    std::mt19937 rng(5);
    for (int k = 0; k < 60; ++k) {
        const cv::Point centre(int(rng() % unsigned(w)), int(rng() % unsigned(h)));
        cv::circle(mask, centre, 20 + int(rng() % unsigned(w / 8)), cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    }
    return mask;
}

const cv::Mat& mask2000() {
    static const cv::Mat m = discMask(2000, 1500);
    return m;
}

const cv::Mat& mask4000() {
    static const cv::Mat m = discMask(4000, 3000);
    return m;
}

void runMaker(benchmark::State& state, const cv::Mat& mask, int method, float stop) {
    cv::setNumThreads(-1);
    auto src = PVImageAdapter::imageAdapterWithData(mask.data, uint64_t(mask.cols), uint64_t(mask.rows),
                                                    mask.step, 8, 1, kPVImageFormat_8LUM);
    auto dst = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(uint64_t(mask.cols), uint64_t(mask.rows),
                                                                     4 * uint64_t(mask.cols), 32, 1,
                                                                     kPVImageFormat_32LUMFloat);
    PVDistanceMapMaker maker;
    maker.setMethod(method);
    maker.setPixelLength(1);
    maker.setStopLength(stop);
    for (auto _ : state) {
        maker.processSourceAdapter(*src, *dst);
        benchmark::DoNotOptimize(dst->imageData());
    }
}

void runOpenCV(benchmark::State& state, const cv::Mat& mask, int maskSize, int threads) {
    cv::setNumThreads(threads);
    cv::Mat bright, dark, inside, outside, signedMap;
    for (auto _ : state) {
        cv::threshold(mask, bright, 128, 255, cv::THRESH_BINARY);
        cv::threshold(mask, dark, 128, 255, cv::THRESH_BINARY_INV);
        cv::distanceTransform(bright, inside, cv::DIST_L2, maskSize, CV_32F);
        cv::distanceTransform(dark, outside, cv::DIST_L2, maskSize, CV_32F);
        cv::subtract(inside, outside, signedMap);
        benchmark::DoNotOptimize(signedMap.data);
    }
    cv::setNumThreads(-1);
}

void BM_DistanceMap_Method0_Chamfer(benchmark::State& s) { runMaker(s, mask2000(), 0, 0); }
void BM_DistanceMap_OpenCV_L2Mask5_OneThread(benchmark::State& s) { runOpenCV(s, mask2000(), 5, 1); }
void BM_DistanceMap_Method1_Antialiased(benchmark::State& s) { runMaker(s, mask2000(), 1, 0); }
void BM_DistanceMap_Method2_FastMarching(benchmark::State& s) { runMaker(s, mask2000(), 2, 0); }
void BM_DistanceMap_OpenCV_Precise_OneThread(benchmark::State& s) {
    runOpenCV(s, mask2000(), cv::DIST_MASK_PRECISE, 1);
}
void BM_DistanceMap_Method3_Tiled4000_Stop16(benchmark::State& s) { runMaker(s, mask4000(), 3, 16); }
void BM_DistanceMap_OpenCV_Precise4000_Threads(benchmark::State& s) {
    runOpenCV(s, mask4000(), cv::DIST_MASK_PRECISE, -1);
}

BENCHMARK(BM_DistanceMap_Method0_Chamfer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DistanceMap_OpenCV_L2Mask5_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DistanceMap_Method1_Antialiased)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DistanceMap_Method2_FastMarching)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DistanceMap_OpenCV_Precise_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DistanceMap_Method3_Tiled4000_Stop16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DistanceMap_OpenCV_Precise4000_Threads)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Points {
    std::vector<float> xy, values;
};

Points randomPoints(int n) {
    std::mt19937 rng{unsigned(n)};
    std::uniform_real_distribution<float> u(0, 250);
    Points p;
    for (int i = 0; i < n; ++i) {
        p.xy.push_back(u(rng));
        p.xy.push_back(u(rng));
        p.values.push_back(u(rng));
    }
    return p;
}

void BM_Spline_Solve(benchmark::State& state) {
    const Points p = randomPoints(int(state.range(0)));
    for (auto _ : state) {
        auto* spline = PVThinPlateSplineCreate(0);
        for (size_t i = 0; i < p.values.size(); ++i)
            PVThinPlateSplineAddPoint(spline, &p.xy[2 * i], &p.values[i]);
        benchmark::DoNotOptimize(PVThinPlateSplineSolve(spline, 0.1f));
        PVThinPlateSplineDestroy(spline);
    }
}

/// The same system built the same way, inverted and multiplied by OpenCV.
void BM_Spline_OpenCV_InvertGemm(benchmark::State& state) {
    const int n = int(state.range(0));
    const Points p = randomPoints(n);
    for (auto _ : state) {
        cv::Mat L = cv::Mat::zeros(n + 3, n + 3, CV_32F), V = cv::Mat::zeros(n + 3, 1, CV_32F);
        float sum = 0;
        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j) {
                const float dx = p.xy[size_t(2 * i)] - p.xy[size_t(2 * j)];
                const float dy = p.xy[size_t(2 * i + 1)] - p.xy[size_t(2 * j + 1)];
                const float r = std::sqrt(dx * dx + dy * dy);
                L.at<float>(i, j) = L.at<float>(j, i) = r == 0 ? 0 : r * r * std::log(r);
                sum += 2 * r;
            }
            L.at<float>(i, n) = L.at<float>(n, i) = 1;
            L.at<float>(i, n + 1) = L.at<float>(n + 1, i) = p.xy[size_t(2 * i)];
            L.at<float>(i, n + 2) = L.at<float>(n + 2, i) = p.xy[size_t(2 * i + 1)];
            V.at<float>(i) = p.values[size_t(i)];
        }
        const float alpha = sum / float(n * n);
        for (int i = 0; i < n; ++i)
            L.at<float>(i, i) = alpha * alpha * 0.1f;
        cv::Mat inverse, weights;
        cv::invert(L, inverse, cv::DECOMP_LU);
        cv::gemm(inverse, V, 1, cv::noArray(), 0, weights);
        benchmark::DoNotOptimize(weights.data);
    }
}

BENCHMARK(BM_Spline_Solve)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Spline_OpenCV_InvertGemm)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
