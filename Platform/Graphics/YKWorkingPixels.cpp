/*
 * Converts stored pixels to premultiplied RGBA floats in the working space and back, and guards
 * the size of the buffers this takes. A pixel layout, made from an image format or a bitmap, tells
 * both directions where each sample lies and whether colour is premultiplied. Colour curves must
 * act on straight colour, so each direction divides alpha out where needed, converts, and
 * multiplies it in again. Decoding has a shortcut through a table for 8-bit samples.
 */
#include "YKWorkingPixels.h"

#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "YKDecodedSizeLimit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Integer samples are scaled so that full is 1; floats pass unchanged. Wider samples are copied
// with memcpy because a row need not be aligned for them.
inline float readSample(const uint8_t* p, int index, int depth) {
    switch (depth) {
    case 8:
        return p[index] * (1.0f / 255.0f);
    case 16: {
        uint16_t v;
        std::memcpy(&v, p + 2 * index, 2);
        return v * (1.0f / 65535.0f);
    }
    default: {
        float v;
        std::memcpy(&v, p + 4 * index, 4);
        return v;
    }
    }
}

inline void writeSample(uint8_t* p, int index, int depth, float v) {
    switch (depth) {
    case 8:
        // Adding a half before the cut rounds to the nearest step: 0.5 becomes 127.5, then 128.
        // The clamp keeps the conversion in range.
        p[index] = uint8_t(YKClampToUnit(v) * 255.0f + 0.5f);
        break;
    case 16: {
        const uint16_t q = uint16_t(YKClampToUnit(v) * 65535.0f + 0.5f);
        std::memcpy(p + 2 * index, &q, 2);
        break;
    }
    default:
        // Floats are stored unclamped, so values below 0 or above 1 survive.
        std::memcpy(p + 4 * index, &v, 4);
        break;
    }
}

// With `withinAlpha`, colour above full is taken as full first, so that no premultiplied sample exceeds its alpha
// (stored integers have no room for more; a reader would take such a pixel for a broken one).
void premultiply(cv::Mat& rgba, bool withinAlpha) {
    for (int y = 0; y < rgba.rows; ++y) {
        float* p = rgba.ptr<float>(y);
        for (int x = 0; x < rgba.cols; ++x, p += 4) {
            // Colour 1.5 at alpha 0.5 would give 0.75, more than its alpha; limited to 1 first, it
            // gives 0.5.
            if (withinAlpha)
                p[0] = std::min(p[0], 1.0f), p[1] = std::min(p[1], 1.0f), p[2] = std::min(p[2], 1.0f);
            p[0] *= p[3], p[1] *= p[3], p[2] *= p[3];
        }
    }
}

// Pixels with zero alpha keep their colour as it is, since there is nothing to divide by; opaque
// ones need no change.
void unpremultiply(cv::Mat& rgba) {
    for (int y = 0; y < rgba.rows; ++y) {
        float* p = rgba.ptr<float>(y);
        for (int x = 0; x < rgba.cols; ++x, p += 4)
            if (p[3] > 0 && p[3] != 1.0f) {
                const float inv = 1.0f / p[3];
                p[0] *= inv, p[1] *= inv, p[2] *= inv;
            }
    }
}

} // namespace

void YKCheckWorkingBuffer(double width, double height, const char* what) {
    // OpenCV sizes are ints; beyond them (or for NaN and infinities) a conversion would be undefined.
    constexpr double kLargestSide = 1 << 30;
    // The test is written as a negated "in range" because a NaN fails every comparison and so ends
    // up here too.
    if (!(width >= 0 && width <= kLargestSide && height >= 0 && height <= kLargestSide)) {
        char size[80];
        std::snprintf(size, sizeof size, "%.6g x %.6g", width, height);
        NSException::raise(YKDecodedSizeLimitException,
                           std::string(what) + ": a working buffer of " + size + " pixels is out of range");
    }
    std::string error;
    // Fractional sides are rounded up, so a width of 100.2 counts as 101 pixels, each taking 16
    // bytes.
    if (!YKDecodedSizeFits(int64_t(std::ceil(width)), int64_t(std::ceil(height)), 4 * sizeof(float), &error))
        NSException::raise(YKDecodedSizeLimitException, std::string(what) + ": working " + error);
}

