#pragma once
#include "CIImage.h"

/// A rendered piece of a filter input, sampled bilinearly at y-up positions (pixel centres at .5), transparent
/// outside the piece.
class PVSampledRegion {
public:
    PVSampledRegion(const CIImage& image, const CGRect& region);
    cv::Vec4f sample(double x, double y) const;

private:
    cv::Mat pixels_;
    double x0_ = 0, top_ = 0;
};

/// An image of `extent` (made integral) whose pixels `value(x, y)` gives for each pixel centre (y-up).
template <class Value> CIImageRef PVImageFromCentres(const CGRect& extent, Value value) {
    return CIImage::imageWithExtent(CGRectIntegral(extent), [&](cv::Mat& out, const CGRect& rect) {
        for (int row = 0; row < out.rows; ++row) {
            auto* line = out.ptr<cv::Vec4f>(row);
            const double y = rect.origin.y + rect.size.height - row - 0.5;
            for (int col = 0; col < out.cols; ++col)
                line[col] = value(rect.origin.x + col + 0.5, y);
        }
    });
}
