/*
 * Warps a picture by backward mapping: for every output pixel it works out where in the input to
 * look and samples there. An output request first turns the landmark fractions into pixel
 * positions and displacements in the buffer, then copies the used pairs into a closure that does
 * the work when a region is rendered. The largest displacement found on the way bounds how much
 * input each region needs.
 */
#include "PMImageWarper.h"

#include "YKDebug.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>

PMImageWarper::PMImageWarper() : CIFilter("PMImageWarper") {}

void PMImageWarper::updateDisplacementData() const {
    const double width = imageExtent_.size.width, height = imageExtent_.size.height;
    // A destination list shorter than the source list must not be read past its end.
    const size_t usable = std::min({srcLandmarks_.size(), dstLandmarks_.size(), size_t(PMImageWarperSlots)});
    maxDisplacement_ = 0;
    pairCount_ = 0;
    for (size_t k = 0; k < usable; ++k) {
        const PMLandmark* s = srcLandmarks_[k].get();
        const PMLandmark* d = dstLandmarks_[k].get();
        // A missing landmark ends the list instead of being skipped, so the used slots stay
        // contiguous from 0 to pairCount_ - 1.
        if (!s || !d)
            break;
        float* dst = &displacementData_[4 * k];
        float* disp = &displacementData_[128 + 4 * k];
        dst[0] = float(double(d->x()) * width);
        dst[1] = float(double(d->y()) * height);
        dst[2] = 0, dst[3] = 1;
        // Source minus destination, because the output pixel at the destination must fetch from
        // the source. With width 200, source x 0.25 and destination x 0.5, the destination is 100
        // and the displacement -50.
        disp[0] = float((double(s->x()) - double(d->x())) * width);
        disp[1] = float((double(s->y()) - double(d->y())) * height);
        disp[2] = 0, disp[3] = 1;
        maxDisplacement_ = std::max({maxDisplacement_, std::fabs(disp[0]), std::fabs(disp[1])});
        ++pairCount_;
    }
    for (int k = pairCount_; k < PMImageWarperSlots; ++k)
        for (int block : {0, 128}) {
            float* slot = &displacementData_[size_t(block + 4 * k)];
            slot[0] = -1, slot[1] = -1, slot[2] = 0, slot[3] = 1;
        }
}

CGRect PMImageWarper::regionOf(int sampler, CGRect destRect) const {
    if (sampler != 0)
        return CGRectMake(0, 0, 32, 2);
    // A negative inset grows the rectangle on all four sides.
    return CGRectInset(destRect, -maxDisplacement_, -maxDisplacement_);
}

void PMImageWarperDisplacement(const CIVector* pairs, int count, double x, double y, double out[2]) {
    double sum = 0, dx = 0, dy = 0;
    for (int k = 0; k < count; ++k) {
        const double ex = x - pairs[k].x, ey = y - pairs[k].y;
        const double d2 = ex * ex + ey * ey;
        // On a destination point the weight would divide by zero, so the pair's own displacement
        // is returned, which is also the limit of the mean.
        if (d2 < 1e-12) {
            out[0] = pairs[k].z, out[1] = pairs[k].w;
            return;
        }
        // With pairs at distances 1 and 2 the weights are 1 and 1/16, so the nearer one decides
        // 16/17 of the result.
        const double w = 1 / (d2 * d2); // 1 / distance^4: local pairs dominate
        sum += w;
        dx += w * pairs[k].z;
        dy += w * pairs[k].w;
    }
    out[0] = sum > 0 ? dx / sum : 0;
    out[1] = sum > 0 ? dy / sum : 0;
}

namespace {
// Bilinear sample of premultiplied pixels (top row first) whose bottom-left corner sits at `origin`.
cv::Vec4f PMSample(const cv::Mat& pixels, CGPoint origin, double x, double y) {
    // Pixel centres lie at half units and rows run downwards: with origin.y 0 and 4 rows, y = 3.5
    // gives gy = 0, the top row.
    const double gx = x - origin.x - 0.5, gy = (origin.y + pixels.rows) - y - 0.5;
    const int x0 = int(std::floor(gx)), y0 = int(std::floor(gy));
    const float fx = float(gx - x0), fy = float(gy - y0);
    auto at = [&](int c, int r) {
        // Neighbours outside the rendered region count as transparent, so edges fade out instead
        // of repeating.
        if (c < 0 || r < 0 || c >= pixels.cols || r >= pixels.rows)
            return cv::Vec4f(0, 0, 0, 0);
        return pixels.at<cv::Vec4f>(r, c);
    };
    return at(x0, y0) * (1 - fx) * (1 - fy) + at(x0 + 1, y0) * fx * (1 - fy) + at(x0, y0 + 1) * (1 - fx) * fy +
           at(x0 + 1, y0 + 1) * fx * fy;
}
} // namespace

CIImageRef PMImageWarper::outputImage() const {
    CIImageRef input = inputImage();
    if (!input)
        return nullptr;
    updateDisplacementData();
    const int kernel = kernelSize();
    YKLogVerbose("Using kernel2_{}", kernel);
    std::vector<CIVector> pairs(static_cast<size_t>(kernel));
    for (int k = 0; k < kernel; ++k) {
        const float* dst = &displacementData_[size_t(4 * k)];
        const float* disp = &displacementData_[size_t(128 + 4 * k)];
        pairs[size_t(k)] = CIVector{dst[0], dst[1], disp[0], disp[1]};
    }
    const int used = pairCount_;
    // Drops the filler slots, whose (-1, -1) values would otherwise pull on the mean as if they
    // were pairs.
    pairs.resize(size_t(std::min(used, kernel)));
    const CGRect extent = input->isInfinite() ? imageExtent_ : input->extent();
    const double reach = maxDisplacement_ + 1; // one more pixel for the bilinear neighbours
    // The closure owns copies of the pairs and the reach, so landmarks changed later do not alter
    // an image already handed out.
    return CIImage::imageWithExtent(extent, [input, pairs, reach](cv::Mat& out, const CGRect& rect) {
        // Only the region the warp can reach is rendered: the rectangle grown by the largest displacement.
        const CGRect source = CGRectIntegral(CGRectInset(rect, -reach, -reach));
        const cv::Mat pixels = input->renderRegion(source);
        for (int row = 0; row < out.rows; ++row) {
            // Row 0 is the top row, so its centre lies half a pixel below the rectangle's upper
            // edge.
            const double y = rect.origin.y + rect.size.height - row - 0.5;
            for (int col = 0; col < out.cols; ++col) {
                const double x = rect.origin.x + col + 0.5;
                double d[2];
                PMImageWarperDisplacement(pairs.data(), int(pairs.size()), x, y, d);
                out.at<cv::Vec4f>(row, col) = PMSample(pixels, source.origin, x + d[0], y + d[1]);
            }
        }
    });
}
