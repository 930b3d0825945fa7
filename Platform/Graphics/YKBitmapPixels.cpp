/*
 * Converts whole bitmaps between their stored layouts and 8-bit R G B A or A R G B.
 * YKBitmapToRGBA8 views the bytes as a cv::Mat and takes one of three routes: a row pass for 8-bit
 * pictures with alpha that are wanted straight, a curve pass for linear floats, or a general route
 * that scales, reorders and then fixes the alpha state. The passes that multiply or divide 8-bit
 * colour by alpha share two lookup tables, so they agree byte for byte. The functions that fill an
 * NSBitmapImageRep expect it already allocated at the source's size.
 */
#include "YKBitmapPixels.h"

#include "CGColorSpace.h"
#include "NSException.h"
#include "YKWorkingPixels.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <opencv2/core.hpp>

namespace {

int matDepth(const NSBitmapImageRep& rep) {
    if (rep.isFloat())
        return CV_32F;
    return rep.bitsPerSample() == 16 ? CV_16U : CV_8U;
}

// Division tables: the un-premultiply and premultiply of one 8-bit sample by one 8-bit alpha, so the whole-image
// passes do no division per pixel. Index alpha × 256 + colour.
struct ByteTables {
    std::array<uint8_t, 65536> unpremultiply;
    std::array<uint8_t, 65536> premultiply;
    ByteTables() {
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned c = 0; c < 256; ++c) {
                // Alpha 0 borrows 255 as divisor only to avoid dividing by zero; its entry is
                // stored as 0 below.
                const unsigned d = a ? a : 255;
                const unsigned q = c * 255 / d;
                // Colour 64 at alpha 128 gives 127 (127.5 truncated). Colour above its alpha would
                // overflow a byte: 200 at alpha 100 gives 510, stored as 255.
                unpremultiply[a * 256 + c] = uint8_t(a == 0 ? 0 : (q > 255 ? 255 : q));
                // Adding 127 rounds to nearest: colour 3 at alpha 128 is (384 + 127) / 255 = 2,
                // where plain truncation would give 1.
                premultiply[a * 256 + c] = uint8_t((c * a + 127) / 255);
            }
    }
};
const ByteTables& tables() {
    // Built on the first call; initialisation of a local static is thread-safe, and the tables are
    // only read afterwards.
    static const ByteTables t;
    return t;
}

void unpremultiplyInPlace(cv::Mat& rgba) {
    const auto& lut = tables().unpremultiply;
    for (int y = 0; y < rgba.rows; ++y) {
        uint8_t* p = rgba.ptr<uint8_t>(y);
        for (int x = 0; x < rgba.cols; ++x, p += 4) {
            // Alpha selects a run of 256 entries and colour the entry within it, so alpha 128
            // starts at 32768.
            const unsigned base = unsigned(p[3]) << 8;
            p[0] = lut[base + p[0]], p[1] = lut[base + p[1]], p[2] = lut[base + p[2]];
        }
    }
}

// Linear-light R G B A floats (alpha last) to 8-bit sRGB R G B A: the curve applies to straight colour, so
// premultiplied colour is divided by its alpha first. NaN counts as 0, and values past 0…1 are clamped.
void linearFloatsToRGBA8(const cv::Mat& src, bool sourcePremultiplied, bool premultiplied, cv::Mat& rgba) {
    rgba.create(src.rows, src.cols, CV_8UC4);
    const auto& lut = tables().premultiply;
    for (int y = 0; y < src.rows; ++y) {
        const float* s = src.ptr<float>(y);
        uint8_t* d = rgba.ptr<uint8_t>(y);
        for (int x = 0; x < src.cols; ++x, s += 4, d += 4) {
            const float alpha = YKClampToUnit(s[3]);
            // Alpha is already clamped here, so a stored alpha of 2 divides as 1; at alpha 0 the
            // divisor stays 1 to avoid a division by zero.
            const float divisor = sourcePremultiplied && alpha > 0 ? alpha : 1.0f;
            const uint8_t a = uint8_t(std::lround(alpha * 255.0f));
            for (int c = 0; c < 3; ++c) {
                const float encoded = YKLinearToSRGBSampled(YKClampToUnit(s[c] / divisor));
                const uint8_t value = uint8_t(std::lround(YKClampToUnit(encoded) * 255.0f));
                // Premultiplying comes after the curve, on the encoded byte. For straight output,
                // colour under zero alpha survives only from a straight source; a premultiplied
                // one has no colour to recover and gives 0.
                d[c] = premultiplied ? lut[unsigned(a) << 8 | value] : (alpha > 0 || !sourcePremultiplied ? value : 0);
            }
            d[3] = a;
        }
    }
}

} // namespace

