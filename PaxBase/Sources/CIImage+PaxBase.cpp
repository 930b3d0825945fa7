/*
 * Builds image operations from a few primitives: an affine transform, a crop, a clamp and calls to
 * filter functions. The geometry code works out a transform or rectangle from the image's extent
 * and hands it to the image. Operations that resample or blur with clamped edges make the image
 * infinite first, so they must crop afterwards to get a finite extent back. The square operations
 * finish by moving their result to the origin. The colour code mostly forwards to one filter, with
 * a white-point table feeding the temperature adjustment; nothing is remembered between calls.
 */
#include "CIImage+PaxBase.h"

#include "NSException.h"

#include <cmath>
#include <cstdio>

namespace {

// The nullptr check sits here, so callers that do not read the extent themselves need none of
// their own.
CIImageRef transformed(const CIImageRef& image, const CGAffineTransform& t) {
    return image ? image->imageByApplyingTransform(t) : nullptr;
}

// Quarter turns computed with sines and cosines miss 0 and ±1 by rounding; snap them so that the turn moves
// whole pixels.
double snapped(double v) {
    // The cosine of one quarter turn comes out near 6e-17, well inside the tolerance, and becomes
    // exactly 0; a value such as 0.5 passes through unchanged.
    for (double target : {-1.0, 0.0, 1.0})
        if (std::fabs(v - target) < 1e-12)
            return target;
    return v;
}

} // namespace

// The turn is about the origin, not the centre: a w × h image at (0, 0) ends up spanning x from −h
// to 0. Callers that need it back at the origin can follow with yk_imageWithStandardExtent.
CIImageRef yk_imageByRotatingLeft(const CIImageRef& image) {
    return transformed(image, CGAffineTransformMake(0, 1, -1, 0, 0, 0));
}

CIImageRef yk_imageByRotatingRight(const CIImageRef& image) {
    return transformed(image, CGAffineTransformMake(0, -1, 1, 0, 0, 0));
}

// Any whole number of turns is accepted, negative ones included: 1 gives the matrix of
// yk_imageByRotatingLeft and −1 that of yk_imageByRotatingRight, once the rounding is snapped
// away.
CIImageRef yk_imageByRotating(const CIImageRef& image, long quarterTurns) {
    CGAffineTransform t = CGAffineTransformMakeRotation(double(quarterTurns) * 1.5707963267948966);
    t.a = snapped(t.a), t.b = snapped(t.b), t.c = snapped(t.c), t.d = snapped(t.d);
    return transformed(image, t);
}

// The mapping is y' = h − y, so an extent starting at y = 0 lands on itself, while one starting at
// y0 lands at −y0. The extent is read here, hence the separate nullptr check.
CIImageRef yk_imageByFlippingVertically(const CIImageRef& image) {
    if (!image)
        return nullptr;
    return transformed(image, CGAffineTransformMake(1, 0, 0, -1, 0, image->extent().size.height));
}

CIImageRef yk_imageByFlippingHorizontally(const CIImageRef& image) {
    if (!image)
        return nullptr;
    return transformed(image, CGAffineTransformMake(-1, 0, 0, 1, image->extent().size.width, 0));
}

// Each translation brings a w × h picture at (0, 0) back to start at (0, 0) after its turn or
// mirror; orientations 5 to 8 swap the sides. For orientation 6 with w = 4 and h = 2, x' = y and
// y' = 4 − x, so the corner (4, 0) goes to (0, 0) and the result is 2 wide and 4 high. Pass the
// size before the transform, not after it.
CGAffineTransform yk_transformForOrientation(unsigned orientation, double w, double h) {
    switch (orientation) {
    case 1:
        return CGAffineTransformMake(1, 0, 0, 1, 0, 0);
    case 2:
        return CGAffineTransformMake(-1, 0, 0, 1, w, 0);
    case 3:
        return CGAffineTransformMake(-1, 0, 0, -1, w, h);
    case 4:
        return CGAffineTransformMake(1, 0, 0, -1, 0, h);
    case 5:
        return CGAffineTransformMake(0, -1, -1, 0, h, w);
    case 6:
        return CGAffineTransformMake(0, -1, 1, 0, 0, w);
    case 7:
        return CGAffineTransformMake(0, 1, 1, 0, 0, 0);
    case 8:
        return CGAffineTransformMake(0, 1, -1, 0, h, 0);
    default:
        NSException::raise("Invalid orientation");
    }
}

