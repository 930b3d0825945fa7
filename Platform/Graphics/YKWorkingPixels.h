#pragma once
#include "CGColorSpace.h"
#include "CIImage.h"

#include <cstddef>
#include <cstdint>

class NSBitmapImageRep;

/// Where the samples of one stored pixel are: indices of red, green, blue and alpha in the pixel (−1 when absent;
/// grey layouts store one colour sample at `r`), the sample depth in bits (8, 16 or 32 for floats) and whether
/// colour is premultiplied by alpha.
struct YKPixelLayout {
    int channels = 4;
    int depth = 8;
    int r = 0, g = 1, b = 2, a = 3;
    bool premultiplied = true;
    bool grey() const { return g < 0; }
};

/// A float sample clamped to 0…1 for storing as an integer: NaN and −∞ become 0, +∞ becomes 1 (a float
/// picture may hold any of them, and converting them to an integer directly is undefined).
inline float YKClampToUnit(float v) {
    return v > 0 ? (v < 1 ? v : 1) : 0;
}

/// Guards every working buffer (premultiplied RGBA floats, 16 bytes a pixel) the filter layer is about to
/// allocate: the size must be finite, whole-pixel sides must fit an int, and the bytes must fit the shared
/// decoded-size ceiling. Raises an NSException named YKDecodedSizeLimitException whose reason starts with `what`
/// ("Gaussian blur", "crop") and names the size, so the filter that asked gives no image.
void YKCheckWorkingBuffer(double width, double height, const char* what);

YKPixelLayout YKPixelLayoutForFormat(CIFormat format);
/// The layout of a bitmap's pixels; raises NSInvalidArgumentException for layouts the filter layer cannot read.
YKPixelLayout YKPixelLayoutForBitmap(const NSBitmapImageRep& rep);

/// Stored pixels (rows top first) in `space` to premultiplied working RGBA floats (CV_32FC4, reallocated only
/// when needed).
void YKDecodeToWorking(const uint8_t* data, size_t rowBytes, int width, int height, const YKPixelLayout& layout,
                       const CGColorSpace& space, cv::Mat& out);

/// Premultiplied working RGBA floats to stored pixels in `space`; 8 and 16-bit samples are rounded and clamped,
/// premultiplied ones to their alpha (colour brighter than full stays full).
void YKEncodeFromWorking(const cv::Mat& in, const YKPixelLayout& layout, const CGColorSpace& space, uint8_t* data,
                         size_t rowBytes);
