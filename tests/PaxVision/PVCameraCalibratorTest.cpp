#include "NSException.h"
#include "PVCameraCalibrator.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>

namespace {

std::shared_ptr<NSBitmapImageRep> greyBitmap(const cv::Mat& m) {
    auto rep = std::make_shared<NSBitmapImageRep>(m.cols, m.rows, 8, 1, false, false, NSDeviceWhiteColorSpace, 0,
                                                  size_t(m.cols));
    for (int y = 0; y < m.rows; ++y)
        std::memcpy(rep->rowAt(y), m.ptr(y), size_t(m.cols));
    return rep;
}

/// Grey level of the board plane at (X, Y) in squares: an 8 × 6 board (7 × 5 inner corners) on a white margin
/// of one square, on a grey table.
double boardLevel(double X, double Y, int columns = 8, int rows = 6) {
    if (X >= 0 && X < columns && Y >= 0 && Y < rows)
        return ((int(std::floor(X)) + int(std::floor(Y))) % 2) ? 255 : 0;
    if (X >= -1 && X < columns + 1 && Y >= -1 && Y < rows + 1)
        return 255;
    return 110;
}

/// An axis-aligned board of `columns` × `rows` squares of cw × ch pixels, its first square at (x0, y0).
cv::Mat flatBoard(int w, int h, int columns, int rows, double cw, double ch, double x0, double y0) {
    cv::Mat image(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.at<uint8_t>(y, x) = uint8_t(boardLevel((x + 0.5 - x0) / cw, (y + 0.5 - y0) / ch, columns, rows));
    return image;
}

/// The board seen by a camera of focal `focal` from distance 13 squares, tilted by rx, ry (degrees) about its
/// centre, and photographed through `lens`: each pixel shows the scene at its undistorted position, 3 × 3
/// samples a pixel.
cv::Mat photographedBoard(const YKCameraDistortion& lens, double rx, double ry, double rz) {
    const int w = int(lens.sx), h = int(lens.sy);
    cv::Mat rvec = (cv::Mat_<double>(3, 1) << rx * CV_PI / 180, ry * CV_PI / 180, rz * CV_PI / 180), R;
    cv::Rodrigues(rvec, R);
    const cv::Mat centre = (cv::Mat_<double>(3, 1) << 4, 3, 0);
    const cv::Mat t = (cv::Mat_<double>(3, 1) << 0, 0, 13) - R * centre;
    cv::Mat Rt(3, 3, CV_64F);
    R.col(0).copyTo(Rt.col(0));
    R.col(1).copyTo(Rt.col(1));
    t.copyTo(Rt.col(2));
    const cv::Mat K = (cv::Mat_<double>(3, 3) << lens.fx, 0, lens.cx, 0, lens.fy, lens.cy, 0, 0, 1);
    const cv::Mat toBoard = (K * Rt).inv();
    const double* m = toBoard.ptr<double>();
    cv::Mat image(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int sy = -1; sy <= 1; ++sy)
                for (int sx = -1; sx <= 1; ++sx) {
                    const CGPoint q = lens.undistort({x + sx / 3.0, y + sy / 3.0});
                    const double Z = m[6] * q.x + m[7] * q.y + m[8];
                    sum += boardLevel((m[0] * q.x + m[1] * q.y + m[2]) / Z, (m[3] * q.x + m[4] * q.y + m[5]) / Z);
                }
            image.at<uint8_t>(y, x) = uint8_t(sum / 9);
        }
    return image;
}

const YKCameraDistortion& knownLens() {
    // The calibration keeps the principal point at the centre of the picture.
    static const YKCameraDistortion lens(-0.25, 0.08, 0, 0, 320.5, 240.5, 600, 600, 640, 480);
    return lens;
}

const std::vector<cv::Mat>& boardViews() {
    static const std::vector<cv::Mat> views = [] {
        std::vector<cv::Mat> list;
        const double tilts[][3] = {{0, 0, 0},    {15, 0, 5},  {-15, 5, -5}, {0, 15, 10},
                                   {5, -15, -10}, {12, 12, 0}, {-10, -12, 20}};
        for (const auto& tilt : tilts)
            list.push_back(photographedBoard(knownLens(), tilt[0], tilt[1], tilt[2]));
        return list;
    }();
    return views;
}

YKCameraDistortionRef calibrate(PVCameraCalibrator& calibrator, bool turnAllButFirst, float* score, float* error) {
    for (size_t i = 0; i < boardViews().size(); ++i) {
        cv::Mat view = boardViews()[i];
        if (turnAllButFirst && i > 0)
            cv::rotate(view, view, cv::ROTATE_90_CLOCKWISE);
        std::string message;
        auto grid = calibrator.detectCornerGridInImage(*greyBitmap(view), &message);
        EXPECT_TRUE(grid) << "view " << i << ": " << message;
        if (grid)
            calibrator.addCornerGrid(*grid);
    }
    testing::internal::CaptureStdout();
    auto lens = calibrator.calibratedDistortionWithNormalizedScore(score, error);
    testing::internal::GetCapturedStdout();
    return lens;
}

} // namespace

