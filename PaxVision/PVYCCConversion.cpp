/*
 * Converts luma and chroma bytes to four-byte pixels in fixed-point arithmetic. The preparation
 * step derives everything from the options once, in two equivalent forms: tables per input byte,
 * and a scale per unit step. The 4:4:4 conversion looks each pixel up in the tables; the 4:2:0
 * conversion uses the scales, spreading a chroma row to full width and then combining it with the
 * luma rows it belongs to. Both add half a unit before shifting and then saturate, so a change to
 * one form has to be made in the other too.
 */
#include "PVYCCConversion.h"

#include "NSException.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <opencv2/core/utility.hpp>

namespace {

struct PixelRange {
    double yBias, cbcrBias, yRangeMax, cbcrRangeMax, yMax, yMin, cbcrMax, cbcrMin;
};

// The initialisers follow the field order of PixelRange, maximum before minimum. In full range
// luma 0 is raised to 1, so with neutral chroma it comes out as grey level 1.
constexpr PixelRange kFullRange{0, 128, 255, 255, 255, 1, 255, 0};
constexpr PixelRange kVideoRange{16, 128, 235, 240, 235, 16, 240, 16};

int32_t fixed(double v) {
    // 1.0 becomes 255 · 16384 = 4,177,920, so a luma and its chroma contributions add up far
    // inside the range of int32_t.
    return int32_t(std::lround(v * 255.0 * (1 << PVYCCConversion::kShift)));
}

} // namespace

PVYCCConversion PVPrepareYCCConversion(int32_t destinationFormat, const PVImageOptions& options) {
    PVYCCConversion c;
    switch (destinationFormat) {
    case kPVImageFormat_32RGBA: c.permute = {1, 2, 3, 0}; break;
    case kPVImageFormat_32BGRA: c.permute = {3, 2, 1, 0}; break;
    case kPVImageFormat_32ARGB: c.permute = {0, 1, 2, 3}; break;
    default: NSException::raise("Not implemented", "1");
    }
    // An unset option, or a value other than 1, selects full range; the colour space below falls
    // back to BT.601 in the same way.
    const PixelRange& r = options.yuvRange.value_or(0) == 1 ? kVideoRange : kFullRange;
    c.yMin = int32_t(r.yMin), c.yMax = int32_t(r.yMax), c.yBias = int32_t(r.yBias);
    // For video range 4,177,920 / 219 rounds to 19077. Luma 235 then gives 219 · 19077 =
    // 4,177,863, just 57 below the table's entry, and still ends as 255.
    c.yScale = fixed(1 / (r.yRangeMax - r.yBias));
    c.cMin = int32_t(r.cbcrMin), c.cMax = int32_t(r.cbcrMax), c.cBias = int32_t(r.cbcrBias);
    const bool bt709 = options.yuvColorspace.value_or(0) == 1;
    const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
    for (int v = 0; v < 256; ++v) {
        const double y = (std::clamp(double(v), r.yMin, r.yMax) - r.yBias) / (r.yRangeMax - r.yBias);
        const double chroma =
            (std::clamp(double(v), r.cbcrMin, r.cbcrMax) - r.cbcrBias) / (r.cbcrRangeMax - r.cbcrBias) / 2;
        c.luma[v] = fixed(y);
        c.crToRed[v] = fixed(2 * (1 - kr) * chroma);
        c.cbToBlue[v] = fixed(2 * (1 - kb) * chroma);
        // Putting R and B into G = (Y' − Kr·R − Kb·B) / Kg leaves Y' with factor 1, as the three
        // weights sum to 1, and these chroma factors: for BT.601 about −0.714 for Cr and −0.344
        // for Cb.
        c.crToGreen[v] = fixed(-2 * kr * (1 - kr) / kg * chroma);
        c.cbToGreen[v] = fixed(-2 * kb * (1 - kb) / kg * chroma);
    }
    // The chroma value of one byte step above the bias: 1 / 224 in video range, 1 / 254 in full
    // range.
    const double perChroma = 1 / (r.cbcrRangeMax - r.cbcrBias) / 2;
    c.crRedScale = fixed(2 * (1 - kr) * perChroma);
    c.cbBlueScale = fixed(2 * (1 - kb) * perChroma);
    c.crGreenScale = fixed(-2 * kr * (1 - kr) / kg * perChroma);
    c.cbGreenScale = fixed(-2 * kb * (1 - kb) / kg * perChroma);
    return c;
}

