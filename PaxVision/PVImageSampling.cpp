/*
 * Renders a region once and answers bilinear lookups from that copy, turning y-up positions into
 * rows counted down from the region's top edge.
 */
#include "PVImageSampling.h"

#include <cmath>

PVSampledRegion::PVSampledRegion(const CIImage& image, const CGRect& region) {
    const CGRect rect = CGRectIntegral(region);
    if (!CGRectIsEmpty(rect) && !CGRectIsInfinite(rect)) {
        image.renderRegion(rect, pixels_);
        x0_ = rect.origin.x;
        top_ = rect.origin.y + rect.size.height;
    }
}

cv::Vec4f PVSampledRegion::sample(double x, double y) const {
    if (pixels_.empty() || !std::isfinite(x) || !std::isfinite(y))
        return {};
    // Column and row coordinates of the position, relative to pixel centres.
    const double cx = x - x0_ - 0.5, cy = top_ - y - 0.5;
    // Within one pixel of the outermost centres a position still blends with transparent
    // neighbours, so edges fade out. The test also keeps the int casts below in range.
    if (cx < -1 || cy < -1 || cx > pixels_.cols || cy > pixels_.rows)
        return {};
    const int ix = int(std::floor(cx)), iy = int(std::floor(cy));
    const float fx = float(cx - ix), fy = float(cy - iy);
    auto at = [&](int c, int r) {
        return (c < 0 || r < 0 || c >= pixels_.cols || r >= pixels_.rows) ? cv::Vec4f() : pixels_.at<cv::Vec4f>(r, c);
    };
    return (at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx) * (1 - fy) +
           (at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx) * fy;
}
