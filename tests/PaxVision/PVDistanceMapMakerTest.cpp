/*
 * Checks signed distance maps made from 8-bit masks, where bright pixels get positive distances to
 * the nearest edge and dark ones negative. The maker picks its method by number, 0 to 3; method 3
 * works through the image in tiles with overlapping windows, and the stop length sets that overlap
 * and the span of an 8-bit result. Its output is held against method 2, which marches over the
 * whole image. Destinations are often prefilled with an odd value to show which pixels were
 * written. Adapters work directly on the tests' vectors, which must outlive them.
 */
#include "NSBitmapImageRep.h"
#include "PVAntialiasedDistanceTransform.h"
#include "PVDistanceMapMaker.h"
#include "PVTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

PVImageAdapterRef greyAdapter(std::vector<uint8_t>& bytes, uint64_t w, uint64_t h, uint64_t bpr = 0) {
    return PVImageAdapter::imageAdapterWithData(bytes.data(), w, h, bpr ? bpr : w, 8, 1, kPVImageFormat_8LUM);
}

// bpr counts bytes, not floats: 48 means rows of 12 values, and 0 stands for packed rows.
PVImageAdapterRef floatAdapter(std::vector<float>& values, uint64_t w, uint64_t h, uint64_t bpr = 0) {
    return PVImageAdapter::imageAdapterWithData(values.data(), w, h, bpr ? bpr : 4 * w, 32, 1,
                                                kPVImageFormat_32LUMFloat);
}

// image is taken by value, so the transform works on a copy. ox and oy are int16 work arrays that
// are dropped afterwards; only the distances are returned.
std::vector<float> aaTransform(std::vector<uint8_t> image, int w, int h, float pl = 1) {
    std::vector<int16_t> ox(image.size()), oy(image.size());
    std::vector<float> d(image.size());
    PVAntialiasedDistanceTransform(image.data(), w, h, ox.data(), oy.data(), d.data(), pl);
    return d;
}

/// A w × h mask of discs (255) on black, with an anti-aliased rim.
std::vector<uint8_t> discs(int w, int h, unsigned seed) {
    // The standard fixes the numbers mt19937 gives for a seed, and plain remainders are used
    // instead of a distribution, so the same discs come out with every standard library.
    std::mt19937 rng(seed);
    std::vector<uint8_t> mask(size_t(w * h), 0);
    for (int k = 0; k < 12; ++k) {
        const float cx = float(rng() % unsigned(w)), cy = float(rng() % unsigned(h)), r = 5 + float(rng() % 60);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Cover falls from 1 to 0 over one pixel across the rim: 1 at half a pixel inside,
                // 0.5 on the circle, 0 at half a pixel outside.
                const float cover = std::clamp(r - std::hypot(x - cx, y - cy) + 0.5f, 0.0f, 1.0f);
                auto& g = mask[size_t(y * w + x)];
                g = std::max(g, uint8_t(std::lround(cover * 255)));
            }
    }
    return mask;
}

std::vector<float> run(const PVDistanceMapMaker& maker, std::vector<uint8_t>& mask, int w, int h) {
    std::vector<float> out(size_t(w * h), 0);
    maker.processSourceAdapter(*greyAdapter(mask, uint64_t(w), uint64_t(h)),
                               *floatAdapter(out, uint64_t(w), uint64_t(h)));
    return out;
}

} // namespace

