/*
 * Renders the part of the image inside the extent, counts each component's values into bins, and
 * returns the scaled counts as a one-row image.
 */
#include "CIAreaHistogram.h"

#include <algorithm>
#include <cmath>

CIImageRef CIAreaHistogram(const CIImageRef& input, const CGRect& extent, int count, double scale) {
    count = std::clamp(count, 1, 65536);
    cv::Mat bins(1, count, CV_32FC4, cv::Scalar::all(0));
    const CGRect area = input ? CGRectIntegral(CGRectIntersection(extent, input->extent())) : CGRectZero;
    if (!CGRectIsEmpty(area) && !CGRectIsInfinite(area)) {
        const cv::Mat pixels = input->renderRegion(area);
        std::vector<double> sums(size_t(count) * 4, 0.0);
        for (int y = 0; y < pixels.rows; ++y) {
            const auto* row = pixels.ptr<cv::Vec4f>(y);
            for (int x = 0; x < pixels.cols; ++x)
                for (int c = 0; c < 4; ++c) {
                    const float v = row[x][c];
                    // NaN lands in bin 0 like any value below the range.
                    const int bin = v >= 1.f ? count - 1 : v > 0.f ? std::min(count - 1, int(v * float(count))) : 0;
                    sums[size_t(bin) * 4 + size_t(c)] += 1;
                }
        }
        // Dividing by the number of rendered pixels makes each component's bins add up to `scale`:
        // 1 pixel of 4 adds a quarter of it.
        const double weight = scale / (double(pixels.rows) * double(pixels.cols));
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 4; ++c)
                bins.at<cv::Vec4f>(0, i)[c] = float(sums[size_t(i) * 4 + size_t(c)] * weight);
    }
    return CIImage::imageWithPixels(bins);
}
