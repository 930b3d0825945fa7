/*
 * Builds output images by asking, for each output pixel, which point of the input it comes from,
 * so the output has no holes. Undistortion evaluates the lens model row by row and lets OpenCV
 * sample, while the homography and mirror filters hand a point function to PVImageFromCentres. The
 * infinite-extent filter copies pixels into a coloured frame instead. Image coordinates have y
 * pointing up while matrix rows run down, so row mappings count from the top edge. A missing,
 * empty or infinite input gives no image, except in the infinite-extent filter, which then returns
 * plain colour.
 */
#include "PVGeometricFilters.h"

#include "NSException.h"
#include "PVImageSampling.h"
#include "YKDebug.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

void YKUndistortFilter::setParametersFromCameraDistortion(const YKCameraDistortion& lens) {
    k1 = lens.k1, k2 = lens.k2, p1 = lens.p1, p2 = lens.p2;
    cx = lens.cx, cy = lens.cy, fx = lens.fx, fy = lens.fy;
}

YKCameraDistortionRef YKUndistortFilter::cameraDistortion() const {
    return std::make_shared<YKCameraDistortion>(k1, k2, p1, p2, cx, cy, fx, fy, 3000, 3000);
}

// Sampler 0 is the image itself, whose needed region is the destination pushed through the lens.
// Other indices get the destination back unchanged.
CGRect YKUndistortFilter::regionOf(int sampler, const CGRect& destRect, const YKCameraDistortion* userInfo) {
    if (sampler != 0) {
        YKLogVerbose("YKUndistortFilter: Should not be here");
        return destRect;
    }
    if (!userInfo)
        NSException::raise("bad user info for YKUndistortFilter");
    return userInfo->distortRect(destRect);
}

namespace {
// Where each output pixel centre of a row reads, in the source's column and row coordinates: the lens's
// distort() written out in single precision for a whole row (about 1e-4 px from the double-precision result
// at 2000 px, far below the 1/32 px the bilinear remap resolves), with what is fixed along a row hoisted.
class UndistortRowMapping {
public:
    // The origins are moved by half a pixel to pixel centres. Focal lengths close to zero select
    // the identity, since the lens model divides by them. The positions stay in double, so that
    // large coordinates are subtracted before the result is narrowed to float.
    UndistortRowMapping(const YKCameraDistortion& lens, const CGRect& extent, const CGRect& region)
        : identity_(std::fabs(lens.fx) <= 1e-5 || std::fabs(lens.fy) <= 1e-5), k1_(float(lens.k1)),
          k2_(float(lens.k2)), p1_(float(lens.p1)), p2_(float(lens.p2)), fx_(float(lens.fx)), fy_(float(lens.fy)),
          firstX_(extent.origin.x + 0.5), topY_(extent.origin.y + extent.size.height - 0.5), cx_(lens.cx),
          cy_(lens.cy), width_(int(extent.size.width)), regionX_(region.origin.x + 0.5),
          regionTop_(region.origin.y + region.size.height - 0.5) {}

    void row(int row, float* mapX, float* mapY) const {
        // With an extent from 0 and a height of 100, row 0 lies at y = 99.5 and row 99 at 0.5.
        const double y = topY_ - row;
        if (identity_) {
            // Without distortion only the shift between the two grids remains: a region starting 2
            // pixels left of the extent gives column0 = 2.
            const float column0 = float(firstX_ - regionX_), sourceRow = float(regionTop_ - y);
            for (int col = 0; col < width_; ++col) {
                mapX[col] = column0 + float(col);
                mapY[col] = sourceRow;
            }
            return;
        }
        const float u0 = float((firstX_ - cx_) / fx_), du = 1.0f / fx_, v = float((y - cy_) / fy_);
        const float offsetX = float(cx_ - regionX_), offsetY = float(regionTop_ - cy_);
        const float v2 = v * v;
        for (int col = 0; col < width_; ++col) {
            const float u = u0 + float(col) * du;
            const float r2 = u * u + v2;
            // The radial factor is 1 + k1 r² + k2 r⁴. With k1 = 0.1, the other coefficients 0, u =
            // 0.5 and v = 0, r2 is 0.25, the factor 1.025 and ud 0.5125; for fx = 1000 the pixel
            // 500 right of the centre reads 512.5 right of it.
            const float radial = 1 + r2 * (k1_ + k2_ * r2);
            const float ud = u * radial + 2 * p1_ * u * v + p2_ * (r2 + 2 * u * u);
            const float vd = v * radial + 2 * p2_ * u * v + p1_ * (r2 + 2 * v2);
            // Back to pixels, then relative to the centre of the region's first column; the next
            // line subtracts because source rows grow downwards.
            mapX[col] = ud * fx_ + offsetX;
            mapY[col] = offsetY - vd * fy_;
        }
    }

private:
    bool identity_;
    float k1_, k2_, p1_, p2_, fx_, fy_;
    double firstX_, topY_, cx_, cy_;
    int width_;
    double regionX_, regionTop_;
};
} // namespace

