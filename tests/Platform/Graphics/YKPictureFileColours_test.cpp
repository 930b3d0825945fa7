// Colours of picture files that say how their numbers are meant: CMYK inks with a printer's profile, and PNG
// files that describe their colours with gamma and primaries instead of a profile.
#include "YKPictureFile.h"

#include "ColourProfileFiles.h"
#include "FlatPNG.h"

#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace colour_files;

fs::path scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("velora-picture-colours-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir / name;
}

// A CMYK TIFF of one ink colour (0 is no ink), with an unassociated alpha as a fifth sample when `alpha` is not
// negative, and the ICC profile `profile` when not empty.
void writeInksTiff(const fs::path& path, const uint8_t cmyk[4], int alpha, const std::vector<uint8_t>& profile) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    const int w = 5, h = 3, samples = alpha >= 0 ? 5 : 4;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, h);
    if (alpha >= 0) {
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (!profile.empty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(profile.size()), profile.data());
    std::vector<uint8_t> row;
    for (int x = 0; x < w; ++x) {
        row.insert(row.end(), cmyk, cmyk + 4);
        if (alpha >= 0)
            row.push_back(uint8_t(alpha));
    }
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0), 1);
    TIFFClose(tiff);
}

std::vector<int> firstPixel(const NSBitmapImageRep& rep) {
    const uint8_t* p = rep.rowAt(1) + 2 * rep.samplesPerPixel();
    return std::vector<int>(p, p + rep.samplesPerPixel());
}

void expectNear(const std::vector<int>& got, const std::vector<int>& want, int tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "sample " << i;
}

// The inks subtracted from white, what a reader makes of CMYK without a profile.
std::vector<int> inksSubtracted(const uint8_t cmyk[4]) {
    std::vector<int> rgb;
    for (int c = 0; c < 3; ++c)
        rgb.push_back(int(std::lround((255 - cmyk[c]) * (255 - cmyk[3]) / 255.0)));
    return rgb;
}

TEST(YKPictureFileColours, CMYKTiffInksGoThroughTheirProfile) {
    const auto printer = PrinterCMYKProfile();
    const uint8_t inks[][4] = {{200, 30, 120, 20}, {0, 0, 0, 0}, {10, 240, 60, 90}, {255, 255, 255, 255}};
    for (const auto& cmyk : inks) {
        SCOPED_TRACE(testing::Message() << int(cmyk[0]) << " " << int(cmyk[1]) << " " << int(cmyk[2]) << " "
                                        << int(cmyk[3]));
        const std::vector<int> expected = SRGBOfInks(printer, cmyk);
        std::string error, warning;

        writeInksTiff(scratch("inks.tif"), cmyk, -1, printer);
        auto rep = YKReadPictureFile(scratch("inks.tif"), &error, &warning);
        ASSERT_TRUE(rep) << error;
        EXPECT_EQ(warning, "");
        EXPECT_EQ(rep->samplesPerPixel(), 3);
        expectNear(firstPixel(*rep), expected, 1);

        // An alpha beside the inks is kept as the file has it.
        writeInksTiff(scratch("inks-alpha.tif"), cmyk, 77, printer);
        rep = YKReadPictureFile(scratch("inks-alpha.tif"), &error, &warning);
        ASSERT_TRUE(rep) << error;
        ASSERT_EQ(rep->samplesPerPixel(), 4);
        auto pixel = firstPixel(*rep);
        EXPECT_EQ(pixel[3], 77);
        pixel.pop_back();
        expectNear(pixel, expected, 1);

        // Without a profile, the inks are subtracted from white.
        writeInksTiff(scratch("plain.tif"), cmyk, -1, {});
        rep = YKReadPictureFile(scratch("plain.tif"), &error, &warning);
        ASSERT_TRUE(rep) << error;
        expectNear(firstPixel(*rep), inksSubtracted(cmyk), 1);
    }
    // The profile matters here: the first colour is far from the subtracted inks.
    const std::vector<int> through = SRGBOfInks(printer, inks[0]), subtracted = inksSubtracted(inks[0]);
    EXPECT_GT(std::abs(through[1] - subtracted[1]), 10);
}