TEST(PVCameraCalibrator, BoardsThroughAKnownLensCalibrateBackToIt) {
    PVCameraCalibrator calibrator(1.0, 7, 5);
    float score = -1, error = -1;
    auto lens = calibrate(calibrator, false, &score, &error);
    ASSERT_TRUE(lens);
    EXPECT_NEAR(lens->k1, knownLens().k1, 0.03);
    // k1 and k2 trade off against each other where the boards do not reach: compare the mapping itself over
    // the part of the picture the boards covered.
    for (CGPoint p : {CGPoint{120, 90}, CGPoint{520, 90}, CGPoint{320, 400}, CGPoint{80, 240}, CGPoint{320, 240}}) {
        const CGPoint a = lens->distort(p), b = knownLens().distort(p);
        EXPECT_LT(std::hypot(a.x - b.x, a.y - b.y), 1.0) << p.x << "," << p.y << " k2 " << lens->k2;
    }
    EXPECT_NEAR(lens->fx, knownLens().fx, 0.02 * knownLens().fx);
    EXPECT_EQ(lens->fx, lens->fy);
    EXPECT_EQ(lens->p1, 0);
    EXPECT_EQ(lens->p2, 0);
    EXPECT_EQ(lens->sx, 640);
    EXPECT_LT(error, 0.5f);
    EXPECT_NEAR(score, (10 - 1000 / 640.001 * error) * 100, 1e-2);
    EXPECT_TRUE(lens->attributeForKey("uniqueId"));

    // Turned pictures give their corners in the first picture's orientation, and the same lens.
    PVCameraCalibrator turned(1.0, 7, 5);
    auto again = calibrate(turned, true, nullptr, nullptr);
    ASSERT_TRUE(again);
    EXPECT_NEAR(again->k1, lens->k1, 0.02);
    EXPECT_NEAR(again->fx, lens->fx, 0.01 * lens->fx);
    EXPECT_FALSE(again->attributeForKey("pixelError")); // rated only when asked
    EXPECT_NE(again->attributeForKey("uniqueId")->get<std::string>(), nullptr);
    EXPECT_NE(*again->attributeForKey("uniqueId")->get<std::string>(),
              *lens->attributeForKey("uniqueId")->get<std::string>());

    EXPECT_EQ(calibrator.cornerGridsPropertyList().size(), boardViews().size());
}

TEST(PVCameraCalibrator, RefusalsAndTheirMessages) {
    const cv::Mat blank(400, 600, CV_8UC1, cv::Scalar(200));
    std::string message;
    PVCameraCalibrator tooMany(30, 10, 13); // 130 corners: refused before any search
    EXPECT_FALSE(tooMany.detectCornerGridInImage(*greyBitmap(blank), &message));
    EXPECT_EQ(message, "The board has too many corners (at most 128).");
    PVCameraCalibrator most(30, 8, 16); // 128: searched
    EXPECT_FALSE(most.detectCornerGridInImage(*greyBitmap(blank), &message));
    EXPECT_EQ(message, "No checkerboard was found in the image.");

    // 5 × 5 inner corners spanning 30 % of the width and 50 % or 35 % of the height.
    PVCameraCalibrator calibrator(30, 5, 5);
    const double cw = 0.3 * 640 / 4;
    EXPECT_TRUE(calibrator.detectCornerGridInImage(*greyBitmap(flatBoard(640, 480, 6, 6, cw, 0.5 * 480 / 4, 150, 60)),
                                                   &message))
        << message;
    EXPECT_FALSE(calibrator.detectCornerGridInImage(
        *greyBitmap(flatBoard(640, 480, 6, 6, cw, 0.35 * 480 / 4, 150, 90)), &message));
    EXPECT_EQ(message, "The checkerboard covers too little of the image.");

    // Colour pictures cannot be shared with the chessboard search.
    NSBitmapImageRep colour(64, 64, 8, 3, false, false, NSDeviceRGBColorSpace, 0);
    EXPECT_THROW(calibrator.detectCornerGridInImage(colour, &message), NSException);
}

TEST(PVCameraCalibrator, SizesGridsAndCalibrationWithoutData) {
    PVCameraCalibrator calibrator(30, 5, 5);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(calibrator.calibratedDistortion()); // no reference size
    EXPECT_FALSE(calibrator.calibratedDistortionWithNormalizedScore(nullptr, nullptr));
    testing::internal::GetCapturedStdout();

    const cv::Mat board = flatBoard(300, 200, 6, 6, 30, 25, 60, 20);
    auto grid = calibrator.detectCornerGridInImage(*greyBitmap(board));
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->size(), 25u);
    calibrator.addCornerGrid(*grid);

    // The same board turned: its corners come back in the first picture's orientation.
    cv::Mat turned;
    cv::transpose(board, turned);
    auto back = calibrator.detectCornerGridInImage(*greyBitmap(turned));
    ASSERT_TRUE(back);
    double minX = 1e9, maxX = -1e9;
    for (const auto& c : *back)
        minX = std::min(minX, c->x()), maxX = std::max(maxX, c->x());
    EXPECT_NEAR(minX, 90, 1.5);
    EXPECT_NEAR(maxX, 210, 1.5);

    const cv::Mat square(200, 200, CV_8UC1, cv::Scalar(0));
    try {
        calibrator.detectCornerGridInImage(*greyBitmap(square));
        ADD_FAILURE() << "no exception";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "PVBadImageSizeException");
        EXPECT_EQ(e.reason(), "");
    }
    EXPECT_THROW(calibrator.addCornerGrid(PVCameraCalibrator::Grid(24, YKVector2::vector(0, 0))), NSException);
    // A missing corner anywhere in the grid is refused, not only at its end; nothing is added.
    for (size_t hole : {size_t(0), size_t(12), size_t(24)}) {
        PVCameraCalibrator::Grid holed(*grid);
        holed[hole] = nullptr;
        EXPECT_THROW(calibrator.addCornerGrid(holed), NSException) << hole;
    }
    ASSERT_EQ(calibrator.allCornerGrids().size(), 1u);

    // One grid is too little for OpenCV's solver: no model, the process goes on.
    testing::internal::CaptureStdout();
    auto lens = calibrator.calibratedDistortionWithNormalizedScore(nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    if (lens) {
        EXPECT_TRUE(std::isfinite(lens->fx));
    }
}
