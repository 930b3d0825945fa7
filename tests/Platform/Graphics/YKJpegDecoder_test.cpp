/*
 * Decodes JPEG data to alpha-first bitmaps and compares them with the general picture reader or
 * with an OpenCV resize. The inputs are made in memory: a seeded picture is encoded, then its
 * bytes are patched to add an orientation, inflate the claimed size or damage the coded data,
 * while CMYK files come straight from libjpeg. Sizes are chosen in two ways, by a maximum side
 * that selects a power-of-two scale, or by a callback that receives the upright full size and
 * returns the wanted one. Refused data gives null and an error, patched-up data a picture and a
 * warning.
 */
#include "YKJpegDecoder.h"

#include "TestFolder.h"
#include "YKBitmapPixels.h"
#include "YKPictureFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A picture with detail everywhere (gradients and noise), so a wrong pixel, row or turn shows.
std::shared_ptr<NSBitmapImageRep> detailedPicture(int w, int h, int samples = 3) {
    auto rep = std::make_shared<NSBitmapImageRep>(w, h, 8, samples, false, false,
                                                  samples == 1 ? NSCalibratedWhiteColorSpace : NSCalibratedRGBColorSpace,
                                                  0);
    // The fixed seed makes equal arguments give an equal picture, so tests can be repeated
    // exactly.
    cv::RNG rng(42);
    // x runs over samples, not pixels, and the sum wraps at 256. For a 20-pixel RGB row, sample 30
    // of row 10 is 30 * 255 / 60 = 127, plus 30, plus noise of 0 to 39.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * samples; ++x)
            rep->rowAt(y)[x] = uint8_t((x * 255 / (w * samples) + y * 3 + rng.uniform(0, 40)) & 0xFF);
    return rep;
}

std::vector<uint8_t> jpegBytes(const NSBitmapImageRep& rep) {
    // JPEG loses detail, so the tests compare decoders with one another instead of with the
    // picture that was encoded.
    return YKEncodePicture(rep, {"jpeg", "", 0.9, 0});
}

// The same JPEG with an EXIF block carrying one orientation tag, inserted right after the start marker.
std::vector<uint8_t> withOrientation(const std::vector<uint8_t>& jpeg, int orientation, bool bigEndian) {
    std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
    // A minimal TIFF block: byte order, 42, the offset 8 of the directory, one entry, then 0 for
    // no further directory. The entry holds tag 0x0112, type 3 (a 16-bit number), a count of 1 and
    // the value, padded to four bytes.
    const std::vector<uint8_t> little = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                         uint8_t(orientation), 0, 0, 0, 0, 0, 0, 0};
    // The same 26 bytes with the high byte first. The 16-bit value still sits at the start of its
    // four-byte field, so the orientation is the second byte there, not the fourth.
    const std::vector<uint8_t> big = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                                      0, uint8_t(orientation), 0, 0, 0, 0, 0, 0};
    const auto& tiff = bigEndian ? big : little;
    exif.insert(exif.end(), tiff.begin(), tiff.end());
    // A segment's length counts its own two bytes but not the marker: 6 + 26 + 2 = 34, written as
    // 0x00 0x22.
    const size_t length = exif.size() + 2;
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length & 0xFF)});
    out.insert(out.end(), exif.begin(), exif.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// A CMYK JPEG as print software writes it (with the Adobe marker, inks stored inverted), every pixel `cmyk`.
std::vector<uint8_t> cmykJpeg(int w, int h, std::array<uint8_t, 4> cmyk) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and leaves it to the caller, hence the free at the end.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = unsigned(w);
    cinfo.image_height = unsigned(h);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // Derives the file's colour space from in_color_space, so the input fields must be set before
    // it and the quality after it. For CMYK input it also turns on the Adobe marker; the samples
    // are stored as given, without being inverted.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row;
    for (int x = 0; x < w; ++x)
        row.insert(row.end(), cmyk.begin(), cmyk.end());
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        // Advances next_scanline, which ends the loop. The same row is handed over for the whole
        // height.
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    // Writes out what is still pending and sets the final buffer and size, so neither may be read
    // before this call.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    free(buffer);
    return bytes;
}

