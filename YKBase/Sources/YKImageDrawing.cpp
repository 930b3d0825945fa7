/*
 * Paints the biggest representation of an image into an alpha-first bitmap, or stretched into a
 * premultiplied matrix for compositing. For the alpha-first bitmap, the placement is worked out
 * first, then the source is resampled in premultiplied form, and a last pass swaps the channel
 * order and fills whatever the picture leaves uncovered. A source that already has the placed size
 * and straight 8-bit colour skips the premultiplying. Intermediate pixels live in per-thread
 * scratch buffers, so they have to be written out before the same thread starts another drawing.
 */
#include "YKImageDrawing.h"

#include "NSException.h"
#include "NSImage+YKBaseSizes.h"
#include "YKBitmapPixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Where the scaled picture lands in the destination, in pixels from the top-left corner.
struct Placement {
    // left and top turn negative when the scaled picture overflows the destination; the caller
    // crops by that amount.
    double left, top, width, height;
};

// For a 400 × 200 picture in 100 × 100, operation 1 scales by 0.5 to 200 × 100 with left -50, and
// operation 2 scales by 0.25 to 100 × 50 with top 25. Other values scale each axis on its own and
// fill the destination.
Placement placementFor(double iw, double ih, double W, double H, int operation) {
    // The aspects are compared in single precision, as the scale factors are computed.
    const float imageAspect = float(iw / ih), destinationAspect = float(W / H);
    float sx, sy;
    if (operation == 1) {
        sx = sy = imageAspect > destinationAspect ? float(H / ih) : float(W / iw);
    } else if (operation == 2) {
        sx = sy = imageAspect > destinationAspect ? float(W / iw) : float(H / ih);
    } else {
        sx = float(W / iw), sy = float(H / ih);
    }
    const double dw = iw * sx, dh = ih * sy;
    return {(W - dw) / 2, (H - dh) / 2, dw, dh};
}

// Scratch buffers kept per thread, so that repeated conversions do not fault in fresh pages each time; very
// large ones are let go after use.
struct Scratch {
    cv::Mat rgba, resized;
    void trim() {
        constexpr size_t keep = size_t(64) << 20;
        // The limit is 64 MiB for each buffer, which is about 16.7 million RGBA pixels. Releasing
        // drops only this reference, so a matrix that still shares the pixels stays valid.
        if (rgba.total() * rgba.elemSize() > keep)
            rgba.release();
        if (resized.total() * resized.elemSize() > keep)
            resized.release();
    }
};
thread_local Scratch scratch;

// The representation's pixels as 8-bit R G B (opaque 8-bit colour, used as is) or premultiplied R G B A.
cv::Mat drawablePixels(const NSBitmapImageRep& rep) {
    if (!rep.hasAlpha() && !rep.isFloat() && rep.bitsPerSample() == 8 && rep.samplesPerPixel() == 3 &&
        rep.bitsPerPixel() == 24)
        return YKBitmapAsMat(rep);
    // Resampling needs premultiplied colour: otherwise the hidden colour of transparent pixels
    // would bleed into their visible neighbours.
    YKBitmapToRGBA8(rep, scratch.rgba, true);
    return scratch.rgba;
}

// Fills pixels the picture does not cover: transparent for Unpremultiply, opaque black for
// Reorder, which leaves no alpha at 0. A count of 0 writes nothing.
void fillRow(uint8_t* d, int count, YKAlphaFirstPass pass) {
    if (pass == YKAlphaFirstPass::Unpremultiply) {
        std::memset(d, 0, size_t(count) * 4);
        return;
    }
    for (int x = 0; x < count; ++x, d += 4)
        d[0] = 255, d[1] = d[2] = d[3] = 0;
}