TEST(PVAntialiasedDistanceTransform, EdgeCases) {
    // Single object pixel in the middle of a 5 × 5 field.
    std::vector<uint8_t> dot(25, 0);
    dot[12] = 255;
    const auto d = aaTransform(dot, 5, 5);
    EXPECT_EQ(d[12], 0);
    // The neighbour's centre is 1 from the dot's centre and the dot reaches half a pixel out,
    // leaving 0.5; on the diagonal it is √2 less the half diagonal √0.5, about 0.707.
    EXPECT_NEAR(d[13], 0.5, 1e-6);
    EXPECT_NEAR(d[18], std::sqrt(2.0) - std::sqrt(0.5), 1e-5);

    // Without an object pixel each distance stays at 50000, and the pixel length of 0.5 does not
    // scale it.
    EXPECT_EQ(aaTransform(std::vector<uint8_t>(12, 0), 4, 3, 0.5f), std::vector<float>(12, 50000));
    EXPECT_EQ(aaTransform(std::vector<uint8_t>(12, 255), 4, 3), std::vector<float>(12, 0));

    // A grey pixel starts at 0.5 − g / 255: 64 gives 0.249 and 200 gives −0.284. The black pixel
    // takes one step from the latter, 1 − 0.284 = 0.716.
    const auto grey = aaTransform({64, 255, 200, 0}, 4, 1);
    EXPECT_NEAR(grey[0], 0.249, 1e-3); // keeps its start: the way through the 255 pixel is longer
    EXPECT_NEAR(grey[2], -0.284, 1e-3);
    EXPECT_NEAR(grey[3], 1 + (0.5 - 200 / 255.0), 1e-5);

    const auto halved = aaTransform(dot, 5, 5, 0.5f);
    EXPECT_NEAR(halved[13], 0.25, 1e-6);

    // The offset arrays are int16, which ends at 32767, so a side of 32768 is refused.
    std::vector<uint8_t> wide(32768, 0);
    std::vector<int16_t> o(32768);
    std::vector<float> out(32768);
    EXPECT_EQ(PVExceptionText([&] {
                  PVAntialiasedDistanceTransform(wide.data(), 32768, 1, o.data(), o.data(), out.data(), 1);
              }),
              "NSInvalidArgumentException: w >= 32768 || h >= 32768");
}

TEST(PVDistanceMapMaker, DefaultsAndPixelLength) {
    PVDistanceMapMaker maker;
    EXPECT_EQ(maker.method(), 0);
    EXPECT_EQ(maker.pixelLength(), 0);
    EXPECT_EQ(maker.stopLength(), 0);
    EXPECT_FALSE(maker.dualWay());
    // With no pixel length set it is 1 over the diagonal: √(300² + 400²) = 500, and 1 / 500 =
    // 0.002. A set value is used as it is.
    EXPECT_FLOAT_EQ(maker.effectivePixelLength(300, 400), 0.002f);
    maker.setPixelLength(2);
    EXPECT_EQ(maker.effectivePixelLength(300, 400), 2);
}

TEST(PVDistanceMapMaker, ChamferClassesAndSteps) {
    PVDistanceMapMaker maker;
    maker.setPixelLength(0.5f);
    // Only values above 128 count as bright. Each step is 0.5 long, so the last pixel, three steps
    // from the 200, gets −1.5.
    std::vector<uint8_t> mask = {128, 129, 200, 0, 0, 0};
    const auto d = run(maker, mask, 6, 1);
    EXPECT_EQ(d[0], -0.5f); // 128 is on the dark side
    EXPECT_EQ(d[1], 0.5f);
    EXPECT_EQ(d[2], 0.5f);
    EXPECT_EQ(d[3], -0.5f);
    EXPECT_EQ(d[5], -1.5f);

    // One dark corner in a bright field shows the step weights: (2, 1) is reached by a single
    // knight's move of √5, where a straight and a diagonal step would add up to 2.414.
    std::vector<uint8_t> knight(25, 255);
    knight[0] = 0;
    const auto k = run(maker, knight, 5, 5);
    EXPECT_FLOAT_EQ(k[1 * 5 + 2], 2.236068f * 0.5f);
    EXPECT_FLOAT_EQ(k[1 * 5 + 1], 1.4142135f * 0.5f);

    std::vector<uint8_t> allDark(6, 0);
    EXPECT_EQ(run(maker, allDark, 3, 2), std::vector<float>(6, -50000));
}

