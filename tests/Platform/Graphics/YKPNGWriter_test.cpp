#include "YKPNGWriter.h"

#include "NSBitmapImageRep.h"
#include "PictureTags.h"
#include "YKBitmapPixels.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <png.h>

namespace {

// The PNG decoded by libpng's own simplified reader, as straight R G B A; empty when it cannot be read.
std::vector<uint8_t> decodeRGBA(const std::vector<uint8_t>& png, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    width = int(image.width);
    height = int(image.height);
    return pixels;
}

// A bitmap of `samples` samples of `bits` bits in `format`, every pixel different: colours up to their alpha when
// premultiplied, alpha from transparent to opaque, and every third row opaque (an opaque row is only reordered),
// so that the conversion of every case is seen.
std::shared_ptr<NSBitmapImageRep> pattern(int samples, int bits, uint32_t format, bool alpha) {
    constexpr int w = 37, h = 11; // rows not a multiple of any vector width
    auto rep = std::make_shared<NSBitmapImageRep>(w, h, bits, samples, alpha, false,
                                                  samples < 3 ? NSCalibratedWhiteColorSpace : NSCalibratedRGBColorSpace,
                                                  format);
    const bool premultiplied = rep->isPremultiplied();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned a = alpha && y % 3 != 0 ? (x * 7 + y * 29) % 256 : 255;
            unsigned values[4] = {(x * 13u + y) % 256, (y * 23u + x * 3) % 256, (x * y * 5u) % 256, a};
            if (premultiplied)
                for (int c = 0; c < 3; ++c)
                    values[c] = values[c] * a / 255;
            int order[4] = {0, 1, 2, 3};
            if (samples == 4 && rep->isAlphaFirst())
                order[0] = 3, order[1] = 0, order[2] = 1, order[3] = 2;
            if (samples == 2)
                order[1] = 3;
            for (int s = 0; s < samples; ++s) {
                const unsigned v = values[order[s]];
                if (bits == 8)
                    rep->rowAt(y)[x * samples + s] = uint8_t(v);
                else
                    reinterpret_cast<uint16_t*>(rep->rowAt(y))[x * samples + s] = uint16_t(v * 257);
            }
        }
    return rep;
}

// Whatever the bitmap's layout, the PNG holds the picture as every other writer sees it: the straight R G B A
// of YKBitmapToRGBA8, row for row.
TEST(YKPNGWriter, EveryLayoutDecodesToItsStraightColours) {
    struct Case {
        const char* what;
        int samples, bits;
        uint32_t format;
        bool alpha;
    };
    const Case cases[] = {
        {"A R G B premultiplied (a rendered frame)", 4, 8, NSAlphaFirstBitmapFormat, true},
        {"R G B A premultiplied (a matte)", 4, 8, 0, true},
        {"A R G B straight", 4, 8, NSAlphaFirstBitmapFormat | NSAlphaNonpremultipliedBitmapFormat, true},
        {"R G B A straight", 4, 8, NSAlphaNonpremultipliedBitmapFormat, true},
        {"R G B", 3, 8, 0, false},
        {"grey", 1, 8, 0, false},
        {"grey and alpha", 2, 8, NSAlphaNonpremultipliedBitmapFormat, true},
        {"16-bit R G B A", 4, 16, NSAlphaNonpremultipliedBitmapFormat, true},
    };
    std::vector<uint8_t> png;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rep = pattern(c.samples, c.bits, c.format, c.alpha);
        std::string error;
        ASSERT_TRUE(YKEncodePNG(*rep, {}, png, &error)) << error;
        int w = 0, h = 0;
        const auto decoded = decodeRGBA(png, w, h);
        ASSERT_EQ(w, rep->pixelsWide());
        ASSERT_EQ(h, rep->pixelsHigh());
        cv::Mat expected;
        YKBitmapToRGBA8(*rep, expected, false);
        ASSERT_EQ(decoded.size(), expected.total() * 4);
        int differences = 0;
        for (int y = 0; y < h; ++y)
            differences += std::memcmp(decoded.data() + size_t(y) * w * 4, expected.ptr(y), size_t(w) * 4) != 0;
        EXPECT_EQ(differences, 0) << "rows differ";
    }
}

TEST(YKPNGWriter, SettingsChangeTheBytesNotThePixelsAndTheSRGBChunkIsThereWhenAsked) {
    const auto rep = pattern(4, 8, NSAlphaFirstBitmapFormat, true);
    std::vector<uint8_t> reference, png;
    ASSERT_TRUE(YKEncodePNG(*rep, {}, reference));
    int w = 0, h = 0;
    const auto pixels = decodeRGBA(reference, w, h);
    ASSERT_FALSE(pixels.empty());

    struct Case {
        YKPNGWriteSettings settings;
        bool sRGB;
    };
    const Case cases[] = {
        {{}, true},
        {{9, YKPNGAllFilters, true}, true},
        {{0, YKPNGFilterNone, false}, false},
        {{6, YKPNGFilterPaeth | YKPNGFilterUp, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.settings.compressionLevel << ", filters "
                                        << c.settings.filters);
        ASSERT_TRUE(YKEncodePNG(*rep, c.settings, png));
        EXPECT_EQ(decodeRGBA(png, w, h), pixels);
        std::vector<std::string> types;
        std::vector<uint8_t> intent;
        for (const auto& [type, data] : PNGChunks(png)) {
            types.push_back(type);
            if (type == "sRGB")
                intent = data;
        }
        ASSERT_FALSE(types.empty());
        EXPECT_EQ(types.front(), "IHDR");
        EXPECT_EQ(types.back(), "IEND");
        const auto sRGB = std::find(types.begin(), types.end(), "sRGB");
        EXPECT_EQ(sRGB != types.end(), c.sRGB);
        if (c.sRGB) {
            EXPECT_LT(sRGB, std::find(types.begin(), types.end(), "IDAT")); // read before the pixels
            EXPECT_EQ(intent, std::vector<uint8_t>{0});                     // perceptual
        }
    }
    // Stored without compression, the picture is larger than compressed.
    std::vector<uint8_t> stored;
    ASSERT_TRUE(YKEncodePNG(*rep, {0, YKPNGFilterNone, true}, stored));
    EXPECT_GT(stored.size(), reference.size());
}

} // namespace
