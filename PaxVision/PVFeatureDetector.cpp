/*
 * Finds corners with OpenCV from the finest pyramid level to the coarsest and gathers them in
 * full-resolution coordinates. Each level may only fill the places still free, and its corners are
 * dropped where a finer level already has one nearby. The result is copied into a preallocated
 * array whose valid length is kept separately.
 */
#include "PVFeatureDetector.h"

#include "NSException.h"
#include "PVSharedCVImage.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

void PVFeatureDetector::setMaximumPointCount(uint64_t count) {
    if (count == 0 || count == pointCapacity_)
        return;
    pointCapacity_ = count;
    points_.resize(count);
    // Shrinking also lowers the count, so it never exceeds the array's size.
    pointCount_ = std::min(pointCount_, count);
}

void PVFeatureDetector::detectFeaturesInAdapter(const PVImageAdapterRef& adapter, bool flip) {
    // Cleared first, so that a detection that raises leaves no stale points counted.
    pointCount_ = 0;
    if (!adapter)
        NSException::raise(NSInvalidArgumentException, "bwad == nil");
    if (adapter->width() == 0 || adapter->height() == 0)
        NSException::raise(NSInvalidArgumentException, "w == 0 || h == 0");
    const auto base = PVSharedCVImage(*adapter);
    if (!base)
        NSException::raise(NSInvalidArgumentException, "!ok");

    // The spacing in full-resolution pixels: density 4 gives 25.
    const double d = 100.0 / density_;
    const uint64_t levels = std::max<uint64_t>(1, pyramidLevelCount_);
    std::vector<cv::Point2f> accepted;
    cv::Mat level = *base;
    double scale = 1;
    try {
        for (uint64_t i = 0;; ++i) {
            const int64_t remaining = int64_t(pointCapacity_) - int64_t(accepted.size());
            if (i > 0) {
                // pyrDown accepts a target whose double differs from the source by at most 2; a
                // width of 100 gives 51, and 102 - 100 = 2.
                const auto [w, h] = nextLevelSize(level.cols, level.rows);
                cv::Mat smaller;
                cv::pyrDown(level, smaller, cv::Size(w, h));
                level = smaller;
            }
            // OpenCV reads a maximum of 0 or less as unlimited, so a full list must stop here.
            if (remaining <= 0)
                break;
            std::vector<cv::Point2f> corners;
            // The spacing is converted to this level's pixels: 100 becomes 50 at scale 2. Corners
            // scoring below a tenth of the level's best are rejected.
            cv::goodFeaturesToTrack(level, corners, int(std::min<int64_t>(remaining, INT32_MAX)), 0.1, d / scale,
                                    cv::noArray(), int(featurePixelSize_), usesHarris_, 0.04);
            const size_t finerCount = accepted.size();
            for (const auto& corner : corners) {
                const cv::Point2f p(float(corner.x * scale), float(corner.y * scale));
                // Corners of one level are already spaced by OpenCV; compare only with finer levels' features.
                const bool crowded = std::any_of(accepted.begin(), accepted.begin() + ptrdiff_t(finerCount),
                                                 [&](const cv::Point2f& q) {
                                                     const double dx = q.x - p.x, dy = q.y - p.y;
                                                     // The comparison is strict, so for d = 100 an offset
                                                     // of (60, 80) is still accepted.
                                                     return dx * dx + dy * dy < d * d;
                                                 });
                if (!crowded)
                    accepted.push_back(p);
            }
            if (i + 1 >= levels)
                break;
            scale *= 2;
        }
    } catch (const cv::Exception&) {
        NSException::raise(NSInvalidArgumentException, "bad input image format");
    }

    const size_t count = std::min<size_t>(accepted.size(), pointCapacity_);
    // For a height of 480, row 0 is reported as y = 479.
    const double flipBase = double(adapter->height()) - 1;
    for (size_t i = 0; i < count; ++i)
        points_[i] = CGPointMake(accepted[i].x, flip ? flipBase - double(accepted[i].y) : double(accepted[i].y));
    pointCount_ = count;
}

void PVFeatureDetector::detectFeaturesInImage(const std::shared_ptr<NSBitmapImageRep>& image, bool flip) {
    detectFeaturesInAdapter(PVImageAdapter::imageAdapterWithBitmapImageRep(image), flip);
}