// A CMYK Photoshop document of one ink colour, its merged picture stored as it is or PackBits-compressed, with
// `profile` among its resources when not empty. Photoshop stores the inks inverted: 255 is no ink.
std::vector<uint8_t> inksPhotoshopDocument(int w, int h, const uint8_t cmyk[4], bool packBits,
                                           const std::vector<uint8_t>& profile) {
    std::vector<uint8_t> f{'8', 'B', 'P', 'S'};
    const auto be = [&f](uint32_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            f.push_back(uint8_t(v >> (8 * i)));
    };
    be(1, 2), f.insert(f.end(), 6, 0), be(4, 2), be(uint32_t(h), 4), be(uint32_t(w), 4), be(8, 2), be(4, 2);
    be(0, 4); // no colour mode data
    std::vector<uint8_t> resources;
    if (!profile.empty()) {
        resources = {'8', 'B', 'I', 'M', 0x04, 0x0F, 0, 0}; // the ICC profile resource, without a name
        for (int i = 3; i >= 0; --i)
            resources.push_back(uint8_t(profile.size() >> (8 * i)));
        resources.insert(resources.end(), profile.begin(), profile.end());
        if (profile.size() % 2)
            resources.push_back(0);
    }
    be(uint32_t(resources.size()), 4);
    f.insert(f.end(), resources.begin(), resources.end());
    be(0, 4); // no layers
    be(packBits ? 1 : 0, 2);
    // A row of one byte: runs of up to 128.
    const auto packedRow = [w](uint8_t v) {
        std::vector<uint8_t> row;
        for (int left = w; left > 0; left -= 128) {
            const int run = std::min(left, 128);
            row.push_back(run == 1 ? 0 : uint8_t(257 - run));
            row.push_back(v);
        }
        return row;
    };
    if (packBits)
        for (int c = 0; c < 4; ++c)
            for (int y = 0; y < h; ++y)
                be(uint32_t(packedRow(uint8_t(255 - cmyk[c])).size()), 2);
    for (int c = 0; c < 4; ++c)
        for (int y = 0; y < h; ++y) {
            const std::vector<uint8_t> row =
                packBits ? packedRow(uint8_t(255 - cmyk[c])) : std::vector<uint8_t>(size_t(w), uint8_t(255 - cmyk[c]));
            f.insert(f.end(), row.begin(), row.end());
        }
    return f;
}

TEST(YKPictureFileColours, CMYKPhotoshopInksGoThroughTheirProfile) {
    const auto printer = PrinterCMYKProfile();
    const uint8_t cmyk[4] = {200, 30, 120, 20};
    for (const bool packBits : {false, true}) {
        SCOPED_TRACE(packBits ? "PackBits" : "stored");
        const auto bytes = inksPhotoshopDocument(300, 4, cmyk, packBits, printer);
        std::string error, warning;
        auto rep = YKReadPictureData(bytes, "psd", &error, nullptr, &warning);
        ASSERT_TRUE(rep) << error;
        EXPECT_EQ(warning, "");
        ASSERT_EQ(rep->samplesPerPixel(), 3);
        expectNear(firstPixel(*rep), SRGBOfInks(printer, cmyk), 1);
        const uint8_t* last = rep->rowAt(3) + 3 * 299;
        expectNear({last[0], last[1], last[2]}, SRGBOfInks(printer, cmyk), 1);
        // Without a profile, the inks are subtracted from white as before.
        rep = YKReadPictureData(inksPhotoshopDocument(300, 4, cmyk, packBits, {}), "psd", &error);
        ASSERT_TRUE(rep) << error;
        expectNear(firstPixel(*rep), inksSubtracted(cmyk), 1);
    }
    // Rows that unpack to more than the picture's width are damage: the document is not read from them.
    auto damaged = inksPhotoshopDocument(300, 4, cmyk, true, printer);
    damaged[damaged.size() - 2] = 0x81; // the last run, 44 bytes of the row, now claims 128
    std::string error;
    const auto rep = YKReadPictureData(damaged, "psd", &error);
    if (rep)
        expectNear(firstPixel(*rep), inksSubtracted(cmyk), 1); // what the general reader makes of it
}

TEST(YKPictureFileColours, CMYKTiffWithAProfileOfAnotherModelSaysSoAndSubtractsTheInks) {
    const uint8_t cmyk[4] = {200, 30, 120, 20};
    writeInksTiff(scratch("rgb-profile.tif"), cmyk, -1, AdobeRGBProfile());
    std::string error, warning;
    auto rep = YKReadPictureFile(scratch("rgb-profile.tif"), &error, &warning);
    ASSERT_TRUE(rep) << error;
    EXPECT_NE(warning.find("RGB colours, on a CMYK picture"), std::string::npos) << warning;
    expectNear(firstPixel(*rep), inksSubtracted(cmyk), 1);
}

} // namespace

namespace {

struct Chromaticities {
    cmsCIExyY white;
    cmsCIExyYTRIPLE primaries;
};

constexpr Chromaticities kSRGBChromaticities{{0.3127, 0.3290, 1}, {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}};
constexpr Chromaticities kWideChromaticities{{0.3127, 0.3290, 1}, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}};

// What LittleCMS makes of `rgb` in the space of those chromaticities and that decoding gamma (0: the sRGB curve).
std::vector<int> sRGBOf(const Chromaticities& space, double decodingGamma, std::vector<uint8_t> rgb) {
    const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve =
        decodingGamma > 0 ? cmsBuildGamma(nullptr, decodingGamma) : cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE from = cmsCreateRGBProfile(&space.white, &space.primaries, curves);
    cmsHPROFILE sRGB = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_RGB_8, sRGB, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    uint8_t out[3] = {};
    cmsDoTransform(transform, rgb.data(), out, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(sRGB);
    cmsCloseProfile(from);
    cmsFreeToneCurve(curve);
    return {out[0], out[1], out[2]};
}

void setChromaticities(png_structp png, png_infop info, const Chromaticities& c) {
    png_set_cHRM(png, info, c.white.x, c.white.y, c.primaries.Red.x, c.primaries.Red.y, c.primaries.Green.x,
                 c.primaries.Green.y, c.primaries.Blue.x, c.primaries.Blue.y);
}

} // namespace