// The transform is built before the image is tested, so an invalid orientation raises even for a
// nullptr image.
CIImageRef yk_imageByApplyingOrientation(const CIImageRef& image, unsigned orientation) {
    const CGSize size = image ? image->extent().size : CGSize{};
    const CGAffineTransform t = yk_transformForOrientation(orientation, size.width, size.height);
    return transformed(image, t);
}

CIImageRef yk_imageByScaling(const CIImageRef& image, double scale) {
    return transformed(image, CGAffineTransformMakeScale(scale, scale));
}

CIImageRef yk_imageByScalingToMaxSize(const CIImageRef& image, double maxSize, bool useLanczos) {
    if (!image)
        return nullptr;
    const CGRect extent = image->extent();
    // One factor serves both sides, which keeps the proportions: 4000 × 3000 with maxSize 1000
    // gives 0.25, hence 1000 × 750. A factor of 1 or more returns the same image object, so this
    // never enlarges.
    const double e = maxSize / std::fmax(extent.size.width, extent.size.height);
    if (e >= 1)
        return image;
    if (!useLanczos)
        return yk_imageByScaling(image, e);
    // Clamping repeats the border pixels outward, so the Lanczos kernel does not mix transparency
    // into the edges. The result is then infinite, and the crop below restores a finite size in
    // whole pixels.
    const CIImageRef scaled = CILanczosScaleTransform(yk_imageWithInfiniteClamping(image), e);
    const float w = std::roundf(float(extent.size.width) * float(e));
    const float h = std::roundf(float(extent.size.height) * float(e));
    return scaled->imageByCroppingToRect(CGRectMake(extent.origin.x, extent.origin.y, w, h));
}

CIImageRef yk_imageByCroppingToIntegralInnerRect(const CIImageRef& image) {
    if (!image)
        return nullptr;
    const CGRect e = image->extent();
    // The low edges round up and the high edges down, so partly covered border pixels are dropped:
    // x from 0.3 to 10.7 becomes 1 to 10, a width of 9.
    const double x0 = std::ceil(e.minX()), y0 = std::ceil(e.minY());
    return image->imageByCroppingToRect(CGRectMake(x0, y0, std::floor(e.maxX()) - x0, std::floor(e.maxY()) - y0));
}

CIImageRef yk_imageByStretchingToExtent(const CIImageRef& image, const CGRect& rect) {
    if (!image)
        return nullptr;
    const CGRect e = image->extent();
    const double sx = rect.size.width / e.size.width, sy = rect.size.height / e.size.height;
    // The order matters: move the extent to the origin, scale, then move to the target. Scaling
    // first would scale the origin's offset too. An extent (10, 20, 100, 50) stretched to (0, 0,
    // 200, 200) uses factors 2 and 4, and its corner (110, 70) goes to (100, 50), then to (200,
    // 200).
    CGAffineTransform t = CGAffineTransformMakeTranslation(-e.origin.x, -e.origin.y);
    t = CGAffineTransformConcat(t, CGAffineTransformMakeScale(sx, sy));
    t = CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(rect.origin.x, rect.origin.y));
    return yk_imageWithInfiniteClamping(image)->imageByApplyingTransform(t)->imageByCroppingToRect(rect);
}

CIImageRef yk_imageWithStandardExtent(const CIImageRef& image) {
    if (!image)
        return nullptr;
    // An image already at the origin is returned as the same object, without an extra transform
    // step.
    const CGPoint o = image->extent().origin;
    if (o.x == 0 && o.y == 0)
        return image;
    return image->imageByApplyingTransform(CGAffineTransformMakeTranslation(-o.x, -o.y));
}

CIImageRef yk_imageByExtendingToSquareWithBackgroundColor(const CIImageRef& image, const CIColor& color) {
    if (!image)
        return nullptr;
    const CGRect e = image->extent();
    const double w = e.size.width, h = e.size.height;
    // A negative inset grows the rectangle equally on both sides: 100 × 60 at (0, 0) is inset by
    // −20 vertically and becomes (0, −20, 100, 100).
    const CGRect square = h > w ? CGRectInset(e, -(h - w) / 2, 0) : CGRectInset(e, 0, -(w - h) / 2);
    // The plain colour image has no bounds of its own, so it fills whatever the square adds; the
    // crop then makes the result finite.
    const CIImageRef over = yk_imageByCompositingOverBackgroundImage(image, CIImage::imageWithColor(color));
    return yk_imageWithStandardExtent(over->imageByCroppingToRect(square));
}