// Holds colour × 255 / alpha for every pair of bytes, indexed by alpha × 256 + colour, which
// spares a division per sample. Alpha 128 with colour 64 gives 127.
struct UnpremultiplyTable {
    std::array<uint8_t, 65536> q;
    UnpremultiplyTable() {
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned c = 0; c < 256; ++c) {
                // Alpha 0 would divide by zero; 255 in its place returns the colour unchanged.
                const unsigned d = a ? a : 255;
                // Cubic resampling can push a colour above its alpha, so the quotient is clamped:
                // colour 200 at alpha 100 would give 510.
                q[a * 256 + c] = uint8_t(std::min(255u, c * 255 / d));
            }
    }
};

/// Whether the picture lands in the destination pixel for pixel with straight 8-bit colour: then its pixels are
/// taken as they are, where premultiplying and dividing again would round levels away from half-transparent ones.
bool keepsStraightPixels(const NSBitmapImageRep& rep, int width, int height, YKAlphaFirstPass pass) {
    return pass == YKAlphaFirstPass::Unpremultiply && rep.hasAlpha() && !rep.isPremultiplied() && !rep.isFloat() &&
           rep.bitsPerSample() == 8 && rep.pixelsWide() == width && rep.pixelsHigh() == height;
}

// `placed` must lie inside the destination, and `from` is the pixel of `drawn` that lands on its
// top-left corner. An empty `placed` sends each row to the fill, so `drawn` may then be empty too.
void writeAlphaFirst(const cv::Mat& drawn, const cv::Rect& placed, const cv::Point& from, NSBitmapImageRep& dst,
                     YKAlphaFirstPass pass, bool straight = false) {
    static const UnpremultiplyTable table;
    const int w = dst.pixelsWide(), h = dst.pixelsHigh();
    const size_t usedBytes = size_t(w) * 4;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = dst.rowAt(y);
        // The padding is cleared as well, since a reused bitmap may still hold old bytes there.
        std::memset(row + usedBytes, 0, dst.bytesPerRow() - usedBytes);
        if (y < placed.y || y >= placed.y + placed.height) {
            fillRow(row, w, pass);
            continue;
        }
        fillRow(row, placed.x, pass);
        fillRow(row + 4 * size_t(placed.x + placed.width), w - placed.x - placed.width, pass);
        uint8_t* d = row + 4 * size_t(placed.x);
        const uint8_t* s = drawn.ptr<uint8_t>(from.y + y - placed.y) + size_t(from.x) * drawn.channels();
        if (drawn.channels() == 3) {
            for (int x = 0; x < placed.width; ++x, s += 3, d += 4)
                d[0] = 255, d[1] = s[0], d[2] = s[1], d[3] = s[2];
        } else if (straight) {
            // Transparent pixels keep no colour, as the division leaves them.
            for (int x = 0; x < placed.width; ++x, s += 4, d += 4) {
                const bool clear = s[3] == 0;
                d[0] = s[3], d[1] = clear ? 0 : s[0], d[2] = clear ? 0 : s[1], d[3] = clear ? 0 : s[2];
            }
        } else if (pass == YKAlphaFirstPass::Unpremultiply) {
            for (int x = 0; x < placed.width; ++x, s += 4, d += 4) {
                const unsigned base = unsigned(s[3]) << 8;
                d[0] = s[3], d[1] = table.q[base + s[0]], d[2] = table.q[base + s[1]], d[3] = table.q[base + s[2]];
            }
        } else {
            for (int x = 0; x < placed.width; ++x, s += 4, d += 4)
                d[0] = s[3] ? s[3] : 255, d[1] = s[0], d[2] = s[1], d[3] = s[2];
        }
    }
}

// The representation resized to the placed size (or itself when no resampling is needed).
cv::Mat resizedPixels(const cv::Mat& pixels, int width, int height) {
    if (pixels.cols == width && pixels.rows == height)
        return pixels;
    // Shrinking on either axis selects area averaging, even if the other axis grows. The result
    // goes to the second buffer because the source may already occupy scratch.rgba.
    const bool shrinking = width < pixels.cols || height < pixels.rows;
    cv::resize(pixels, scratch.resized, cv::Size(width, height), 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_CUBIC);
    return scratch.resized;
}

} // namespace

