/*
 * Tests the point tracker and the corner detector on generated pictures whose right answer is
 * known: a texture moved by a fixed shift, checkerboards, and one white square. adapterFor turns
 * an OpenCV matrix into the adapter that both classes read. Both take a flag that makes y run up
 * instead of down. The detector holds the points of its latest run, so a count needed later is
 * copied before the next detection. Refused input raises an NSException, which expectRaises
 * compares exactly.
 */
#include "NSException.h"
#include "PVFeatureDetector.h"
#include "PVImageFormat.h"
#include "PVImageTracker.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace {

/// A grey adapter that keeps its matrix alive.
PVImageAdapterRef adapterFor(const cv::Mat& image) {
    // The clone belongs to the adapter's shared pointer, so a temporary matrix can be passed in.
    auto keep = std::make_shared<cv::Mat>(image.clone());
    // Anything but a single channel is labelled as four-channel RGBA, so callers should pass one
    // or four channels.
    const int32_t format = keep->channels() == 1 ? kPVImageFormat_8LUM : kPVImageFormat_32RGBA;
    return PVImageAdapter::imageAdapterWithData(keep->data, keep, uint64_t(keep->cols), uint64_t(keep->rows),
                                                uint64_t(keep->step), 8, uint64_t(keep->channels()), format);
}

/// Smooth random texture: something optical flow can lock on to.
cv::Mat texture(int w, int h, int seed = 1) {
    cv::Mat noise(h, w, CV_8UC1);
    // A fixed seed makes the texture the same in each run.
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    // Blurring joins single noisy pixels into soft blobs but also narrows their range of values;
    // the normalisation then stretches it back to 0 to 255.
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.5);
    cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
    return noise;
}

/// White squares on black, corners `spacing` pixels apart.
cv::Mat checkerboard(int w, int h, int spacing) {
    cv::Mat board(h, w, CV_8UC1, cv::Scalar(0));
    // Odd rows start one square further right, which gives the alternating pattern. Squares
    // crossing the border are clipped by OpenCV.
    for (int y = 0; y < h; y += spacing)
        for (int x = ((y / spacing) % 2) * spacing; x < w; x += 2 * spacing)
            cv::rectangle(board, cv::Rect(x, y, spacing, spacing), cv::Scalar(255), cv::FILLED);
    return board;
}

// With fewer than two points the result is infinity, which would pass any minimum, so a caller
// should check the count as well.
double smallestDistance(const PVFeatureDetector& detector) {
    double best = INFINITY;
    for (uint64_t i = 0; i < detector.detectedPointCount(); ++i)
        for (uint64_t j = i + 1; j < detector.detectedPointCount(); ++j)
            best = std::min(best, std::hypot(detector.detectedPoints()[i].x - detector.detectedPoints()[j].x,
                                             detector.detectedPoints()[i].y - detector.detectedPoints()[j].y));
    return best;
}

void expectRaises(const std::function<void()>& call, const std::string& reason) {
    try {
        call();
        ADD_FAILURE() << "no exception, expected " << reason;
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), NSInvalidArgumentException);
        EXPECT_EQ(e.reason(), reason);
    }
}

} // namespace

TEST(PVImageTracker, FollowsAShiftInBothAxisConventions) {
    const cv::Mat first = texture(320, 240);
    cv::Mat second;
    // warpAffine takes this as the map from the first picture to the second. The strip uncovered
    // at the edge is filled by reflection.
    const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, 3, 0, 1, 2); // 3 right, 2 down
    cv::warpAffine(first, second, shift, first.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    const auto a = adapterFor(first), b = adapterFor(second);
    PVImageTracker tracker;
    EXPECT_EQ(tracker.windowSize(), 16u);
    std::vector<CGPoint> src = {{100, 100}, {160, 120}, {200, 80}};
    for (bool flip : {false, true}) {
        // The starting values lie far outside the picture, so a tracker that took them as first
        // guesses would lose the points.
        std::vector<CGPoint> dst(src.size(), CGPoint{-1000, -1000}); // not a guess: ignored
        std::vector<uint8_t> status(src.size(), 0);
        // With the flag set, y counts upwards, so the same movement of 2 rows down lowers y by 2.
        // The x shift stays at 3.
        tracker.trackSrcPoints(src.data(), dst.data(), status.data(), src.size(), *a, *b, flip);
        for (size_t i = 0; i < src.size(); ++i) {
            EXPECT_TRUE(status[i]);
            EXPECT_NEAR(dst[i].x, src[i].x + 3, 0.2);
            EXPECT_NEAR(dst[i].y, src[i].y + (flip ? -2 : 2), 0.2);
        }
    }
}

TEST(PVImageTracker, RefusesWithoutPointsOrWithImagesOpenCVCannotPair) {
    const auto grey = adapterFor(texture(64, 64));
    PVImageTracker tracker;
    CGPoint p{10, 10}, q{};
    expectRaises([&] { tracker.trackSrcPoints(&p, &q, nullptr, 0, *grey, *grey, false); },
                 "needs at least on point to track");
    cv::Mat colour;
    cv::cvtColor(texture(64, 64), colour, cv::COLOR_GRAY2RGBA);
    const auto rgba = adapterFor(colour);
    // The two pictures have the same size; their differing channel counts are what gets refused.
    expectRaises([&] { tracker.trackSrcPoints(&p, &q, nullptr, 1, *grey, *rgba, false); }, "bad input image format");
}