CIImageRef yk_imageByCroppingToSquare(const CIImageRef& image) {
    if (!image)
        return nullptr;
    const CGRect e = image->extent();
    const double w = e.size.width, h = e.size.height;
    // For 100 × 60 at (0, 0) the crop is (20, 0, 60, 60), leaving out 20 columns on each side.
    const CGRect square = w > h ? CGRectMake((w - h) / 2, e.origin.y, h, h) : CGRectMake(e.origin.x, (h - w) / 2, w, w);
    return yk_imageWithStandardExtent(image->imageByCroppingToRect(square));
}

CIImageRef yk_imageWithInfiniteClamping(const CIImageRef& image) {
    return image ? CIAffineClamp(image, CGAffineTransformIdentity) : nullptr;
}

CIImageRef yk_imageWithNearestFiltering(const CIImageRef& image) {
    return image ? image->imageBySamplingNearest() : nullptr;
}

CIImageRef yk_imageByMarkingRect(const CIImageRef& image, const CGRect& rect) {
    if (!image)
        return nullptr;
    // Limiting the part to the image's extent keeps the marked overlay from reaching beyond the
    // picture. The white below has its red halved, which gives the cyan tint.
    const CIImageRef part = image->imageByCroppingToRect(CGRectIntersection(rect, image->extent()));
    return yk_imageByCompositingOverBackgroundImage(yk_imageWithAdjustedWhite(part, {0.5, 1, 1, 1}), image);
}

std::string yk_extentString(const CIImageRef& image) {
    const CGRect e = image ? image->extent() : CGRectZero;
    char text[200];
    // snprintf cuts the text to fit the buffer, so very large extents give a shortened string
    // rather than writing past the end.
    std::snprintf(text, sizeof text, "(origin:%f,%f size:%fx%f)", e.origin.x, e.origin.y, e.size.width, e.size.height);
    return text;
}

CIImageRef yk_imageByInverting(const CIImageRef& image) {
    return image ? CIColorInvert(image) : nullptr;
}

CIImageRef yk_imageWithSaturation(const CIImageRef& image, float saturation) {
    return image ? CIColorControls(image, saturation) : nullptr;
}

CIImageRef yk_imageWithSaturation(const CIImageRef& image, float saturation, float brightness, float contrast) {
    return image ? CIColorControls(image, saturation, brightness, contrast) : nullptr;
}

CIImageRef yk_imageWithExposureDelta(const CIImageRef& image, float ev) {
    return image ? CIExposureAdjust(image, ev) : nullptr;
}

CIImageRef yk_imageWithGamma(const CIImageRef& image, float power) {
    return image ? CIGammaAdjust(image, power) : nullptr;
}

CIImageRef yk_imageByDissolving(const CIImageRef& image, float fraction) {
    return image ? CIColorMatrix(image, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, fraction}) : nullptr;
}

CIImageRef yk_imageWithBias(const CIImageRef& image, const CIVector& bias) {
    return image ? CIColorMatrix(image, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, bias) : nullptr;
}

CIImageRef yk_imageWithAdjustedWhite(const CIImageRef& image, const CIColor& white) {
    return image ? CIWhitePointAdjust(image, white) : nullptr;
}

