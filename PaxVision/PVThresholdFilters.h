#pragma once
#include "CIFilter.h"

/// Luminance grey = 0.3 r + 0.59 g + 0.11 b (computed in single precision, as on a graphics card).
float PVGrey(const cv::Vec4f& pixel);

/// White where the luminance is above the threshold, black elsewhere; alpha passes through.
class YKBinarizeFilter : public CIFilter {
public:
    YKBinarizeFilter() : CIFilter("YKBinarizeFilter") {}
    double inputThreshold = 0.1;
    CIImageRef outputImage() const override;
};

/// White where the luminance is above the local reference's minus the threshold, black elsewhere (a difference,
/// so that the threshold reads as a contrast): the reference is `inputBackground` when set, else the input
/// blurred by a Gaussian of radius `inputMeanSize`.
class YKAdaptiveBinarizeFilter : public CIFilter {
public:
    YKAdaptiveBinarizeFilter() : CIFilter("YKAdaptiveBinarizeFilter") {}
    CIImageRef inputBackground;
    double inputThreshold = 0.15;
    double inputMeanSize = 20;
    CIImageRef outputImage() const override;
};

/// Evens out uneven lighting by dividing by a reference image of the illumination, keeping each pixel's hue.
class PVNormalizeFilter : public CIFilter {
public:
    PVNormalizeFilter() : CIFilter("PVNormalizeFilter") {}
    CIImageRef inputReferenceImage;
    float noiseLevel = 0;
    float blackAdjustment = 0;
    /// Raises NSInvalidArgumentException "self.inputImage == nil || self.inputReferenceImage == nil".
    CIImageRef outputImage() const override;
    /// One pixel (not premultiplied rgb): where the ratio has no colour (a zero reference component or a zero
    /// luminance) the chromaticity is neutral.
    static void normalizePixel(const float P[3], const float M[3], float noiseLevel, float blackAdjustment,
                               float out[3]);
};

/// Whether a photograph is too blurred to use: fewer than 1 % of its pixels change by more than 0.1 under a
/// radius-5 blur of its de-noised grey image.
namespace PVBlurDetector {
bool isImageBlurry(const CIImageRef& image);
}
