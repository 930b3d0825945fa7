/*
 * Builds pictures as a grid of premultiplied float pixels plus an origin, an extent and two flags,
 * and derives new pictures from them. Factories decode, compute or take over a grid. Operations
 * then either reuse that grid with changed placement or flags, or make a new one through
 * renderRegion or warped. Cropping and clamping bake the result of renderRegion into their new
 * grid, while transforms that are not whole-pixel shifts go through warped. Since cv::Mat copies
 * share their data, several images can point at the same pixels, so a grid must not be written to
 * once an image holds it.
 */
#include "CIImage.h"

#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "YKDecodedSizeLimit.h"
#include "YKWorkingPixels.h"

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Placement of a grid: maps OpenCV pixel-centre indices (column, row) to world coordinates (y up).
CGAffineTransform indexToWorld(CGPoint gridOrigin, int rows, double scaleX = 1, double scaleY = 1) {
    // The half steps aim at pixel centres and the negative y scale turns top-first rows into y-up
    // coordinates. With origin (0, 0), 4 rows and scale 1, index (0, 0) maps to (0.5, 3.5), the
    // centre of the top-left pixel.
    return CGAffineTransformMake(scaleX, 0, 0, -scaleY, gridOrigin.x + 0.5 * scaleX,
                                 gridOrigin.y + rows * scaleY - 0.5 * scaleY);
}

bool isInteger(double v) {
    return std::floor(v) == v;
}

// Transforms that move whole pixels onto whole pixels: quarter turns, mirrors and integer offsets.
bool movesPixelsOntoPixels(const CGAffineTransform& t) {
    auto unit = [](double v) { return v == 0 || v == 1 || v == -1; };
    // Exactly one diagonal of the matrix may be in use, which rules out skews and in-between
    // angles; the unit test below then rules out scaling.
    const bool axes = (t.b == 0 && t.c == 0 && t.a != 0 && t.d != 0) || (t.a == 0 && t.d == 0 && t.b != 0 && t.c != 0);
    return axes && unit(t.a) && unit(t.b) && unit(t.c) && unit(t.d) && isInteger(t.tx) && isInteger(t.ty);
}

// One axis of a region read with repeated edges: how many output columns (rows) come before, from and after the
// source range [s0, s1).
struct Span {
    int before, s0, s1, after;
};
Span clampSpan(int c0, int w, int n) {
    // Needs w and n of at least 1, and keeps at least one source column so that there is an edge
    // to repeat. For n = 10, c0 = -2 and w = 5 give {2, 0, 3, 0}; a region wholly to the right, c0
    // = 12 and w = 3, gives {0, 9, 10, 2}. The four parts add up to w.
    const int s0 = std::clamp(c0, 0, n - 1);
    const int s1 = std::clamp(c0 + w, s0 + 1, n);
    const int before = std::clamp(s0 - c0, 0, w - (s1 - s0));
    return {before, s0, s1, w - before - (s1 - s0)};
}

} // namespace

size_t CIFormatBytesPerPixel(CIFormat format) {
    switch (format) {
    case CIFormat::RGBA16:
        return 8;
    case CIFormat::RGBAf:
        return 16;
    default:
        return 4;
    }
}

CIImage::CIImage(cv::Mat pixels, CGPoint gridOrigin, CGRect extent, bool clamped, bool nearest)
    : pixels_(std::move(pixels)), gridOrigin_(gridOrigin), extent_(extent), clamped_(clamped), nearest_(nearest) {}

CIImageRef CIImage::emptyImage() {
    return std::make_shared<CIImage>(cv::Mat(0, 0, CV_32FC4), CGPoint{}, CGRectZero, false, false);
}

CIImageRef CIImage::imageWithColor(const CIColor& color) {
    const float a = float(color.alpha);
    // The components are multiplied by alpha because grids hold premultiplied values: red 1 at
    // alpha 0.5 is stored as (0.5, 0, 0, 0.5).
    cv::Mat one(1, 1, CV_32FC4, cv::Scalar(color.red * a, color.green * a, color.blue * a, a));
    return std::make_shared<CIImage>(one, CGPoint{}, CGRectInfinite(), true, false);
}

CIImageRef CIImage::imageWithPixels(cv::Mat premultipliedRGBA, CGPoint origin) {
    YK_PARAMETER_ASSERT(premultipliedRGBA.type() == CV_32FC4);
    // Grid corners must sit on integers, so a fractional origin moves down and left: 1.7 becomes 1
    // and -0.3 becomes -1.
    origin = {std::floor(origin.x), std::floor(origin.y)};
    const CGRect extent = CGRectMake(origin.x, origin.y, premultipliedRGBA.cols, premultipliedRGBA.rows);
    return std::make_shared<CIImage>(std::move(premultipliedRGBA), origin, extent, false, false);
}

