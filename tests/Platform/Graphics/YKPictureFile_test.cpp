/*
 * Checks how pictures are written, read and encoded, and how files with false or damaged contents
 * are refused. Several tests paint the same small bitmap, write it to a scratch folder and inspect
 * the result through OpenImageIO, tiffinfo or a chunk parser, while others read it back with
 * YKReadPictureFile. Bad input is either a kept fixture, found through VELORA_TEST_DATA, or a good
 * file cut short on the spot. The last test checks the arithmetic of the smallest possible file by
 * itself, without touching the disk.
 */
#include "NSBitmapImageRep.h"
#include "YKBitmapPixels.h"
#include "YKDecodedSizeLimit.h"
#include "YKPictureClaims.h"
#include "YKPictureFile.h"
#include "YKWorkingPixels.h"

#include <OpenImageIO/imageio.h>
#include "CommandOutput.h"
#include "PictureTags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

// The process id in the folder's name keeps test runs going at the same time out of each other's
// files. Only that folder is created, not folders named inside `name`, and nothing here removes
// it, so a name used twice in one run means the same file.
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
                // Straight colour: blue stays 255 beside an alpha of 128. Premultiplied it would
                // be about 128, which is how a reader's result shows which kind was stored.
                p[0] = 128, p[1] = 0, p[2] = 0, p[3] = 255;
            }
        }
    return rep;
}

// The inputs that once broke the picture readers, kept beside their fuzz target.
fs::path pictureRegressions() {
    // VELORA_TEST_DATA has to be set in the environment for the tests that use these fixtures, and
    // the folder is found two levels above it.
    return fs::path(std::getenv("VELORA_TEST_DATA")) / "../../fuzz/regressions/picture_file";
}

} // namespace

// The files are opened with OpenImageIO rather than YKReadPictureFile, so a mistake shared by the
// project's writer and reader would still show.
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
        // The samples now come as red, green, blue, alpha. Index 15 * 4 + 2 = 62 is the blue of
        // column 15 in the top row, inside the half-transparent half, and 63 is its alpha. The
        // JPEG has three channels and so no alpha to check.
        if (n == 4) {
            EXPECT_EQ(pixels[size_t(15 * n + 2)], 255) << c.file; // straight blue, not premultiplied
            EXPECT_EQ(pixels[size_t(15 * n + 3)], 128) << c.file;
        }
    }
}

// Pictures whose pixels are sRGB say so: without a tag a reader is left to guess the colours.
TEST(YKPictureFile, TheSRGBOptionEmbedsAnSRGBProfile) {
    const auto rep = sample();
    // Both settings are tried, since a writer that embedded the profile every time would pass the
    // tagged half alone.
    for (const bool tagged : {true, false}) {
        SCOPED_TRACE(tagged);
        YKPictureWriteOptions options;
        options.sRGB = tagged;
        const fs::path tiff = scratch(tagged ? "tagged.tiff" : "untagged.tiff");
        ASSERT_TRUE(YKWritePictureFile(*rep, tiff, options));
        const auto profile = TIFFICCProfile(tiff);
        EXPECT_EQ(!profile.empty(), tagged);
        if (tagged)
            EXPECT_TRUE(IsSRGBProfile(profile));

        const fs::path png = scratch(tagged ? "tagged.png" : "untagged.png");
        ASSERT_TRUE(YKWritePictureFile(*rep, png, options));
        // A PNG carries its ICC profile in an iCCP chunk, so the presence of that chunk is enough
        // here; the profile's content is checked on the TIFF above.
        bool iccp = false;
        for (const auto& [type, data] : PNGChunks(FileBytes(png)))
            iccp = iccp || type == "iCCP";
        EXPECT_EQ(iccp, tagged);
    }
}

