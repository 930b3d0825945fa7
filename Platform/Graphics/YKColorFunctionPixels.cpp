#include "YKColorFunctionPixels.h"

#include "CGColorSpace.h"
#include "NSException.h"

#include <algorithm>
#include <opencv2/core/utility.hpp>

namespace {

inline std::uint8_t storedSample(float v) {
    return std::uint8_t(YKClampToUnit(v) * 255.0f + 0.5f);
}

// The stored byte of a working value through the curve, looked up: three a pixel make the bulk of the work, and the
// curve's interpolation costs several times the lookup. Steps of 1/65536 put a value on the wrong side of a byte's
// rounding only when it lies within a twentieth of a step of it.
constexpr int kEncodeSteps = 1 << 16;

const std::uint8_t* encodeTable() {
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> bytes(kEncodeSteps + 1);
        for (int i = 0; i <= kEncodeSteps; ++i)
            bytes[size_t(i)] = storedSample(YKLinearToSRGBSampled(float(i) / kEncodeSteps));
        return bytes;
    }();
    return table.data();
}

inline std::uint8_t encoded(const std::uint8_t* table, float v) {
    // Within 0 ... 1 without a branch; not a number goes to 0 (std::max answers its first argument for it).
    const float within = std::min(std::max(0.0f, v), 1.0f);
    return table[int(within * float(kEncodeSteps) + 0.5f)];
}

/// Where a layout keeps its samples, fixed when compiled for the layouts frames come in (so that the rows' loops
/// know their offsets), else as the caller's layout says.
template <int A, int R, int G, int B, bool Premultiplied> struct FixedLayout {
    static constexpr int a = A, r = R, g = G, b = B;
    static constexpr bool premultiplied = Premultiplied;
};
struct AnyLayout {
    int a, r, g, b;
    bool premultiplied;
};

/// One row of stored pixels as straight working values, as YKDecodeToWorking and the colour filters' own
/// un-premultiplying leave them: opaque, transparent and straight pixels through the exact 8-bit table, the others
/// divided by their alpha first and then through the curve.
template <class Layout>
void decodeRow(const std::uint8_t* s, int width, const Layout& layout, const float* table, const CIColorPlanes& d) {
    for (int x = 0; x < width; ++x, s += 4) {
        const unsigned alpha = s[layout.a];
        d.alpha[x] = float(alpha) * (1.0f / 255.0f);
        if (alpha == 255 || (!layout.premultiplied && alpha != 0) || (layout.premultiplied && alpha == 0)) {
            d.red[x] = table[s[layout.r]];
            d.green[x] = table[s[layout.g]];
            d.blue[x] = table[s[layout.b]];
        } else if (alpha == 0) {
            d.red[x] = d.green[x] = d.blue[x] = 0; // straight colour under no alpha is nothing once premultiplied
        } else {
            const float inverse = 1.0f / d.alpha[x];
            d.red[x] = YKSRGBToLinearSampled(float(s[layout.r]) * (1.0f / 255.0f) * inverse);
            d.green[x] = YKSRGBToLinearSampled(float(s[layout.g]) * (1.0f / 255.0f) * inverse);
            d.blue[x] = YKSRGBToLinearSampled(float(s[layout.b]) * (1.0f / 255.0f) * inverse);
        }
    }
}

/// The row back as YKEncodeFromWorking stores a premultiplied working pixel: through the curve, premultiplied
/// again (within its alpha) for a premultiplied layout, rounded and clamped.
template <class Layout>
void encodeRow(const CIColorPlanes& s, int width, const Layout& layout, const std::uint8_t* table, std::uint8_t* d) {
    for (int x = 0; x < width; ++x, d += 4) {
        const float alpha = s.alpha[x];
        if (alpha == 1.0f || (!layout.premultiplied && alpha > 0)) {
            d[layout.a] = storedSample(alpha);
            const float red = s.red[x], green = s.green[x], blue = s.blue[x];
            if (red == green && green == blue) { // a grey, as every pixel of a black-and-white picture: one lookup
                d[layout.r] = d[layout.g] = d[layout.b] = encoded(table, red);
                continue;
            }
            d[layout.r] = encoded(table, red);
            d[layout.g] = encoded(table, green);
            d[layout.b] = encoded(table, blue);
        } else if (!(alpha > 0)) {
            d[layout.a] = 0;
            d[layout.r] = d[layout.g] = d[layout.b] = 0;
        } else {
            d[layout.a] = storedSample(alpha);
            d[layout.r] = storedSample(std::min(YKLinearToSRGBSampled(s.red[x]), 1.0f) * alpha);
            d[layout.g] = storedSample(std::min(YKLinearToSRGBSampled(s.green[x]), 1.0f) * alpha);
            d[layout.b] = storedSample(std::min(YKLinearToSRGBSampled(s.blue[x]), 1.0f) * alpha);
        }
    }
}

// Enough rows for a band that handing it to a thread is nothing beside it.
constexpr int kRowsABand = 16;

template <class Layout>
void applyInBands(std::uint8_t* data, std::size_t rowBytes, int width, int height, const Layout& layout,
                  const std::vector<CIColorFunction>& functions) {
    const float* decode = CGColorSpace::create(CGColorSpace::Kind::GenericRGB)->decodeTable8();
    const std::uint8_t* encode = encodeTable();
    const std::size_t count = std::size_t(width);
    // Bands of rows on OpenCV's threads, each row worked through in planes of its thread's own, kept for the next
    // frame.
    cv::parallel_for_(
        cv::Range(0, height),
        [&](const cv::Range& rows) {
            thread_local std::vector<float> planes;
            planes.resize(4 * count);
            const CIColorPlanes row{planes.data(), planes.data() + count, planes.data() + 2 * count,
                                    planes.data() + 3 * count};
            for (int y = rows.start; y < rows.end; ++y) {
                std::uint8_t* pixels = data + rowBytes * std::size_t(y);
                decodeRow(pixels, width, layout, decode, row);
                for (const CIColorFunction& function : functions)
                    function(row, count);
                encodeRow(row, width, layout, encode, pixels);
            }
        },
        double(height) / kRowsABand);
}

} // namespace

void YKApplyColorFunctions(std::uint8_t* data, std::size_t rowBytes, int width, int height, const YKPixelLayout& layout,
                           const std::vector<CIColorFunction>& functions) {
    if (layout.channels != 4 || layout.depth != 8 || layout.a < 0 || layout.grey())
        NSException::raise(NSInvalidArgumentException, "colour functions run on 8-bit pixels of four samples");
    if (width <= 0 || height <= 0 || functions.empty())
        return;
    YK_PARAMETER_ASSERT(data && rowBytes >= std::size_t(width) * 4);
    const auto is = [&layout](int a, int r, int g, int b, bool premultiplied) {
        return layout.a == a && layout.r == r && layout.g == g && layout.b == b &&
               layout.premultiplied == premultiplied;
    };
    // The export's frames, the still, and the editor panes' pixels as OpenGL stores them.
    if (is(0, 1, 2, 3, true))
        applyInBands(data, rowBytes, width, height, FixedLayout<0, 1, 2, 3, true>(), functions);
    else if (is(3, 0, 1, 2, true))
        applyInBands(data, rowBytes, width, height, FixedLayout<3, 0, 1, 2, true>(), functions);
    else if (is(3, 0, 1, 2, false))
        applyInBands(data, rowBytes, width, height, FixedLayout<3, 0, 1, 2, false>(), functions);
    else
        applyInBands(data, rowBytes, width, height,
                     AnyLayout{layout.a, layout.r, layout.g, layout.b, layout.premultiplied}, functions);
}