// Interpolates linearly between neighbouring rows after mirroring the temperature about 6500, so
// lower inputs give a bluer white. For 5000, T is 8000, between 7500 and 8700; f is 700 / 1200 ≈
// 0.583 and red is about 0.782.
CIColor yk_whitePointForColorTemperature(float temperature) {
    struct Row {
        float t, r, g, b;
    };
    static const Row table[] = {{1000, 1.0f, 0.0337f, 0.0f},    {2800, 1.0f, 0.4461f, 0.1054f},
                                {4600, 1.0f, 0.7494f, 0.5051f}, {6500, 1.0f, 1.0f, 1.0f},
                                {7500, 0.8289f, 0.8527f, 1.0f}, {8700, 0.7172f, 0.7699f, 1.0f},
                                {10000, 0.6268f, 0.7039f, 1.0f}};
    constexpr int n = sizeof table / sizeof table[0];
    const float T = 6500.0f - (temperature - 6500.0f);
    // Outside the table the end rows are used unchanged: inputs above 12000 take the first row and
    // those below 3000 the last. The rows must stay in ascending order of t for these tests and
    // the search.
    if (T < table[0].t)
        return {table[0].r, table[0].g, table[0].b, 1};
    if (T > table[n - 1].t)
        return {table[n - 1].r, table[n - 1].g, table[n - 1].b, 1};
    int i = 1;
    while (i < n - 1 && table[i].t < T)
        ++i;
    const Row& hi = table[i];
    const Row& lo = table[i - 1];
    // f is the weight of the lower row. When T equals the upper row's temperature f is 0 and that
    // row comes out exactly, as with 6500, which gives pure white.
    const float f = (hi.t - T) / (hi.t - lo.t);
    return {(lo.r - hi.r) * f + hi.r, (lo.g - hi.g) * f + hi.g, (lo.b - hi.b) * f + hi.b, 1};
}

CIImageRef yk_imageWithColorTemperature(const CIImageRef& image, float temperature) {
    return image ? CIWhitePointAdjust(image, yk_whitePointForColorTemperature(temperature)) : nullptr;
}

CIImageRef yk_imageWithVignetting(const CIImageRef& image, float amount) {
    if (!image)
        return nullptr;
    // An infinite extent has no usable centre, so the image's grid rectangle stands in for it.
    const CGRect e = image->isInfinite() ? image->gridRect() : image->extent();
    const CGPoint c{e.origin.x + e.size.width / 2, e.origin.y + e.size.height / 2};
    const double v = amount;
    // For a 400 × 200 image at (0, 0) the centre is (200, 100) and the radius 350. The corners lie
    // about 224 from the centre, inside the radius, so they do not reach the full darkening of 1 −
    // amount.
    const CIImageRef gradient =
        CIGaussianGradient(e, c, 1.75 * std::fmax(c.x, c.y), {1, 1, 1, 1}, {1 - v, 1 - v, 1 - v, 1});
    return CIMultiplyCompositing(image, gradient);
}

CIImageRef yk_blurredImageWithRadius(const CIImageRef& image, float radius) {
    if (!image)
        return nullptr;
    // The crop uses the extent of the original image, because the clamped and blurred one is
    // infinite. yk_getColorComps depends on this: it rejects infinite images.
    return CIGaussianBlur(yk_imageWithInfiniteClamping(image), radius)->imageByCroppingToRect(image->extent());
}

// The background is checked first, so a nullptr background raises even when the image is nullptr
// too. A nullptr image with a valid background gives nullptr, not the background.
CIImageRef yk_imageByCompositingOverBackgroundImage(const CIImageRef& image, const CIImageRef& background) {
    if (!background)
        NSException::raise(NSInvalidArgumentException, "background == nil");
    return image ? CISourceOverCompositing(image, background) : nullptr;
}

CIImageRef yk_imageByMaximumCompositingOverBackgroundImage(const CIImageRef& image, const CIImageRef& background) {
    if (!background)
        NSException::raise(NSInvalidArgumentException, "background == nil");
    return image ? CIMaximumCompositing(image, background) : nullptr;
}

CIImageRef yk_imageByMultiplyCompositingWithImage(const CIImageRef& image, const CIImageRef& background) {
    return image ? CIMultiplyCompositing(image, background) : nullptr;
}

CIVector yk_vectorWithRect(const CGRect& rect) {
    return {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
}

CIFilterValue yk_inputValueFromTransform(const CGAffineTransform& transform) {
    return transform;
}

CIImageRef yk_outputImage(const CIFilter& filter) {
    return filter.outputImage();
}

CIImageRef yk_inputImage(const CIFilter& filter) {
    return filter.inputImage();
}

void yk_setInputImage(CIFilter& filter, const CIImageRef& image) {
    filter.setInputImage(image);
}

std::shared_ptr<CIContext> yk_CPUCIContext() {
    return CIContext::context();
}