CIImageRef YKUndistortFilter::outputImage() const {
    const CIImageRef input = inputImage();
    if (!input || input->isEmpty() || input->isInfinite())
        return nullptr;
    const auto lens = cameraDistortion();
    const CGRect extent = CGRectIntegral(input->extent());
    // A finite input is transparent outside its grid, which the remap's constant border gives as well: read the
    // grid itself instead of a rendered copy of the whole region.
    const CGRect region = input->isClamped() ? CGRectIntegral(regionOf(0, extent, lens.get())) : input->gridRect();
    // The pixels must cover exactly `region`, because the mapping turns coordinates into columns
    // and rows from that rectangle's left and top edges.
    const cv::Mat source = input->isClamped() ? input->renderRegion(region) : input->pixels();
    const int w = int(extent.size.width), h = int(extent.size.height);
    const UndistortRowMapping mapping(*lens, extent, region);
    cv::Mat out(h, w, CV_32FC4);
    // Bands of rows, each mapped and then sampled straight into its rows of the output while its map is still
    // in the cache (OpenCV's bilinear remap, transparent outside the region read); the bands run in parallel.
    constexpr int bandRows = 8;
    // The division rounds up: 20 rows make 3 bands, the last with 4 rows. Together the bands cover
    // all rows of `out`, which starts uninitialised.
    cv::parallel_for_(cv::Range(0, (h + bandRows - 1) / bandRows), [&](const cv::Range& bands) {
        // The maps belong to this call of the lambda, so parallel ranges do not share them.
        cv::Mat mapX(bandRows, w, CV_32FC1), mapY(bandRows, w, CV_32FC1);
        for (int band = bands.start; band < bands.end; ++band) {
            const int first = band * bandRows, rows = std::min(bandRows, h - first);
            for (int i = 0; i < rows; ++i)
                mapping.row(first + i, mapX.ptr<float>(i), mapY.ptr<float>(i));
            // `target` is a view into `out`. remap writes through it only while size and type
            // already match, otherwise it would allocate a new matrix; hence the maps are cut to
            // `rows`, and the source has to be CV_32FC4 as well.
            cv::Mat target = out.rowRange(first, first + rows);
            cv::remap(source, target, mapX.rowRange(0, rows), mapY.rowRange(0, rows), cv::INTER_LINEAR,
                      cv::BORDER_CONSTANT, cv::Scalar());
        }
    });
    return CIImage::imageWithPixels(out, extent.origin);
}