TEST(PVDistanceMapMaker, TileLayout) {
    PVDistanceMapMaker maker;
    maker.setStopLength(10);
    const int32_t m = maker.marginForExtent(1030, 600);
    EXPECT_EQ(m, 10);
    // Tiles are 512 pixels a side and the last ones take the rest: 1030 gives 512, 512 and 6
    // columns, 600 gives 512 and 88 rows.
    const auto rows = PVDistanceMapMaker::tilesForExtent(1030, 600, m);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 3u);
    const auto& t = rows[0][1];
    EXPECT_EQ(t.x, 512);
    EXPECT_EQ(t.width, 512);
    EXPECT_EQ(t.height, 512);
    // A window starts one margin before its tile and measures the tile plus two margins, 532,
    // unless the extent ends first: from 502 only 1030 − 502 = 528 columns are left.
    EXPECT_EQ(t.windowX, 502);
    EXPECT_EQ(t.windowWidth, 528);
    // The start is held at 0 while the size stays 532, so this window reaches 20 rows below its
    // tile.
    EXPECT_EQ(t.windowY, 0);
    EXPECT_EQ(t.windowHeight, 532);
    EXPECT_EQ(rows[0][2].width, 6);
    EXPECT_EQ(rows[0][2].windowX, 1014);
    EXPECT_EQ(rows[0][2].windowWidth, 16);
    EXPECT_EQ(rows[1][0].height, 88);

    // Without a stop length (0 or less) every window is the whole extent; a huge one is cut at the extent.
    for (float stop : {-3.0f, 0.0f, 1e30f}) {
        maker.setStopLength(stop);
        EXPECT_EQ(maker.marginForExtent(1030, 600), 1030) << stop;
        const auto whole = PVDistanceMapMaker::tilesForExtent(1030, 600, 1030);
        EXPECT_EQ(whole[1][2].windowX, 0);
        EXPECT_EQ(whole[1][2].windowWidth, 1030);
        EXPECT_EQ(whole[1][2].windowHeight, 600);
    }
    maker.setStopLength(0.25f);
    EXPECT_EQ(maker.marginForExtent(1030, 600), 1);
}

TEST(PVDistanceMapMaker, TiledIntoEightBitsWithAndWithoutNegation) {
    const int w = 40, h = 3;
    std::vector<uint8_t> mask(size_t(w * h));
    for (int i = 0; i < w * h; ++i)
        mask[size_t(i)] = i % w < 20 ? 0 : 255;
    PVDistanceMapMaker maker;
    maker.setMethod(3);
    maker.setStopLength(8);
    for (bool negate : {false, true}) {
        std::vector<uint8_t> grey(size_t(w * h), 77);
        PVDistanceMapOptions options;
        options.negateDistance = negate;
        maker.processSourceAdapter(*greyAdapter(mask, w, h), *greyAdapter(grey, w, h), options);
        // Distances from −8 to 8 are spread over 0 to 255 and cut beyond that, so the row ends,
        // 19.5 from the edge, come out as 0 and 255.
        EXPECT_EQ(grey[0], negate ? 255 : 0);
        EXPECT_EQ(grey[w - 1], negate ? 0 : 255);
        // (8 + 0.5) / 16 · 255 is about 135.5, and negated (8 − 0.5) / 16 · 255 is about 119.5.
        EXPECT_NEAR(grey[20], negate ? 120 : 135, 1); // +0.5 of ±8
    }

    // Without a stop length the ramp would be infinite.
    maker.setStopLength(0);
    std::vector<uint8_t> grey(size_t(w * h), 77);
    EXPECT_EQ(PVExceptionText([&] { maker.processSourceAdapter(*greyAdapter(mask, w, h), *greyAdapter(grey, w, h)); }),
              "NSInvalidArgumentException: dst.format == kPVImageFormat_8LUM && !isfinite(2 * stop)");
    EXPECT_EQ(grey, std::vector<uint8_t>(size_t(w * h), 77));
}

