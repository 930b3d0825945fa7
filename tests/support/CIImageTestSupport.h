#pragma once
#include "CIImage.h"

#include <opencv2/core.hpp>

/// A w × h filter-layer image whose pixel at column x, row y (top row first) has straight colour
/// (x / w, y / h, 0.5), opaque: every pixel is distinct, so moved or flipped pixels show.
inline CIImageRef RampImage(int w, int h, CGPoint origin = {}) {
    cv::Mat m(h, w, CV_32FC4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at<cv::Vec4f>(y, x) = cv::Vec4f(float(x) / w, float(y) / h, 0.5f, 1.0f);
    return CIImage::imageWithPixels(m, origin);
}

/// The rendered value of the one pixel whose lower-left corner is (x, y) in the image's coordinates.
inline cv::Vec4f PixelOf(const CIImageRef& image, double x, double y) {
    return image->renderRegion(CGRectMake(x, y, 1, 1)).at<cv::Vec4f>(0, 0);
}
