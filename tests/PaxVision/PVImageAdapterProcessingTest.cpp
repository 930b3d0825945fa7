/*
 * Checks the conversions, copies, plane operations and resampling of PVImageAdapter on small
 * images whose results follow by hand or from a floating-point reference. A test builds images
 * with allocated, writes inputs through bytes, runs an operation and reads the result with pixel.
 * These helpers count rows from the start of the buffer, whereas rectangles in PVImageOptions
 * count y from the bottom edge, so expected rows are mirrored. The last test drops exact results
 * and runs the operations on random geometry, accepting either completion or an NSException.
 */
#include "NSException.h"
#include "PVImageAdapter.h"
#include "PVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The factory takes bpr before bpc; here it comes later so that it can default to 0, which gives
// packed rows. The fill covers totalBytes, padding included.
PVImageAdapterRef allocated(uint64_t w, uint64_t h, uint64_t bpc, uint64_t cpp, int32_t format, uint64_t bpr = 0,
                            uint8_t fill = 0) {
    auto a = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(w, h, bpr, bpc, cpp, format);
    std::memset(a->imageData(), fill, a->totalBytes());
    return a;
}

// Stepping by bytesPerRow keeps the address right for padded images. There is no bounds check, and
// x may equal the width to reach the padding: x = 8 in an RGBA row gives offset 32.
uint8_t* bytes(const PVImageAdapterRef& a, uint64_t x = 0, uint64_t y = 0) {
    return static_cast<uint8_t*>(a->imageData()) + y * a->bytesPerRow() + x * a->bytesPerPixel();
}

std::vector<uint8_t> pixel(const PVImageAdapterRef& a, uint64_t x, uint64_t y) {
    return {bytes(a, x, y), bytes(a, x, y) + a->bytesPerPixel()};
}

/// The luma/chroma formula written out in floating point, as a reference for the conversions.
std::vector<int> referenceRGB(int Y, int cb, int cr, bool video, bool bt709) {
    // Video range puts black at 16 and white at 235. Full range still clamps luma to at least 1,
    // so Y = 0 with neutral chroma gives 1, 1, 1 instead of 0.
    const double yBias = video ? 16 : 0, yMax = video ? 235 : 255, yMin = video ? 16 : 1;
    const double cRangeMax = video ? 240 : 255, cMin = video ? 16 : 0, cMax = video ? 240 : 255;
    const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
    const double y = (std::clamp<double>(Y, yMin, yMax) - yBias) / (yMax - yBias);
    // Chroma is centred on 128 and scaled so that its upper limit becomes 0.5: (240 - 128) / 112 /
    // 2 in video range, (255 - 128) / 127 / 2 in full range.
    const double u = (std::clamp<double>(cb, cMin, cMax) - 128) / (cRangeMax - 128) / 2;
    const double v = (std::clamp<double>(cr, cMin, cMax) - 128) / (cRangeMax - 128) / 2;
    // Green is solved from y = kr * r + kg * g + kb * b. That needs the unclamped r and b, so
    // clamping is left to byte at the very end.
    const double r = y + 2 * (1 - kr) * v, b = y + 2 * (1 - kb) * u, g = (y - kr * r - kb * b) / kg;
    auto byte = [](double c) { return int(std::lround(std::clamp(c * 255, 0.0, 255.0))); };
    return {byte(r), byte(g), byte(b)};
}

} // namespace

