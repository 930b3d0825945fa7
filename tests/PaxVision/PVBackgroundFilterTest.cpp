/*
 * Checks two ways of estimating the background of a page: a small map of paper colours, one pixel
 * per 16 × 16 tile, and a grey map with the writing removed by Leptonica. The thresholds for
 * accepting a sample come first, then the two estimators on synthetic pages, and last the filter
 * that chooses between them by its mode. For the filter, the tests fix which settings raise an
 * exception, which give a null image, and when a stored map is dropped.
 */
#include "CIImage.h"
#include "PVBackgroundFilter.h"
#include "PVTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Colour = std::array<uint8_t, 3>;

/// An opaque w × h image whose pixel (x, y), row 0 at the top, has the given colour.
CIImageRef picture(int w, int h, const std::function<Colour(int, int)>& colour) {
    std::vector<uint8_t> rgba(size_t(4 * w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Colour c = colour(x, y);
            std::memcpy(&rgba[size_t(4 * (y * w + x))], c.data(), 3);
            rgba[size_t(4 * (y * w + x) + 3)] = 255;
        }
    return CIImage::imageWithBitmapData(rgba.data(), size_t(4 * w), CGSizeMake(w, h), CIFormat::RGBA8, nullptr);
}

/// A w × h A R G B adapter over `bytes`.
PVImageAdapterRef argb(std::vector<uint8_t>& bytes, int w, int h, const std::function<Colour(int, int)>& colour) {
    // Filling with 255 also sets the alpha, which is byte 0 of a pixel here, so the colour goes in
    // from byte 1. The buffer belongs to the caller and so outlasts this call.
    bytes.assign(size_t(4 * w * h), 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Colour c = colour(x, y);
            std::memcpy(&bytes[size_t(4 * (y * w + x) + 1)], c.data(), 3);
        }
    return PVImageAdapter::imageAdapterWithData(bytes.data(), uint64_t(w), uint64_t(h), uint64_t(4 * w), 8, 4,
                                                kPVImageFormat_32ARGB);
}

// Copies the packed part of a row and leaves out padding up to bytesPerRow, so that images with
// different strides can be compared byte by byte.
std::vector<uint8_t> pixelsOf(const PVImageAdapter& a) {
    std::vector<uint8_t> out;
    for (uint64_t y = 0; y < a.height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(a.imageData()) + y * a.bytesPerRow();
        out.insert(out.end(), row, row + a.packedRowBytes());
    }
    return out;
}

float lumaOf(int grey) { return float(grey / 255.0); }

} // namespace

// The brightness limit lies between 38 / 255 = 0.149 and 39 / 255 = 0.153. The reddish samples are
// bright enough, so their chroma decides, the largest channel minus the smallest: 255 − 178 = 77
// is refused and 255 − 179 = 76 accepted.
TEST(PVBackgroundAccumulator, RunThresholds) {
    struct Case {
        const char* name;
        float luma, chroma;
        bool accepted;
    } cases[] = {
        {"grey 38", lumaOf(38), 0, false},
        {"grey 39", lumaOf(39), 0, true},
        {"(255, 178, 178)", float((0.3 * 255 + 0.59 * 178 + 0.11 * 178) / 255), 77 / 255.0f, false},
        {"(255, 179, 179)", float((0.3 * 255 + 0.59 * 179 + 0.11 * 179) / 255), 76 / 255.0f, true},
    };
    for (const auto& k : cases) {
        PVBackgroundFilterNS::Accumulator a;
        const float sample[2] = {k.luma, k.chroma};
        EXPECT_EQ(a.accumulate(sample), k.accepted) << k.name;
        EXPECT_EQ(a.count, k.accepted ? 1 : 0) << k.name;
    }

    PVBackgroundFilterNS::Accumulator a;
    const float start[2] = {0.5f, 0}, near[2] = {0.5f + 14 / 255.0f, 0}, far[2] = {0.5f + 16 / 255.0f, 0};
    EXPECT_TRUE(a.accumulate(start));
    EXPECT_TRUE(a.accumulate(near));
    // This sample is 2 / 255 from the previous one but 16 / 255 from the start of the run. Its
    // refusal shows that distance is measured from the first sample, so a slow drift cannot extend
    // a run without end.
    EXPECT_FALSE(a.accumulate(far)); // ends the run and does not start one
    EXPECT_EQ(a.count, 0);
    EXPECT_TRUE(a.accumulate(far));
    EXPECT_EQ(a.first, far[0]);
}

