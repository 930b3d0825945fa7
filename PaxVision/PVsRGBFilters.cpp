/*
 * Applies the sRGB curves and the highlight stretch to pixel buffers. Every filter hands its
 * per-pixel rule to one helper, which works on a copy of the input; the curves treat components
 * singly, the stretch scales all three by one factor.
 */
#include "PVsRGBFilters.h"

#include <algorithm>
#include <cmath>

namespace {

/// The curves are defined for values from 0 up; below 0 they mirror, so a negative component keeps its sign.
template <class Curve> float mirrored(float c, Curve curve) {
    // A fractional power of a negative number would be NaN.
    return c < 0 ? -curve(-c) : curve(c);
}

template <class Rule> CIImageRef mapRGB(const CIImageRef& input, Rule rule) {
    if (!input)
        return nullptr;
    cv::Mat out = input->pixels().clone();
    for (int y = 0; y < out.rows; ++y) {
        auto* row = out.ptr<cv::Vec4f>(y);
        // The rule gets all four floats of the pixel and must leave the fourth, alpha, alone.
        for (int x = 0; x < out.cols; ++x)
            rule(&row[x][0]);
    }
    return input->imageWithSameGeometry(out);
}

void scaleLargest(float rgb[3], float (*level)(float)) {
    const float m = std::max({rgb[0], rgb[1], rgb[2], 0.0001f});
    if (m < 0.65f)
        return;
    // One common factor keeps the hue. Pushing (0.8, 0.4, 0.2) moves 0.8 to 0.85475, a factor of
    // about 1.068, giving roughly (0.855, 0.427, 0.214).
    const float factor = level(m) / m;
    for (int i = 0; i < 3; ++i)
        rgb[i] *= factor;
}

} // namespace

float PVLinearTosRGB(float c) {
    return mirrored(c, [](float v) { return v < 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.f / 2.4f) - 0.055f; });
}

float PVsRGBToLinear(float c) {
    return mirrored(c, [](float v) { return v < 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); });
}

void PVsRGBPush(float rgb[3]) {
    // At m = 0.65 this gives 0.522 + 2 · 0.064 = 0.65, so the stretch joins the unchanged range
    // without a jump.
    scaleLargest(rgb, [](float m) { return 0.522f + 2 * (m - 0.25f) * (m - 0.25f) * (m - 0.25f); });
}

void PVsRGBPull(float rgb[3]) {
    // 0.65 maps to itself here too, so both directions can share the one limit in scaleLargest;
    // 0.85475 returns to 0.8.
    scaleLargest(rgb, [](float m) { return 0.25f + std::cbrt((m - 0.522f) / 2); });
}

CIImageRef PVLinearTosRGBFilter::outputImage() const {
    return mapRGB(inputImage(), [](float* p) {
        for (int i = 0; i < 3; ++i)
            p[i] = PVLinearTosRGB(p[i]);
    });
}

CIImageRef PVsRGBToLinearFilter::outputImage() const {
    return mapRGB(inputImage(), [](float* p) {
        for (int i = 0; i < 3; ++i)
            p[i] = PVsRGBToLinear(p[i]);
    });
}

CIImageRef PVsRGBPushFilter::outputImage() const {
    return mapRGB(inputImage(), PVsRGBPush);
}

CIImageRef PVsRGBPullFilter::outputImage() const {
    return mapRGB(inputImage(), PVsRGBPull);
}

CIImageRef pv_imageByPushingsRGBDynamicRange(const CIImageRef& image) {
    PVsRGBPushFilter filter;
    filter.setInputImage(image);
    return filter.outputImage();
}

CIImageRef pv_imageByPullingsRGBDynamicRange(const CIImageRef& image) {
    PVsRGBPullFilter filter;
    filter.setInputImage(image);
    return filter.outputImage();
}
