/*
 * Checks image writing at three levels: the Radiance pixel and run-length encoding byte by byte,
 * whole files decoded by OpenImageIO, and fax output described by the tiffinfo tool. Reading
 * through other software keeps an error shared by writer and reader from going unnoticed. Files go
 * into a scratch folder belonging to the process. The encoder tests use plain arrays, and the file
 * tests start from images built from float pixels.
 */
#include "CIImage+PaxBaseFiles.h"
#include "YKColorSpace.h"

#include <OpenImageIO/imageio.h>
#include "CommandOutput.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The process id keeps parallel test runs apart. Just the scratch folder itself is created, so a
// name containing subfolders still points to a missing directory, which the Radiance failure case
// relies on.
fs::path scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("velora-files-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir / name;
}

std::vector<uint8_t> encoded(std::initializer_list<uint8_t> plane) {
    const std::vector<uint8_t> bytes(plane);
    std::vector<uint8_t> out;
    YKRadianceEncodePlane(bytes.data(), bytes.size(), out);
    return out;
}

CIImageRef solid(int w, int h, cv::Scalar premultiplied, CGPoint origin = {}) {
    return CIImage::imageWithPixels(cv::Mat(h, w, CV_32FC4, premultiplied), origin);
}

} // namespace

TEST(RadianceWriter, PixelsAndRuns) {
    // The largest component sets a shared exponent, stored with 128 added. 1.0 is 0.5 * 2^1,
    // giving 0.5 * 256 = 128 and exponent byte 129; 0.5 and 0.25 then become 64 and 32. Likewise
    // 3.0 is 0.75 * 2^2, giving 192 and 130. Values too small to represent become four zero bytes.
    const struct {
        float r, g, b;
        std::array<uint8_t, 4> rgbe;
    } pixels[] = {{1.0f, 0.5f, 0.25f, {128, 64, 32, 129}},
                  {0, 0, 0, {0, 0, 0, 0}},
                  {1e-33f, 0, 0, {0, 0, 0, 0}},
                  {3.0f, 0, 0, {192, 0, 0, 130}},
                  // Non-finite and negative components: NaN and negatives write 0, infinity the largest value.
                  {NAN, 1.0f, -2.0f, {0, 128, 0, 129}},
                  {INFINITY, 0, 0, {255, 0, 0, 255}},
                  {NAN, NAN, NAN, {0, 0, 0, 0}}};
    for (const auto& p : pixels) {
        // Left uninitialised, so the encoder has to write all four bytes, even for black.
        std::array<uint8_t, 4> out;
        YKFloatToRGBE(p.r, p.g, p.b, out.data());
        EXPECT_EQ(out, p.rgbe) << p.r;
    }
    // A run is stored as 128 plus its length, then the value: eight nines become 136, 9.
    EXPECT_EQ(encoded({9, 9, 9, 9, 9, 9, 9, 9}), (std::vector<uint8_t>{136, 9}));
    // Without repeats, a plain count precedes the literal bytes.
    EXPECT_EQ(encoded({1, 2, 3, 4}), (std::vector<uint8_t>{4, 1, 2, 3, 4}));
    // A pair at the start is coded as a run too, 128 + 2, since another run follows directly.
    EXPECT_EQ(encoded({5, 5, 7, 7, 7, 7}), (std::vector<uint8_t>{130, 5, 132, 7}));
    EXPECT_EQ(encoded({1, 2, 2, 2, 2, 3}), (std::vector<uint8_t>{1, 1, 132, 2, 1, 3}));
    // Runs longer than 127 are split; literal stretches longer than 128 too.
    std::vector<uint8_t> long_run(300, 4), out;
    // 300 equal bytes split into runs of 127, 127 and 46.
    YKRadianceEncodePlane(long_run.data(), long_run.size(), out);
    EXPECT_EQ(out, (std::vector<uint8_t>{255, 4, 255, 4, 128 + 46, 4}));
    std::vector<uint8_t> literals(200);
    // Neighbouring values all differ, so no run can form. The 200 bytes split into 128 and 72,
    // each stretch with its own count byte: 202 in total, the second count at index 1 + 128 = 129.
    for (size_t i = 0; i < literals.size(); ++i)
        literals[i] = uint8_t(i);
    // The vector still holds the encoded long run.
    out.clear();
    YKRadianceEncodePlane(literals.data(), literals.size(), out);
    ASSERT_EQ(out.size(), 202u);
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(out[129], 72);
}

