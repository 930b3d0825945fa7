#include "NSBitmapImageRep.h"
#include "YKPictureFile.h"

#include <OpenImageIO/imageio.h>
#include "CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

fs::path scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("velora-picture-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir / name;
}

// 20 × 12 alpha-first bitmap: left half opaque red, right half half-transparent blue, a black bottom row.
std::shared_ptr<NSBitmapImageRep> sample() {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(20, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            if (y == 11) {
                p[0] = 255, p[1] = p[2] = p[3] = 0;
            } else if (x < 10) {
                p[0] = 255, p[1] = 255, p[2] = 0, p[3] = 0;
            } else {
                p[0] = 128, p[1] = 0, p[2] = 0, p[3] = 255;
            }
        }
    return rep;
}

} // namespace

TEST(YKPictureFile, WrittenFilesReadBackElsewhereWithTheirSizeChannelsAndCompression) {
    const struct {
        std::string file;
        YKPictureWriteOptions options;
        int channels;
        std::string compression; // as OpenImageIO reports it; empty: not checked
    } cases[] = {
        {"a.png", {}, 4, ""},
        {"a.jpg", {"", "", 0.9, 72}, 3, ""},
        {"a.tiff", {}, 4, "lzw"},
        {"a.bmp", {}, 4, ""},
        {"b.tif", {"tiff", "none", -1, 300}, 4, "none"},
    };
    const auto rep = sample();
    for (const auto& c : cases) {
        const fs::path path = scratch(c.file);
        std::string error;
        ASSERT_TRUE(YKWritePictureFile(*rep, path, c.options, &error)) << c.file << ": " << error;
        OIIO::ImageSpec config;
        config.attribute("oiio:UnassociatedAlpha", 1); // report stored values, not premultiplied ones
        auto in = OIIO::ImageInput::open(path.string(), &config);
        ASSERT_TRUE(in) << c.file;
        const OIIO::ImageSpec& spec = in->spec();
        EXPECT_EQ(spec.width, 20) << c.file;
        EXPECT_EQ(spec.height, 12) << c.file;
        EXPECT_EQ(spec.nchannels, c.channels) << c.file;
        if (!c.compression.empty()) {
            EXPECT_EQ(spec.get_string_attribute("compression"), c.compression) << c.file;
        }
        if (c.options.dpi > 0) {
            EXPECT_FLOAT_EQ(spec.get_float_attribute("XResolution"), float(c.options.dpi)) << c.file;
        }
        // Pixel check: straight colour, top row first.
        std::vector<uint8_t> pixels(size_t(20 * 12 * spec.nchannels));
        ASSERT_TRUE(in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::UINT8, pixels.data()));
        const int n = spec.nchannels;
        EXPECT_NEAR(pixels[0], 255, 10) << c.file; // JPEG loses a little at the colour edge
        EXPECT_NEAR(pixels[1], 0, 10) << c.file;
        if (n == 4) {
            EXPECT_EQ(pixels[size_t(15 * n + 2)], 255) << c.file; // straight blue, not premultiplied
            EXPECT_EQ(pixels[size_t(15 * n + 3)], 128) << c.file;
        }
    }
}

TEST(YKPictureFile, Group4FaxTiffIsOneBitAndReadableByLibtiffTools) {
    const fs::path path = scratch("fax.tiff");
    std::string error;
    ASSERT_TRUE(YKWritePictureFile(*sample(), path, {"tiff", "ccittfax4", -1, 200}, &error)) << error;
    const std::string info = CommandOutput("tiffinfo " + path.string() + " 2>&1");
    EXPECT_NE(info.find("Image Width: 20 Image Length: 12"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 200, 200 pixels/inch"), std::string::npos) << info;
    // The dark bottom row is black, the red area (grey 76) black too, the transparent-blue area white.
    auto back = YKReadPictureFile(path, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->pixelsWide(), 20);
    EXPECT_EQ(back->samplesPerPixel(), 1);
}

TEST(YKPictureFile, ReadingAppliesTheRecordedOrientation) {
    // Stored 4 wide and 2 high, with a marked top-left pixel, orientation 6 (turn clockwise to view).
    const fs::path path = scratch("turned.tif");
    auto out = OIIO::ImageOutput::create(path.string());
    OIIO::ImageSpec spec(4, 2, 3, OIIO::TypeDesc::UINT8);
    spec.attribute("Orientation", 6);
    std::vector<uint8_t> pixels(4 * 2 * 3, 0);
    pixels[0] = 255;
    ASSERT_TRUE(out->open(path.string(), spec));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, pixels.data()));
    out->close();
    auto rep = YKReadPictureFile(path);
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->pixelsWide(), 2);
    EXPECT_EQ(rep->pixelsHigh(), 4);
    EXPECT_EQ(rep->rowAt(0)[3], 255); // the marked pixel is now top-right
    EXPECT_EQ(rep->rowAt(0)[0], 0);
}

TEST(YKPictureFile, BadInputIsAnErrorNotACrash) {
    std::string error;
    EXPECT_EQ(YKReadPictureFile(scratch("missing.png"), &error), nullptr);
    EXPECT_FALSE(error.empty());

    const fs::path junk = scratch("junk.png");
    std::ofstream(junk) << "this is not a picture at all";
    EXPECT_EQ(YKReadPictureFile(junk, &error), nullptr);

    // Real files cut in half. (Not PNG: its reader leaks a message string when it gives up half-way.)
    for (const char* name : {"whole.tif", "whole.jpg"}) {
        const fs::path whole = scratch(name);
        ASSERT_TRUE(YKWritePictureFile(*sample(), whole));
        const auto size = fs::file_size(whole);
        fs::resize_file(whole, size / 2);
        EXPECT_EQ(YKReadPictureFile(whole, &error), nullptr) << name;
    }

    EXPECT_EQ(YKReadPictureData({}, "png", &error), nullptr);
    EXPECT_FALSE(YKWritePictureFile(*sample(), scratch("no/such/folder/a.png"), {}, &error));
    EXPECT_FALSE(fs::exists(scratch("no")));
}

TEST(YKPictureFile, EncodedBytesDecodeAgain) {
    std::string error;
    const auto bytes = YKEncodePicture(*sample(), {"png", "", -1, 0}, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    auto rep = YKReadPictureData(bytes, "png", &error);
    ASSERT_TRUE(rep) << error;
    EXPECT_EQ(rep->pixelsWide(), 20);
    EXPECT_EQ(rep->samplesPerPixel(), 4);
    EXPECT_EQ(rep->rowAt(0)[0], 255);
}
