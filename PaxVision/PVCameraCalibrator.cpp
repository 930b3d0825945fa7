/*
 * Turns photographs of a flat checkerboard into a lens model. Detection finds the corners of one
 * image and returns them without keeping them; the caller adds the grids it accepts, and
 * calibration pairs every kept grid with ideal board positions and lets OpenCV solve for the lens.
 * The kept grids and the reference size are shared between these steps, so at least one detection
 * has to come before calibration.
 */
#include "PVCameraCalibrator.h"

#include "NSBitmapImageRep+OpenCV.h"
#include "NSException.h"
#include "NSString+PaxBase.h"
#include "YKDebug.h"
#include "YKPageDimensionController.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/core/types_c.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

/// Consecutive calibrations of the process feed the grids in opposite orders (the first one reversed).
std::atomic<uint8_t> gReverseOrder{0};

// Returns nullopt so that a caller can set the reason and leave in one statement; without a
// message pointer no text is looked up.
std::nullopt_t fail(std::string* message, const char* key) {
    if (message)
        *message = PVLocalizedString(key);
    return std::nullopt;
}

} // namespace

PVCameraCalibrator::PVCameraCalibrator(double squareLength, int x, int y) : squareLength_(squareLength), x_(x), y_(y) {}

std::optional<PVCameraCalibrator::Grid> PVCameraCalibrator::detectCornerGridInImage(NSBitmapImageRep& image,
                                                                                   std::string* message) {
    // Cleared first, so success never leaves the reason of an earlier failure.
    if (message)
        message->clear();
    IplImage header;
    if (!yk_getSharedIplImage(image, &header)) {
        YKLogVerbose("CameraCalibrator: Could not convert image to calibrate");
        return fail(message, "grid_error_bad_format");
    }
    const int w = image.pixelsWide(), h = image.pixelsHigh();
    bool transposed = false;
    // Until a grid is kept, each image replaces the reference, even if its detection then fails.
    // Afterwards the size is fixed: with 4000 × 3000 kept, a 3000 × 4000 image counts as turned
    // and 2000 × 1500 raises. A square image matches the first test and is never turned.
    if (cornerGrids_.empty()) {
        referenceWidth_ = w;
        referenceHeight_ = h;
    } else if (w == referenceWidth_ && h == referenceHeight_) {
        YKLogVerbose("not permuting image");
    } else if (w == referenceHeight_ && h == referenceWidth_) {
        YKLogVerbose("permuting image");
        transposed = true;
    } else {
        NSException::raise("PVBadImageSizeException");
    }
    // Multiplied in 64 bits so that large counts cannot overflow; 16 × 8 = 128 still passes.
    if (int64_t(x_) * y_ > 128) {
        YKLogVerbose("CameraCalibrator: too many requested corner");
        return fail(message, "grid_error_beyond_max");
    }

    std::vector<cv::Point2f> corners;
    bool found = false;
    try {
        found = cv::findChessboardCorners(cv::cvarrToMat(&header), cv::Size(x_, y_), corners,
                                          cv::CALIB_CB_ADAPTIVE_THRESH);
    } catch (const cv::Exception& e) {
        YKLogVerbose("CameraCalibrator: chessboard search refused the image: {}", e.what());
        return fail(message, "grid_error_bad_format");
    }
    // The finder can fill in some corners even when it fails, so both its answer and the count are
    // tested.
    if (!found || corners.size() != size_t(x_) * size_t(y_)) {
        YKLogVerbose("Could not find corners in image");
        return fail(message, "grid_error_not_found");
    }

    Grid grid;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const auto& c : corners) {
        // In a turned 3000 × 4000 image the corner (100, 2500) becomes (2500, 100), within the
        // 4000 × 3000 reference.
        const double px = transposed ? c.y : c.x, py = transposed ? c.x : c.y;
        grid.push_back(YKVector2::vector(px, py));
        minX = std::min(minX, px), maxX = std::max(maxX, px);
        minY = std::min(minY, py), maxY = std::max(maxY, py);
    }
    // Refused only when both spans are short: against 4000 × 3000, a grid of 1500 × 1100 (0.375
    // and 0.367) fails, while 1500 × 1300 (0.375 and 0.433) passes.
    if ((maxX - minX) / referenceWidth_ < 0.4 && (maxY - minY) / referenceHeight_ < 0.4)
        return fail(message, "grid_error_too_small");
    return grid;
}

void PVCameraCalibrator::addCornerGrid(const Grid& grid) {
    // A negative count is taken as 0, since converting it to size_t would give a huge number. The
    // empty grid that then matches is refused by the next test.
    if (grid.size() != size_t(std::max(x_, 0)) * size_t(std::max(y_, 0)))
        NSException::raise("Bad count in corner array");
    // Every corner, not only the last: the calibration reads them all.
    if (grid.empty() || std::any_of(grid.begin(), grid.end(), [](const auto& corner) { return !corner; }))
        NSException::raise("Bad type for corner array element");
    YKLogVerbose("adding corners");
    cornerGrids_.push_back(grid);
}

NSPropertyListArray PVCameraCalibrator::cornerGridsPropertyList() const {
    NSPropertyListArray grids;
    for (const auto& grid : cornerGrids_) {
        NSPropertyListArray corners;
        for (const auto& corner : grid)
            corners.push_back(NSPropertyListDictionary{{"x", corner ? corner->x() : 0.0}, {"y", corner ? corner->y() : 0.0}});
        grids.push_back(std::move(corners));
    }
    return grids;
}

