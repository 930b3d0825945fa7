// Pictures reduced while they are read: a PNG larger than the decoded-size ceiling comes in at the size asked,
// without its full size ever in memory.
#include "YKPictureFile.h"

#include "FlatPNG.h"
#include "NSBitmapImageRep.h"

#include <gtest/gtest.h>

#include <lcms2.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("velora-picture-reduced-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir / name;
}

// Fits within `side` pixels, as the importer asks.
YKPictureFit within(double side) {
    return [side](CGSize full) {
        const double scale = std::min(1.0, side / std::max(full.width, full.height));
        return CGSize{full.width * scale, full.height * scale};
    };
}

// The process's largest resident size so far, in MiB.
long peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

std::vector<int> argbAt(const NSBitmapImageRep& rep, int x, int y) {
    const uint8_t* p = rep.rowAt(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

TEST(YKPictureFileReduced, APNGLargerThanTheCeilingComesInReducedWithItsColourAndLittleMemory) {
    // 20000 x 20000 RGB needs 1145 MiB whole, more than the 1024 MiB a picture may take; its gamma of 1.0 must
    // still be honoured on the reduced picture.
    const fs::path big = scratch("big.png");
    writeFlatPNG(big, 20000, 20000, {30, 160, 220}, [](png_structp p, png_infop i) { png_set_gAMA(p, i, 1.0); });
    ASSERT_LT(fs::file_size(big), uintmax_t(8) << 20);
    std::string error;
    EXPECT_EQ(YKReadPictureFile(big, &error), nullptr);
    EXPECT_NE(error.find("1145 MiB, more than the limit of 1024 MiB"), std::string::npos) << error;

    const long before = peakResidentMiB();
    bool reduced = false;
    std::string colourWarning;
    const auto rep = YKReadPictureFileReduced(big, within(4096), &reduced, &error, &colourWarning);
    ASSERT_TRUE(rep) << error;
    EXPECT_TRUE(reduced);
    EXPECT_EQ(colourWarning, "");
    EXPECT_LT(peakResidentMiB() - before, 400) << "the full picture was held";
    const auto alphaFirst = NSBitmapImageRep::alphaFirstBitmap(1, 1);
    ASSERT_TRUE(
        rep->hasLayout(4096, 4096, 8, 4, alphaFirst->bitmapFormat(), NSBitmapImageRep::alphaFirstBytesPerRow(4096)));

    // Linear 30, 160, 220 in sRGB, as LittleCMS has it.
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    const cmsCIExyY white{0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsHPROFILE from = cmsCreateRGBProfile(&white, &primaries, curves), sRGB = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_RGB_8, sRGB, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    const uint8_t in[3] = {30, 160, 220};
    uint8_t out[3] = {};
    cmsDoTransform(transform, in, out, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(from);
    cmsCloseProfile(sRGB);
    cmsFreeToneCurve(linear);
    for (const auto& [x, y] : {std::pair{0, 0}, {2048, 1000}, {4095, 4095}}) {
        const auto pixel = argbAt(*rep, x, y);
        EXPECT_EQ(pixel[0], 255);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[1 + c], out[c], 1) << x << ", " << y << " sample " << c;
    }
    fs::remove(big);
}

TEST(YKPictureFileReduced, EachPixelIsTheAverageOfItsBoxWeightedByAlpha) {
    // 8 x 2: columns 0-2 opaque red, 3 half-covered blue, 4-7 transparent green.
    auto source = std::make_shared<NSBitmapImageRep>(8, 2, 8, 4, true, false, NSCalibratedRGBColorSpace,
                                                     uint32_t(NSAlphaNonpremultipliedBitmapFormat));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = source->rowAt(y) + 4 * x;
            const uint8_t colour[3][4] = {{255, 0, 0, 255}, {0, 0, 255, 128}, {0, 255, 0, 0}};
            std::copy_n(colour[x < 3 ? 0 : x == 3 ? 1 : 2], 4, p);
        }
    const fs::path file = scratch("boxes.png");
    ASSERT_TRUE(YKWritePictureFile(*source, file));
    bool reduced = false;
    std::string error;
    const auto rep = YKReadPictureFileReduced(file, within(4), &reduced, &error);
    ASSERT_TRUE(rep) << error;
    ASSERT_EQ(rep->pixelsWide(), 4);
    ASSERT_EQ(rep->pixelsHigh(), 1);
    EXPECT_EQ(argbAt(*rep, 0, 0), (std::vector<int>{255, 255, 0, 0}));
    // Red and half-covered blue: the colour weighted by what covers, the coverage averaged.
    EXPECT_EQ(argbAt(*rep, 1, 0), (std::vector<int>{192, 170, 0, 85}));
    // Transparent pixels lend no colour, and a box of them stays transparent.
    EXPECT_EQ(argbAt(*rep, 3, 0)[0], 0);

    // The same bytes in memory give the same picture.
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto fromBytes = YKReadPictureDataReduced(bytes, within(4), &reduced, &error);
    ASSERT_TRUE(fromBytes) << error;
    EXPECT_EQ(argbAt(*fromBytes, 1, 0), argbAt(*rep, 1, 0));
}

TEST(YKPictureFileReduced, OtherPicturesAreLeftForTheWholeRead) {
    std::string error;
    bool reduced = true;
    // An interlaced PNG, whose rows arrive in several passes; a PNG that already fits; a picture of another kind.
    writeFlatPNG(scratch("interlaced.png"), 64, 32, {1, 2, 3}, {}, true);
    writeFlatPNG(scratch("fits.png"), 64, 32, {1, 2, 3});
    ASSERT_TRUE(YKWritePictureFile(*NSBitmapImageRep::alphaFirstBitmap(64, 32), scratch("other.tif")));
    for (const char* name : {"interlaced.png", "fits.png", "other.tif"}) {
        EXPECT_EQ(YKReadPictureFileReduced(scratch(name), within(name[0] == 'f' ? 64 : 40), &reduced, &error), nullptr)
            << name;
        EXPECT_FALSE(reduced) << name;
        EXPECT_EQ(error, "") << name;
    }
    // A damaged PNG is a failure of the reduced read, not left for another.
    writeFlatPNG(scratch("cut.png"), 64, 32, {1, 2, 3});
    fs::resize_file(scratch("cut.png"), 60);
    EXPECT_EQ(YKReadPictureFileReduced(scratch("cut.png"), within(40), &reduced, &error), nullptr);
    EXPECT_TRUE(reduced);
    EXPECT_NE(error, "");
}

} // namespace