CIImageRef CIImage::imageWithBitmapData(const void* data, size_t bytesPerRow, CGSize size, CIFormat format,
                                        const CGColorSpaceRef& colorSpace) {
    const int w = int(size.width), h = int(size.height);
    if (w <= 0 || h <= 0 || !data)
        return emptyImage();
    // Comes after the test for positive sizes, because a negative width would turn into a huge
    // size_t here.
    if (bytesPerRow < size_t(w) * CIFormatBytesPerPixel(format))
        NSException::raise(NSInvalidArgumentException, "bytesPerRow too small for the width");
    const CGColorSpaceRef space = colorSpace ? colorSpace : CGColorSpace::create(CGColorSpace::Kind::GenericRGB);
    cv::Mat pixels;
    YKDecodeToWorking(static_cast<const uint8_t*>(data), bytesPerRow, w, h, YKPixelLayoutForFormat(format), *space,
                      pixels);
    return imageWithPixels(std::move(pixels));
}

CIImageRef CIImage::imageWithBitmap(const NSBitmapImageRep& rep, const CGColorSpaceRef& colorSpace) {
    if (rep.pixelsWide() == 0 || rep.pixelsHigh() == 0)
        return emptyImage();
    CGColorSpaceRef space = colorSpace;
    if (!space)
        space = CGColorSpace::create(rep.isFloat() ? CGColorSpace::Kind::LinearRGB : CGColorSpace::Kind::GenericRGB);
    cv::Mat pixels;
    YKDecodeToWorking(rep.bitmapData(), rep.bytesPerRow(), rep.pixelsWide(), rep.pixelsHigh(),
                      YKPixelLayoutForBitmap(rep), *space, pixels);
    return imageWithPixels(std::move(pixels));
}

CIImageRef CIImage::imageWithExtent(const CGRect& extent,
                                    const std::function<void(cv::Mat& out, const CGRect& rect)>& kernel) {
    if (CGRectIsInfinite(extent))
        NSException::raise(NSInvalidArgumentException, "a computed image needs a finite extent");
    // The kernel works on whole pixels while the image keeps the fractional extent: x from 0.5 to
    // 2.5 gives a rect from 0 to 3, three columns wide.
    const CGRect rect = CGRectIntegral(extent);
    if (CGRectIsEmpty(rect))
        return emptyImage();
    YKCheckWorkingBuffer(rect.size.width, rect.size.height, "computed image");
    cv::Mat out(int(rect.size.height), int(rect.size.width), CV_32FC4, cv::Scalar::all(0));
    kernel(out, rect);
    // The kernel receives the matrix by reference and could reallocate it, so its type and size
    // are checked again before they are paired with rect.
    YK_ASSERT(out.type() == CV_32FC4 && out.rows == int(rect.size.height) && out.cols == int(rect.size.width));
    return std::make_shared<CIImage>(std::move(out), rect.origin, extent, false, false);
}

CGRect CIImage::gridRect() const {
    return CGRectMake(gridOrigin_.x, gridOrigin_.y, pixels_.cols, pixels_.rows);
}

CIImageRef CIImage::imageWithSameGeometry(cv::Mat premultipliedRGBA) const {
    YK_PARAMETER_ASSERT(premultipliedRGBA.type() == CV_32FC4 && premultipliedRGBA.size() == pixels_.size());
    return std::make_shared<CIImage>(std::move(premultipliedRGBA), gridOrigin_, extent_, clamped_, nearest_);
}