YKPixelLayout YKPixelLayoutForFormat(CIFormat format) {
    switch (format) {
    case CIFormat::ARGB8:
        return {4, 8, 1, 2, 3, 0, true};
    case CIFormat::BGRA8:
        return {4, 8, 2, 1, 0, 3, true};
    case CIFormat::RGBA8:
        return {4, 8, 0, 1, 2, 3, true};
    case CIFormat::RGBA16:
        return {4, 16, 0, 1, 2, 3, true};
    case CIFormat::RGBAf:
        return {4, 32, 0, 1, 2, 3, true};
    }
    return {};
}

YKPixelLayout YKPixelLayoutForBitmap(const NSBitmapImageRep& rep) {
    const int n = rep.samplesPerPixel();
    // The converters step from pixel to pixel by channels times depth, which padding bits inside a
    // pixel would throw off.
    if (rep.bitsPerPixel() != rep.bitsPerSample() * n)
        NSException::raise(NSInvalidArgumentException, "bitmap pixels are not packed samples");
    YKPixelLayout layout;
    layout.channels = n;
    layout.depth = rep.bitsPerSample();
    layout.premultiplied = rep.isPremultiplied();
    // Four samples with alpha first give r 1, g 2, b 3, a 0. Grey with alpha last has one colour,
    // giving r 0, a 1 and −1 for green and blue.
    const int colourStart = rep.hasAlpha() && rep.isAlphaFirst() ? 1 : 0;
    const int colours = rep.hasAlpha() ? n - 1 : n;
    layout.a = !rep.hasAlpha() ? -1 : (rep.isAlphaFirst() ? 0 : n - 1);
    layout.r = colourStart;
    layout.g = colours >= 3 ? colourStart + 1 : -1;
    layout.b = colours >= 3 ? colourStart + 2 : -1;
    return layout;
}

