#pragma once
#include "NSBitmapImageRep.h"
#include "NSImage.h"

#include <memory>
#include <opencv2/core/mat.hpp>

/// What the last pass of a drawing into an alpha-first bitmap does with the premultiplied pixels drawn.
enum class YKAlphaFirstPass {
    Unpremultiply, ///< colour × 255 / alpha (clamped); transparent pixels stay transparent
    Reorder,       ///< colour kept as drawn; alpha 0 becomes 255 (transparent pixels turn opaque)
};

/// Draws the image's biggest representation, scaled into the destination of (integer parts of) width × height
/// with scaling operation `operation` and centred, into an alpha-first bitmap (reusing `reuse` when it has that
/// size and layout). Raises "Could not find best representation" for an image without representations.
std::shared_ptr<NSBitmapImageRep> YKDrawImageAlphaFirst(const NSImage& image, double width, double height,
                                                        int operation, YKAlphaFirstPass pass,
                                                        std::shared_ptr<NSBitmapImageRep> reuse = nullptr);

/// The image drawn (stretched) into premultiplied 8-bit R G B A (CV_8UC4) of width × height, for compositing.
/// An image without representations gives a transparent canvas.
void YKDrawImagePremultipliedRGBA(const NSImage& image, int width, int height, cv::Mat& rgba);