// Exact comparison of an alpha-first bitmap with a grey or RGB one: alpha opaque, colours equal.
void expectSamePixels(const NSBitmapImageRep& argb, const NSBitmapImageRep& reference) {
    // The sizes are asserted first because the loops index both bitmaps with the dimensions of the
    // first one.
    ASSERT_EQ(argb.pixelsWide(), reference.pixelsWide());
    ASSERT_EQ(argb.pixelsHigh(), reference.pixelsHigh());
    const int n = reference.samplesPerPixel();
    int mismatches = 0;
    for (int y = 0; y < argb.pixelsHigh(); ++y)
        for (int x = 0; x < argb.pixelsWide(); ++x) {
            const uint8_t* a = argb.rowAt(y) + 4 * x;
            const uint8_t* r = reference.rowAt(y) + n * x;
            // A grey reference has one sample, which must appear in all three colours; otherwise
            // the colours sit one byte further on in the alpha-first pixel.
            const bool same = a[0] == 255 && a[1] == r[0] && a[2] == r[n == 1 ? 0 : 1] && a[3] == r[n == 1 ? 0 : 2];
            // The count goes up for each mismatch, but just the first three are reported one by
            // one, which keeps a wholly wrong picture from flooding the log.
            if (!same && ++mismatches <= 3)
                ADD_FAILURE() << "pixel " << x << ", " << y;
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(YKJpegDecoder, FullSizeDecodeEqualsTheGeneralReaderInTheAlphaFirstLayout) {
    for (const int samples : {3, 1}) {
        SCOPED_TRACE(samples);
        // Neither 37 nor 23 is a multiple of 8, so the partly filled blocks at the right and
        // bottom edges are compared as well.
        const auto jpeg = jpegBytes(*detailedPicture(37, 23, samples));
        std::string error;
        const auto rep = YKDecodeJpeg(jpeg.data(), jpeg.size(), 0, &error);
        ASSERT_TRUE(rep) << error;
        EXPECT_TRUE(rep->isAlphaFirst());
        EXPECT_FALSE(rep->isPremultiplied());
        EXPECT_EQ(rep->bytesPerRow(), NSBitmapImageRep::alphaFirstBytesPerRow(37));
        expectSamePixels(*rep, *YKReadPictureData(jpeg, "jpg"));
    }
}

TEST(YKJpegDecoder, ScalesByPowersOfTwoTowardsTheMaximumSize) {
    const auto jpeg = jpegBytes(*detailedPicture(400, 300));
    const auto reference = YKReadPictureData(jpeg, "jpg");
    struct Case {
        unsigned maxSize;
        int width, height;
    };
    // The smallest of 1/8, 1/4, 1/2 and 1 whose longer side still reaches the maximum; sides round up.
    for (const Case& c : {Case{0, 400, 300}, Case{4096, 400, 300}, Case{400, 400, 300}, Case{399, 400, 300},
                          Case{200, 200, 150}, Case{150, 200, 150}, Case{101, 200, 150}, Case{100, 100, 75},
                          Case{51, 100, 75}, Case{1, 50, 38}}) {
        SCOPED_TRACE(c.maxSize);
        CGSize full;
        std::string error;
        // For a maximum of 150 a quarter would give 100, too small, so the half is taken: 200 x
        // 150. For 1 the eighth is enough, and 300 / 8 = 37.5 becomes 38 rows. `full` reports the
        // unscaled size in either case.
        const auto rep = YKDecodeJpeg(jpeg.data(), jpeg.size(), c.maxSize, &error, nullptr, &full);
        ASSERT_TRUE(rep) << error;
        EXPECT_EQ(rep->pixelsWide(), c.width);
        EXPECT_EQ(rep->pixelsHigh(), c.height);
        EXPECT_EQ(full, (CGSize{400, 300}));
        // The scaled picture is the full one, smaller: a pixel's colour matches the full picture's nearby.
        const int x = rep->pixelsWide() / 2, y = rep->pixelsHigh() / 3;
        const uint8_t* scaled = rep->rowAt(y) + 4 * x;
        // Maps the position back to the full picture: in the 50 x 38 result, column 25 and row 12
        // land on column 200 and row 94. Red is byte 1 in the scaled pixel but byte 0 in the
        // reference.
        const uint8_t* original = reference->rowAt(y * 300 / c.height) + 3 * (x * 400 / c.width);
        // The allowance is wide because scaling down smooths out the noise, which alone adds up to
        // 39.
        EXPECT_NEAR(scaled[1], original[0], 40);
    }
}

TEST(YKJpegDecoder, ExifOrientationTurnsThePictureUprightAsTheGeneralReaderDoes) {
    const auto jpeg = jpegBytes(*detailedPicture(24, 16));
    for (int orientation = 1; orientation <= 8; ++orientation)
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(testing::Message() << orientation << (bigEndian ? " big-endian" : " little-endian"));
            const auto turned = withOrientation(jpeg, orientation, bigEndian);
            CGSize full;
            std::string error;
            const auto rep = YKDecodeJpeg(turned.data(), turned.size(), 0, &error, nullptr, &full);
            ASSERT_TRUE(rep) << error;
            // Orientations 5 to 8 include a quarter turn, so width and height change places in the
            // reported size too.
            EXPECT_EQ(full, orientation >= 5 ? (CGSize{16, 24}) : (CGSize{24, 16}));
            expectSamePixels(*rep, *YKReadPictureData(turned, "jpg"));
        }
}

TEST(YKJpegDecoder, CmykFilesBecomeRGB) {
    struct Case {
        std::array<uint8_t, 4> storedCmyk;
        std::array<uint8_t, 3> rgb;
    };
    // Stored inverted (Adobe): 255 is no ink.
    for (const Case& c : {Case{{255, 255, 255, 255}, {255, 255, 255}}, Case{{255, 0, 255, 255}, {255, 0, 255}},
                          Case{{255, 255, 255, 0}, {0, 0, 0}}}) {
        const auto jpeg = cmykJpeg(9, 5, c.storedCmyk);
        std::string error;
        const auto rep = YKDecodeJpeg(jpeg.data(), jpeg.size(), 0, &error);
        ASSERT_TRUE(rep) << error;
        // The middle pixel of the 9 x 5 picture.
        const uint8_t* p = rep->rowAt(2) + 4 * 4;
        EXPECT_EQ(p[0], 255);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(p[1 + i], c.rgb[size_t(i)], 2) << i;
    }
}

TEST(YKJpegDecoder, BadDataIsRefusedWithAReasonAndShortDataDecodesAsFarAsItGoes) {
    const auto good = jpegBytes(*detailedPicture(64, 48));
    // A frame header claiming 60000 x 60000 pixels and the start of its scan, then nothing.
    std::vector<uint8_t> huge = {0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, 0xEA, 0x60, 0xEA, 0x60, 3, 1,    0x11,
                                 0,    2,    0x11, 0,    3, 0x11, 0, 0xFF, 0xDA, 0,    12,   3, 1,    0,
                                 2,    0x11, 3,    0x11, 0, 63,   0, 0xFF, 0xD9};
    // A real file whose frame header claims 4000 x 4000 pixels: a few hundred bytes cannot code them.
    std::vector<uint8_t> inflated = good;
    // Finds the baseline frame header, FF C0. After the marker come two bytes of length and one of
    // precision, so the height is at i + 5 and the width at i + 7, high byte first: 4000 is 0x0F
    // 0xA0. The loop bound keeps these writes inside the data.
    for (size_t i = 2; i + 9 < inflated.size(); ++i)
        if (inflated[i] == 0xFF && inflated[i + 1] == 0xC0) {
            inflated[i + 5] = 4000 >> 8, inflated[i + 6] = 4000 & 0xFF, inflated[i + 7] = 4000 >> 8;
            inflated[i + 8] = 4000 & 0xFF;
            break;
        }
    const std::vector<std::vector<uint8_t>> refused = {
        {},
        {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'},
        {0xFF, 0xD8, 0xFF},
        {0xFF, 0xD8, 0xFF, 0xD9},
        std::vector<uint8_t>(good.begin(), good.begin() + 60),
        huge,
        inflated,
    };
    for (size_t i = 0; i < refused.size(); ++i) {
        std::string error;
        EXPECT_EQ(YKDecodeJpeg(refused[i].data(), refused[i].size(), 0, &error), nullptr) << i;
        EXPECT_FALSE(error.empty()) << i;
    }
    std::string error;
    // 60000 x 60000 pixels at four bytes are over 13 GiB and run into the decoded size limit. The
    // 4000 x 4000 file needs just 64 million bytes, so there the refusal has to come from
    // comparing the claimed size with the length of the data.
    YKDecodeJpeg(huge.data(), huge.size(), 0, &error);
    EXPECT_NE(error.find("limit"), std::string::npos) << error;
    YKDecodeJpeg(inflated.data(), inflated.size(), 0, &error);
    EXPECT_NE(error.find("too short"), std::string::npos) << error;

    // The headers lie in the first half, so the size is known and the picture keeps its full width
    // although the scan breaks off.
    const std::vector<uint8_t> half(good.begin(), good.begin() + long(good.size() / 2));
    const auto rep = YKDecodeJpeg(half.data(), half.size(), 0, &error);
    ASSERT_TRUE(rep) << error;
    EXPECT_EQ(rep->pixelsWide(), 64);
}

TEST(YKJpegDecoder, APictureTheDecoderHadToPatchComesWithAWarning) {
    const auto good = jpegBytes(*detailedPicture(64, 48));
    // Stray bytes between two markers lose no pixel: no warning.
    std::vector<uint8_t> stray = good;
    // Looks for the start-of-scan marker, FF DA. The break is essential: the insertion moves the
    // marker two bytes on, where the loop would find it again and insert without end.
    for (size_t i = 2; i + 1 < stray.size(); ++i)
        if (stray[i] == 0xFF && stray[i + 1] == 0xDA) {
            stray.insert(stray.begin() + long(i), {0x12, 0x34});
            break;
        }
    // All ones in the middle of the coded data (0xFF stuffed with 0x00): no Huffman code is that long.
    std::vector<uint8_t> garbled = good;
    // In coded data FF 00 stands for one byte of ones, so these 40 bytes give 160 one bits in a
    // row, while a Huffman code has at most 16. Overwriting in place keeps the file's length.
    for (size_t i = garbled.size() / 2; i < garbled.size() / 2 + 40; i += 2)
        garbled[i] = 0xFF, garbled[i + 1] = 0x00;
    // `patched` tells whether pixels had to be made up. Dropping the last two bytes removes just
    // the end marker, with the coded pixels still complete, so that case expects no warning.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool patched;
    } cases[] = {
        {"a sound file", good, false},
        {"stray bytes", stray, false},
        {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)), true},
        {"cut before its end marker", std::vector<uint8_t>(good.begin(), good.end() - 2), false},
        {"damaged in the middle", garbled, true},
    };
    // Asks for 32 x 24 out of 64 x 48, so the warning is checked on the path that fits pictures to
    // a size.
    const auto fit = [](CGSize full) { return CGSize{full.width / 2, full.height / 2}; };
    for (const auto& c : cases) {
        std::string error, warning;
        const auto rep = YKDecodeJpegFitted(c.bytes.data(), c.bytes.size(), fit, &error, &warning);
        ASSERT_TRUE(rep) << c.what << ": " << error;
        EXPECT_EQ(rep->pixelsWide(), 32) << c.what;
        EXPECT_EQ(!warning.empty(), c.patched) << c.what << ": " << warning;
        if (c.patched) {
            EXPECT_NE(warning.find("damaged JPEG file"), std::string::npos) << warning;
        }
    }
}

