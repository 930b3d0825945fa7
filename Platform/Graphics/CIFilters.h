#pragma once
#include "CIImage.h"

#include <cstddef>
#include <functional>

/// The built-in filters of the filter layer as plain functions over images. Colour filters work on straight
/// (un-premultiplied) working-space colour and keep the input's extent; compositing works on premultiplied colour
/// over the union of both extents. A nullptr input is treated as the empty image. Inputs whose result or working
/// buffers would be non-finite, outside the int range or past the decoded-size ceiling raise an NSException named
/// YKDecodedSizeLimitException before anything is allocated (CIFilter turns it into no image).

struct CIVector {
    double x = 0, y = 0, z = 0, w = 0;
    bool operator==(const CIVector&) const = default;
};

/// A row of straight (not premultiplied) working-space colour, `count` pixels kept in four planes, one a component.
struct CIColorPlanes {
    float* red;
    float* green;
    float* blue;
    float* alpha;
};

/// What a colour filter does to each pixel from that pixel alone, on a row of pixels changed in place. The colour
/// filters below compute with these functions, so code that keeps its pixels elsewhere (8-bit frames, see
/// YKColorFunctionPixels.h) gets the filters' own results. Planes let the compiler work on several pixels at once.
using CIColorFunction = std::function<void(const CIColorPlanes& row, size_t count)>;

/// The image with `function` run on the straight colour of every pixel of its grid; the extent is kept.
CIImageRef CIApplyColorFunction(const CIImageRef& image, const CIColorFunction& function);

CIColorFunction CIColorInvertFunction();
CIColorFunction CIColorControlsFunction(double saturation, double brightness, double contrast);
CIColorFunction CIExposureAdjustFunction(double ev);
CIColorFunction CIGammaAdjustFunction(double power);
CIColorFunction CIColorMatrixFunction(const CIVector& r, const CIVector& g, const CIVector& b, const CIVector& a,
                                      const CIVector& bias);
CIColorFunction CIWhitePointAdjustFunction(const CIColor& white);

/// 1 − colour.
CIImageRef CIColorInvert(const CIImageRef& image);
/// Saturation mixes with the luminance (1 unchanged, 0 grey), brightness is added, contrast scales around 0.5.
CIImageRef CIColorControls(const CIImageRef& image, double saturation = 1, double brightness = 0, double contrast = 1);
/// Colour × 2^ev.
CIImageRef CIExposureAdjust(const CIImageRef& image, double ev = 0.5);
/// Colour^power (sign kept for negative values).
CIImageRef CIGammaAdjust(const CIImageRef& image, double power = 1);
/// Each output component is the dot product of its vector with (r, g, b, a), plus its bias component.
CIImageRef CIColorMatrix(const CIImageRef& image, const CIVector& r = {1, 0, 0, 0}, const CIVector& g = {0, 1, 0, 0},
                         const CIVector& b = {0, 0, 1, 0}, const CIVector& a = {0, 0, 0, 1},
                         const CIVector& bias = {0, 0, 0, 0});
/// Colour scaled component-wise by the given white.
CIImageRef CIWhitePointAdjust(const CIImageRef& image, const CIColor& white = {1, 1, 1, 1});

/// image over background.
CIImageRef CISourceOverCompositing(const CIImageRef& image, const CIImageRef& background);
/// Component-wise maximum of the premultiplied colours.
CIImageRef CIMaximumCompositing(const CIImageRef& image, const CIImageRef& background);
/// Component-wise minimum of the premultiplied colours.
CIImageRef CIMinimumCompositing(const CIImageRef& image, const CIImageRef& background);
/// image × background, each showing alone where the other is transparent.
CIImageRef CIMultiplyCompositing(const CIImageRef& image, const CIImageRef& background);

/// Gaussian blur with standard deviation `radius`; the extent grows by 3 × radius (a clamped image stays infinite).
CIImageRef CIGaussianBlur(const CIImageRef& image, double radius = 10);
/// A radial Gaussian fade from color0 at the centre to color1 at `radius` and beyond, computed over `extent`
/// (the filter layer keeps computed images finite).
CIImageRef CIGaussianGradient(const CGRect& extent, CGPoint center, double radius, const CIColor& color0,
                              const CIColor& color1);
/// A 1 × 1 image at (0, 0) holding the component-wise maximum (minimum) of the premultiplied pixels in `extent`.
CIImageRef CIAreaMaximum(const CIImageRef& image, const CGRect& extent);
CIImageRef CIAreaMinimum(const CIImageRef& image, const CGRect& extent);
/// Lanczos scaling by (scale × aspectRatio, scale) about the origin.
CIImageRef CILanczosScaleTransform(const CIImageRef& image, double scale, double aspectRatio = 1);
/// The image transformed and then clamped to an infinite extent.
CIImageRef CIAffineClamp(const CIImageRef& image, const CGAffineTransform& transform = CGAffineTransformIdentity);
/// An infinite image of one colour.
CIImageRef CIConstantColorGenerator(const CIColor& color);
/// The image cropped to a rectangle.
CIImageRef CICrop(const CIImageRef& image, const CGRect& rectangle);
/// The image with an affine transform.
CIImageRef CIAffineTransform(const CIImageRef& image, const CGAffineTransform& transform);
/// 3 × 3 median of each premultiplied channel, on the image's own grid.
CIImageRef CIMedianFilter(const CIImageRef& image);
/// |image − background| per colour over the image's grid; alpha composites as source-over. Nothing for a missing
/// input or an infinite image.
CIImageRef CIDifferenceBlendMode(const CIImageRef& image, const CIImageRef& background);
/// A 1 × 1 image at (0, 0) holding the mean of `extent`; nullptr for an empty or infinite extent.
CIImageRef CIAreaAverage(const CIImageRef& image, const CGRect& extent);