TEST(PVWhitesMap, WhiteWhenNothingQualifies) {
    PVBackgroundFilter filter;
    struct Case {
        const char* name;
        int w, h;
        Colour colour;
    } cases[] = {
        {"black", 40, 20, {0, 0, 0}},
        {"uniform paper: deviations of 0 reject every candidate", 40, 20, {200, 190, 180}},
        {"a 20 x 20 source", 20, 20, {200, 190, 180}},
        {"one pixel", 1, 1, {200, 190, 180}},
    };
    for (const auto& k : cases) {
        std::vector<uint8_t> bytes;
        const auto source = argb(bytes, k.w, k.h, [&](int, int) { return k.colour; });
        PVImageAdapterRef map;
        filter.getIlluminanceMapsForSource(*source, &map);
        ASSERT_TRUE(map) << k.name;
        // A partly filled tile still gets a map pixel: 40 wide gives (40 + 15) / 16 = 3, and a
        // single pixel gives 1.
        EXPECT_EQ(map->width(), uint64_t((k.w + 15) / 16)) << k.name;
        EXPECT_EQ(map->height(), uint64_t((k.h + 15) / 16)) << k.name;
        EXPECT_EQ(map->format(), kPVImageFormat_32RGBA);
        EXPECT_EQ(pixelsOf(*map), std::vector<uint8_t>(map->width() * map->height() * 4, 255)) << k.name;
    }
    std::vector<uint8_t> grey(16);
    EXPECT_EQ(PVExceptionText([&] {
                  filter.getIlluminanceMapsForSource(
                      *PVImageAdapter::imageAdapterWithData(grey.data(), 4, 4, 4, 8, 1, kPVImageFormat_8LUM), nullptr);
              }),
              "NSInvalidArgumentException: src.componentsPerPixel != 4 || src.bitsPerComponent != 8");
}

TEST(PVWhitesMap, FollowsAShadedPageAndIgnoresTheWriting) {
    // Paper shading from left to right and top to bottom, with dark strokes across it.
    auto paper = [](int x, int y) {
        return Colour{uint8_t(150 + x / 2), uint8_t(145 + y / 2), uint8_t(140 + (x + y) / 4)};
    };
    // The strokes have a luma of about 21 / 255, below the limit for a sample. Column 0 is a
    // stroke too, so the corner of the leftmost tiles is writing and not paper.
    auto page = [&](int x, int y) { return y % 16 == 12 || x % 23 == 0 ? Colour{20, 20, 30} : paper(x, y); };
    std::vector<uint8_t> bytes;
    const auto source = argb(bytes, 96, 80, page);
    PVBackgroundFilter filter;
    PVImageAdapterRef map;
    filter.getIlluminanceMapsForSource(*source, &map);
    ASSERT_EQ(map->width(), 6u);
    ASSERT_EQ(map->height(), 5u);
    for (int v = 0; v < 5; ++v)
        for (int u = 0; u < 6; ++u) {
            const uint8_t* p = static_cast<const uint8_t*>(map->imageData()) + v * map->bytesPerRow() + 4 * u;
            // The map is compared with the paper at the tile's top left corner. Within a tile a
            // channel rises by at most 7, so a tolerance of 8 admits paper from anywhere in it,
            // while the writing is at least 110 darker.
            const Colour expected = paper(16 * u, 16 * v);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(p[c], expected[size_t(c)], 8) << u << "," << v << " channel " << c;
            EXPECT_EQ(p[3], 255);
        }
}

// The settings are converted when read. Sizes come out odd and about half as large, with 25 and 26
// both giving 13. Reductions below 1 become 1, 5 stays as it is, and 40 comes down to 32.
TEST(PVBackgroundProcessor, LeptonicaParameters) {
    const std::pair<int64_t, int32_t> sizes[] = {{-1, 1}, {0, 1}, {8, 5}, {25, 13}, {26, 13}};
    const std::pair<int64_t, int32_t> reductions[] = {{0, 1}, {5, 5}, {40, 32}, {-3, 1}};
    PVBackgroundProcessor p;
    for (auto [given, expected] : sizes) {
        p.setKernelSize(given);
        EXPECT_EQ(p.leptonicaSize(), expected) << given;
    }
    for (auto [given, expected] : reductions) {
        p.setReduction(given);
        EXPECT_EQ(p.leptonicaReduction(), expected) << given;
    }
}