cv::Mat YKBitmapAsMat(NSBitmapImageRep& rep) {
    // A Mat has no room for filler inside a pixel: three 8-bit samples in 32 bits would be read as
    // 24-bit pixels and drift along the row.
    if (rep.bitsPerPixel() != rep.bitsPerSample() * rep.samplesPerPixel())
        NSException::raise(NSInvalidArgumentException, "bitmap pixels are not packed samples");
    // The Mat borrows the bitmap's memory without owning it, so it must not outlive `rep`.
    return cv::Mat(rep.pixelsHigh(), rep.pixelsWide(), CV_MAKETYPE(matDepth(rep), rep.samplesPerPixel()),
                   rep.bitmapData(), rep.bytesPerRow());
}

cv::Mat YKBitmapAsMat(const NSBitmapImageRep& rep) {
    // The cast lets both overloads share one body; a caller holding a const bitmap must only read
    // through the result.
    return YKBitmapAsMat(const_cast<NSBitmapImageRep&>(rep));
}

void YKBitmapToRGBA8(const NSBitmapImageRep& rep, cv::Mat& rgba, bool premultiplied) {
    const cv::Mat src = YKBitmapAsMat(rep);
    // The row pass copies the fourth sample as alpha and never premultiplies, so four samples
    // without alpha, or a premultiplied request, must go the general way.
    if (src.type() == CV_8UC4 && rep.hasAlpha() && !premultiplied) {
        // The layout of rendered frames: row by row, opaque rows without a division.
        rgba.create(rep.pixelsHigh(), rep.pixelsWide(), CV_8UC4);
        for (int y = 0; y < rgba.rows; ++y)
            YKStraightRGBA8Row(rep.rowAt(y), rgba.cols, rep.isAlphaFirst(), rep.isPremultiplied(),
                               rgba.ptr<uint8_t>(y));
        return;
    }
    // Only this colour space needs the curve; other float pictures fall through and are merely
    // clamped and scaled.
    if (src.type() == CV_32FC4 && rep.colorSpaceName() == YKLinearRGBColorSpace) {
        linearFloatsToRGBA8(src, rep.isPremultiplied(), premultiplied, rgba);
        return;
    }
    // For 8-bit input this only refers to the bitmap's own bytes, so nothing below may write to
    // it. For 16-bit input, 65535 = 257 × 255, so dividing by 257 maps full scale exactly to 255.
    cv::Mat bytes;
    if (src.depth() == CV_8U)
        bytes = src;
    else if (src.depth() == CV_16U)
        src.convertTo(bytes, CV_8U, 1.0 / 257.0);
    else {
        // Float pictures may hold NaN and infinities; OpenCV's rounding turns both into 0, so +inf would go dark.
        cv::Mat unit = src.clone();
        // Patching writes in place, hence the clone above, and comes before the clamp because
        // comparisons with NaN give no dependable minimum or maximum.
        cv::patchNaNs(unit, 0);
        unit = cv::min(cv::max(unit, 0.0), 1.0);
        unit.convertTo(bytes, CV_8U, 255.0);
    }

    rgba.create(rep.pixelsHigh(), rep.pixelsWide(), CV_8UC4);
    const int n = rep.samplesPerPixel();
    const bool alpha = rep.hasAlpha();
    const int colourStart = alpha && rep.isAlphaFirst() ? 1 : 0;
    const int alphaIndex = !alpha ? -1 : (rep.isAlphaFirst() ? 0 : n - 1);
    // Grey with alpha has n = 2, leaving one colour sample; all three outputs then read that same
    // channel.
    const bool grey = (alpha ? n - 1 : n) < 3;
    // Flat source, destination index pairs for mixChannels: A R G B gives 1→0, 2→1, 3→2 and 0→3.
    std::vector<int> pairs;
    for (int c = 0; c < 3; ++c)
        pairs.insert(pairs.end(), {colourStart + (grey ? 0 : c), c});
    if (alphaIndex >= 0)
        pairs.insert(pairs.end(), {alphaIndex, 3});
    cv::mixChannels(&bytes, 1, &rgba, 1, pairs.data(), pairs.size() / 2);
    // mixChannels leaves unlisted channels untouched, so without this the fourth would hold
    // whatever `rgba` had before. Opaque pixels are the same premultiplied or straight, hence the
    // early return.
    if (alphaIndex < 0) {
        cv::Mat a(rgba.rows, rgba.cols, CV_8U, cv::Scalar(255));
        const int toAlpha[] = {0, 3};
        cv::mixChannels(&a, 1, &rgba, 1, toAlpha, 1);
        return;
    }
    // The samples still have the bitmap's own alpha state here; they are converted only if the
    // caller asked for the other one.
    if (rep.isPremultiplied() && !premultiplied)
        unpremultiplyInPlace(rgba);
    else if (!rep.isPremultiplied() && premultiplied)
        YKPremultiplyRGBA8(rgba);
}

