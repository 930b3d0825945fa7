/*
 * Turns images into black and white, evens out their lighting and judges their sharpness. The
 * filters share one path: a rule is run over a copy of the input's pixels, and the result keeps
 * the input's geometry. Where a second image is involved, it is first rendered onto the input's
 * grid, so that one pair of x and y addresses both. The blur test chains the plain binarisation
 * with stock filters and averages the resulting mask.
 */
#include "PVThresholdFilters.h"

#include "CIFilters.h"
#include "NSException.h"
#include "YKDebug.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

float PVGrey(const cv::Vec4f& p) { return 0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2]; }

namespace {

/// Black or white by `white`, keeping alpha (premultiplied, so white is (a, a, a, a)).
cv::Vec4f blackOrWhite(bool white, float alpha) {
    return white ? cv::Vec4f(alpha, alpha, alpha, alpha) : cv::Vec4f(0, 0, 0, alpha);
}

template <class Rule> CIImageRef mapPixels(const CIImageRef& input, Rule rule) {
    cv::Mat out = input->pixels().clone();
    for (int y = 0; y < out.rows; ++y) {
        auto* row = out.ptr<cv::Vec4f>(y);
        for (int x = 0; x < out.cols; ++x)
            row[x] = rule(row[x], x, y);
    }
    return input->imageWithSameGeometry(out);
}

} // namespace

CIImageRef YKBinarizeFilter::outputImage() const {
    const CIImageRef input = inputImage();
    if (!input)
        return nullptr;
    const float threshold = float(inputThreshold);
    // The grey is taken from premultiplied components, so transparency darkens it: white at alpha
    // 0.5 counts as 0.5. A grey equal to the threshold turns black.
    return mapPixels(input, [&](const cv::Vec4f& p, int, int) { return blackOrWhite(PVGrey(p) > threshold, p[3]); });
}

CIImageRef YKAdaptiveBinarizeFilter::outputImage() const {
    const CIImageRef input = inputImage();
    // An infinite image has no finite pixel grid to work on.
    if (!input || input->isInfinite())
        return nullptr;
    const CIImageRef reference = inputBackground ? inputBackground : CIGaussianBlur(input, inputMeanSize);
    if (!reference)
        return nullptr;
    const cv::Mat referencePixels = reference->renderRegion(input->gridRect());
    const float threshold = float(inputThreshold);
    return mapPixels(input, [&](const cv::Vec4f& p, int x, int y) {
        // With a reference grey of 0.6 and a threshold of 0.15 the limit is 0.45: a grey of 0.5
        // turns white, 0.4 black. Flat areas, equal to their reference, turn white for any
        // positive threshold.
        return blackOrWhite(PVGrey(p) > PVGrey(referencePixels.at<cv::Vec4f>(y, x)) - threshold, p[3]);
    });
}

// Brightness and hue are found apart: K is the ratio P / M scaled to luminance 1, V the ratio
// after noise and black adjustment, and only V's luminance is used. P = (0.4, 0.4, 0.2) over M =
// 0.8 throughout gives Q = (0.5, 0.5, 0.25); with both adjustments 0 the output equals Q.
void PVNormalizeFilter::normalizePixel(const float P[3], const float M[3], float noiseLevel, float blackAdjustment,
                                       float out[3]) {
    static constexpr float w[3] = {0.3f, 0.59f, 0.11f};
    float Q[3], K[3] = {1, 1, 1}, V[3];
    bool coloured = true;
    for (int i = 0; i < 3; ++i) {
        // Once one reference component is 0 the flag stays false, so no later division takes
        // place.
        coloured = coloured && M[i] != 0;
        Q[i] = coloured ? P[i] / M[i] : 0;
    }
    const float luminanceQ = w[0] * Q[0] + w[1] * Q[1] + w[2] * Q[2];
    // No ratio colour (a black reference component or a black pixel): a neutral chromaticity instead of NaN.
    if (coloured && luminanceQ != 0 && std::isfinite(luminanceQ))
        for (int i = 0; i < 3; ++i)
            K[i] = Q[i] / luminanceQ;
    for (int i = 0; i < 3; ++i) {
        // The floor keeps the divisor positive where the noise level reaches or exceeds the
        // reference.
        V[i] = P[i] / std::max(M[i] - noiseLevel, 0.005f);
        // Blends towards 1: an adjustment of 0 changes nothing, 0.2 lifts 0.5 to 0.6.
        V[i] = V[i] * (1 - blackAdjustment) + blackAdjustment;
    }
    const float luminanceV = w[0] * V[0] + w[1] * V[1] + w[2] * V[2];
    for (int i = 0; i < 3; ++i)
        out[i] = luminanceV * K[i];
}

CIImageRef PVNormalizeFilter::outputImage() const {
    const CIImageRef input = inputImage();
    if (!input || !inputReferenceImage)
        NSException::raise(NSInvalidArgumentException, "self.inputImage == nil || self.inputReferenceImage == nil");
    if (input->isInfinite())
        return nullptr;
    const cv::Mat reference = inputReferenceImage->renderRegion(input->gridRect());
    return mapPixels(input, [&](const cv::Vec4f& p, int x, int y) {
        const cv::Vec4f& m = reference.at<cv::Vec4f>(y, x);
        auto unpremultiplied = [](const cv::Vec4f& v, float rgb[3]) {
            for (int i = 0; i < 3; ++i)
                rgb[i] = v[3] > 0 ? v[i] / v[3] : 0;
        };
        float P[3], M[3], out[3];
        unpremultiplied(p, P);
        unpremultiplied(m, M);
        normalizePixel(P, M, noiseLevel, blackAdjustment, out);
        return cv::Vec4f(out[0] * p[3], out[1] * p[3], out[2] * p[3], p[3]);
    });
}

namespace PVBlurDetector {

bool isImageBlurry(const CIImageRef& image) {
    CIImageRef average;
    if (image && !image->isEmpty() && !image->isInfinite()) {
        const CIImageRef grey = CIColorControls(image, 0);
        const CIImageRef denoised = CIMedianFilter(grey);
        // Clamping repeats the edge pixels outwards; without it the blur would mix in transparency
        // at the border and show up as false detail. The crop makes the endless result finite
        // again.
        const CIImageRef blurred =
            CIGaussianBlur(denoised->imageByClampingToExtent(), 5)->imageByCroppingToRect(denoised->extent());
        YKBinarizeFilter binarize;
        binarize.setInputImage(CIDifferenceBlendMode(blurred, denoised));
        binarize.inputThreshold = 0.1;
        const CIImageRef mask = binarize.outputImage();
        if (mask)
            average = CIAreaAverage(mask, mask->extent());
    }
    // An image that cannot be judged counts as not blurry.
    if (!average) {
        YKLogWarning("Could not determine blurriness of image (color evaluation failed)");
        return false;
    }
    const cv::Mat pixel = average->renderRegion(CGRectMake(0, 0, 1, 1));
    const float alpha = pixel.at<cv::Vec4f>(0, 0)[3];
    // White mask pixels have red equal to alpha, so this ratio is the white share, weighted by
    // alpha. In an opaque image of 1,000,000 pixels, 5,000 white ones give 0.005 and the verdict
    // blurry, 20,000 give 0.02 and sharp.
    const float red = alpha > 0 ? pixel.at<cv::Vec4f>(0, 0)[0] / alpha : 0;
    return red < 0.01f;
}

} // namespace PVBlurDetector
