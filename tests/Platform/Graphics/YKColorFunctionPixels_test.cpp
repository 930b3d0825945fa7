/*
 * Runs lists of colour functions over raw pixel buffers in place and compares the bytes with those
 * of the slower image route. Both routes start from the same generated frame: one hands a copy to
 * YKApplyColorFunctions, the other decodes it to a working Mat, applies the function as an image
 * filter and encodes the result back into the same layout. The results may differ by one step per
 * byte, and the padding behind the rows must survive. Further tests cover an empty list, two
 * functions in a row and layouts that must be refused.
 */
#include "YKColorFunctionPixels.h"

#include "CGColorSpace.h"
#include "CIFilters.h"
#include "NSException.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

struct NamedLayout {
    const char* name;
    YKPixelLayout layout;
};

// The braces read as samples per pixel, bits per sample, the byte offsets of red, green, blue and
// alpha, then whether colour is premultiplied: {4, 8, 1, 2, 3, 0, true} keeps alpha in byte 0 and
// blue in byte 3. The first entry must stay alpha-first, because a later test takes layouts[0] as
// its A R G B layout.
const NamedLayout layouts[] = {
    {"alpha-first premultiplied", {4, 8, 1, 2, 3, 0, true}},
    {"alpha-last premultiplied", {4, 8, 0, 1, 2, 3, true}},
    {"alpha-last straight", {4, 8, 0, 1, 2, 3, false}},
};

struct NamedFunction {
    const char* name;
    CIColorFunction function;
};

std::vector<NamedFunction> functions() {
    return {
        {"invert", CIColorInvertFunction()},
        {"greys", CIColorControlsFunction(0, 0, 1)},
        {"controls", CIColorControlsFunction(1.3, 0.1, 0.8)},
        {"one stop brighter", CIExposureAdjustFunction(1)},
        {"gamma", CIGammaAdjustFunction(0.5)},
        // Alpha halved and a quarter added: transparent pixels get colour, opaque ones lose some.
        {"alpha matrix",
         CIColorMatrixFunction({0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0.5}, {0.1, 0, 0, 0.25})},
        {"white point", CIWhitePointAdjustFunction({0.9, 1, 0.6, 1})},
    };
}

/// Pixels of every kind a frame holds: opaque, transparent and in between, colour within alpha where the layout
/// is premultiplied; rows padded past their pixels.
std::vector<uint8_t> framePixels(const YKPixelLayout& layout, int width, int height, size_t rowBytes) {
    // The loops below overwrite the first 4 * width bytes of a row, so the 0xEE that remains marks
    // the padding the test looks for afterwards.
    std::vector<uint8_t> pixels(rowBytes * size_t(height), 0xEE);
    const uint8_t alphas[] = {255, 255, 255, 0, 1, 77, 128, 254};
    uint32_t seed = 12345;
    // A small congruential generator on unsigned arithmetic, where wrapping round is well defined.
    // The fixed seed gives the same frame on each call, and the upper 16 bits are used because the
    // low bits of such a generator repeat quickly.
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = pixels.data() + rowBytes * size_t(y) + 4 * size_t(x);
            const unsigned alpha = alphas[next() % 8];
            p[layout.a] = uint8_t(alpha);
            for (int channel : {layout.r, layout.g, layout.b}) {
                const unsigned value = next() % 256;
                // The division rounds down, so a premultiplied colour cannot exceed its alpha: 200
                // at alpha 77 becomes 15400 / 255 = 60, and alpha 0 gives 0.
                p[channel] = uint8_t(layout.premultiplied ? value * alpha / 255 : value);
            }
        }
    return pixels;
}

/// What the filter layer's images give: the pixels decoded, the function run through CIApplyColorFunction, and
/// rendered back into the same layout.
std::vector<uint8_t> throughImages(std::vector<uint8_t> pixels, const YKPixelLayout& layout, int width, int height,
                                   size_t rowBytes, const CIColorFunction& function) {
    const auto space = CGColorSpace::create(CGColorSpace::Kind::GenericRGB);
    cv::Mat working;
    YKDecodeToWorking(pixels.data(), rowBytes, width, height, layout, *space, working);
    const CIImageRef result = CIApplyColorFunction(CIImage::imageWithPixels(working), function);
    // Writes over the function's own copy of the pixels, which came in by value, so the caller's
    // original stays intact for the other route.
    YKEncodeFromWorking(result->renderRegion(CGRectMake(0, 0, width, height)), layout, *space, pixels.data(), rowBytes);
    return pixels;
}

} // namespace