std::shared_ptr<NSBitmapImageRep> YKDrawImageAlphaFirst(const NSImage& image, double width, double height,
                                                        int operation, YKAlphaFirstPass pass,
                                                        std::shared_ptr<NSBitmapImageRep> reuse) {
    const auto rep = yk_biggestRepresentation(image);
    if (!rep)
        NSException::raise("Could not find best representation");
    const int w = int(width), h = int(height);
    // Written as a negated test so that NaN is rejected along with sizes below 1.
    if (!(width >= 1 && height >= 1))
        NSException::raise(NSInvalidArgumentException, "destination size is empty");
    std::shared_ptr<NSBitmapImageRep> dst;
    // Every pixel and padding byte is rewritten later, so a matching bitmap needs no clearing
    // first.
    if (reuse && reuse->hasLayout(w, h, 8, 4, NSAlphaFirstBitmapFormat | NSAlphaNonpremultipliedBitmapFormat,
                                  NSBitmapImageRep::alphaFirstBytesPerRow(w)))
        dst = std::move(reuse);
    else
        dst = NSBitmapImageRep::alphaFirstBitmap(w, h);

    const CGSize size = image.size();
    cv::Rect placed;
    cv::Point from;
    cv::Mat drawn;
    bool straight = false;
    if (size.width > 0 && size.height > 0 && rep->pixelsWide() > 0 && rep->pixelsHigh() > 0) {
        // Proportions come from the image's size, not from the representation's pixel count, and
        // the destination is passed untruncated. A stretch to a width of 99.7 is thus placed 100
        // pixels wide and cropped to the bitmap's 99.
        const Placement p = placementFor(size.width, size.height, width, height, operation);
        const int rw = int(std::lround(p.width)), rh = int(std::lround(p.height));
        const int rl = int(std::lround(p.left)), rt = int(std::lround(p.top));
        if (rw > 0 && rh > 0) {
            // With left -50 and a placed width of 200 in a 100-pixel destination, `placed` starts
            // at 0 with width 100 and `from.x` is 50.
            placed = cv::Rect(rl, rt, rw, rh) & cv::Rect(0, 0, w, h);
            from = cv::Point(placed.x - rl, placed.y - rt);
            straight = keepsStraightPixels(*rep, rw, rh, pass);
            if (placed.area() > 0 && straight) {
                YKBitmapToRGBA8(*rep, scratch.rgba, false);
                drawn = scratch.rgba;
            } else if (placed.area() > 0) {
                drawn = resizedPixels(drawablePixels(*rep), rw, rh);
            }
        }
    }
    // Without source pixels there is nothing to read, so the whole bitmap becomes background.
    if (drawn.empty())
        placed = cv::Rect();
    writeAlphaFirst(drawn, placed, from, *dst, pass, straight && !drawn.empty() && drawn.channels() == 4);
    // Has to follow the write, which is the last use of the scratch pixels.
    scratch.trim();
    return dst;
}

void YKDrawImagePremultipliedRGBA(const NSImage& image, int width, int height, cv::Mat& rgba) {
    rgba.create(height, width, CV_8UC4);
    // Clearing first means the early return below leaves a transparent canvas.
    rgba.setTo(cv::Scalar::all(0));
    const auto rep = yk_biggestRepresentation(image);
    if (!rep || width <= 0 || height <= 0 || rep->pixelsWide() == 0 || rep->pixelsHigh() == 0)
        return;
    cv::Mat pixels;
    YKBitmapToRGBA8(*rep, pixels, true);
    if (pixels.cols == width && pixels.rows == height)
        pixels.copyTo(rgba);
    else
        cv::resize(pixels, rgba, cv::Size(width, height), 0, 0,
                   width < pixels.cols || height < pixels.rows ? cv::INTER_AREA : cv::INTER_CUBIC);
}