TEST(PVDistanceMapMaker, LeavesDestinationsItDoesNotServeAndRaisesBeforeWriting) {
    std::vector<uint8_t> mask(16, 255);
    mask[5] = 0;
    PVDistanceMapMaker maker;

    // An RGBA destination is left alone without an exception, and so is a float one under method 7
    // below.
    maker.setMethod(3);
    std::vector<uint8_t> rgba(64, 9);
    maker.processSourceAdapter(*greyAdapter(mask, 4, 4),
                               *PVImageAdapter::imageAdapterWithData(rgba.data(), 4, 4, 16, 8, 4,
                                                                     kPVImageFormat_32RGBA));
    EXPECT_EQ(rgba, std::vector<uint8_t>(64, 9));

    std::vector<float> out(16, 3);
    maker.setMethod(7);
    maker.processSourceAdapter(*greyAdapter(mask, 4, 4), *floatAdapter(out, 4, 4));
    EXPECT_EQ(out, std::vector<float>(16, 3));

    std::vector<float> small(12, 3);
    // Method 7 raises here too, so the sizes are checked before the method is looked at.
    for (int method : {0, 3, 7}) {
        maker.setMethod(method);
        EXPECT_EQ(PVExceptionText([&] { maker.processSourceAdapter(*greyAdapter(mask, 4, 4), *floatAdapter(small, 4, 3)); }),
                  "NSInvalidArgumentException: srcA.width != dstA.width || srcA.height != dstA.height");
    }
    maker.setMethod(2);
    std::vector<uint8_t> grey(16, 1);
    EXPECT_EQ(PVExceptionText([&] { maker.processSourceAdapter(*greyAdapter(mask, 4, 4), *greyAdapter(grey, 4, 4)); }),
              "NSInvalidArgumentException: dst.format != kPVImageFormat_32LUMFloat");
    EXPECT_EQ(grey, std::vector<uint8_t>(16, 1));
    EXPECT_EQ(PVExceptionText([&] {
                  maker.processSourceAdapter(*PVImageAdapter::imageAdapterWithData(rgba.data(), 4, 4, 16, 8, 4,
                                                                                   kPVImageFormat_32RGBA),
                                             *floatAdapter(out, 4, 4));
              }),
              "NSInvalidArgumentException: src.format != kPVImageFormat_8LUM");
}

TEST(PVDistanceMapMaker, ComputationExtentIsClippedAndCountsRowsFromTheTop) {
    const int w = 8, h = 6;
    std::vector<uint8_t> mask(size_t(w * h), 255);
    mask[0] = 0;
    PVDistanceMapMaker maker;
    maker.setMethod(3);
    // The farthest pixel is less than 9 from the dark corner, so 42 cannot be a distance and marks
    // pixels left alone.
    std::vector<float> out(size_t(w * h), 42);
    PVDistanceMapOptions options;
    // The left side rounds outwards from 4.5 to 4. Counted from the bottom, the same rectangle
    // would cover rows 0 and 1 instead.
    options.computationExtent = CGRectMake(4.5, 4, 100, 100); // → x 4…7, rows 4…5
    maker.processSourceAdapter(*greyAdapter(mask, w, h), *floatAdapter(out, w, h), options);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(out[size_t(y * w + x)] == 42, !(x >= 4 && y >= 4)) << x << "," << y;

    options.computationExtent = CGRectMake(20, 20, 5, 5);
    EXPECT_EQ(PVExceptionText([&] { maker.processSourceAdapter(*greyAdapter(mask, w, h), *floatAdapter(out, w, h), options); }),
              "NSInvalidArgumentException: CGRectIsEmpty(inr) || CGRectIsInfinite(inr) || CGRectIsNull(inr)");
}

TEST(PVDistanceMapMaker, TilesAreInvisibleWithinTheStopLength) {
    const int w = 1100, h = 600;
    auto mask = discs(w, h, 3);
    PVDistanceMapMaker plain;
    plain.setMethod(2);
    // Method 2 is given a pixel length of 1 to measure in pixels; method 3 gives pixels with none
    // set.
    plain.setPixelLength(1);
    plain.setStopLength(12);
    PVDistanceMapMaker tiled;
    tiled.setMethod(3);
    tiled.setStopLength(12);
    const auto a = run(plain, mask, w, h), b = run(tiled, mask, w, h);
    int compared = 0, over = 0;
    double worst = 0;
    // Windows overlap by the stop length, so pixels farther than 12 from an edge may differ
    // between the two and are left out.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i]) <= 12) {
            const double diff = std::fabs(a[i] - b[i]);
            worst = std::max(worst, diff);
            over += diff > 1e-4;
            ++compared;
        }
    // The march spreads a little along the front, so a few pixels next to a window's edge feel the crossings the
    // window cut off (16 of 656,175 here, by at most 0.0042): tiles stay invisible to the eye.
    EXPECT_GT(compared, 100000);
    EXPECT_LT(over, compared / 10000);
    EXPECT_LT(worst, 0.01);
}