TEST(YKApplyColorFunctions, GivesWhatTheFilterLayersImagesGiveInEveryLayout) {
    constexpr int width = 61, height = 67; // bands of rows on several threads
    constexpr size_t rowBytes = 4 * width + 12;
    for (const NamedLayout& layout : layouts)
        for (const NamedFunction& function : functions()) {
            SCOPED_TRACE(std::string(layout.name) + ", " + function.name);
            const std::vector<uint8_t> original = framePixels(layout.layout, width, height, rowBytes);
            const std::vector<uint8_t> expected =
                throughImages(original, layout.layout, width, height, rowBytes, function.function);
            std::vector<uint8_t> pixels = original;
            YKApplyColorFunctions(pixels.data(), rowBytes, width, height, layout.layout, {function.function});
            // `changed` counts bytes, not pixels: of the 61 * 67 * 4 = 16348 picture bytes more
            // than 4087 must differ, so a function that does nothing cannot pass just by matching
            // the expected result.
            int worst = 0, changed = 0, pastAlpha = 0;
            for (int y = 0; y < height; ++y) {
                // Straight colour may well exceed its alpha, so the loop does not run for that
                // layout. Both results are counted, which means a failure here can also come from
                // the image route.
                for (int x = 0; x < width && layout.layout.premultiplied; ++x)
                    for (const std::vector<uint8_t>* result : {&std::as_const(pixels), &expected}) {
                        const uint8_t* p = result->data() + rowBytes * size_t(y) + 4 * size_t(x);
                        for (int channel : {layout.layout.r, layout.layout.g, layout.layout.b})
                            pastAlpha += p[channel] > p[layout.layout.a];
                    }
                for (size_t i = 0; i < rowBytes; ++i) {
                    const size_t at = rowBytes * size_t(y) + i;
                    if (i >= 4 * size_t(width)) {
                        ASSERT_EQ(pixels[at], 0xEE) << "the padding past a row's pixels is left alone";
                        continue;
                    }
                    worst = std::max(worst, std::abs(int(pixels[at]) - int(expected[at])));
                    changed += pixels[at] != original[at];
                }
            }
            EXPECT_LE(worst, 1) << "within one step of the images' result";
            EXPECT_EQ(pastAlpha, 0) << "premultiplied colour within its alpha, however bright";
            EXPECT_GT(changed, width * height) << "the function did change the pixels";
        }
}

TEST(YKApplyColorFunctions, RunsTheFunctionsInTurnAndNothingWithoutAny) {
    const YKPixelLayout argb = layouts[0].layout;
    // 8 pixels of 4 bytes fill the 32-byte rows exactly, so there is no padding and whole buffers
    // can be compared.
    const std::vector<uint8_t> original = framePixels(argb, 8, 4, 32);
    std::vector<uint8_t> pixels = original;
    YKApplyColorFunctions(pixels.data(), 32, 8, 4, argb, {});
    EXPECT_EQ(pixels, original);

    // Inverted twice: the pixels come back, opaque ones exactly.
    YKApplyColorFunctions(pixels.data(), 32, 8, 4, argb, {CIColorInvertFunction(), CIColorInvertFunction()});
    // i stands on the alpha byte, the first of a pixel in this layout. Translucent pixels are
    // passed over because rounding their premultiplied colours twice need not restore them.
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (original[i] == 255)
            for (size_t c = 1; c < 4; ++c)
                EXPECT_EQ(pixels[i + c], original[i + c]) << i;
}

TEST(YKApplyColorFunctions, RefusesPixelsThatAreNotFourEightBitSamples) {
    // An offset of -1 marks a channel the layout lacks, as alpha in the three-sample one and green
    // and blue in the two-sample one.
    std::vector<uint8_t> pixels(64);
    for (const YKPixelLayout& layout : {YKPixelLayout{4, 16, 0, 1, 2, 3, true}, YKPixelLayout{3, 8, 0, 1, 2, -1, true},
                                        YKPixelLayout{2, 8, 0, -1, -1, 1, true}})
        EXPECT_THROW(YKApplyColorFunctions(pixels.data(), 16, 2, 2, layout, {CIColorInvertFunction()}), NSException);
}