// Without options the range 0 to 1 spans 0 to 255, and values outside it stick to the nearer end
// instead of wrapping.
TEST(PVImageAdapterProcessing, FloatToEightBitMapsTheRangeAndSaturates) {
    auto src = allocated(4, 1, 32, 1, kPVImageFormat_32LUMFloat);
    const float values[4] = {0, 1, -1, 2};
    std::memcpy(src->imageData(), values, sizeof values);
    auto dst = allocated(4, 1, 8, 1, kPVImageFormat_8LUM);
    PVImageAdapter::convert(*src, *dst);
    EXPECT_EQ(pixel(dst, 0, 0)[0], 0);
    EXPECT_EQ(pixel(dst, 1, 0)[0], 255);
    EXPECT_EQ(pixel(dst, 2, 0)[0], 0);
    EXPECT_EQ(pixel(dst, 3, 0)[0], 255);

    // With this range a value v becomes (v + 1) / 2 * 255, so -1 gives 0, 0 gives 127.5 and 1
    // gives 255.
    PVImageOptions range;
    range.minFloat = -1;
    range.maxFloat = 1;
    PVImageAdapter::convert(*src, *dst, range);
    EXPECT_EQ(pixel(dst, 0, 0)[0], 128); // 127.5 rounds up
    EXPECT_EQ(pixel(dst, 1, 0)[0], 255);
    EXPECT_EQ(pixel(dst, 2, 0)[0], 0);

    // A reversed range is a reversed ramp; an empty one would divide by zero.
    range.minFloat = 1;
    // Now (v - 1) / (0 - 1) turns 0 into 1 and 1 into 0, hence 255 and 0.
    range.maxFloat = 0;
    PVImageAdapter::convert(*src, *dst, range);
    EXPECT_EQ(pixel(dst, 0, 0)[0], 255);
    EXPECT_EQ(pixel(dst, 1, 0)[0], 0);
    range.maxFloat = 1;
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::convert(*src, *dst, range); }),
              "NSInvalidArgumentException: minFloat == maxFloat");
}

TEST(PVImageAdapterProcessing, SmallConversions) {
    // Half floats: 0, 0.5 and 1 per component.
    auto half = allocated(1, 1, 16, 2, kPVImageFormat_32BRHalf);
    // As half floats these are 0.5 and 1. Scaled by 255 they give 127.5, which rounds to 128, and
    // 255.
    const uint16_t h[2] = {0x3800, 0x3C00};
    std::memcpy(half->imageData(), h, 4);
    auto chroma = allocated(1, 1, 8, 2, kPVImageFormat_16BR);
    PVImageAdapter::convert(*half, *chroma);
    EXPECT_EQ(pixel(chroma, 0, 0), (std::vector<uint8_t>{128, 255}));

    // Distinct values show where the components land: 10 and 20 fill the first two channels, the
    // third becomes 0 and alpha 255. The pair is reused as chroma below.
    bytes(chroma)[0] = 10, bytes(chroma)[1] = 20;
    auto rgba = allocated(1, 1, 8, 4, kPVImageFormat_32RGBA);
    PVImageAdapter::convert(*chroma, *rgba);
    EXPECT_EQ(pixel(rgba, 0, 0), (std::vector<uint8_t>{10, 20, 0, 255}));

    auto luma = allocated(1, 1, 8, 1, kPVImageFormat_8LUM, 0, 200);
    auto ryb = allocated(1, 1, 8, 3, kPVImageFormat_24RYB);
    auto ybr = allocated(1, 1, 8, 3, kPVImageFormat_24YBR);
    // Luma is 200 and the chroma pair is (10, 20). RYB stores the second chroma byte first and the
    // first one last, whereas YBR keeps the pair in order after luma.
    PVImageAdapter::combineLuma(*luma, *chroma, *ryb);
    PVImageAdapter::combineLuma(*luma, *chroma, *ybr);
    EXPECT_EQ(pixel(ryb, 0, 0), (std::vector<uint8_t>{20, 200, 10}));
    EXPECT_EQ(pixel(ybr, 0, 0), (std::vector<uint8_t>{200, 10, 20}));

    // 4:4:4 Cr Y Cb into the three channel orders.
    const auto expected = referenceRGB(200, 10, 20, false, false);
    // order[i] is the index, within R, G, B, A, of the value expected at byte i. The reference
    // gives (48, 255, 0), with green and blue clamped, so BGRA should hold 0, 255, 48, 255 within
    // one step.
    for (auto [format, order] : {std::pair{kPVImageFormat_32RGBA, std::vector<int>{0, 1, 2, 3}},
                                 std::pair{kPVImageFormat_32BGRA, std::vector<int>{2, 1, 0, 3}},
                                 std::pair{kPVImageFormat_32ARGB, std::vector<int>{3, 0, 1, 2}}}) {
        auto out = allocated(1, 1, 8, 4, format);
        PVImageAdapter::convert(*ryb, *out);
        const std::vector<int> rgbaValues = {expected[0], expected[1], expected[2], 255};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(pixel(out, 0, 0)[i], rgbaValues[order[i]], 1) << format << " byte " << i;
    }
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::convert(*ryb, *chroma); }), "Not implemented: 1");
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::convert(*luma, *rgba); }), "Not implemented: 1");
}

