// Lines, tracking and corners beside the OpenCV calls that do the same job on the same input, in one run:
// - Hough lines of an 800 × 600 edge mask (1 px, 1 degree, 11 peaks) vs cv::HoughLines (1 px, 1 degree)
//   (goal: at most 1.5×);
// - the whole own page detection of a 1200 × 900 photograph at the finest level vs the same cv::HoughLines call
//   (goal: at most 4×);
// - 500 points tracked between two 1920 × 1080 grey frames vs cv::calcOpticalFlowPyrLK with the same window,
//   levels and criteria (goal: at most 1.1×);
// - corners over three pyramid levels of a 1920 × 1080 frame vs one cv::goodFeaturesToTrack call on the frame
//   (goal: at most 1.5×).
// - lens undistortion of a 1920 × 1080 four-channel float picture vs cv::undistort of the same pixels with the
//   same lens (goal: at most 1.5×).
// Inputs are made once outside the timed loops.

#include "Hough.h"
#include "PVFeatureDetector.h"
#include "PVGeometricFilters.h"
#include "PVImageFormat.h"
#include "PVImageTracker.h"
#include "PVPageDetector.h"

#include <benchmark/benchmark.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

/// The edge mask of a photographed page: the outline of a tilted sheet, a few strokes and sparse noise.
const cv::Mat& pageMask() {
    static const cv::Mat mask = [] {
        cv::Mat m(600, 800, CV_8UC1, cv::Scalar(0));
        const std::vector<cv::Point> sheet = {{150, 90}, {640, 120}, {610, 520}, {120, 480}};
        cv::polylines(m, sheet, true, cv::Scalar(255), 3);
        for (int y = 200; y < 400; y += 12)
            cv::line(m, {200, y}, {520, y + 8}, cv::Scalar(255), 1);
        cv::RNG rng(7);
        for (int i = 0; i < 3000; ++i)
            m.at<uint8_t>(rng.uniform(0, 600), rng.uniform(0, 800)) = 255;
        return m;
    }();
    return mask;
}

cv::Mat texture(int w, int h, int seed) {
    cv::Mat noise(h, w, CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.5);
    cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
    return noise;
}

struct Frames {
    cv::Mat first, second;
    std::vector<CGPoint> points;
    std::vector<cv::Point2f> cvPoints;
    Frames() {
        first = texture(1920, 1080, 3);
        const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, 4.5, 0, 1, -2.5);
        cv::warpAffine(first, second, shift, first.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
        cv::RNG rng(11);
        for (int i = 0; i < 500; ++i) {
            const float x = rng.uniform(40.f, 1880.f), y = rng.uniform(40.f, 1040.f);
            points.push_back({x, y});
            cvPoints.emplace_back(x, y);
        }
    }
};

const Frames& frames() {
    static const Frames f;
    return f;
}

PVImageAdapterRef greyAdapter(const cv::Mat& m) {
    return PVImageAdapter::imageAdapterWithData(const_cast<uint8_t*>(m.data), uint64_t(m.cols), uint64_t(m.rows),
                                                uint64_t(m.step), 8, 1, kPVImageFormat_8LUM);
}

