#pragma once
#include "CIFilter.h"

/// The sRGB transfer curve and the stretch of its bright end, as filters that change red, green and blue of every
/// pixel (as the image holds them, premultiplied) and leave alpha alone. Each output is computed on every request
/// over the input's extent; without an input image it is nullptr.

/// Per component: 12.92 · c below 0.0031308, else 1.055 · c^(1 / 2.4) − 0.055. Negative values mirror.
float PVLinearTosRGB(float c);
/// Per component: c / 12.92 below 0.04045, else ((c + 0.055) / 1.055)^2.4. Negative values mirror.
float PVsRGBToLinear(float c);
/// With m = max(r, g, b, 0.0001): from m = 0.65 up, the largest component moves to 0.522 + 2 (m − 0.25)³ and the
/// others keep their ratios to it (1 becomes 1.36575); below 0.65 nothing changes.
void PVsRGBPush(float rgb[3]);
/// The inverse of PVsRGBPush: from m = 0.65 up, m becomes 0.25 + ((m − 0.522) / 2)^(1/3).
void PVsRGBPull(float rgb[3]);

class PVLinearTosRGBFilter : public CIFilter {
public:
    PVLinearTosRGBFilter() : CIFilter("PVLinearTosRGBFilter") {}
    CIImageRef outputImage() const override;
};

class PVsRGBToLinearFilter : public CIFilter {
public:
    PVsRGBToLinearFilter() : CIFilter("PVsRGBToLinearFilter") {}
    CIImageRef outputImage() const override;
};

class PVsRGBPushFilter : public CIFilter {
public:
    PVsRGBPushFilter() : CIFilter("PVsRGBPushFilter") {}
    CIImageRef outputImage() const override;
};

class PVsRGBPullFilter : public CIFilter {
public:
    PVsRGBPullFilter() : CIFilter("PVsRGBPullFilter") {}
    CIImageRef outputImage() const override;
};

/// The image through PVsRGBPushFilter and PVsRGBPullFilter.
CIImageRef pv_imageByPushingsRGBDynamicRange(const CIImageRef& image);
CIImageRef pv_imageByPullingsRGBDynamicRange(const CIImageRef& image);