// Compares whole images with the reference for the four pairings of range and matrix. One step of
// rounding difference is tolerated in the colours, none in alpha.
TEST(PVImageAdapterProcessing, BiPlanarToRGBFollowsTheFormulaInBothRangesAndMatrices) {
    const uint64_t w = 7, h = 5; // odd sizes: the last column and row share a chroma sample of their own
    std::mt19937 random(4);
    // The chroma size is the luma size halved and rounded up, 4 × 3. Both images have padded rows,
    // and the loops below put random bytes there too, so stepping by the width would pick up wrong
    // values.
    auto luma = allocated(w, h, 8, 1, kPVImageFormat_8LUM, 9);
    auto chroma = allocated(4, 3, 8, 2, kPVImageFormat_16BR, 11);
    for (uint64_t i = 0; i < luma->totalBytes(); ++i)
        bytes(luma)[i] = uint8_t(random());
    for (uint64_t i = 0; i < chroma->totalBytes(); ++i)
        bytes(chroma)[i] = uint8_t(random());
    bytes(luma)[0] = 0, bytes(luma)[1] = 255; // the clamped ends
    auto dst = allocated(w, h, 8, 4, kPVImageFormat_32BGRA);
    for (int range : {0, 1})
        for (int matrix : {0, 1}) {
            // yuvRange 1 stands for the video limits and yuvColorspace 1 for the BT.709 weights,
            // which is how the flags are handed to referenceRGB below.
            PVImageOptions options;
            options.yuvRange = range;
            options.yuvColorspace = matrix;
            PVImageAdapter::convertLuma(*luma, *chroma, *dst, options);
            for (uint64_t y = 0; y < h; ++y)
                for (uint64_t x = 0; x < w; ++x) {
                    // One chroma sample serves a 2 × 2 block without interpolation, so the corner
                    // pixel (6, 4) uses sample (3, 2). Byte 0 is cb and byte 1 is cr.
                    const uint8_t* c = bytes(chroma, x / 2, y / 2);
                    const auto rgb = referenceRGB(*bytes(luma, x, y), c[0], c[1], range == 1, matrix == 1);
                    const auto bgra = pixel(dst, x, y);
                    ASSERT_NEAR(bgra[2], rgb[0], 1) << x << "," << y << " range " << range << " matrix " << matrix;
                    ASSERT_NEAR(bgra[1], rgb[1], 1) << x << "," << y;
                    ASSERT_NEAR(bgra[0], rgb[2], 1) << x << "," << y;
                    ASSERT_EQ(bgra[3], 255);
                }
        }
    // Chroma that does not cover the luma, or a destination of another size, would be read or written past its end.
    auto small = allocated(3, 3, 8, 2, kPVImageFormat_16BR);
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::convertLuma(*luma, *small, *dst); }),
              "NSInvalidArgumentException: srcChromaA.width < (srcLumaA.width + 1) / 2 || srcChromaA.height < "
              "(srcLumaA.height + 1) / 2");
    auto wrong = allocated(6, 5, 8, 4, kPVImageFormat_32RGBA);
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::convertLuma(*luma, *chroma, *wrong); }),
              "NSInvalidArgumentException: dstA.width != srcLumaA.width || dstA.height != srcLumaA.height");
    auto rgb = allocated(7, 5, 8, 3, kPVImageFormat_24RGB);
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::convertLuma(*luma, *chroma, *rgb); }),
              "NSInvalidArgumentException: dstA.componentsPerPixel != 4");
    // Size and component count are acceptable here, so the refusal comes from the format, which
    // names no channel order.
    auto grey4 = allocated(7, 5, 8, 4, kPVImageFormat_Unknown);
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::convertLuma(*luma, *chroma, *grey4); }), "Not implemented: 1");
}