TEST(PVFeatureDetector, DensitySetsTheSpacing) {
    const auto board = adapterFor(checkerboard(640, 480, 20));
    PVFeatureDetector detector;
    for (float density : {2.0f, 0.5f}) {
        detector.setDensity(density);
        detector.detectFeaturesInAdapter(board, false);
        ASSERT_GE(detector.detectedPointCount(), 2u);
        // The density sets a minimum distance of 100 / density pixels: 50 for 2 and 200 for 0.5.
        // The small allowance covers rounding.
        EXPECT_GE(smallestDistance(detector), 100 / density - 1e-3);
    }
}

TEST(PVFeatureDetector, CoarseLevelsFillOnlyWhatFinerOnesLeft) {
    const auto board = adapterFor(checkerboard(640, 480, 16));
    PVFeatureDetector detector;
    // The squares are 16 pixels wide, so neighbouring board corners are closer than the limit and
    // some have to be dropped.
    detector.setDensity(4); // 25 px apart
    detector.setPyramidLevelCount(3);
    detector.setMaximumPointCount(10);
    detector.detectFeaturesInAdapter(board, false);
    // The board offers more corners than this, so the maximum is met exactly.
    EXPECT_EQ(detector.detectedPointCount(), 10u);

    detector.setMaximumPointCount(1000);
    detector.detectFeaturesInAdapter(board, false);
    const uint64_t threeLevels = detector.detectedPointCount();
    EXPECT_GE(smallestDistance(detector), 25 - 1e-3); // coarse corners near finer ones were dropped
    detector.setPyramidLevelCount(1);
    detector.detectFeaturesInAdapter(board, false);
    // Further levels may add points but must not cost any that the first one found.
    EXPECT_LE(detector.detectedPointCount(), threeLevels);
    const uint64_t oneLevel = detector.detectedPointCount();
    // A level count of 0 behaves like 1.
    detector.setPyramidLevelCount(0);
    detector.detectFeaturesInAdapter(board, false);
    EXPECT_EQ(detector.detectedPointCount(), oneLevel);

    // Halving rounds up, so odd sizes keep their last row and column: (101 + 1) / 2 = 51, then (51
    // + 1) / 2 = 26.
    EXPECT_EQ(PVFeatureDetector::nextLevelSize(101, 101), std::make_pair(51, 51));
    EXPECT_EQ(PVFeatureDetector::nextLevelSize(51, 51), std::make_pair(26, 26));
}

TEST(PVFeatureDetector, FlipTurnsRowsUpsideDown) {
    // Width and height differ and the square sits in the upper half, so using the wrong dimension
    // or forgetting the flip changes the result.
    cv::Mat image(480, 200, CV_8UC1, cv::Scalar(0));
    cv::rectangle(image, cv::Rect(50, 100, 60, 60), cv::Scalar(255), cv::FILLED);
    const auto adapter = adapterFor(image);
    PVFeatureDetector plain, flipped;
    plain.detectFeaturesInAdapter(adapter, false);
    flipped.detectFeaturesInAdapter(adapter, true);
    ASSERT_GT(plain.detectedPointCount(), 0u);
    ASSERT_EQ(plain.detectedPointCount(), flipped.detectedPointCount());
    for (uint64_t i = 0; i < plain.detectedPointCount(); ++i) {
        EXPECT_EQ(flipped.detectedPoints()[i].x, plain.detectedPoints()[i].x);
        // Rows are turned over as height - 1 - y, so row 0 becomes 479 and row 100 becomes 379.
        // Points are compared index by index, so the flip must not change their order either.
        EXPECT_EQ(flipped.detectedPoints()[i].y, 479 - plain.detectedPoints()[i].y);
    }
}

TEST(PVFeatureDetector, RefusedInputsRaiseAndLeaveNoPoints) {
    PVFeatureDetector detector;
    // A successful run comes first, since otherwise the count of 0 after the refusal would prove
    // nothing.
    detector.detectFeaturesInAdapter(adapterFor(checkerboard(100, 100, 20)), false);
    ASSERT_GT(detector.detectedPointCount(), 0u);
    expectRaises([&] { detector.detectFeaturesInAdapter(nullptr, false); }, "bwad == nil");
    EXPECT_EQ(detector.detectedPointCount(), 0u);
    cv::Mat colour;
    cv::cvtColor(checkerboard(100, 100, 20), colour, cv::COLOR_GRAY2RGBA);
    expectRaises([&] { detector.detectFeaturesInAdapter(adapterFor(colour), false); }, "bad input image format");
    EXPECT_EQ(detector.detectedPointCount(), 0u);
    // A maximum of 0 is not taken literally but selects 1024.
    detector.setMaximumPointCount(0);
    EXPECT_EQ(detector.maximumPointCount(), 1024u);
}
