#pragma once
#include "NSBitmapImageRep.h"

#include <opencv2/core/mat.hpp>

/// Whole-bitmap pixel conversions shared by the picture tools, the read-back and the filter layer.
/// Every function works row by row over the bitmap's `bytesPerRow` (row padding is never read as pixels).

/// A cv::Mat over the bitmap's own bytes (no copy): 8U, 16U or 32F with samplesPerPixel channels, step
/// bytesPerRow. Raises NSInvalidArgumentException when the pixels are not packed samples.
cv::Mat YKBitmapAsMat(NSBitmapImageRep& rep);
cv::Mat YKBitmapAsMat(const NSBitmapImageRep& rep);

/// Any bitmap layout to 8-bit R G B A (CV_8UC4), premultiplied or straight as asked. Grey is spread to the three
/// colours, a missing alpha is 255, 16-bit and float samples are scaled and clamped to 0…255. `rgba` is
/// reallocated only when its size or type differs.
void YKBitmapToRGBA8(const NSBitmapImageRep& rep, cv::Mat& rgba, bool premultiplied);

/// Premultiplied R G B A bytes to the alpha-first, non-premultiplied layout of `dst` (same size): colour × 255 /
/// alpha, truncated and clamped to 255; a fully transparent pixel keeps alpha 0 and colour 0.
void YKUnpremultiplyRGBA8ToARGB(const cv::Mat& premultipliedRGBA, NSBitmapImageRep& dst);

/// Straight R G B A (or R G B, alpha 255) bytes to the A R G B layout of `dst` (same size), without arithmetic.
void YKReorderToARGB(const cv::Mat& rgbOrRGBA, NSBitmapImageRep& dst);

/// Premultiplies colour by alpha in place (c × a / 255, rounded) on CV_8UC4 R G B A.
void YKPremultiplyRGBA8(cv::Mat& rgba);

/// One row of `width` pixels of 8-bit four-sample colour (A R G B when `alphaFirst`, else R G B A; premultiplied or
/// not) as straight R G B A into `rgba` (4 × width bytes), unpremultiplied as YKBitmapToRGBA8 does. Opaque pixels
/// are only reordered, so an opaque row costs little more than a copy.
void YKStraightRGBA8Row(const uint8_t* source, int width, bool alphaFirst, bool premultiplied, uint8_t* rgba);
