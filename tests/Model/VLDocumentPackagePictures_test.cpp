/*
 * Writes pictures into a temporary folder and loads them again, comparing pixels to show what a
 * document package keeps. The package's own writer and loader must bring back alpha and colour
 * unchanged, while files in other forms are written with the general picture writer and loaded
 * through the same package loader. Damaged, missing or unwritable files must give a failure with a
 * reason. The sample picture is built in code, so the expected pixels are known exactly.
 */
#include "SolidBitmap.h"
#include "VLDocumentPackagePictures.h"

#include "NSBitmapImageRep.h"
#include "VLImageTool.h"
#include "YKPictureFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <tiffio.h>

namespace fs = std::filesystem;

namespace {

// The folder is made anew for each test and removed with its contents afterwards, so tests may
// reuse file names.
struct PackagePictures : ::testing::Test {
    fs::path folder;
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velora-pictures-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }
};

/// A picture with every kind of pixel the layout must keep apart: transparent, half transparent, opaque colours.
std::shared_ptr<NSBitmapImageRep> samplePicture(int width, int height) {
    auto picture = NSBitmapImageRep::alphaFirstBitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Four bytes a pixel, alpha first. Going through rowAt for each row keeps this right
            // when rows are padded.
            uint8_t* p = picture->rowAt(y) + 4 * x;
            // Columns 0, 1 and 2 get alpha 0, 128 and 255, then the cycle repeats. Colours are set
            // whatever the alpha, so a transparent pixel has a colour to lose.
            p[0] = static_cast<uint8_t>(x % 3 == 0 ? 0 : x % 3 == 1 ? 128 : 255);
            p[1] = static_cast<uint8_t>(x * 7);
            // The cast wraps past 255: row 52 gives 260, stored as 4. Tall pictures therefore
            // still vary from row to row.
            p[2] = static_cast<uint8_t>(y * 5);
            p[3] = static_cast<uint8_t>(x + y);
        }
    return picture;
}

TEST_F(PackagePictures, PicturesComeBackExactlyAsLZWTiffs) {
    // 37 pixels wide: rows padded in memory, not in the file; more rows than one strip holds.
    auto picture = samplePicture(37, 300);
    const fs::path path = folder / "Image1.tiff";
    std::string error;
    ASSERT_TRUE(VLDocumentPackageWritePicture(*picture, path, &error)) << error;

    // Opened with libtiff directly, because the loader's result would not show which compression
    // the file uses.
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(tiff);
    uint16_t compression = 0;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(compression, COMPRESSION_LZW);
    TIFFClose(tiff);

    auto read = VLDocumentPackageLoadPicture(path, &error);
    ASSERT_TRUE(read) << error;
    EXPECT_TRUE(read->isAlphaFirst());
    EXPECT_FALSE(read->isPremultiplied());
    EXPECT_TRUE(samePixels(*picture, *read)); // transparent pixels keep their colour too

    // The general reader sees the same opaque picture the direct one does (it goes through premultiplied
    // drawing, so only opaque pixels come out exact there).
    for (int y = 0; y < picture->pixelsHigh(); ++y)
        for (int x = 0; x < picture->pixelsWide(); ++x)
            picture->rowAt(y)[4 * x] = 255;
    // This replaces the earlier file at the same path, so both readers below see the opaque
    // picture.
    ASSERT_TRUE(VLDocumentPackageWritePicture(*picture, path, &error)) << error;
    auto general = VLImageTool::repFromRep(YKReadPictureFile(path));
    ASSERT_TRUE(general);
    EXPECT_TRUE(samePixels(*general, *VLDocumentPackageLoadPicture(path)));
}

TEST_F(PackagePictures, OtherPictureFilesGoThroughTheGeneralReader) {
    auto picture = samplePicture(20, 10);
    // Alpha is the first of every four bytes, so steps of four set it and leave the colours alone.
    // The pixels must be opaque for the exact comparison below to hold.
    for (auto* opaque = picture->bitmapData(); opaque < picture->bitmapData() + picture->byteCount(); opaque += 4)
        opaque[0] = 255;
    YKPictureWriteOptions png;
    png.format = "png";
    ASSERT_TRUE(YKWritePictureFile(*picture, folder / "a.png", png));
    YKPictureWriteOptions rgbTiff;
    rgbTiff.format = "tiff";
    rgbTiff.compression = "zip";
    // The TIFF is written from this converted copy, yet its pixels are compared with the original
    // picture below.
    auto opaqueCopy = VLImageTool::repFromRep(picture);
    ASSERT_TRUE(YKWritePictureFile(*opaqueCopy, folder / "b.tiff", rgbTiff));
    for (const char* name : {"a.png", "b.tiff"}) {
        auto read = VLDocumentPackageLoadPicture(folder / name);
        ASSERT_TRUE(read) << name;
        EXPECT_TRUE(samePixels(*picture, *read)) << name;
    }
}

TEST_F(PackagePictures, DamagedOrMissingFilesGiveNoPictureAndAReason) {
    auto picture = samplePicture(64, 64);
    ASSERT_TRUE(VLDocumentPackageWritePicture(*picture, folder / "whole.tiff"));
    std::ifstream in(folder / "whole.tiff", std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    // Half the file still begins as a proper TIFF, so it fails later in reading than the text
    // file, which is wrong from its first byte.
    bytes.resize(bytes.size() / 2);
    std::ofstream(folder / "half.tiff", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(folder / "text.tiff") << "not a picture";
    for (const char* name : {"half.tiff", "text.tiff", "missing.tiff"}) {
        // Declared inside the loop so that a reason left by one file cannot satisfy the check for
        // the next.
        std::string error;
        EXPECT_FALSE(VLDocumentPackageLoadPicture(folder / name, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

TEST_F(PackagePictures, AFolderThatCannotBeWrittenFailsTheWrite) {
    std::string error;
    // The folder "missing" is never created, so the write fails whatever rights the test runs
    // with.
    EXPECT_FALSE(VLDocumentPackageWritePicture(*samplePicture(4, 4), folder / "missing" / "Image1.tiff", &error));
    EXPECT_FALSE(error.empty());
}

// The placeholder must have the same alpha-first layout as loaded pictures, and a width above
// zero.
TEST(VLDocumentPackagePlaceholder, IsAPictureInTheTexturesLayout) {
    auto placeholder = VLDocumentPackagePlaceholderPicture();
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(placeholder->isAlphaFirst());
    EXPECT_GT(placeholder->pixelsWide(), 0);
}

} // namespace