void CIImage::renderRegion(const CGRect& rect, cv::Mat& out) const {
    const CGRect r = CGRectIntegral(rect);
    YK_PARAMETER_ASSERT(!CGRectIsInfinite(r));
    YKCheckWorkingBuffer(r.size.width, r.size.height, "rendered region");
    // The region's corner becomes an offset into the grid: it must stay inside the int range too.
    constexpr double kLargestOffset = 1 << 30;
    // Written as a negated <= so that a NaN offset, for which each comparison is false, is refused
    // as well.
    if (!(std::fabs(r.origin.x - gridOrigin_.x) <= kLargestOffset && std::fabs(r.origin.y - gridOrigin_.y) <= kLargestOffset))
        NSException::raise(YKDecodedSizeLimitException, "rendered region: the region lies too far from the picture");
    const int w = int(r.size.width), h = int(r.size.height);
    out.create(h, w, CV_32FC4);
    if (w == 0 || h == 0)
        return;
    const int c0 = int(r.origin.x - gridOrigin_.x);
    // Rows count down from the top of the grid while the region is given by its bottom edge. For a
    // grid at y = 0 with 10 rows, a region at y = 2 of height 3 starts at row 10 - 2 - 3 = 5, the
    // row covering y from 4 to 5.
    const int row0 = int(gridOrigin_.y + pixels_.rows - r.origin.y - h);
    // Must come before the clamped branch, as clampSpan needs at least one row and column.
    if (pixels_.empty()) {
        out.setTo(cv::Scalar::all(0));
        return;
    }
    if (clamped_) {
        const Span sx = clampSpan(c0, w, pixels_.cols), sy = clampSpan(row0, h, pixels_.rows);
        cv::copyMakeBorder(pixels_(cv::Range(sy.s0, sy.s1), cv::Range(sx.s0, sx.s1)), out, sy.before, sy.after,
                           sx.before, sx.after, cv::BORDER_REPLICATE);
    } else {
        out.setTo(cv::Scalar::all(0));
        const cv::Rect want(c0, row0, w, h);
        // Only the overlap of region and grid is copied; subtracting c0 and row0 turns its grid
        // indices into positions in out, and the rest stays transparent.
        const cv::Rect have = want & cv::Rect(0, 0, pixels_.cols, pixels_.rows);
        if (have.area() > 0)
            pixels_(have).copyTo(out(cv::Rect(have.x - c0, have.y - row0, have.width, have.height)));
    }
    if (isInfinite())
        return;
    // Pixels whose centre lies outside the extent are not part of the image.
    for (int y = 0; y < h; ++y) {
        // Output row 0 is the top one, so y is counted back from h. The tests are half-open: a
        // centre exactly on the lower or left edge belongs to the image, one on the upper or right
        // edge does not. A left edge at 0.4 keeps the pixel centred on 0.5, one at 0.6 clears it.
        const double cy = r.origin.y + (h - 1 - y) + 0.5;
        const bool rowInside = cy >= extent_.minY() && cy < extent_.maxY();
        float* p = out.ptr<float>(y);
        for (int x = 0; x < w; ++x) {
            const double cx = r.origin.x + x + 0.5;
            if (!rowInside || cx < extent_.minX() || cx >= extent_.maxX())
                p[4 * x] = p[4 * x + 1] = p[4 * x + 2] = p[4 * x + 3] = 0;
        }
    }
}

cv::Mat CIImage::renderRegion(const CGRect& rect) const {
    cv::Mat out;
    renderRegion(rect, out);
    return out;
}

CIImageRef CIImage::imageByCroppingToRect(const CGRect& rect) const {
    const CGRect extent = CGRectIntersection(extent_, rect);
    if (CGRectIsInfinite(extent))
        return std::make_shared<CIImage>(pixels_, gridOrigin_, extent_, clamped_, nearest_);
    if (CGRectIsEmpty(extent))
        return emptyImage();
    const CGRect grid = CGRectIntegral(extent);
    // renderRegion tests against the old extent, so the new grid may still hold border pixels
    // whose centres lie outside the new fractional extent; they are cleared when the result is
    // rendered. The result is finite even when the source was clamped.
    return std::make_shared<CIImage>(renderRegion(grid), grid.origin, extent, false, nearest_);
}

CIImageRef CIImage::imageByClampingToExtent() const {
    if (isEmpty())
        return emptyImage();
    if (isInfinite())
        return std::make_shared<CIImage>(pixels_, gridOrigin_, extent_, clamped_, nearest_);
    const CGRect grid = CGRectIntegral(extent_);
    // Rendering first cuts the grid to the extent's whole-pixel bounds, and the border of that cut
    // is what repeats afterwards.
    return std::make_shared<CIImage>(renderRegion(grid), grid.origin, CGRectInfinite(), true, nearest_);
}

CIImageRef CIImage::imageBySamplingNearest() const {
    return std::make_shared<CIImage>(pixels_, gridOrigin_, extent_, clamped_, true);
}