namespace {

/// One row of 4:2:0 pixels from the chroma contributions of each pixel (already spread to full width): plain
/// arithmetic over arrays, which the compiler turns into vector code, also in a version for processors with wider
/// vectors chosen at run time.
__attribute__((target_clones("avx2", "default"))) void convertRow(const PVYCCConversion& c, const uint8_t* lum, const int32_t* red, const int32_t* green,
                const int32_t* blue, uint8_t* out, uint64_t w, const int shift[4]) {
    // Half of one output level, so that the shift rounds to the nearest level and not down.
    const int32_t half = 1 << (PVYCCConversion::kShift - 1);
    for (uint64_t x = 0; x < w; ++x) {
        int32_t y = lum[x];
        y = y < c.yMin ? c.yMin : y > c.yMax ? c.yMax : y;
        const int32_t l = (y - c.yBias) * c.yScale + half;
        int32_t r = (l + red[x]) >> PVYCCConversion::kShift;
        int32_t g = (l + green[x]) >> PVYCCConversion::kShift;
        int32_t b = (l + blue[x]) >> PVYCCConversion::kShift;
        r = r < 0 ? 0 : r > 255 ? 255 : r;
        g = g < 0 ? 0 : g > 255 ? 255 : g;
        b = b < 0 ? 0 : b > 255 ? 255 : b;
        const uint32_t pixel = (255u << shift[0]) | (uint32_t(r) << shift[1]) | (uint32_t(g) << shift[2]) |
                               (uint32_t(b) << shift[3]);
        std::memcpy(out + 4 * x, &pixel, 4); // little-endian: byte i is bits 8i
    }
}

/// The contributions of each chroma pair to red, green and blue, written for both pixels it covers.
__attribute__((target_clones("avx2", "default"))) void spreadChroma(const PVYCCConversion& c, const uint8_t* cbcr,
                                                                     int32_t* red, int32_t* green, int32_t* blue,
                                                                     uint64_t w) {
    // An odd width still has a chroma pair for its last pixel: w = 5 reads 3 pairs and writes 6
    // entries, so the three arrays need room for w + 1.
    for (uint64_t i = 0; i < (w + 1) / 2; ++i) {
        int32_t cb = cbcr[2 * i], cr = cbcr[2 * i + 1];
        cb = cb < c.cMin ? c.cMin : cb > c.cMax ? c.cMax : cb;
        cr = cr < c.cMin ? c.cMin : cr > c.cMax ? c.cMax : cr;
        // The bias goes only after clamping, since cMin and cMax are limits on the raw byte.
        cb -= c.cBias, cr -= c.cBias;
        const int32_t r = cr * c.crRedScale, g = cb * c.cbGreenScale + cr * c.crGreenScale, b = cb * c.cbBlueScale;
        red[2 * i] = red[2 * i + 1] = r;
        green[2 * i] = green[2 * i + 1] = g;
        blue[2 * i] = blue[2 * i + 1] = b;
    }
}

} // namespace

void PVConvert420BiPlanar(const PVYCCConversion& c, const PVImageBuffer& luma, const PVImageBuffer& chroma,
                          const PVImageBuffer& destination) {
    const uint64_t w = luma.width, h = luma.height;
    // Bit position of output channel A, R, G, B in the four bytes of a pixel read as a little-endian word.
    int shift[4] = {};
    for (int i = 0; i < 4; ++i)
        shift[c.permute[size_t(i)]] = 8 * i;
    // Row pairs share one chroma row; a stripe covers whole pairs.
    const int pairs = int((h + 1) / 2);
    // Each pair writes only its own destination rows and each stripe has its own buffers, so the
    // threads need no locking. The size comes from the luma plane; chroma and destination must be
    // large enough for it.
    cv::parallel_for_(cv::Range(0, pairs), [&](const cv::Range& range) {
        std::vector<int32_t> red(w + 1), green(w + 1), blue(w + 1); // an odd row spreads one past its end
        for (int pair = range.start; pair < range.end; ++pair) {
            const auto* cbcr = static_cast<const uint8_t*>(chroma.data) + uint64_t(pair) * chroma.rowBytes;
            spreadChroma(c, cbcr, red.data(), green.data(), blue.data(), w);
            // With an odd height the last pair has a single row: h = 5 makes 3 pairs, and the
            // third covers row 4 alone.
            for (uint64_t y = 2 * uint64_t(pair); y < std::min<uint64_t>(h, 2 * uint64_t(pair) + 2); ++y)
                convertRow(c, static_cast<const uint8_t*>(luma.data) + y * luma.rowBytes, red.data(), green.data(),
                           blue.data(), static_cast<uint8_t*>(destination.data) + y * destination.rowBytes, w,
                           shift);
        }
    });
}

void PVConvert444CrYCb(const PVYCCConversion& c, const PVImageBuffer& source, const PVImageBuffer& destination) {
    for (uint64_t y = 0; y < source.height; ++y) {
        const auto* in = static_cast<const uint8_t*>(source.data) + y * source.rowBytes;
        auto* out = static_cast<uint8_t*>(destination.data) + y * destination.rowBytes;
        // The source bytes are in the order Cr, Y, Cb, while the pixel function takes Y, Cb, Cr.
        for (uint64_t x = 0; x < source.width; ++x)
            PVYCCConvertPixel(c, in[3 * x + 1], in[3 * x + 2], in[3 * x], out + 4 * x);
    }
}