void YKUnpremultiplyRGBA8ToARGB(const cv::Mat& premultipliedRGBA, NSBitmapImageRep& dst) {
    // The loops index `dst` by the source's dimensions, so both must match. Bytes are written as A
    // R G B without consulting the format flags of `dst`.
    YK_PARAMETER_ASSERT(premultipliedRGBA.type() == CV_8UC4 && dst.bitsPerPixel() == 32 && dst.bitsPerSample() == 8 &&
                        premultipliedRGBA.rows == dst.pixelsHigh() && premultipliedRGBA.cols == dst.pixelsWide());
    const auto& lut = tables().unpremultiply;
    for (int y = 0; y < premultipliedRGBA.rows; ++y) {
        const uint8_t* s = premultipliedRGBA.ptr<uint8_t>(y);
        uint8_t* d = dst.rowAt(y);
        for (int x = 0; x < premultipliedRGBA.cols; ++x, s += 4, d += 4) {
            const unsigned base = unsigned(s[3]) << 8;
            d[0] = s[3], d[1] = lut[base + s[0]], d[2] = lut[base + s[1]], d[3] = lut[base + s[2]];
        }
    }
}

void YKReorderToARGB(const cv::Mat& rgbOrRGBA, NSBitmapImageRep& dst) {
    YK_PARAMETER_ASSERT((rgbOrRGBA.type() == CV_8UC4 || rgbOrRGBA.type() == CV_8UC3) && dst.bitsPerPixel() == 32 &&
                        dst.bitsPerSample() == 8 && rgbOrRGBA.rows == dst.pixelsHigh() &&
                        rgbOrRGBA.cols == dst.pixelsWide());
    // A view of `dst`, so mixChannels writes straight into the bitmap.
    cv::Mat out = YKBitmapAsMat(dst);
    if (rgbOrRGBA.channels() == 4) {
        const int pairs[] = {0, 1, 1, 2, 2, 3, 3, 0};
        cv::mixChannels(&rgbOrRGBA, 1, &out, 1, pairs, 4);
        return;
    }
    for (int y = 0; y < rgbOrRGBA.rows; ++y) {
        const uint8_t* s = rgbOrRGBA.ptr<uint8_t>(y);
        uint8_t* d = dst.rowAt(y);
        for (int x = 0; x < rgbOrRGBA.cols; ++x, s += 3, d += 4)
            d[0] = 255, d[1] = s[0], d[2] = s[1], d[3] = s[2];
    }
}

void YKPremultiplyRGBA8(cv::Mat& rgba) {
    // Not repeatable: colour 200 at alpha 128 becomes 100, and a second call would make it 50.
    YK_PARAMETER_ASSERT(rgba.type() == CV_8UC4);
    const auto& lut = tables().premultiply;
    for (int y = 0; y < rgba.rows; ++y) {
        uint8_t* p = rgba.ptr<uint8_t>(y);
        for (int x = 0; x < rgba.cols; ++x, p += 4) {
            const unsigned base = unsigned(p[3]) << 8;
            p[0] = lut[base + p[0]], p[1] = lut[base + p[1]], p[2] = lut[base + p[2]];
        }
    }
}

namespace {

// One row to straight R G B A. Rendered frames are mostly opaque, and an opaque row needs no division: it is only
// reordered, a pixel at a time as one 32-bit word (alpha first, R G B A is the word turned by a byte), in loops the
// compiler vectorises.
template <bool alphaFirst> void straightRow(const uint8_t* source, int width, bool premultiplied, uint8_t* rgba) {
    constexpr int first = alphaFirst ? 1 : 0, alpha = alphaFirst ? 0 : 3;
    static_assert(std::endian::native == std::endian::little);
    // In a little-endian word the first byte is the lowest, so a leading alpha fills bits 0–7 and
    // a trailing one bits 24–31.
    constexpr uint32_t alphaBits = alphaFirst ? 0x000000FFu : 0xFF000000u;
    uint32_t all = alphaBits;
    for (int x = 0; premultiplied && x < width; ++x) {
        uint32_t word;
        std::memcpy(&word, source + 4 * x, 4);
        // The alpha bits all survive the AND only if every pixel has alpha 255; a single 254
        // clears one and sends the row to the tables.
        all &= word;
    }
    if (!premultiplied || (all & alphaBits) == alphaBits) {
        for (int x = 0; x < width; ++x) {
            uint32_t word;
            std::memcpy(&word, source + 4 * x, 4);
            // Bytes 10 20 30 40 (hex) load as 0x40302010, turn into 0x10403020 and are stored as
            // 20 30 40 10.
            if constexpr (alphaFirst)
                word = word >> 8 | word << 24;
            std::memcpy(rgba + 4 * x, &word, 4);
        }
        return;
    }
    const auto& lut = tables().unpremultiply;
    for (int x = 0; x < width; ++x, source += 4, rgba += 4) {
        const unsigned base = unsigned(source[alpha]) << 8;
        rgba[0] = lut[base + source[first]], rgba[1] = lut[base + source[first + 1]];
        rgba[2] = lut[base + source[first + 2]], rgba[3] = source[alpha];
    }
}

} // namespace

void YKStraightRGBA8Row(const uint8_t* source, int width, bool alphaFirst, bool premultiplied, uint8_t* rgba) {
    // Choosing the template here, once per row, keeps the layout test out of the pixel loops.
    if (alphaFirst)
        straightRow<true>(source, width, premultiplied, rgba);
    else
        straightRow<false>(source, width, premultiplied, rgba);
}