TEST(RadianceWriter, FlatAndRunLengthRows) {
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";
    // Seven and eight pixels lie on either side of the format's minimum width for run-length rows.
    // The input has four floats per pixel.
    std::vector<float> seven(7 * 2 * 4, 1.0f), eight(8 * 2 * 4, 1.0f);
    const auto flat = YKRadianceData(seven.data(), 7, 2);
    const std::string flatHeader = header + "-Y 2 +X 7\n";
    // Flat rows store four bytes per pixel, so 7 pixels take 28 bytes a row.
    ASSERT_EQ(flat.size(), flatHeader.size() + 2 * 28);
    EXPECT_EQ(std::string(flat.begin(), flat.begin() + long(flatHeader.size())), flatHeader);
    const auto rle = YKRadianceData(eight.data(), 8, 2);
    const std::string rleHeader = header + "-Y 2 +X 8\n";
    // Two marker bytes and the width as high and low byte come first, then the red, green, blue
    // and exponent planes in turn. Each is one run of eight, 128 + 8 = 136; the value 1.0 has
    // mantissa 128 and exponent 129.
    const std::vector<uint8_t> row = {2, 2, 0, 8, 136, 128, 136, 128, 136, 128, 136, 129};
    std::vector<uint8_t> expected(rleHeader.begin(), rleHeader.end());
    expected.insert(expected.end(), row.begin(), row.end());
    expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(rle, expected);
}

TEST(RadianceWriter, FilesReadBackWithAnotherReader) {
    cv::Mat m(5, 12, CV_32FC4, cv::Scalar(0.5, 0.25, 2.0, 1));
    m.at<cv::Vec4f>(0, 0) = cv::Vec4f(-1, 0.5, 0.5, 1);
    const fs::path path = scratch("a.hdr");
    // The origin (3, 4) must not widen the file or shift its pixels.
    ASSERT_TRUE(yk_writeRadianceFile(CIImage::imageWithPixels(m, {3, 4}), path));
    auto in = OIIO::ImageInput::open(path.string());
    ASSERT_TRUE(in);
    EXPECT_EQ(in->spec().width, 12);
    EXPECT_EQ(in->spec().height, 5);
    std::vector<float> back(12 * 5 * 3);
    ASSERT_TRUE(in->read_image(0, 0, 0, 3, OIIO::TypeDesc::FLOAT, back.data()));
    EXPECT_FLOAT_EQ(back[0], 0.0f); // negative written as 0
    EXPECT_FLOAT_EQ(back[1], 0.5f);
    // Pixel 7 of the first row shares the exponent of its largest component, 2.0, so the steps are
    // 4 / 256: 0.5 is stored as 32 and 2.0 as 128.
    EXPECT_NEAR(back[3 * 7 + 0], 0.5f, 0.01);
    EXPECT_NEAR(back[3 * 7 + 2], 2.0f, 0.01);
    // The target folder does not exist, and the failure is reported as false.
    EXPECT_FALSE(yk_writeRadianceFile(CIImage::imageWithPixels(m), scratch("missing/folder/a.hdr")));
}