// The first pass finishes the pixels the table can handle and loads the others as plain floats; a
// second pass, run only if such others exist, takes them through the colour space.
void YKDecodeToWorking(const uint8_t* data, size_t rowBytes, int width, int height, const YKPixelLayout& layout,
                       const CGColorSpace& space, cv::Mat& out) {
    YKCheckWorkingBuffer(width, height, "picture");
    out.create(height, width, CV_32FC4);
    const int bytesPerPixel = layout.channels * layout.depth / 8;
    // Opaque or straight 8-bit pixels in a curve space decode through an exact table; the rest go through floats.
    const bool table = layout.depth == 8 && space.kind() != CGColorSpace::Kind::ICC;
    const float* decode = space.decodeTable8();
    bool needsCurve = !table;
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = data + rowBytes * size_t(y);
        float* d = out.ptr<float>(y);
        for (int x = 0; x < width; ++x, s += bytesPerPixel, d += 4) {
            const float a = layout.a >= 0 ? readSample(s, layout.a, layout.depth) : 1.0f;
            // A premultiplied pixel of partial alpha cannot use the table: stored 64 at alpha 128
            // stands for colour 127.5, which lies between two entries.
            const bool straightTable = table && (!layout.premultiplied || a == 1.0f || a == 0.0f);
            if (straightTable) {
                d[0] = decode[s[layout.r]];
                d[1] = layout.grey() ? d[0] : decode[s[layout.g]];
                d[2] = layout.grey() ? d[0] : decode[s[layout.b]];
                // Straight colour is multiplied by alpha only after the curve, as working pixels
                // are premultiplied in working values.
                if (!layout.premultiplied)
                    d[0] *= a, d[1] *= a, d[2] *= a;
                // The mark lies between −2 and −1, so even alpha 0 is told apart by its sign: 0.25
                // becomes −1.25, and negating and subtracting 1 brings back 0.25.
                d[3] = -a - 1.0f; // marks the pixel as done (restored below)
            } else {
                d[0] = readSample(s, layout.r, layout.depth);
                d[1] = layout.grey() ? d[0] : readSample(s, layout.g, layout.depth);
                d[2] = layout.grey() ? d[0] : readSample(s, layout.b, layout.depth);
                d[3] = a;
                needsCurve = true;
            }
        }
    }
    // With every pixel done by the table, only the alpha marks need undoing and no second buffer
    // is allocated.
    if (!needsCurve) {
        for (int y = 0; y < height; ++y) {
            float* d = out.ptr<float>(y);
            for (int x = 0; x < width; ++x, d += 4)
                d[3] = -d[3] - 1.0f;
        }
        return;
    }
    // Mixed rows: take the float pixels through the space, leave the table-decoded ones as they are.
    cv::Mat pending(height, width, CV_32FC4);
    for (int y = 0; y < height; ++y) {
        float* d = out.ptr<float>(y);
        float* q = pending.ptr<float>(y);
        for (int x = 0; x < width; ++x, d += 4, q += 4) {
            std::memcpy(q, d, sizeof(float) * 4);
            // Marked pixels are already finished and are not divided; the rest lose their
            // premultiplication before the curve.
            if (!(table && q[3] < 0) && layout.premultiplied && q[3] > 0) {
                const float inv = 1.0f / q[3];
                q[0] *= inv, q[1] *= inv, q[2] *= inv;
            }
        }
    }
    // The whole buffer is converted, marked pixels included; what comes out for those is discarded
    // below.
    space.toWorking(pending);
    for (int y = 0; y < height; ++y) {
        float* d = out.ptr<float>(y);
        const float* q = pending.ptr<float>(y);
        for (int x = 0; x < width; ++x, d += 4, q += 4) {
            // Marks exist only when the table is in use, so a negative alpha from a float picture
            // is not mistaken for one.
            if (table && d[3] < 0) {
                d[3] = -d[3] - 1.0f;
                continue;
            }
            // Alpha is taken from the output, not from the converted copy, and so does not depend
            // on what the conversion leaves there.
            const float a = d[3];
            d[0] = q[0] * a, d[1] = q[1] * a, d[2] = q[2] * a;
        }
    }
}

void YKEncodeFromWorking(const cv::Mat& in, const YKPixelLayout& layout, const CGColorSpace& space, uint8_t* data,
                         size_t rowBytes) {
    CV_Assert(in.type() == CV_32FC4);
    // A cv::Mat shares its pixels when copied; the clone keeps the caller's picture unchanged by
    // the in-place steps that follow.
    cv::Mat straight = in.clone();
    unpremultiply(straight);
    space.fromWorking(straight);
    // Integer depths limit colour to alpha here; float output keeps colour brighter than full.
    if (layout.premultiplied)
        premultiply(straight, layout.depth != 32);
    const int bytesPerPixel = layout.channels * layout.depth / 8;
    for (int y = 0; y < straight.rows; ++y) {
        const float* s = straight.ptr<float>(y);
        uint8_t* d = data + rowBytes * size_t(y);
        for (int x = 0; x < straight.cols; ++x, s += 4, d += bytesPerPixel) {
            // A grey layout stores the red channel alone; green and blue are not mixed in.
            writeSample(d, layout.r, layout.depth, s[0]);
            if (!layout.grey()) {
                writeSample(d, layout.g, layout.depth, s[1]);
                writeSample(d, layout.b, layout.depth, s[2]);
            }
            // Without a place for alpha it is dropped, and the layout's premultiplied flag decides
            // whether translucent colour was stored dimmed or at full strength.
            if (layout.a >= 0)
                writeSample(d, layout.a, layout.depth, s[3]);
        }
    }
}