// The strokes are one pixel high with seven rows of paper between them. A setting of 8 gives
// Leptonica a size of 5, wide enough to span a stroke, so the minimum must end nearer 200 than 10.
TEST(PVBackgroundProcessor, RemovesTheWriting) {
    const int w = 64, h = 48;
    std::vector<uint8_t> grey(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            grey[size_t(y * w + x)] = (y % 8 == 3 && x > 4 && x < 60) ? 10 : 200;
    auto source = PVImageAdapter::imageAdapterWithData(grey.data(), w, h, w, 8, 1, kPVImageFormat_8LUM);
    PVBackgroundProcessor p;
    p.setKernelSize(8);
    p.setReduction(1);
    const auto map = p.processSourceAdapter(*source);
    // Leptonica's map of a reduction-1 image may carry one extra column or row.
    ASSERT_NEAR(double(map->width()), w, 1);
    ASSERT_NEAR(double(map->height()), h, 1);
    EXPECT_EQ(map->format(), kPVImageFormat_8LUM);
    const auto values = pixelsOf(*map);
    EXPECT_GT(*std::min_element(values.begin(), values.end()), 150);
}

// The mode is 0 at first, which serves outputImage and refuses outputWhitesMap. Mode 2 serves
// neither, so both raise even with the inputs set, while updateIlluminanceMaps returns quietly.
TEST(PVBackgroundFilter, ModesAndInputs) {
    PVBackgroundFilter filter;
    EXPECT_EQ(filter.mode(), 0);
    EXPECT_EQ(filter.inputReduction(), 1);
    EXPECT_EQ(filter.inputKernelSize(), 8);
    EXPECT_EQ(PVExceptionText([&] { filter.outputImage(); }),
              "NSInvalidArgumentException: self.inputImage == nil || self.inputKernelSize == nil || "
              "self.inputReduction == nil");
    filter.setInputImage(picture(40, 30, [](int x, int) { return Colour{uint8_t(100 + x), 0, 0}; }));
    const auto background = filter.outputImage();
    ASSERT_TRUE(background);
    EXPECT_NEAR(background->extent().size.width, 40, 1);
    EXPECT_EQ(PVExceptionText([&] { filter.outputWhitesMap(); }),
              "NSInternalInconsistencyException: self.mode != PVBackgroundEstimationIlluminance");

    filter.setMode(2);
    EXPECT_EQ(PVExceptionText([&] { filter.outputImage(); }),
              "NSInternalInconsistencyException: self.mode != PVBackgroundEstimationDetailRemoval");
    EXPECT_EQ(PVExceptionText([&] { filter.outputWhitesMap(); }),
              "NSInternalInconsistencyException: self.mode != PVBackgroundEstimationIlluminance");
    EXPECT_EQ(PVExceptionText([&] { filter.updateIlluminanceMaps(); }), "no exception");

    filter.setMode(PVBackgroundEstimationIlluminance);
    // The same bad reduction shows in two ways: reducedInput answers with null, and
    // outputWhitesMap raises.
    filter.setInputReduction(0);
    EXPECT_EQ(filter.reducedInput(), nullptr);
    EXPECT_EQ(PVExceptionText([&] { filter.outputWhitesMap(); }),
              "NSInvalidArgumentException: self.inputReduction < 1");
}

TEST(PVBackgroundFilter, ReducedInput) {
    PVBackgroundFilter filter;
    filter.setInputImage(picture(100, 50, [](int, int) { return Colour{9, 9, 9}; }));
    filter.setInputReduction(3);
    const auto reduced = filter.reducedInput();
    ASSERT_TRUE(reduced);
    // Sizes are rounded down: 100 / 3 = 33.3 gives 33 and 50 / 3 = 16.7 gives 16. A reduction of
    // 200 leaves less than one pixel, so there is no image.
    EXPECT_NEAR(reduced->extent().size.width, 33, 1e-9);
    EXPECT_NEAR(reduced->extent().size.height, 16, 1e-9);
    for (double r : {200.0, -1.0, double(NAN)}) {
        filter.setInputReduction(r);
        EXPECT_EQ(filter.reducedInput(), nullptr) << r;
    }
    // The loop ended on NaN, so 200 is set again to make outputImage fail on the empty size.
    filter.setInputReduction(200);
    EXPECT_EQ(PVExceptionText([&] { filter.outputImage(); }), "NSInvalidArgumentException: w == 0 || h == 0");
    filter.setInputReduction(std::nullopt);
    EXPECT_EQ(filter.reducedInput(), nullptr);
}

TEST(PVBackgroundFilter, StoredWhitesMapFollowsTheInputs) {
    PVBackgroundFilter filter;
    const auto page = picture(48, 48, [](int x, int y) { return Colour{uint8_t(180 + x / 4), uint8_t(170 + y / 4), 160}; });
    filter.setInputImage(page);
    filter.setMode(PVBackgroundEstimationIlluminance);
    const auto first = filter.outputWhitesMap();
    const auto second = filter.outputWhitesMap();
    ASSERT_TRUE(first && second);
    // A second request makes a new image object with equal pixels, and it is this later one that
    // stays stored.
    EXPECT_NE(first, second);
    EXPECT_EQ(pixelsOf(*PVImageAdapter::imageAdapterWithCIImage(first)),
              pixelsOf(*PVImageAdapter::imageAdapterWithCIImage(second)));
    // Setting the same image again keeps the stored map, and so does a new reduction. A different
    // image clears it, since the map would describe another page.
    filter.setInputImage(page);
    EXPECT_EQ(filter.storedWhitesMap(), second);
    filter.setInputReduction(2);
    EXPECT_EQ(filter.storedWhitesMap(), second);
    filter.setInputImage(picture(48, 48, [](int, int) { return Colour{1, 2, 3}; }));
    EXPECT_EQ(filter.storedWhitesMap(), nullptr);
}