// Bounding box of the four corners mapped through the given matrix. outputImage passes the forward
// matrix to find where the input lands: a shift by (10, 5) takes a 100 × 50 rectangle at the
// origin to one at (10, 5).
CGRect YKHomographyFilter::regionOf(const CGRect& r, const YKMatrix3& inverse) {
    const double* m = inverse.getValues();
    const CGPoint corners[4] = {{r.origin.x, r.origin.y}, {r.maxX(), r.origin.y}, {r.maxX(), r.maxY()},
                                {r.origin.x, r.maxY()}};
    // The limits start reversed, so the first corner sets all four.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const CGPoint& c : corners) {
        double x = m[0] * c.x + m[1] * c.y + m[2], y = m[3] * c.x + m[4] * c.y + m[5];
        const double w = m[6] * c.x + m[7] * c.y + m[8];
        // A corner with a divisor this close to zero is left undivided, which avoids infinities
        // from the division.
        if (w <= -1e-6 || w >= 1e-6)
            x /= w, y /= w;
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CIImageRef YKHomographyFilter::outputImage() const {
    const CIImageRef input = inputImage();
    if (!input || !homographyMatrix || input->isEmpty() || input->isInfinite())
        return nullptr;
    const auto inverse = homographyMatrix->inverseMatrix();
    if (!inverse)
        return nullptr;
    // The forward image of the input's bounds, limited so that a nearly degenerate matrix cannot ask for an
    // unbounded picture.
    constexpr double kLimit = 16384;
    CGRect bounds = YKHomographyFilter::regionOf(input->extent(), *homographyMatrix);
    if (!std::isfinite(bounds.origin.x) || !std::isfinite(bounds.origin.y) || !std::isfinite(bounds.size.width) ||
        !std::isfinite(bounds.size.height))
        return nullptr;
    // Only the size is cut and the origin stays, so the part with the smallest x and y is kept.
    bounds.size.width = std::min(bounds.size.width, kLimit);
    bounds.size.height = std::min(bounds.size.height, kLimit);
    const PVSampledRegion source(*input, input->extent());
    const double* m = inverse->getValues();
    // Output centres go back through the inverse: with a shift by (10, 5), the centre (10.5, 5.5)
    // reads the input at (0.5, 0.5). Dividing by w also cancels any overall scale of the inverse.
    return PVImageFromCentres(bounds, [&](double x, double y) {
        const double w = m[6] * x + m[7] * y + m[8];
        if (w == 0)
            return cv::Vec4f();
        return source.sample((m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w);
    });
}

CIImageRef YKInfiniteExtentFilter::outputImage() const {
    const CIImageRef input = inputImage();
    const CIColor colour = backgroundColor.value_or(CIColor{0, 0, 0, 0});
    // The colour is premultiplied for the pixel grid: red 1 with alpha 0.5 is stored as 0.5, 0, 0,
    // 0.5.
    const cv::Vec4f fill(float(colour.red * colour.alpha), float(colour.green * colour.alpha),
                         float(colour.blue * colour.alpha), float(colour.alpha));
    if (!input || input->isEmpty() || input->isInfinite())
        return CIImage::imageWithColor(colour);
    // The input's size from (0, 0) with a one-pixel frame of the colour, clamped: outside the frame the
    // colour repeats over the whole plane.
    const int w = int(std::ceil(input->extent().size.width)), h = int(std::ceil(input->extent().size.height));
    cv::Mat grid(h + 2, w + 2, CV_32FC4, fill);
    // The pixels replace the fill rather than blend with it, so transparent parts of the input
    // stay transparent. Cell (1, 1) of the grid falls on (0, 0) because the image is placed at
    // (-1, -1).
    input->renderRegion(CGRectMake(0, 0, w, h)).copyTo(grid(cv::Rect(1, 1, w, h)));
    return CIImage::imageWithPixels(grid, {-1, -1})->imageByClampingToExtent();
}

CGRect YKMirrorFilter::regionOf(int sampler, const CGRect& dest, const CGRect& inputExtent) {
    if (sampler != 0)
        return dest;
    const double w = inputExtent.size.width, h = inputExtent.size.height;
    // Folds a coordinate back into 0 to size: with size 100, -30 becomes 30 and 130 becomes 70.
    // One fold is enough from -size to 2 × size.
    auto reflect = [](double v, double size) {
        v = std::fabs(v);
        return v > size ? 2 * size - v : v;
    };
    auto range = [&](double start, double length, double size, double& low, double& high) {
        const double a = reflect(start, size), b = reflect(start + length, size);
        low = std::min(a, b), high = std::max(a, b);
        // When the range crosses a mirror line, the extreme lies on that line and not at an end.
        // From -30 to 20 the ends fold to 30 and 20, yet 0 is read too, so the result is 0 to 30.
        if (start <= 0 && 0 <= start + length)
            low = std::min(low, 0.0);
        if (start <= size && size <= start + length)
            high = std::max(high, size);
    };
    double x0, x1, y0, y1;
    range(dest.origin.x, dest.size.width, w, x0, x1);
    range(dest.origin.y, dest.size.height, h, y0, y1);
    const CGRect region = CGRectIntersection(CGRectMake(x0, y0, x1 - x0, y1 - y0), inputExtent);
    std::printf("%f dest=(%f %f %f %f) -> src=(%f %f %f %f)\n", w, dest.origin.x, dest.origin.y, dest.size.width,
                dest.size.height, region.origin.x, region.origin.y, region.size.width, region.size.height);
    return region;
}

CIImageRef YKMirrorFilter::outputImage() const {
    const CIImageRef input = inputImage();
    if (!input || input->isEmpty() || input->isInfinite())
        return nullptr;
    const CGRect e = input->extent();
    const double w = e.size.width, h = e.size.height;
    const PVSampledRegion source(*input, e);
    auto mirror = [](double v, double size) { return v > size ? 2 * size - v : (v < 0 ? -v : v); };
    // The output is a 3 × 3 block with the input in the middle, which is as far as a single fold
    // reaches. For a width of 100, the offset -0.5 reads 0.5 and 130.5 reads 69.5, so the edge
    // pixel appears on both sides of the seam.
    return PVImageFromCentres(CGRectMake(e.origin.x - w, e.origin.y - h, 3 * w, 3 * h), [&](double x, double y) {
        return source.sample(e.origin.x + mirror(x - e.origin.x, w), e.origin.y + mirror(y - e.origin.y, h));
    });
}