TEST(PVImageAdapterProcessing, CopyHonoursRegionsAndPadding) {
    // 8 × 8 RGBA with rows of 40 bytes into a packed adapter: 32 bytes a row, the padding unread.
    auto src = allocated(8, 8, 8, 4, kPVImageFormat_32RGBA, 40, 0x55);
    for (uint64_t y = 0; y < 8; ++y)
        std::memset(bytes(src, 8, y), 0xAA, 8);
    auto dst = allocated(8, 8, 8, 4, kPVImageFormat_32RGBA);
    PVImageAdapter::copy(*src, *dst);
    // A 0 among these bytes would mean a pixel left unwritten, and 0xAA a padding byte copied as
    // if it were a pixel.
    EXPECT_TRUE(std::all_of(bytes(dst), bytes(dst) + dst->totalBytes(), [](uint8_t b) { return b == 0x55; }));

    // Equal formats through convert: the same result as a copy (and a warning in the log).
    auto grey = allocated(4, 4, 8, 1, kPVImageFormat_8LUM);
    for (int i = 0; i < 16; ++i)
        bytes(grey)[i] = uint8_t(i);
    auto copied = allocated(4, 4, 8, 1, kPVImageFormat_8LUM, 0, 0xEE);
    auto converted = allocated(4, 4, 8, 1, kPVImageFormat_8LUM, 0, 0xEE);
    PVImageOptions options;
    // The rounding comes before the flip to rows. Rounding afterwards would turn 0.5 to 3.5 into
    // rows 1 to 3, and the first value copied would be 5 instead of 1.
    options.sourceRect = CGRectMake(0.5, 0.5, 3, 3); // rounds to (1, 1, 3, 3): rows 0 to 2, columns 1 to 3
    options.destinationRect = CGRectMake(0, 0, 3, 3);
    PVImageAdapter::copy(*grey, *copied, options);
    PVImageAdapter::convert(*grey, *converted, options);
    EXPECT_EQ(0, std::memcmp(copied->imageData(), converted->imageData(), 16));
    EXPECT_EQ(*bytes(copied, 0, 1), 1);  // destination rows 1 to 3 (lower-left (0, 0)), from source row 0
    EXPECT_EQ(*bytes(copied, 2, 3), 11);
    EXPECT_EQ(*bytes(copied, 0, 0), 0xEE);

    // copyRect takes row coordinates.
    auto rows = allocated(4, 4, 8, 1, kPVImageFormat_8LUM, 0, 0xEE);
    // The first rectangle selects from grey and the last one places into the receiver. With y
    // counted from the top, columns 1 and 2 of row 0 supply 1 and 2.
    rows->copyRect(CGRectMake(1, 0, 2, 1), *grey, CGRectMake(0, 0, 2, 1));
    EXPECT_EQ(*bytes(rows, 0, 0), 1);
    EXPECT_EQ(*bytes(rows, 1, 0), 2);

    // The rectangle ends at 10 in an 8 × 8 image. The formats differ too, so the expected text
    // also fixes that regions are checked before formats.
    PVImageOptions outside;
    outside.destinationRect = CGRectMake(6, 6, 4, 4);
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::copy(*grey, *src, outside); }),
              "NSInvalidArgumentException: !CGRectContainsRect(dst.bounds, dstRect)");
    // The 3 × 3 destination stays set, so the source rectangle decides which check fails: here 2 +
    // 3 exceeds the width of 4, and below the width and the height mismatch in turn.
    options.sourceRect = CGRectMake(2, 2, 3, 3);
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::copy(*grey, *copied, options); }),
              "NSInvalidArgumentException: !CGRectContainsRect(src.bounds, srcRect)");
    options.sourceRect = CGRectMake(0, 0, 2, 3);
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::copy(*grey, *copied, options); }),
              "NSInvalidArgumentException: srcRect.size.width != dstRect.size.width");
    options.sourceRect = CGRectMake(0, 0, 3, 2);
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::copy(*grey, *copied, options); }),
              "NSInvalidArgumentException: srcRect.size.height != dstRect.size.height");
    // Size and layout match, yet copy refuses the pair because the formats differ.
    auto other = allocated(4, 4, 8, 1, kPVImageFormat_Unknown);
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::copy(*grey, *other); }), "NSInvalidArgumentException: 1");
}