CIImageRef CIImage::imageByApplyingTransform(const CGAffineTransform& t) const {
    // Has to precede the whole-pixel test below, since floor(infinity) equals infinity and an
    // infinite offset would count as an integer.
    for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty})
        if (!std::isfinite(v))
            NSException::raise(YKDecodedSizeLimitException, "transform: the transform is not finite");
    if (t == CGAffineTransformIdentity || isEmpty())
        return std::make_shared<CIImage>(pixels_, gridOrigin_, extent_, clamped_, nearest_);
    // A whole-pixel shift shares the grid and moves only origin and extent, so nothing is
    // resampled or copied. An infinite extent stays as it is.
    if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && isInteger(t.tx) && isInteger(t.ty)) {
        const CGRect extent = isInfinite() ? extent_
                                           : CGRectMake(extent_.origin.x + t.tx, extent_.origin.y + t.ty,
                                                        extent_.size.width, extent_.size.height);
        return std::make_shared<CIImage>(pixels_, CGPoint{gridOrigin_.x + t.tx, gridOrigin_.y + t.ty}, extent, clamped_,
                                         nearest_);
    }
    // For pixel-exact maps the sample points fall on pixel centres, so nearest filtering returns
    // the stored values unchanged.
    return warped(t, movesPixelsOntoPixels(t) || nearest_ ? cv::INTER_NEAREST : cv::INTER_LINEAR);
}

CIImageRef CIImage::imageByApplyingTransformLanczos(const CGAffineTransform& t) const {
    // Pixel-exact maps need no filter. Other maps use Lanczos even if the image asked for nearest
    // sampling, though the result keeps that flag.
    if (movesPixelsOntoPixels(t))
        return imageByApplyingTransform(t);
    return warped(t, cv::INTER_LANCZOS4);
}

CIImageRef CIImage::warped(const CGAffineTransform& t, int interpolation) const {
    const double det = t.a * t.d - t.b * t.c;
    if (!std::isfinite(det) || !std::isfinite(t.tx) || !std::isfinite(t.ty))
        NSException::raise(YKDecodedSizeLimitException, "transform: the transform is not finite");
    // A zero determinant flattens the picture to a line or point and has no inverse, which the
    // mapping below needs.
    if (det == 0)
        return emptyImage();
    cv::Mat source = pixels_;
    CGAffineTransform sourceIndexToWorld = indexToWorld(gridOrigin_, pixels_.rows);
    // Strong reductions along the axes: average areas first so that the resampling below does not alias.
    if (t.b == 0 && t.c == 0 && interpolation != cv::INTER_NEAREST && (std::fabs(t.a) < 0.5 || std::fabs(t.d) < 0.5)) {
        const int cols = std::max(1, int(std::lround(pixels_.cols * std::min(1.0, std::fabs(t.a)))));
        const int rows = std::max(1, int(std::lround(pixels_.rows * std::min(1.0, std::fabs(t.d)))));
        cv::resize(pixels_, source, cv::Size(cols, rows), 0, 0, cv::INTER_AREA);
        // The scale comes from the rounded size, not from t, so the reduced grid still spans the
        // original one exactly. 10 columns at t.a = 0.25 round to 3, each 10/3 units wide.
        sourceIndexToWorld = indexToWorld(gridOrigin_, rows, double(pixels_.cols) / cols, double(pixels_.rows) / rows);
    }
    const CGRect grid = CGRectIntegral(CGRectApplyAffineTransform(gridRect(), t));
    const CGRect extent = isInfinite() ? extent_ : CGRectApplyAffineTransform(extent_, t);
    YKCheckWorkingBuffer(grid.size.width, grid.size.height, "transform");
    const int w = int(grid.size.width), h = int(grid.size.height);
    if (w <= 0 || h <= 0)
        return emptyImage();
    // Goes from output index to output world, back through t to source world, then to source
    // index. For a 4 x 4 grid at (0, 0) shifted right by 0.5, output index (0, 0) is world (0.5,
    // 3.5), then (0, 3.5), then source index (-0.5, 0): halfway between the border and the first
    // column.
    const CGAffineTransform dstToSource =
        CGAffineTransformConcat(CGAffineTransformConcat(indexToWorld(grid.origin, h), CGAffineTransformInvert(t)),
                                CGAffineTransformInvert(sourceIndexToWorld));
    // OpenCV takes the matrix by rows, so b and c change places relative to the order of the
    // CGAffineTransform fields. WARP_INVERSE_MAP below tells it that m already leads from output
    // to source.
    const cv::Matx23d m(dstToSource.a, dstToSource.c, dstToSource.tx, dstToSource.b, dstToSource.d, dstToSource.ty);
    cv::Mat out;
    cv::warpAffine(source, out, m, cv::Size(w, h), interpolation | cv::WARP_INVERSE_MAP,
                   clamped_ ? cv::BORDER_REPLICATE : cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return std::make_shared<CIImage>(std::move(out), grid.origin, extent, clamped_, nearest_);
}