void BM_HoughLines_Ours(benchmark::State& state) {
    const cv::Mat& mask = pageMask();
    for (auto _ : state) {
        Hough hough;
        hough.angleStep = 1;
        hough.distanceSuppression = 65;
        hough.run(mask.data, mask.cols, mask.rows, mask.step);
        benchmark::DoNotOptimize(hough.lines.data());
    }
}
BENCHMARK(BM_HoughLines_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HoughLines_OpenCV(benchmark::State& state) {
    const cv::Mat& mask = pageMask();
    for (auto _ : state) {
        std::vector<cv::Vec2f> lines;
        cv::HoughLines(mask, lines, 1, CV_PI / 180, 150);
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_HoughLines_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageDetection_Ours(benchmark::State& state) {
    static const cv::Mat photo = [] {
        cv::Mat m(900, 1200, CV_8UC4, cv::Scalar(70, 80, 75, 255));
        const std::vector<cv::Point> sheet = {{300, 180}, {900, 250}, {850, 770}, {250, 700}};
        cv::fillConvexPoly(m, sheet, cv::Scalar(235, 232, 228, 255), cv::LINE_AA);
        return m;
    }();
    const auto adapter = PVImageAdapter::imageAdapterWithData(const_cast<uint8_t*>(photo.data), 1200, 900,
                                                              photo.step, 8, 4, kPVImageFormat_32RGBA);
    PVPageCorner corners[4];
    // The detector reports its corners on the standard output: send them away while timing, then restore it.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    for (auto _ : state)
        benchmark::DoNotOptimize(PVPageDetector::detectPageCorners(corners, 2, adapter));
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(null);
    close(saved);
}
BENCHMARK(BM_PageDetection_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Track500_Ours(benchmark::State& state) {
    const auto a = greyAdapter(frames().first), b = greyAdapter(frames().second);
    std::vector<CGPoint> dst(500);
    std::vector<uint8_t> status(500);
    PVImageTracker tracker;
    for (auto _ : state) {
        tracker.trackSrcPoints(frames().points.data(), dst.data(), status.data(), 500, *a, *b, true);
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_Track500_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Track500_OpenCV(benchmark::State& state) {
    std::vector<cv::Point2f> to;
    std::vector<uint8_t> status;
    std::vector<float> errors;
    for (auto _ : state) {
        cv::calcOpticalFlowPyrLK(frames().first, frames().second, frames().cvPoints, to, status, errors,
                                 cv::Size(16, 16), 8,
                                 cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 32, 0.001), 0);
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_Track500_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Corners3Levels_Ours(benchmark::State& state) {
    const auto a = greyAdapter(frames().first);
    PVFeatureDetector detector;
    detector.setPyramidLevelCount(3);
    detector.setDensity(10); // 10 px apart
    for (auto _ : state) {
        detector.detectFeaturesInAdapter(a, false);
        benchmark::DoNotOptimize(detector.detectedPoints());
    }
}
BENCHMARK(BM_Corners3Levels_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Corners_OpenCV(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<cv::Point2f> corners;
        cv::goodFeaturesToTrack(frames().first, corners, 1024, 0.1, 10, cv::noArray(), 3, false, 0.04);
        benchmark::DoNotOptimize(corners.data());
    }
}
BENCHMARK(BM_Corners_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();

const cv::Mat& colourFrame() {
    static const cv::Mat frame = [] {
        cv::Mat grey = texture(1920, 1080, 5), f;
        grey.convertTo(f, CV_32F, 1.0 / 255);
        cv::Mat channels[4] = {f, f, f, cv::Mat(f.size(), CV_32F, cv::Scalar(1))}, out;
        cv::merge(channels, 4, out);
        return out;
    }();
    return frame;
}

const YKCameraDistortion kLens(-0.12, 0.03, 0, 0, 960, 540, 1500, 1500, 1920, 1080);

void BM_Undistort_Ours(benchmark::State& state) {
    YKUndistortFilter filter;
    filter.setParametersFromCameraDistortion(kLens);
    filter.setInputImage(CIImage::imageWithPixels(colourFrame()));
    for (auto _ : state)
        benchmark::DoNotOptimize(filter.outputImage());
}
BENCHMARK(BM_Undistort_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Undistort_OpenCV(benchmark::State& state) {
    const cv::Mat K = (cv::Mat_<double>(3, 3) << kLens.fx, 0, kLens.cx, 0, kLens.fy, kLens.cy, 0, 0, 1);
    const cv::Mat coefficients = (cv::Mat_<double>(1, 4) << kLens.k1, kLens.k2, 0, 0);
    cv::Mat out;
    for (auto _ : state) {
        cv::undistort(colourFrame(), out, K, coefficients);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_Undistort_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