TEST(PVImageAdapterProcessing, PlanesOutAndIn) {
    auto rgba = allocated(3, 2, 8, 4, kPVImageFormat_32RGBA, 16);
    for (uint64_t y = 0; y < 2; ++y)
        for (uint64_t x = 0; x < 3; ++x)
            for (int c = 0; c < 4; ++c)
                bytes(rgba, x, y)[c] = uint8_t(100 * c + 10 * y + x);
    auto blue = allocated(3, 2, 8, 1, kPVImageFormat_8LUM), red = allocated(3, 2, 8, 1, kPVImageFormat_8LUM);
    // Indices pair with adapters by position, component 2 with blue and 0 with red. Pixel (2, 1)
    // of component 2 is 200 + 10 + 2 = 212.
    PVImageAdapter::extractPlanes({2, 0}, *rgba, {blue, red});
    EXPECT_EQ(*bytes(blue, 2, 1), 212);
    EXPECT_EQ(*bytes(red, 1, 1), 11);

    auto target = allocated(3, 2, 8, 4, kPVImageFormat_32RGBA, 0, 7);
    // blue goes to component 3 and red to component 1, while the other two must keep their fill of
    // 7. At (2, 1) red holds 10 + 2 = 12.
    PVImageAdapter::combinePlanes({3, 1}, {blue, red}, *target);
    EXPECT_EQ(pixel(target, 2, 1), (std::vector<uint8_t>{7, 12, 7, 212}));

    auto one = allocated(3, 2, 8, 1, kPVImageFormat_8LUM);
    rgba->extractPlane(3, one);
    EXPECT_EQ(*bytes(one, 0, 0), 300 % 256);

    // Indices 0 to 3 are valid here. The negative index below is refused with the same text as
    // this one past the end.
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::extractPlanes({4}, *rgba, {one}); }),
              "NSInvalidArgumentException: index >= componentsPerPixel");
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::combinePlanes({-1}, {one}, *target); }),
              "NSInvalidArgumentException: index >= componentsPerPixel");
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::extractPlanes({0, 1}, *rgba, {one}); }),
              "NSInvalidArgumentException: indexes.count != dstAdapters.count");
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::extractPlanes({}, *rgba, {}); }),
              "NSInvalidArgumentException: indexes.count <= 0 || indexes.count > src.componentsPerPixel");
    auto narrow = allocated(2, 2, 8, 1, kPVImageFormat_8LUM);
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::combinePlanes({0}, {narrow}, *target); }),
              "NSInvalidArgumentException: src.width != dest.width || src.height != dest.height");
    auto floats = allocated(3, 2, 32, 1, kPVImageFormat_32LUMFloat);
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::extractPlanes({0}, *rgba, {floats}); }),
              "NSInvalidArgumentException: dest.componentsPerPixel != 1 || dest.bitsPerComponent != "
              "src.bitsPerComponent");
}