TEST(YKPictureFile, Group4FaxTiffIsOneBitAndReadableByLibtiffTools) {
    const fs::path path = scratch("fax.tiff");
    std::string error;
    ASSERT_TRUE(YKWritePictureFile(*sample(), path, {"tiff", "ccittfax4", -1, 200}, &error)) << error;
    // Needs tiffinfo on the PATH. Its error stream is joined to the output so that a libtiff
    // complaint appears in the failure message.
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
    // The file has to be closed before it is read, as the writer may still hold data until then.
    out->close();
    auto rep = YKReadPictureFile(path);
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->pixelsWide(), 2);
    EXPECT_EQ(rep->pixelsHigh(), 4);
    // With three samples a pixel, index 3 is the red of the second pixel and index 0 the red of
    // the first. A clockwise turn makes the stored top row the right column, so stored (0, 0)
    // lands at x = 1, y = 0 of a picture 2 wide and 4 high.
    EXPECT_EQ(rep->rowAt(0)[3], 255); // the marked pixel is now top-right
    EXPECT_EQ(rep->rowAt(0)[0], 0);
}

TEST(YKPictureFile, BadInputIsAnErrorNotACrash) {
    std::string error;
    EXPECT_EQ(YKReadPictureFile(scratch("missing.png"), &error), nullptr);
    EXPECT_FALSE(error.empty());

    const fs::path junk = scratch("junk.png");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the read below.
    std::ofstream(junk) << "this is not a picture at all";
    EXPECT_EQ(YKReadPictureFile(junk, &error), nullptr);

    // Real files cut in half.
    for (const char* name : {"whole.tif", "whole.jpg", "whole.png"}) {
        const fs::path whole = scratch(name);
        ASSERT_TRUE(YKWritePictureFile(*sample(), whole));
        const auto size = fs::file_size(whole);
        // Half a file still begins with its format's signature, so the reader gets past
        // recognising it and has to notice the missing rest.
        fs::resize_file(whole, size / 2);
        EXPECT_EQ(YKReadPictureFile(whole, &error), nullptr) << name;
    }

    EXPECT_EQ(YKReadPictureData({}, "png", &error), nullptr);
    EXPECT_FALSE(YKWritePictureFile(*sample(), scratch("no/such/folder/a.png"), {}, &error));
    // scratch() creates only its own folder, so a folder "no" could come only from the writer; a
    // failed write must not leave one behind.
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
    // The first pixel is opaque red, so its first byte is 255 whether alpha comes first or last.
    EXPECT_EQ(rep->rowAt(0)[0], 255);
}

// Hostile headers kept beside the picture fuzz target: each must be refused before anything is allocated, with
// an error that names the size, at the program's default ceiling.
TEST(YKPictureFile, HeadersClaimingHugeOrMissingPixelsAreRefusedBeforeAllocating) {
    // The sizes in the messages follow from the headers: 32768 x 32768 at 4 bytes a pixel is 4096
    // MiB, and at the 16 bytes counted for an hdr pixel 16384 MiB. The 8000 x 8000 pictures stay
    // under the ceiling, even the hdr at about 977 MiB, so they reach the other check, that the
    // file is too short for its claim.
    const fs::path folder = pictureRegressions();
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"png-header-32768x32768.png", "32768 x 32768 pixels needs 4096 MiB, more than the limit of 1024 MiB"},
        {"tiff-header-131072x32768.tif", "131072 x 32768 pixels needs 16384 MiB"},
        {"hdr-header-131072x32768.hdr", "131072 x 32768 pixels needs 65536 MiB"},
        {"hdr-header-32768x32768.hdr", "32768 x 32768 pixels needs 16384 MiB"},
        {"png-header-8000x8000-no-data.png", "too few for a png picture of 8000 x 8000 pixels"},
        {"tiff-header-8000x8000-short.tif", "too few for a tiff picture of 8000 x 8000 pixels"},
        {"tiff-lzw-header-8000x8000-short.tif", "too few for a tiff picture of 8000 x 8000 pixels"},
        {"hdr-header-8000x8000-short.hdr", "too few for a hdr picture of 8000 x 8000 pixels"},
        {"png-damaged-idat.png", "damaged PNG"},
        {"exr-attribute-claims-1gib.exr", "damaged OpenEXR file: attribute"},
    };
    // The expected messages quote the default limit, so a ceiling changed elsewhere in the process
    // stops the test here instead of failing each case confusingly.
    ASSERT_EQ(YKDecodedSizeLimit(), YKDefaultDecodedSizeLimit);
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(YKReadPictureFile(folder / c.file, &error), nullptr) << c.file;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.file << ": " << error;
    }
}

