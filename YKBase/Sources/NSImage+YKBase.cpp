/*
 * Tints, fades, layers and encodes images on the CPU. Most operations draw the image into a
 * premultiplied R G B A matrix, change the pixels there, and let alphaFirstPremultiplied repack
 * them as a bitmap for a new NSImage or for the picture encoder. Source images are taken by const
 * reference, and results go into new objects. Canvas sizes come from point sizes cut to whole
 * numbers, whereas the bitmap conversion at the top uses the pixel size of the biggest
 * representation.
 */
#include "NSImage+YKBase.h"
#include "NSBitmapImageRep+YKBase.h"

#include "NSColor.h"
#include "NSException.h"
#include "YKBitmapPixels.h"
#include "YKImageDrawing.h"
#include "YKImageTool.h"
#include "YKPictureFile.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>

std::shared_ptr<NSBitmapImageRep> ykGetBitmapRep(const NSImage& image) {
    return ykGetBitmapRepOfSize(image, yk_pixelsSize(image), 0);
}

std::shared_ptr<NSBitmapImageRep> ykGetBitmapRepOfSize(const NSImage& image, CGSize size, int operation) {
    return YKDrawImageAlphaFirst(image, size.width, size.height, operation, YKAlphaFirstPass::Reorder);
}

CIImageRef ykGetCIImage(const NSImage& image) {
    if (!yk_isBitmap(image))
        return nullptr;
    // The check has to come first: without a representation the requested bitmap would be 0 by 0
    // pixels.
    return yk_getCIImageByCopying(*ykGetBitmapRep(image), true);
}

std::shared_ptr<NSImage> yk_thumbnailWithMaxSize(const NSImage& image, unsigned maxSize) {
    return YKImageTool::imageFromImage(image, maxSize);
}

namespace {

int pointWidth(const NSImage& image) {
    return int(image.size().width);
}
int pointHeight(const NSImage& image) {
    return int(image.size().height);
}

// Premultiplied R G B A bytes as an alpha-first premultiplied bitmap.
std::shared_ptr<NSBitmapImageRep> alphaFirstPremultiplied(const cv::Mat& rgba) {
    // Each pixel has 4 samples of 8 bits, 32 bits in all, and the row length comes from
    // alphaFirstBytesPerRow, so rows may be longer than 4 × width.
    auto rep = std::make_shared<NSBitmapImageRep>(rgba.cols, rgba.rows, 8, 4, true, false, NSCalibratedRGBColorSpace,
                                                  NSAlphaFirstBitmapFormat,
                                                  NSBitmapImageRep::alphaFirstBytesPerRow(rgba.cols), 32);
    cv::Mat out = YKBitmapAsMat(*rep);
    // Pairs of source and destination channel: R 0 to 1, G 1 to 2, B 2 to 3, A 3 to 0, so 10 20 30
    // 255 is stored as 255 10 20 30. The pixels reach rep only through out, which therefore has to
    // share the bitmap's memory.
    const int pairs[] = {0, 1, 1, 2, 2, 3, 3, 0};
    cv::mixChannels(&rgba, 1, &out, 1, pairs, 4);
    return rep;
}

// source-over of premultiplied pixels, `source` placed with its bottom-left corner at (x, y) of a y-up canvas.
void compositeOver(cv::Mat& canvas, const cv::Mat& source, int x, int y, float opacity) {
    // Converts the y-up position to a row counted from the top: a 20-row source at y = 10 on a
    // 100-row canvas starts at row 70. The value is negative when the source sticks out above the
    // canvas.
    const int top = canvas.rows - (y + source.rows);
    const cv::Rect want(x, top, source.cols, source.rows);
    const cv::Rect have = want & cv::Rect(0, 0, canvas.cols, canvas.rows);
    for (int r = 0; r < have.height; ++r) {
        // Skips the clipped part of the source. With top = -4, have.y is 0 and reading starts at
        // source row 4; a negative x skips columns in the same way.
        const uint8_t* s = source.ptr<uint8_t>(have.y - top + r) + 4 * (have.x - x);
        uint8_t* d = canvas.ptr<uint8_t>(have.y + r) + 4 * have.x;
        for (int c = 0; c < have.width; ++c, s += 4, d += 4) {
            // Opacity scales colour and alpha alike because the pixels are premultiplied. An
            // opaque source value of 200 at opacity 0.5 over 100 gives 200 × 0.5 + 100 × 0.5 =
            // 150.
            const float sa = s[3] * opacity / 255.0f;
            for (int i = 0; i < 4; ++i)
                d[i] = uint8_t(std::lround(std::min(255.0f, s[i] * opacity + d[i] * (1.0f - sa))));
        }
    }
}

// Both encoders test for a positive point size before calling this.
std::shared_ptr<NSBitmapImageRep> drawnAtPointSize(const NSImage& image) {
    cv::Mat rgba;
    YKDrawImagePremultipliedRGBA(image, pointWidth(image), pointHeight(image), rgba);
    return alphaFirstPremultiplied(rgba);
}

} // namespace