TEST(PVImageAdapterProcessing, ResamplingMapsExtentOntoExtent) {
    // Halving averages pixel pairs; doubling an image of one colour keeps that colour up to the edges.
    auto src = allocated(4, 2, 8, 1, kPVImageFormat_8LUM);
    const uint8_t values[8] = {0, 100, 200, 100, 0, 100, 200, 100};
    std::memcpy(src->imageData(), values, 8);
    auto half = allocated(2, 1, 8, 1, kPVImageFormat_8LUM);
    // Columns 0 and 1 average to (0 + 100) / 2 = 50, columns 2 and 3 to 150. The two rows are
    // equal, so halving the height changes nothing.
    PVImageAdapter::resample(*src, *half);
    EXPECT_EQ(pixel(half, 0, 0)[0], 50);
    EXPECT_EQ(pixel(half, 1, 0)[0], 150);

    auto flat = allocated(3, 3, 8, 4, kPVImageFormat_32RGBA, 0, 77);
    auto big = allocated(7, 5, 8, 4, kPVImageFormat_32BGRA);
    PVImageOptions hq;
    hq.highQualityResampling = true;
    // Counting samples beyond the edge as zero would darken the outer pixels, so both quality
    // settings must repeat the border.
    for (const PVImageOptions& options : {PVImageOptions{}, hq}) {
        PVImageAdapter::resample(*flat, *big, options);
        EXPECT_TRUE(std::all_of(bytes(big), bytes(big) + big->totalBytes(), [](uint8_t b) { return b == 77; }));
    }

    // A translation by one pixel upwards (y up) moves row 1 into row 0.
    auto shifted = allocated(4, 2, 8, 1, kPVImageFormat_8LUM);
    auto rows = allocated(4, 2, 8, 1, kPVImageFormat_8LUM);
    const uint8_t twoRows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(rows->imageData(), twoRows, 8);
    PVImageOptions up;
    up.transform = CGAffineTransformMakeTranslation(0, 1);
    // Row 0 takes source row 1, whose column 2 holds 7. Row 1 would need a row below the image.
    PVImageAdapter::resample(*rows, *shifted, up);
    EXPECT_EQ(pixel(shifted, 2, 0)[0], 7);
    EXPECT_EQ(pixel(shifted, 2, 1)[0], 7); // the border repeats

    // Two components give the bytes of the two planes resampled alone.
    std::mt19937 random(9);
    auto pairs = allocated(9, 7, 8, 2, kPVImageFormat_16BR);
    for (uint64_t i = 0; i < pairs->totalBytes(); ++i)
        bytes(pairs)[i] = uint8_t(random());
    auto pairsOut = allocated(5, 4, 8, 2, kPVImageFormat_16BR);
    PVImageAdapter::resample(*pairs, *pairsOut);
    for (int c = 0; c < 2; ++c) {
        // The planes go through the same 9 × 7 to 5 × 4 geometry and are compared exactly, so the
        // one- and two-component results may not differ even in rounding.
        auto plane = allocated(9, 7, 8, 1, kPVImageFormat_8LUM), planeOut = allocated(5, 4, 8, 1, kPVImageFormat_8LUM);
        pairs->extractPlane(c, plane);
        PVImageAdapter::resample(*plane, *planeOut);
        auto joined = allocated(5, 4, 8, 1, kPVImageFormat_8LUM);
        pairsOut->extractPlane(c, joined);
        EXPECT_EQ(0, std::memcmp(joined->imageData(), planeOut->imageData(), 20)) << "component " << c;
    }

    // The scale is destination size over source size, 8 / 4 = 2 and 1 / 2 = 0.5, and the offset is
    // the destination origin. Corner (4, 2) lands on (9, 3).
    EXPECT_EQ(PVImageAdapter::transformForResamplingSourceRect(CGRectMake(0, 0, 4, 2), CGRectMake(1, 2, 8, 1)),
              CGAffineTransformMake(2, 0, 0, 0.5, 1, 2));
    auto rgb = allocated(2, 2, 8, 3, kPVImageFormat_24RGB);
    auto rgbOut = allocated(2, 2, 8, 3, kPVImageFormat_24RGB);
    // Equal pixel sizes pass the layout check, so this refusal is about three components; the next
    // call fails earlier, with 24 bits against 32.
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::resample(*rgb, *rgbOut); }), "NSGenericException: 1");
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::resample(*rgb, *big); }),
              "NSInvalidArgumentException: src.componentsPerPixel * src.bitsPerComponent != "
              "dst.componentsPerPixel * dst.bitsPerComponent");
}