TEST(PVDistanceMapMaker, TilesWithoutAStopLengthAgreeWithTheWholeMarch) {
    // A grid of lines in the first tile column and a disc at the far right: the tiles of column 1 hold no edge,
    // and every distance there comes from beyond the tile.
    const int w = 1100, h = 600;
    std::vector<uint8_t> mask(size_t(w * h), 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Lines are 3 pixels thick and end at x 469, while the disc starts past 1050; tile
            // column 1 covers 512 to 1023 between them.
            const bool line = x < 470 && (std::abs(x - 100) < 2 || std::abs(x - 300) < 2 || std::abs(x - 460) < 2 ||
                                          std::abs(y - 100) < 2 || std::abs(y - 300) < 2 || std::abs(y - 450) < 2);
            const bool disc = std::hypot(x - 1070, y - 300) < 20;
            if (line || disc)
                mask[size_t(y * w + x)] = 0;
        }
    PVDistanceMapMaker plain;
    plain.setMethod(2);
    plain.setPixelLength(1);
    PVDistanceMapMaker tiled;
    tiled.setMethod(3);
    const auto a = run(plain, mask, w, h), b = run(tiled, mask, w, h);
    double worst = 0;
    // Each pixel is compared here, since without a stop length a tile's window is the whole image.
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, double(std::fabs(a[i] - b[i])));
    EXPECT_LT(worst, 0.01);
    // Inside the edgeless tile, level with no line of the grid, its right line is the nearest edge.
    EXPECT_NEAR(b[size_t(200 * w + 600)], 600 - 461.5, 1.0);
    EXPECT_TRUE(std::isfinite(b[size_t(10 * w + 700)]));
}

TEST(PVDistanceMapMaker, EveryMethodOnRandomMasksOfEverySmallSize) {
    std::mt19937 rng(11);
    for (int w = 1; w <= 11; ++w)
        for (int h = 1; h <= 11; ++h) {
            std::vector<uint8_t> mask(size_t(w * h));
            for (auto& g : mask)
                g = uint8_t(rng() % 2 ? 255 : 0);
            for (int method = 0; method <= 3; ++method)
                for (float stop : {0.0f, 2.0f}) {
                    PVDistanceMapMaker maker;
                    maker.setMethod(method);
                    maker.setStopLength(stop);
                    const auto d = run(maker, mask, w, h);
                    for (size_t i = 0; i < d.size(); ++i) {
                        ASSERT_FALSE(std::isnan(d[i]));
                        ASSERT_EQ(d[i] > 0, mask[i] == 255)
                            << "method " << method << " " << w << "x" << h << " at " << i << ": " << d[i];
                    }
                }
        }
}

TEST(PVDistanceMapMaker, PaddedRowsGiveThePackedResult) {
    const int w = 9, h = 7;
    auto packedMask = discs(w, h, 5);
    // Padding is 0, the dark value, so a method that read it as pixels could find edges that are
    // not in the packed mask.
    std::vector<uint8_t> paddedMask(size_t(16 * h), 0);
    for (int y = 0; y < h; ++y)
        std::copy_n(packedMask.begin() + y * w, w, paddedMask.begin() + y * 16);
    for (int method : {0, 1, 2}) {
        PVDistanceMapMaker maker;
        maker.setMethod(method);
        const auto expected = run(maker, packedMask, w, h);
        std::vector<float> padded(size_t(12 * h), -7);
        maker.processSourceAdapter(*greyAdapter(paddedMask, w, h, 16), *floatAdapter(padded, w, h, 48));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 12; ++x)
                EXPECT_EQ(padded[size_t(y * 12 + x)], x < w ? expected[size_t(y * w + x)] : -7.0f) << method;
    }
}

TEST(PVDistanceMapMaker, BitmapRoundTrip) {
    auto bitmap = std::make_shared<NSBitmapImageRep>(5, 4, 8, 1, false, false, NSDeviceWhiteColorSpace, 0);
    std::fill_n(bitmap->bitmapData(), bitmap->byteCount(), 255);
    // This dark pixel is the only source of edges: its own map value is negative and its
    // neighbour's positive.
    bitmap->rowAt(1)[2] = 0;
    PVDistanceMapMaker maker;
    maker.setMethod(3);
    const auto map = maker.computeDistanceMapFromImage(bitmap);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->pixelsWide(), 5);
    EXPECT_EQ(map->bitsPerSample(), 32);
    EXPECT_TRUE(map->isFloat());
    EXPECT_EQ(map->bytesPerRow(), 20u);
    const auto* row = reinterpret_cast<const float*>(map->rowAt(1));
    EXPECT_LT(row[2], 0);
    EXPECT_GT(row[3], 0);
}