TEST(YKJpegDecoder, FilesAreRecognisedReadAndReused) {
    // The process id keeps test runs going on at the same time out of one another's folder.
    const fs::path dir = fs::temp_directory_path() / ("velora-jpeg-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const auto jpeg = jpegBytes(*detailedPicture(20, 10));
    std::ofstream(dir / "a.jpg", std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                                         std::streamsize(jpeg.size()));
    // The name says JPEG but the content is text, so recognition has to look at the bytes.
    std::ofstream(dir / "b.jpg") << "text";
    EXPECT_TRUE(YKIsJpegFile(dir / "a.jpg"));
    EXPECT_FALSE(YKIsJpegFile(dir / "b.jpg"));
    EXPECT_FALSE(YKIsJpegFile(dir / "missing.jpg"));

    std::string error;
    const auto first = YKReadJpegFile(dir / "a.jpg", 0, &error);
    ASSERT_TRUE(first) << error;
    // With the earlier bitmap passed in and the file unchanged, the very same object must come
    // back; the comparison is of pointers, not pixels.
    EXPECT_EQ(YKReadJpegFile(dir / "a.jpg", 0, &error, first), first);
    EXPECT_EQ(YKReadJpegFile(dir / "missing.jpg", 0, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(YKReadJpegFile(dir, 0, &error), nullptr);
    fs::remove_all(dir);
}

// Decoding straight to a wanted size resizes the rows while they are decoded: the picture must be the one a
// bilinear resize of the decoder's whole (scaled, upright) picture gives, for turned files, CMYK files, and sizes
// the decoder's own scaling reaches exactly, comes near or does not reach.
TEST(YKJpegDecoder, FittedFilesAreTheWholePictureResized) {
    TestFolder folder("velora-jpeg-fit");
    // Odd sides make the decoder's own scales round up: an eighth of 403 x 301 is 51 x 38, the
    // size one of the cases asks for.
    const auto jpeg = jpegBytes(*detailedPicture(403, 301));
    struct Case {
        std::vector<uint8_t> bytes;
        CGSize upright, wanted;
    };
    const std::vector<Case> cases = {
        {jpeg, {403, 301}, {403, 301}},                             // nothing to do
        {jpeg, {403, 301}, {300, 224}},                             // resized from the full size
        {jpeg, {403, 301}, {180, 134}},                             // the decoder's half size, resized
        {jpeg, {403, 301}, {51, 38}},                               // exactly the decoder's eighth
        {jpeg, {403, 301}, {403, 40}},                              // one axis only
        {withOrientation(jpeg, 6, false), {301, 403}, {150, 200}}, // turned: the wanted size is upright
        {withOrientation(jpeg, 3, true), {403, 301}, {250, 187}},
        {cmykJpeg(90, 70, {255, 0, 255, 255}), {90, 70}, {61, 47}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        const Case& c = cases[i];
        const fs::path file = folder.path() / ("p" + std::to_string(i) + ".jpg");
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                    std::streamsize(c.bytes.size()));
        CGSize askedFor;
        std::string error;
        const auto fitted = YKReadJpegFileFitted(
            file, [&](CGSize full) { return askedFor = full, c.wanted; }, &error);
        ASSERT_TRUE(fitted) << error;
        // For orientation 6 the callback must be given 301 x 403, the size after turning, since
        // the wanted size is meant upright as well.
        EXPECT_EQ(askedFor, c.upright);
        ASSERT_EQ(fitted->pixelsWide(), int(c.wanted.width));
        ASSERT_EQ(fitted->pixelsHigh(), int(c.wanted.height));

        // The decoder's picture at the same scale (the smallest one covering the wanted size), resized whole.
        const auto whole = YKDecodeJpeg(c.bytes.data(), c.bytes.size(),
                                        unsigned(std::max(c.wanted.width, c.wanted.height)), &error);
        ASSERT_TRUE(whole) << error;
        cv::Mat expected;
        // For 180 x 134 the maximum side of 180 selects the half, 202 x 151, which is then
        // resized. Starting from another scale would give different pixels and make the comparison
        // meaningless.
        cv::resize(YKBitmapAsMat(*whole), expected, cv::Size(int(c.wanted.width), int(c.wanted.height)), 0, 0,
                   cv::INTER_LINEAR);
        cv::Mat difference;
        cv::absdiff(YKBitmapAsMat(*fitted), expected, difference);
        const cv::Scalar mean = cv::mean(difference);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_LE(mean[channel], 0.5) << "channel " << channel;
        double worst = 0;
        // minMaxLoc works on a single channel, so the four are laid out as one. The mean above
        // catches a slight shift of the whole picture, this maximum a single bad pixel or row.
        cv::minMaxLoc(difference.reshape(1), nullptr, &worst);
        EXPECT_LE(worst, 3);
    }

    // A size nothing can be made of is refused with a reason, not decoded.
    const fs::path file = folder.path() / "p0.jpg";
    // p0.jpg is the 403 x 301 file of the first case, so 404 would mean enlarging it. NAN compares
    // false with any number, so a check that looks just for sizes out of range would let it
    // through.
    for (const CGSize wanted : {CGSize{0, 10}, CGSize{404, 301}, CGSize{10, NAN}}) {
        std::string error;
        EXPECT_EQ(YKReadJpegFileFitted(file, [&](CGSize) { return wanted; }, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