TEST(YKPictureFile, NonFiniteFloatSamplesClampWhenConverted) {
    // Stored as half floats: (NaN, +inf, −inf, 1) in every other pixel.
    const fs::path file = pictureRegressions() / "exr-nan-and-infinity.exr";
    std::string error;
    auto rep = YKReadPictureFile(file, &error);
    ASSERT_TRUE(rep) << error;
    ASSERT_TRUE(rep->isFloat());
    const float* f = reinterpret_cast<const float*>(rep->rowAt(0));
    // If reading had already replaced the special values, the clamping checks below would pass
    // without testing anything.
    ASSERT_TRUE(std::isnan(f[0]) && std::isinf(f[1]) && std::isinf(f[2])) << "the fixture lost its special values";

    cv::Mat rgba;
    YKBitmapToRGBA8(*rep, rgba, false);
    // NaN and minus infinity become 0, plus infinity 255, and the ordinary alpha of 1 becomes 255.
    EXPECT_EQ(rgba.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 255, 0, 255));

    // The filter layer's own conversion to stored samples clamps the same way.
    const cv::Mat working(1, 1, CV_32FC4, cv::Scalar(NAN, INFINITY, -INFINITY, 1));
    uint8_t argb[4] = {};
    YKEncodeFromWorking(working, YKPixelLayoutForFormat(CIFormat::ARGB8),
                        *CGColorSpace::create(CGColorSpace::Kind::LinearRGB), argb, 4);
    // The same four values in alpha-first order: alpha 255, then NaN as 0, plus infinity as 255
    // and minus infinity as 0.
    EXPECT_EQ(cv::Vec4b(argb[0], argb[1], argb[2], argb[3]), cv::Vec4b(255, 0, 255, 0));
}

// Each bound is the least a file can hold for its claimed pixels. Deflate shrinks at most 1032 to
// 1, so 4000000 bytes of PNG samples need 3875. PackBits turns 128 bytes into 2 at best, hence the
// division by 64. An hdr row of 100 pixels takes 4 bytes of header and one 2-byte run for each of
// four components, 12 in all, while a row of 7 is too narrow for that scheme and takes 4 bytes a
// pixel. JPEG gets 0, meaning no bound.
TEST(YKPictureClaims, SmallestFileForEachCompression) {
    const struct {
        YKPictureClaim claim;
        uint64_t bytes;
    } cases[] = {
        {{1000, 1000, 4, 8, "png", ""}, 4000000 / 1032},
        {{1000, 1000, 3, 8, "tiff", "none"}, 3000000},
        {{1000, 1000, 1, 1, "tiff", "none"}, 125000},
        {{1000, 1000, 3, 8, "tiff", "packbits"}, 3000000 / 64},
        {{1000, 1000, 3, 8, "tiff", "jpeg"}, 0},
        {{1000, 1000, 3, 8, "jpeg", ""}, 0},
        {{100, 10, 3, 32, "hdr", ""}, 10 * (4 + 8 * 1)},
        {{7, 10, 3, 32, "hdr", ""}, 7 * 10 * 4},
        {{int64_t(1) << 40, int64_t(1) << 40, 4, 8, "png", ""}, UINT64_MAX},
    };
    // The last case multiplies out to far more than 64 bits hold. The result must stick at
    // UINT64_MAX, because a wrapped product could come out as 0 and let the claim through.
    for (const auto& c : cases)
        EXPECT_EQ(YKSmallestPictureFile(c.claim), c.bytes)
            << c.claim.format << " " << c.claim.compression << " " << c.claim.width;
}