TEST(ImageFileWriters, WrittenPicturesReadBackWithTheirSizeChannelsAndCompression) {
    // Red over (10, 10, 20, 20): written from (0, 0), so only the part inside (0, 0, 20, 20) shows, at the top right.
    const auto image = solid(20, 20, {1, 0, 0, 1}, {10, 10});
    // PNG and TIFF keep an alpha channel, JPEG cannot. Default properties give LZW for TIFF, and
    // an empty compression text skips that check.
    const struct {
        std::string file, uti;
        YKImageDestinationProperties properties;
        int channels;
        std::string compression;
    } cases[] = {
        {"w.png", kUTTypePNG, {}, 4, ""},
        {"w.tiff", kUTTypeTIFF, {}, 4, "lzw"},
        {"n.tiff", kUTTypeTIFF, {YKTIFFCompressionNone, {}}, 4, "none"},
        {"w.jpg", kUTTypeJPEG, {}, 3, ""},
    };
    for (const auto& c : cases) {
        const fs::path path = scratch(c.file);
        ASSERT_TRUE(yk_writeAsImageFile(image, path, c.uti, YKColorSpaceGenericRGB(), 150, -1, c.properties)) << c.file;
        OIIO::ImageSpec config;
        // Asks OpenImageIO not to multiply colours by alpha on reading, so the bytes compared are
        // the straight ones.
        config.attribute("oiio:UnassociatedAlpha", 1);
        auto in = OIIO::ImageInput::open(path.string(), &config);
        ASSERT_TRUE(in) << c.file;
        EXPECT_EQ(in->spec().width, 20) << c.file;
        EXPECT_EQ(in->spec().height, 20) << c.file;
        EXPECT_EQ(in->spec().nchannels, c.channels) << c.file;
        if (!c.compression.empty()) {
            EXPECT_EQ(in->spec().get_string_attribute("compression"), c.compression) << c.file;
        }
        // 150 dpi is about 5905.5 pixels per metre; rounding that to a whole number changes the
        // result by roughly 0.01 dpi, inside the tolerance.
        EXPECT_NEAR(in->spec().get_float_attribute("XResolution"), 150.0f, 0.05) << c.file; // PNG stores per metre
        std::vector<uint8_t> px(20 * 20 * size_t(c.channels));
        ASSERT_TRUE(in->read_image(0, 0, 0, c.channels, OIIO::TypeDesc::UINT8, px.data()));
        const auto at = [&](int x, int y, int ch) {
            return px[(size_t(y) * 20 + size_t(x)) * size_t(c.channels) + ch];
        };
        // y counts from the top here, so (15, 2) is in the red quarter and (5, 15) in the blank
        // area. The margin of 8 leaves room for JPEG loss.
        EXPECT_NEAR(at(15, 2, 0), 255, 8) << c.file;
        EXPECT_NEAR(at(5, 15, 0), 0, 8) << c.file;
        // Alpha tells a transparent blank area from a black one, which the red channel alone
        // cannot.
        if (c.channels == 4) {
            EXPECT_EQ(at(15, 2, 3), 255) << c.file;
            EXPECT_EQ(at(5, 15, 3), 0) << c.file;
        }
    }
    EXPECT_TRUE(yk_writeJpegFile(image, scratch("j.jpg")));
    EXPECT_TRUE(yk_writeTiffFile(image, scratch("t.tif")));
    EXPECT_FALSE(yk_writeAsImageFile(image, scratch("x.unknown"), "no.such.type", nullptr, 72));
}

TEST(ImageFileWriters, QualityAndGroup4Fax) {
    // Noise compresses badly, so the quality setting has a clear effect on the JPEG size.
    cv::Mat noise(64, 64, CV_32FC4);
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(1));
    // The random fill also touched alpha; opaque pixels keep transparency out of the comparison.
    noise.forEach<cv::Vec4f>([](cv::Vec4f& p, const int*) { p[3] = 1; });
    const auto image = CIImage::imageWithPixels(noise);
    // Quality 0 is the lowest setting and -1 selects the standard one.
    const auto lowest = yk_dataWithUti(image, kUTTypeJPEG, nullptr, 72, 0);
    const auto standard = yk_dataWithUti(image, kUTTypeJPEG, nullptr, 72, -1);
    ASSERT_FALSE(lowest.empty());
    EXPECT_LT(lowest.size(), standard.size());
    const auto decoded = yk_createCGImageWithUti(image, kUTTypePNG, nullptr, 72);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelsWide(), 64);

    const auto fax = yk_CCITT4EncodedTiffDataWithDpi(image, 300);
    ASSERT_FALSE(fax.empty());
    const fs::path path = scratch("fax.tif");
    {
        // The inner scope closes the file, flushing its contents to disk before tiffinfo opens it.
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
        std::fwrite(fax.data(), 1, fax.size(), f.get());
    }
    // Error output is merged in, so a failed check prints the tool's complaint as well.
    const std::string info = CommandOutput("tiffinfo " + path.string() + " 2>&1");
    EXPECT_NE(info.find("Image Width: 64 Image Length: 64"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    const auto back = YKCGImageCreateFromData(fax, kUTTypeTIFF);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->samplesPerPixel(), 1);
    // Three arbitrary bytes are no PNG, and decoding them returns null instead of throwing.
    EXPECT_EQ(YKCGImageCreateFromData({1, 2, 3}, kUTTypePNG), nullptr);
}