std::shared_ptr<NSImage> yk_tintedImageWithColor(const NSImage& image, const NSColor& color) {
    cv::Mat rgba;
    YKDrawImagePremultipliedRGBA(image, pointWidth(image), pointHeight(image), rgba);
    const float ca = float(color.alphaComponent());
    // The colour is premultiplied and scaled to 0…255 once, so the loop only has to weight it by
    // each pixel's alpha.
    const float c[3] = {float(color.redComponent()) * ca * 255.0f, float(color.greenComponent()) * ca * 255.0f,
                        float(color.blueComponent()) * ca * 255.0f};
    // source-atop: colour × destination alpha + destination × (1 − colour alpha); alpha unchanged.
    for (int y = 0; y < rgba.rows; ++y) {
        uint8_t* p = rgba.ptr<uint8_t>(y);
        for (int x = 0; x < rgba.cols; ++x, p += 4) {
            // With opaque red on a pixel of alpha 51, da is 0.2 and red becomes 51, which does not
            // exceed the alpha, so the result stays premultiplied. Fully transparent pixels get no
            // colour.
            const float da = p[3] / 255.0f;
            for (int i = 0; i < 3; ++i)
                p[i] = uint8_t(std::lround(std::clamp(c[i] * da + p[i] * (1.0f - ca), 0.0f, 255.0f)));
        }
    }
    auto tinted = std::make_shared<NSImage>(image.size());
    // When the drawing yields no pixels, the result keeps the point size but has no
    // representation.
    if (!rgba.empty())
        tinted->addRepresentation(alphaFirstPremultiplied(rgba));
    return tinted;
}

std::vector<uint8_t> yk_PNGRepresentation(const NSImage& image) {
    if (pointWidth(image) <= 0 || pointHeight(image) <= 0)
        return {};
    return YKEncodePicture(*drawnAtPointSize(image), {"png", "", -1, 0});
}

std::vector<uint8_t> yk_JPEGRepresentationWithCompressedFactor(const NSImage& image, float factor) {
    if (pointWidth(image) <= 0 || pointHeight(image) <= 0)
        return {};
    // Exactly 0 is turned into -1, the same value the PNG call passes; other factors go on
    // unchanged.
    return YKEncodePicture(*drawnAtPointSize(image), {"jpeg", "", factor == 0 ? -1.0 : double(factor), 0});
}

std::shared_ptr<NSImage> yk_imageWithFraction(const NSImage& image, double fraction, double scale) {
    const CGSize size = image.size();
    const int w = int(size.width * scale), h = int(size.height * scale);
    auto result = std::make_shared<NSImage>(size);
    if (w <= 0 || h <= 0)
        return result;
    // The canvas starts fully transparent, so compositing onto it simply multiplies all four
    // channels by the fraction.
    cv::Mat drawn, canvas(h, w, CV_8UC4, cv::Scalar::all(0));
    YKDrawImagePremultipliedRGBA(image, w, h, drawn);
    compositeOver(canvas, drawn, 0, 0, float(std::clamp(fraction, 0.0, 1.0)));
    auto rep = alphaFirstPremultiplied(canvas);
    // Restores the point size after scaling: a 100 × 50 image at scale 2 gets 200 × 100 pixels but
    // still measures 100 × 50 points.
    rep->setSize(size);
    result->addRepresentation(std::move(rep));
    return result;
}

std::shared_ptr<NSImage> YKButtonBuilder::buttonWithImage(const NSImage& image, const NSImage& background,
                                                          const NSImage& foreground) {
    const int bw = pointWidth(background), bh = pointHeight(background);
    auto result = std::make_shared<NSImage>(background.size());
    if (bw <= 0 || bh <= 0)
        return result;
    cv::Mat canvas, layer;
    YKDrawImagePremultipliedRGBA(background, bw, bh, canvas);
    YKDrawImagePremultipliedRGBA(image, pointWidth(image), pointHeight(image), layer);
    // Rounds down even for negative offsets: a 31-point image on a 20-point background starts at
    // -6, and compositeOver clips the overhang. The image must be blended before the next draw,
    // which reuses layer.
    compositeOver(canvas, layer, int(std::floor((bw - image.size().width) * 0.5)),
                  int(std::floor((bh - image.size().height) * 0.5)), 0.9f);
    YKDrawImagePremultipliedRGBA(foreground, pointWidth(foreground), pointHeight(foreground), layer);
    compositeOver(canvas, layer, 0, 0, 1.0f);
    result->addRepresentation(alphaFirstPremultiplied(canvas));
    return result;
}