TEST(YKPictureFileColours, PNGGammaAndPrimariesWithoutAProfileAreHonoured) {
    const std::vector<uint8_t> colour{128, 64, 200};
    const std::vector<int> unchanged(colour.begin(), colour.end());
    const struct {
        const char* what;
        std::function<void(png_structp, png_infop)> chunks;
        std::vector<int> expected;
        bool linearGammaFirst = false;
    } cases[] = {
        {"linear light", [](png_structp p, png_infop i) { png_set_gAMA(p, i, 1.0); },
         sRGBOf(kSRGBChromaticities, 1.0, colour)},
        {"gamma 1.8, wide primaries",
         [](png_structp p, png_infop i) {
             png_set_gAMA(p, i, 1 / 1.8);
             setChromaticities(p, i, kWideChromaticities);
         },
         sRGBOf(kWideChromaticities, 1.8, colour)},
        {"wide primaries alone", [](png_structp p, png_infop i) { setChromaticities(p, i, kWideChromaticities); },
         sRGBOf(kWideChromaticities, 0, colour)},
        // What most writers put in every file: sRGB in other words, the numbers kept exactly.
        {"gamma 1/2.2", [](png_structp p, png_infop i) { png_set_gAMA(p, i, 1 / 2.2); }, unchanged},
        {"gamma 1/2.2, sRGB primaries",
         [](png_structp p, png_infop i) {
             png_set_gAMA(p, i, 0.45455);
             setChromaticities(p, i, kSRGBChromaticities);
         },
         unchanged},
        // An sRGB chunk or a profile says more than a gamma of 1.0 put before it (libpng writes no such file).
        {"sRGB chunk", [](png_structp p, png_infop i) { png_set_sRGB(p, i, PNG_sRGB_INTENT_PERCEPTUAL); }, unchanged,
         true},
        {"profile",
         [](png_structp p, png_infop i) {
             static const std::vector<uint8_t> adobe = AdobeRGBProfile();
             png_set_iCCP(p, i, "Adobe RGB (1998)", 0, adobe.data(), png_uint_32(adobe.size()));
         },
         sRGBOf({{0.3127, 0.3290, 1}, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}}, 563.0 / 256, colour), true},
        {"no chunk", {}, unchanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFlatPNG(scratch("chunks.png"), 4, 3, colour, c.chunks);
        if (c.linearGammaFirst)
            insertChunk(scratch("chunks.png"), "gAMA", {0, 1, 0x86, 0xA0}); // 100000: 1.0
        std::string error, warning;
        const auto rep = YKReadPictureFile(scratch("chunks.png"), &error, &warning);
        ASSERT_TRUE(rep) << error;
        EXPECT_EQ(warning, "");
        expectNear(firstPixel(*rep), c.expected, 1);
    }
    // Gamma 1.0 makes the middle grey of a grey picture sRGB's 188.
    writeFlatPNG(scratch("grey.png"), 4, 3, {128, 90}, [](png_structp p, png_infop i) { png_set_gAMA(p, i, 1.0); });
    const auto grey = YKReadPictureFile(scratch("grey.png"));
    ASSERT_TRUE(grey);
    expectNear(firstPixel(*grey), {sRGBOf(kSRGBChromaticities, 1.0, {128, 128, 128})[0], 90}, 1);
}

TEST(YKPictureFileColours, PNGWhoseProfileIsBrokenSaysSoAndKeepsItsNumbers) {
    // The profile's bytes are compressed as the chunk wants them, but are no profile.
    const std::vector<uint8_t> notAProfile(300, 0x5A);
    std::vector<uint8_t> compressed(compressBound(uLong(notAProfile.size())));
    uLongf size = uLongf(compressed.size());
    ASSERT_EQ(compress(compressed.data(), &size, notAProfile.data(), uLong(notAProfile.size())), Z_OK);
    std::vector<uint8_t> chunk{'b', 'r', 'o', 'k', 'e', 'n', 0, 0};
    chunk.insert(chunk.end(), compressed.begin(), compressed.begin() + long(size));
    writeFlatPNG(scratch("broken-profile.png"), 4, 3, {128, 64, 200});
    insertChunk(scratch("broken-profile.png"), "iCCP", chunk);
    std::string error, warning;
    const auto rep = YKReadPictureFile(scratch("broken-profile.png"), &error, &warning);
    ASSERT_TRUE(rep) << error;
    EXPECT_NE(warning.find("colour profile cannot be used"), std::string::npos) << warning;
    EXPECT_NE(warning.find("iCCP"), std::string::npos) << warning;
    expectNear(firstPixel(*rep), {128, 64, 200}, 0);
}