TEST(PVImageAdapterProcessing, RandomGeometryGivesTheExceptionOrStaysInside) {
    // Every operation on adapters of random sizes, paddings and regions, over buffers of exactly the layout's
    // bytes: each call either raises or touches nothing outside them (ASan watches).
    std::mt19937 random(61);
    const struct {
        uint64_t bpc, cpp;
        int32_t format;
    } layouts[] = {{8, 1, kPVImageFormat_8LUM},       {8, 2, kPVImageFormat_16BR},
                   {8, 3, kPVImageFormat_24RYB},      {8, 4, kPVImageFormat_32RGBA},
                   {8, 4, kPVImageFormat_32ARGB},     {16, 2, kPVImageFormat_32BRHalf},
                   {32, 1, kPVImageFormat_32LUMFloat}, {8, 3, kPVImageFormat_24YBR}};
    // Sizes stay below 8, so these values fall inside and outside the images, and as widths or
    // heights they can be negative.
    std::uniform_real_distribution<double> coordinate(-2, 10);
    // Half of the adapters repeat the previous one's layout and size, so that many calls get past the checks.
    size_t lastLayout = 0;
    uint64_t lastW = 0, lastH = 0;
    // The adapters are given raw pointers into keep, which must outlive their use. Growing keep
    // moves the inner vectors but not their heap bytes, so earlier pointers stay valid.
    auto make = [&](std::vector<std::vector<uint8_t>>& keep) {
        const bool repeat = random() % 2;
        const size_t li = repeat ? lastLayout : random() % std::size(layouts);
        const auto& l = layouts[li];
        const uint64_t w = repeat ? lastW : random() % 8, h = repeat ? lastH : random() % 8;
        lastLayout = li, lastW = w, lastH = h;
        const uint64_t bpr = w * l.bpc * l.cpp / 8 + (random() % 3) * l.bpc / 8;
        // The last row gets no padding: 3 × 2 luma pixels in 5-byte rows need 5 + 3 = 8 bytes, not
        // 10. An image without rows still gets one byte, so its data pointer is not null.
        keep.emplace_back(std::max<uint64_t>(1, h ? (h - 1) * bpr + w * l.bpc * l.cpp / 8 : 0));
        for (auto& b : keep.back())
            b = uint8_t(random());
        return PVImageAdapter::imageAdapterWithData(keep.back().data(), w, h, bpr, l.bpc, l.cpp, l.format);
    };
    int raised = 0, done = 0;
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::vector<uint8_t>> keep;
        auto a = make(keep), b = make(keep), c = make(keep);
        PVImageOptions options;
        if (random() % 2)
            options.sourceRect = CGRectMake(coordinate(random), coordinate(random), coordinate(random), coordinate(random));
        if (random() % 2)
            options.destinationRect =
                CGRectMake(coordinate(random), coordinate(random), coordinate(random), coordinate(random));
        // Runs from -1 to 3, so it is sometimes out of range below and, with fewer than four
        // components, also above.
        const int index = int(random() % 5) - 1;
        try {
            switch (i % 8) {
            case 0: PVImageAdapter::copy(*a, *b, options); break;
            case 1: PVImageAdapter::convert(*a, *b, options); break;
            case 2: PVImageAdapter::resample(*a, *b, options); break;
            case 3: PVImageAdapter::extractPlanes({index}, *a, {b}); break;
            case 4: PVImageAdapter::combinePlanes({index}, {a}, *b); break;
            case 5: PVImageAdapter::combineLuma(*a, *b, *c); break;
            case 6: PVImageAdapter::convertLuma(*a, *b, *c, options); break;
            case 7: a->copyRect(CGRectMake(coordinate(random), coordinate(random), 2, 2), *b, CGRectMake(0, 0, 2, 2)); break;
            }
            ++done;
        } catch (const NSException&) {
            ++raised;
        }
    }
    // Guards against a run in which nearly all inputs are refused, or hardly any, since that would
    // exercise just one side.
    EXPECT_GT(done, 100);
    EXPECT_GT(raised, 100);
}
