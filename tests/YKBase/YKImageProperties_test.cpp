/*
 * Writes small pictures with OpenImageIO and reads them back as a dictionary of properties, from
 * the file and from its bytes in memory. General values sit at the top level, while Exif and TIFF
 * entries sit in dictionaries of their own. Input that is no picture must give an empty result,
 * not an exception.
 */
#include "NSNumber.h"
#include "NSString+PaxBase.h"
#include "NSString.h"
#include "YKImageProperties.h"

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {
// Writes a small picture with the given metadata through the image library itself.
fs::path writePicture(const std::string& extension, int width, int height, int channels,
                      const std::function<void(OIIO::ImageSpec&)>& describe) {
    // The new UUID keeps pictures written at the same time from overwriting each other.
    const fs::path path = fs::temp_directory_path() / ("properties-" + yk_stringWithNewUUID() + "." + extension);
    OIIO::ImageSpec spec(width, height, channels, OIIO::TypeDesc::UINT8);
    // The metadata must be in the spec before open, which is handed the spec and writes from it.
    describe(spec);
    // The writer is chosen by the path's extension, so "jpg" or "png" decides the format.
    auto out = OIIO::ImageOutput::create(path.string());
    EXPECT_TRUE(out && out->open(path.string(), spec));
    // Converting the width first makes the whole product a size_t.
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * channels, 128);
    out->write_image(OIIO::TypeDesc::UINT8, pixels.data());
    // The file is complete only once closed, and the callers read it straight away.
    out->close();
    return path;
}

// A missing key is reported by name and gives -1, which none of the callers expects, so the test
// carries on instead of dereferencing null.
double number(const NSDictionary& dictionary, const std::string& key) {
    const auto value = dictionary.objectOfClassForKey<NSNumber>(key);
    EXPECT_TRUE(value) << key;
    return value ? value->doubleValue() : -1;
}
} // namespace

TEST(YKImageProperties, sizeResolutionAndExifOfAJpeg) {
    const fs::path path = writePicture("jpg", 40, 30, 3, [](OIIO::ImageSpec& spec) {
        spec.attribute("XResolution", 300.0f);
        spec.attribute("YResolution", 300.0f);
        spec.attribute("ResolutionUnit", "in");
        spec.attribute("Exif:DateTimeOriginal", "2013:05:07 14:03:22");
        spec.attribute("Make", "Velora Test Camera");
    });
    const auto properties = yk_propertiesOfImageFile(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(number(*properties, "PixelWidth"), 40);
    EXPECT_EQ(number(*properties, "PixelHeight"), 30);
    EXPECT_EQ(number(*properties, "Depth"), 8);
    EXPECT_EQ(number(*properties, "DPIWidth"), 300);
    EXPECT_EQ(number(*properties, "HasAlpha"), 0);
    // The "Exif:" prefix used when writing is gone here: the nested dictionary takes its place.
    const auto exif = properties->objectOfClassForKey<NSDictionary>("{Exif}");
    ASSERT_TRUE(exif);
    const auto date = exif->objectOfClassForKey<NSString>("DateTimeOriginal");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->value(), "2013:05:07 14:03:22");
    const auto tiff = properties->objectOfClassForKey<NSDictionary>("{TIFF}");
    // The maker is filed under TIFF, although it was written without any prefix.
    ASSERT_TRUE(tiff && tiff->objectOfClassForKey<NSString>("Make"));

    // The same bytes in memory, with and without a type hint.
    std::ifstream file(path, std::ios::binary);
    // The empty braces make a default iterator, which marks the end of the stream.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    // With an empty hint the format has to be recognised from the bytes alone.
    for (std::string_view hint : {"public.jpeg", ""}) {
        const auto fromData = yk_propertiesOfImageDataWithUTI(bytes, hint);
        ASSERT_TRUE(fromData) << hint;
        EXPECT_EQ(number(*fromData, "PixelWidth"), 40);
    }
    fs::remove(path);
}

TEST(YKImageProperties, alphaOfAPng) {
    // Channels count from 0, so 3 is the last of the four.
    const fs::path path = writePicture("png", 8, 4, 4, [](OIIO::ImageSpec& spec) { spec.alpha_channel = 3; });
    const auto properties = yk_propertiesOfImageFile(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(number(*properties, "HasAlpha"), 1);
    EXPECT_EQ(number(*properties, "PixelHeight"), 4);
    fs::remove(path);
}

// Covers text, an empty buffer, a missing file and a header that breaks off. For the last one the
// type hint is right, so the hint alone must not be enough to report a picture.
TEST(YKImageProperties, bytesThatAreNoPictureGiveNothing) {
    const std::string text = "this is not a picture at all, only some words";
    EXPECT_FALSE(yk_propertiesOfImageData(std::vector<std::uint8_t>(text.begin(), text.end())));
    EXPECT_FALSE(yk_propertiesOfImageData(std::vector<std::uint8_t>{}));
    EXPECT_FALSE(yk_propertiesOfImageFile("/nonexistent/picture.png"));
    // A truncated JPEG header is no picture either.
    EXPECT_FALSE(yk_propertiesOfImageDataWithUTI(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0x00}, "public.jpeg"));
}
