// Colours of picture files that say how their numbers are meant: CMYK inks with a printer's profile, and PNG
// files that describe their colours with gamma and primaries instead of a profile.
#include "YKPictureFile.h"

#include "ColourProfileFiles.h"

#include <gtest/gtest.h>

#include <tiffio.h>
#include <unistd.h>

#include <filesystem>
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
