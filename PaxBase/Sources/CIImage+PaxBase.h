#pragma once
#include "CIContext.h"
#include "CIFilter.h"
#include "CIFilters.h"
#include "CIImage.h"

#include <string>

/// Image-to-image operations on filter-layer images. Each returns a new image and leaves its argument unchanged;
/// a nullptr image gives nullptr (it has the zero extent). Transforms (a, b, c, d, tx, ty) map
/// x' = a·x + c·y + tx, y' = b·x + d·y + ty in the y-up coordinates of the extent.

// Geometry
CIImageRef yk_imageByRotatingLeft(const CIImageRef& image);  ///< quarter turn counter-clockwise about the origin
CIImageRef yk_imageByRotatingRight(const CIImageRef& image); ///< quarter turn clockwise about the origin
CIImageRef yk_imageByRotating(const CIImageRef& image, long quarterTurns); ///< n × 90° counter-clockwise
CIImageRef yk_imageByFlippingVertically(const CIImageRef& image);          ///< (1, 0, 0, −1, 0, h)
CIImageRef yk_imageByFlippingHorizontally(const CIImageRef& image);        ///< (−1, 0, 0, 1, w, 0)
/// The transform of a picture orientation 1…8 (1 unchanged, 6 a quarter turn clockwise, ...); any other value
/// raises "Invalid orientation".
CIImageRef yk_imageByApplyingOrientation(const CIImageRef& image, unsigned orientation);
CGAffineTransform yk_transformForOrientation(unsigned orientation, double width, double height);
CIImageRef yk_imageByScaling(const CIImageRef& image, double scale);
/// Scaled down so that the larger side is at most maxSize; the image itself when it is small enough. With
/// Lanczos the result is cropped to (roundf(w × e), roundf(h × e)) at the extent's origin.
CIImageRef yk_imageByScalingToMaxSize(const CIImageRef& image, double maxSize, bool useLanczos = false);
/// Cropped to the whole pixels inside the extent.
CIImageRef yk_imageByCroppingToIntegralInnerRect(const CIImageRef& image);
/// Clamped, then mapped so that its extent fills `rect`, then cropped to it.
CIImageRef yk_imageByStretchingToExtent(const CIImageRef& image, const CGRect& rect);
/// Moved so that its extent starts at (0, 0).
CIImageRef yk_imageWithStandardExtent(const CIImageRef& image);
/// Centred on a square of the larger side filled with the colour, moved to (0, 0).
CIImageRef yk_imageByExtendingToSquareWithBackgroundColor(const CIImageRef& image, const CIColor& color);
/// The middle square, moved to (0, 0). The crop's offset is measured from 0, not from the extent's origin.
CIImageRef yk_imageByCroppingToSquare(const CIImageRef& image);
CIImageRef yk_imageWithInfiniteClamping(const CIImageRef& image);
CIImageRef yk_imageWithNearestFiltering(const CIImageRef& image);
/// The part inside rect tinted towards cyan, over the image.
CIImageRef yk_imageByMarkingRect(const CIImageRef& image, const CGRect& rect);
/// "(origin:%f,%f size:%fx%f)".
std::string yk_extentString(const CIImageRef& image);

// Colour and compositing
CIImageRef yk_imageByInverting(const CIImageRef& image);
CIImageRef yk_imageWithSaturation(const CIImageRef& image, float saturation);
CIImageRef yk_imageWithSaturation(const CIImageRef& image, float saturation, float brightness, float contrast);
CIImageRef yk_imageWithExposureDelta(const CIImageRef& image, float ev);
CIImageRef yk_imageWithGamma(const CIImageRef& image, float power);
/// Alpha scaled by `fraction`.
CIImageRef yk_imageByDissolving(const CIImageRef& image, float fraction);
CIImageRef yk_imageWithBias(const CIImageRef& image, const CIVector& bias);
CIImageRef yk_imageWithAdjustedWhite(const CIImageRef& image, const CIColor& white);
/// White point of the temperature 13000 − t from a table of seven temperatures (6500 leaves the image as it is).
CIImageRef yk_imageWithColorTemperature(const CIImageRef& image, float temperature);
/// The white used by yk_imageWithColorTemperature.
CIColor yk_whitePointForColorTemperature(float temperature);
/// Darkened towards the corners by `amount` with a Gaussian fade.
CIImageRef yk_imageWithVignetting(const CIImageRef& image, float amount);
/// Blurred with the edges clamped, cropped back to the extent (so edges do not fade).
CIImageRef yk_blurredImageWithRadius(const CIImageRef& image, float radius);
/// Over the background; a nullptr background raises NSInvalidArgumentException "background == nil".
CIImageRef yk_imageByCompositingOverBackgroundImage(const CIImageRef& image, const CIImageRef& background);
CIImageRef yk_imageByMaximumCompositingOverBackgroundImage(const CIImageRef& image, const CIImageRef& background);
CIImageRef yk_imageByMultiplyCompositingWithImage(const CIImageRef& image, const CIImageRef& background);

// Companions
CIVector yk_vectorWithRect(const CGRect& rect);
CIFilterValue yk_inputValueFromTransform(const CGAffineTransform& transform);
CIImageRef yk_outputImage(const CIFilter& filter);
CIImageRef yk_inputImage(const CIFilter& filter);
void yk_setInputImage(CIFilter& filter, const CIImageRef& image);
/// A rendering context of the filter layer (always on the CPU here).
std::shared_ptr<CIContext> yk_CPUCIContext();