YKCameraDistortionRef PVCameraCalibrator::calibratedDistortionWithNormalizedScore(float* score, float* pixelError) {
    // fetch_xor returns the old value, so the second XOR recovers the new one: 1 on the first
    // call, 0 on the next. The flip is atomic, so concurrent calls cannot lose one.
    const bool reversed = (gReverseOrder.fetch_xor(1) ^ 1) != 0;
    const size_t n = cornerGrids_.size();
    YKLogVerbose("calibratedDistortion ({} sets used)", n);

    const int perGrid = x_ * y_;
    std::vector<std::vector<cv::Point3f>> objectPoints(n);
    std::vector<std::vector<cv::Point2f>> imagePoints(n);
    for (size_t k = 0; k < n; ++k) {
        const Grid& grid = cornerGrids_[reversed ? n - 1 - k : k];
        for (int j = 0; j < perGrid; ++j) {
            // Corners run row by row: with 5 per row and squares of 30, corner 7 is column 2, row
            // 1, at (60, 30, 0). The board is flat, so z stays 0. Indexing the grid is in range
            // because addCornerGrid checked its count.
            const int c = j % x_, r = j / x_;
            objectPoints[k].emplace_back(float(c * squareLength_), float(r * squareLength_), 0.f);
            imagePoints[k].emplace_back(float(grid[size_t(j)]->x()), float(grid[size_t(j)]->y()));
        }
    }
    const int W = referenceWidth_, H = referenceHeight_;
    if (W == 0 || H == 0) {
        YKLogError("CameraCalibrator: bad image size");
        return nullptr;
    }

    // With the aspect ratio fixed, OpenCV keeps the ratio fx / fy of this matrix; the two equal
    // entries make it 1, that is, square pixels.
    cv::Mat cameraMatrix = (cv::Mat_<double>(3, 3) << 0.75 * W, 0, (W + 1) * 0.5, 0, 0.75 * W, (H + 1) * 0.5, 0, 0, 1);
    cv::Mat distortion = cv::Mat::zeros(1, 4, CV_64F);
    std::vector<cv::Mat> rvecs, tvecs;
    // Leaves one focal length, k1 and k2 to be solved besides the pose of each board; a few grids
    // would hardly determine more.
    const int flags = cv::CALIB_FIX_ASPECT_RATIO | cv::CALIB_FIX_PRINCIPAL_POINT | cv::CALIB_ZERO_TANGENT_DIST |
                      cv::CALIB_FIX_K3;
    try {
        cv::calibrateCamera(objectPoints, imagePoints, cv::Size(W, H), cameraMatrix, distortion, rvecs, tvecs, flags,
                            cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, DBL_EPSILON));
    } catch (const cv::Exception& e) {
        // Too few or degenerate grids: no model, and the process goes on.
        YKLogError("CameraCalibrator: calibration refused: {}", e.what());
        return nullptr;
    }
    // OpenCV orders the coefficients k1, k2, p1, p2; the last two come back as 0 because
    // tangential distortion is switched off.
    const double k1 = distortion.at<double>(0), k2 = distortion.at<double>(1);
    const double p1 = distortion.at<double>(2), p2 = distortion.at<double>(3);
    const double cx = cameraMatrix.at<double>(0, 2), cy = cameraMatrix.at<double>(1, 2);
    const double fx = cameraMatrix.at<double>(0, 0), fy = cameraMatrix.at<double>(1, 1);
    YKLogVerbose("calibrateIntrinsicParams: k1={:f} k2={:f} p1={:f} p2={:f} cx={:f} cy={:f} fx={:f} fy={:f}\n", k1, k2,
                 p1, p2, cx, cy, fx, fy);
    auto result = std::make_shared<YKCameraDistortion>(k1, k2, p1, p2, cx, cy, fx, fy, W, H);
    result->setAttribute(yk_stringWithNewUUID(), "uniqueId");

    // Either pointer is enough to store both attributes; with neither, the result carries no
    // rating.
    if (score || pixelError) {
        double total = 0;
        for (size_t k = 0; k < n; ++k) {
            std::vector<cv::Point2f> projected;
            // Each grid is projected with its own pose, so k must follow the order in which the
            // grids were fed.
            cv::projectPoints(objectPoints[k], rvecs[k], tvecs[k], cameraMatrix, distortion, projected);
            double sum = 0;
            for (size_t j = 0; j < projected.size(); ++j) {
                const double dx = projected[j].x - imagePoints[k][j].x, dy = projected[j].y - imagePoints[k][j].y;
                sum += dx * dx + dy * dy;
            }
            // The printed index counts in feeding order, so in a reversed run 0 is the grid added
            // last.
            std::printf("/%d/ actual pixel error: %f\n", int(k), std::sqrt(sum / perGrid));
            total += sum;
        }
        std::fflush(stdout);
        // The root mean square over all corners, not the mean of the grid errors: two grids of 25
        // corners with sums 25 and 175 give sqrt(200 / 50) = 2. OpenCV refuses an empty set
        // earlier, so n is at least 1.
        const double error = std::sqrt(total / double(n * size_t(perGrid)));
        if (pixelError)
            *pixelError = float(error);
        result->setAttribute(error, "pixelError");
        // Scales the error to a longer side of 1000 pixels, making cameras comparable: 2 pixels at
        // 4000 become 0.5.
        const double normalized = 1000.0 / (std::max(W, H) + 0.001) * error;
        YKLogVerbose("Normalized calib pixel error (w=1000): {:f}", normalized);
        // A scaled error of 0.5 rates 950; 0 rates 1000, and 10 or more rates 0.
        const double rating = std::clamp((10 - normalized) * 100, 0.0, 1000.0);
        if (score)
            *score = float(rating);
        YKLogVerbose("Calibration score: {:f}", rating);
        result->setAttribute(rating, "score");
    }
    return result;
}
