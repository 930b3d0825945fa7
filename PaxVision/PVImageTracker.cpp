/*
 * Runs OpenCV's pyramidal Lucas–Kanade flow on two adapters viewed as OpenCV matrices. Points are
 * converted to float pixel positions with y down, tracked, then converted back into the caller's
 * array. The bitmap overload only wraps its images in adapters and hands over.
 */
#include "PVImageTracker.h"

#include "NSException.h"
#include "PVSharedCVImage.h"

#include <opencv2/video/tracking.hpp>

#include <vector>

void PVImageTracker::trackSrcPoints(const CGPoint* src, CGPoint* dst, uint8_t* status, size_t count,
                                    const PVImageAdapter& srcAdapter, const PVImageAdapter& dstAdapter,
                                    bool flip) const {
    const auto srcImage = PVSharedCVImage(srcAdapter);
    const auto dstImage = PVSharedCVImage(dstAdapter);
    if (!srcImage || !dstImage)
        NSException::raise(NSInvalidArgumentException, "bad input image format");
    if (count == 0)
        NSException::raise(NSInvalidArgumentException, "needs at least on point to track");

    // The source height serves both point sets because the flow call needs two images of equal
    // size. With height 480, y = 0 becomes row 479, and row 479 comes back as 0.
    const double flipBase = double(srcAdapter.height()) - 1;
    auto convert = [&](const CGPoint& p) { return cv::Point2f(float(p.x), float(flip ? flipBase - p.y : p.y)); };
    std::vector<cv::Point2f> from(count), to(count);
    for (size_t i = 0; i < count; ++i) {
        from[i] = convert(src[i]);
        to[i] = convert(dst[i]);
    }
    std::vector<uint8_t> found;
    std::vector<float> errors;
    try {
        cv::calcOpticalFlowPyrLK(*srcImage, *dstImage, from, to, found, errors,
                                 cv::Size(int(windowSize_), int(windowSize_)), 8,
                                 cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 32, 0.001), 0);
    } catch (const cv::Exception&) {
        // Sizes or layouts OpenCV cannot track between: the caller's error, not the process's end.
        NSException::raise(NSInvalidArgumentException, "bad input image format");
    }
    // Results are copied out only after tracking succeeded, so a raise leaves dst and status as
    // they were. Lost points get a position too; only a zero status byte tells them apart.
    for (size_t i = 0; i < count; ++i) {
        dst[i] = CGPointMake(to[i].x, flip ? flipBase - double(to[i].y) : double(to[i].y));
        if (status)
            status[i] = found[i];
    }
}

void PVImageTracker::trackSrcPoints(const CGPoint* src, CGPoint* dst, uint8_t* status, size_t count,
                                    const std::shared_ptr<NSBitmapImageRep>& srcImage,
                                    const std::shared_ptr<NSBitmapImageRep>& dstImage, bool flip) const {
    trackSrcPoints(src, dst, status, count, *PVImageAdapter::imageAdapterWithBitmapImageRep(srcImage),
                   *PVImageAdapter::imageAdapterWithBitmapImageRep(dstImage), flip);
}
