/*
 * Checks how pictures become 32-bit bitmaps with alpha first and colours not multiplied by it, and
 * how they are scaled, reused and turned to grey on the way. The helpers build bitmaps with known
 * pixels, and results are read back byte by byte. The last test writes real files and holds the
 * direct file reader against the general path of loading an image and then converting it.
 */
#include "NSException.h"
#include "NSImage+YKBase.h"
#include "YKImageTool.h"
#include "YKPictureFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

using Pixel = std::array<uint8_t, 4>;

// Returns the bytes as they are stored, so for converted bitmaps the order is A R G B. The offset
// of 4 * x is right only for 32-bit pixels.
Pixel at(const NSBitmapImageRep& rep, int x, int y) {
    const uint8_t* p = rep.rowAt(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// One pixel in premultiplied R G B A (alpha last), the layout a drawing context produces.
std::shared_ptr<NSBitmapImageRep> premultipliedPixel(Pixel rgba) {
    auto rep = std::make_shared<NSBitmapImageRep>(1, 1, 8, 4, true, false, NSCalibratedRGBColorSpace, 0);
    std::memcpy(rep->bitmapData(), rgba.data(), 4);
    return rep;
}

// 200 × 100 opaque RGB: columns 0-49 red, 50-149 green, 150-199 blue.
std::shared_ptr<NSImage> stripes() {
    auto rep = std::make_shared<NSBitmapImageRep>(200, 100, 8, 3, false, false, NSCalibratedRGBColorSpace, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            rep->rowAt(y)[3 * x + (x < 50 ? 0 : x < 150 ? 1 : 2)] = 255;
    return NSImage::imageWithBitmap(rep);
}

// These are in the A R G B order of the results, not in the R G B order in which the stripes are
// written.
constexpr Pixel kRed{255, 255, 0, 0}, kGreen{255, 0, 255, 0}, kBlue{255, 0, 0, 255}, kClear{0, 0, 0, 0};

} // namespace

TEST(YKImageTool, PixelConversions) {
    const struct {
        // The tool divides the colours by alpha and cuts the result: 32 × 255 / 64 = 127.5 gives
        // 127. The category only moves alpha to the front and leaves the colours multiplied,
        // except that a fully transparent pixel becomes opaque black.
        Pixel premultipliedIn, toolOut, categoryOut;
    } cases[] = {
        {{128, 0, 0, 128}, {128, 255, 0, 0}, {128, 128, 0, 0}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {255, 0, 0, 0}},
        {{10, 20, 30, 255}, {255, 10, 20, 30}, {255, 10, 20, 30}},
        {{64, 32, 16, 64}, {64, 255, 127, 63}, {64, 64, 32, 16}},
    };
    for (const auto& c : cases) {
        const auto rep = premultipliedPixel(c.premultipliedIn);
        EXPECT_EQ(at(*YKImageTool::repFromRep(rep), 0, 0), c.toolOut);
        EXPECT_EQ(at(*ykGetBitmapRep(*NSImage::imageWithBitmap(rep)), 0, 0), c.categoryOut);
    }
}

TEST(YKImageTool, SizesAndRowLengths) {
    const auto image = stripes();
    const struct {
        CGSize request;
        int width, height;
        // Rows are padded to a multiple of 16 bytes: 10 pixels need 40 and get 48, 17 need 68 and
        // get 80, while 4 need exactly 16. Fractions in the requested size are cut off.
        size_t rowBytes;
    } cases[] = {{{10, 5}, 10, 5, 48}, {{4, 4}, 4, 4, 16}, {{10.9, 3.99}, 10, 3, 48}, {{17, 1}, 17, 1, 80}};
    for (const auto& c : cases) {
        const auto rep = YKImageTool::repFromImage(*image, c.request, 0);
        EXPECT_EQ(rep->pixelsWide(), c.width);
        EXPECT_EQ(rep->pixelsHigh(), c.height);
        EXPECT_EQ(rep->bytesPerRow(), c.rowBytes);
        EXPECT_EQ(rep->bitmapFormat(), NSAlphaFirstBitmapFormat | NSAlphaNonpremultipliedBitmapFormat);
    }
    EXPECT_THROW(YKImageTool::repFromImage(*image, CGSize{0, 10}, 0), NSException);
}

TEST(YKImageTool, MaximumSizes) {
    const struct {
        double w, h;
        unsigned max;
        // The longer side is brought to max and the other keeps the ratio. It stays a fraction, as
        // in 1365.33 for 6000 × 4000, but does not fall below 1.
        CGSize expected;
    } cases[] = {{1024, 768, 512, {512, 384}},
                 {512, 300, 512, {512, 300}},
                 {300, 512, 512, {300, 512}},
                 {768, 1024, 512, {384, 512}},
                 {6000, 4000, 2048, {2048, 4000.0 / 6000.0 * 2048}},
                 // Thinner than one pixel once scaled: one pixel across.
                 {100000, 10, 4096, {4096, 1}},
                 {20, 9000, 128, {1, 128}}};
    for (const auto& c : cases)
        EXPECT_EQ(YKImageTool::sizeForMaxSize(c.w, c.h, c.max), c.expected) << c.w << "x" << c.h;
    // 20 × 128 / 6000 is about 0.43, which would leave a bitmap without rows if the lower limit of
    // one pixel were not applied here too.
    const auto thin = YKImageTool::repFromRep(NSBitmapImageRep::alphaFirstBitmap(6000, 20), 128);
    EXPECT_EQ(thin->pixelsWide(), 128);
    EXPECT_EQ(thin->pixelsHigh(), 1);
    auto rep = std::make_shared<NSBitmapImageRep>(1024, 768, 8, 3, false, false, NSCalibratedRGBColorSpace, 0);
    const auto small = YKImageTool::repFromRep(rep, 512);
    EXPECT_EQ(small->pixelsWide(), 512);
    EXPECT_EQ(small->pixelsHigh(), 384);
    const auto thumbnail = yk_thumbnailWithMaxSize(*NSImage::imageWithBitmap(rep), 256);
    EXPECT_EQ(thumbnail->size(), (CGSize{256, 192}));
}

TEST(YKImageTool, ScalingOperationsOnAWidePicture) {
    const auto image = stripes(); // 200 × 100 into 100 × 100
    // Cover: scale 1 (the height ratio), the middle 100 columns: all green.
    const auto cover = YKImageTool::repFromImage(*image, {100, 100}, YKImageScalingCover);
    for (int x : {0, 50, 99})
        for (int y : {0, 99})
            EXPECT_EQ(at(*cover, x, y), kGreen) << x << "," << y;
    // Fit: scale 0.5, transparent bands of 25 rows above and below.
    const auto fit = YKImageTool::repFromImage(*image, {100, 100}, YKImageScalingFit);
    EXPECT_EQ(at(*fit, 50, 0), kClear);
    EXPECT_EQ(at(*fit, 50, 24), kClear);
    EXPECT_EQ(at(*fit, 50, 25), kGreen);
    EXPECT_EQ(at(*fit, 50, 74), kGreen);
    EXPECT_EQ(at(*fit, 50, 75), kClear);
    // At half width red covers columns 0-24, green 25-74 and blue 75-99. The probes at 5 and 95
    // keep clear of the borders, where scaling may blend two colours. The stretched picture below
    // has the same columns.
    EXPECT_EQ(at(*fit, 5, 50), kRed);
    EXPECT_EQ(at(*fit, 95, 50), kBlue);
    // The category's conversion turns the same bands opaque black.
    EXPECT_EQ(at(*ykGetBitmapRepOfSize(*image, {100, 100}, YKImageScalingFit), 50, 0), (Pixel{255, 0, 0, 0}));
    // Stretch (and every unknown operation): the whole picture squeezed horizontally.
    for (int op : {0, 3, -1}) {
        const auto stretch = YKImageTool::repFromImage(*image, {100, 100}, op);
        EXPECT_EQ(at(*stretch, 5, 0), kRed) << op;
        EXPECT_EQ(at(*stretch, 50, 99), kGreen) << op;
        EXPECT_EQ(at(*stretch, 95, 50), kBlue) << op;
    }
    // A tall destination: cover crops left and right of a 2:1 picture into 1:2.
    const auto tall = YKImageTool::repFromImage(*image, {50, 100}, YKImageScalingCover);
    // The scale is again 1, from the height, so the middle 50 columns, 75-124 of the source,
    // remain, and they are all green.
    EXPECT_EQ(at(*tall, 0, 0), kGreen);
    EXPECT_EQ(at(*tall, 49, 99), kGreen);
}

TEST(YKImageTool, ReusesAGivenBitmapOfTheRightSize) {
    const auto image = stripes();
    auto reuse = NSBitmapImageRep::alphaFirstBitmap(99, 50);
    // Filled with a value that the result does not contain, so anything left unwritten would show.
    std::memset(reuse->bitmapData(), 0x5A, reuse->byteCount());
    const auto out = YKImageTool::repFromImage(*image, {99, 50}, 0, reuse);
    // Compares the pointers: the caller's own bitmap must come back, not an equal copy.
    EXPECT_EQ(out, reuse);
    EXPECT_EQ(at(*out, 98, 49), kBlue);
    // 99 pixels take 396 bytes of a 400-byte row, so this is the first padding byte.
    EXPECT_EQ(out->rowAt(0)[396], 0); // row padding cleared
    // One row more than the given bitmap has is enough for it to be refused and a new one made.
    EXPECT_NE(YKImageTool::repFromImage(*image, {99, 51}, 0, reuse), reuse);
}

TEST(YKImageTool, GreyConversion) {
    auto argb = NSBitmapImageRep::alphaFirstBitmap(2, 2);
    // The bytes are A R G B. A plain average of the colours would be 150, so the expected 140
    // shows that the channels are weighted.
    const uint8_t px[] = {255, 100, 150, 200};
    std::memcpy(argb->rowAt(1) + 4, px, 4);
    const auto grey = YKImageTool::bwRepFromRep(*argb);
    EXPECT_EQ(grey->bytesPerRow(), 2u);
    EXPECT_EQ(grey->samplesPerPixel(), 1);
    EXPECT_EQ(grey->colorSpaceName(), NSCalibratedWhiteColorSpace);
    EXPECT_EQ(grey->rowAt(1)[1], 140);
    EXPECT_EQ(grey->rowAt(0)[0], 0);

    // Float pixels: values outside 0…1 clamp, and padded rows are followed.
    NSBitmapImageRep floats(2, 2, 32, 4, true, false, NSCalibratedRGBColorSpace, NSFloatingPointSamplesBitmapFormat,
                            64);
    // Two pixels of four floats fill 32 bytes of each 64-byte row, so a reader that ignored the
    // row length would take padding for the second row. Alpha comes last here.
    const float row0[] = {2, 2, 2, 1, -1, -1, -1, 1};
    const float row1[] = {0.5f, 0.5f, 0.5f, 1, 1, 0, 0, 1};
    std::memcpy(floats.rowAt(0), row0, sizeof row0);
    std::memcpy(floats.rowAt(1), row1, sizeof row1);
    const auto g = YKImageTool::bwRepFromRep(floats);
    EXPECT_EQ(g->rowAt(0)[0], 255);
    EXPECT_EQ(g->rowAt(0)[1], 0);
    // 0.5 × 255 = 127.5 is cut to 127. Pure red gives 76, about 0.3 of 255, which is the weight of
    // that channel.
    EXPECT_EQ(g->rowAt(1)[0], 127);
    EXPECT_EQ(g->rowAt(1)[1], 76);

    NSBitmapImageRep rgb(2, 2, 8, 3, false, false, NSCalibratedRGBColorSpace, 0);
    // Caught by hand because the exception's name is checked as well as its type.
    try {
        YKImageTool::bwRepFromRep(rgb);
        FAIL() << "24-bit pixels were accepted";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Unsupported format");
    }
}

TEST(YKImageTool, RepresentationsAndMissingOnes) {
    NSImage image(CGSize{64, 64});
    EXPECT_EQ(yk_biggestRepresentation(image), nullptr);
    EXPECT_EQ(ykGetCIImage(image), nullptr);
    try {
        YKImageTool::repFromImage(image);
        FAIL() << "an image without representations was converted";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Could not find best representation");
    }
    auto square = std::make_shared<NSBitmapImageRep>(64, 64, 8, 3, false, false, NSCalibratedRGBColorSpace, 0);
    auto wide = std::make_shared<NSBitmapImageRep>(128, 32, 8, 3, false, false, NSCalibratedRGBColorSpace, 0);
    // Both representations hold 4096 pixels, so neither is bigger by area. The square one, added
    // first, is expected, and the pixel size and the filter image follow the same choice.
    image.addRepresentation(square);
    image.addRepresentation(wide);
    EXPECT_EQ(yk_biggestRepresentation(image), square);
    EXPECT_EQ(yk_pixelsSize(image), (CGSize{64, 64}));
    const auto ci = ykGetCIImage(image);
    ASSERT_TRUE(ci);
    EXPECT_EQ(ci->extent(), CGRectMake(0, 0, 64, 64));
}

namespace {

// The importer's read of a file against the general path (the image read from the file, then repFromImage).
TEST(YKImageToolPictureFiles, ImportedFilesHaveTheSizeAndPicturesOfTheGeneralPath) {
    // The process id keeps test runs that overlap out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("velora-import-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    auto rep = std::make_shared<NSBitmapImageRep>(403, 301, 8, 3, false, false, NSCalibratedRGBColorSpace, 0);
    // A gradient with its channels 60 apart, so that a shifted picture or swapped channels would
    // raise the difference measured below. Sums above 255 wrap round in the conversion to uint8_t.
    for (int y = 0; y < 301; ++y)
        for (int x = 0; x < 403 * 3; ++x)
            rep->rowAt(y)[x] = uint8_t(x / 6 + (x % 3) * 60 + y / 3);
    ASSERT_TRUE(YKWritePictureFile(*rep, folder / "p.jpg", {"jpeg", "", 0.95, 0}));
    ASSERT_TRUE(YKWritePictureFile(*rep, folder / "p.png"));

    // 4096 is more than the picture needs, 403 is exactly its width, and 200 and 99 call for a
    // reduction.
    for (const char* name : {"p.jpg", "p.png"})
        for (const unsigned maxSize : {4096u, 403u, 200u, 99u}) {
            SCOPED_TRACE(testing::Message() << name << " at " << maxSize);
            const auto general = YKImageTool::repFromImage(*NSImage::imageWithContentsOfFile(folder / name), maxSize);
            std::string error;
            const auto imported = YKImageTool::repFromPictureFile(folder / name, maxSize, &error);
            ASSERT_TRUE(imported) << error;
            // The sizes have to agree before the comparison, which walks both bitmaps with the
            // general one's bounds.
            ASSERT_EQ(imported->pixelsWide(), general->pixelsWide());
            ASSERT_EQ(imported->pixelsHigh(), general->pixelsHigh());
            EXPECT_TRUE(imported->hasLayout(general->pixelsWide(), general->pixelsHigh(), 8, 4,
                                            general->bitmapFormat(), general->bytesPerRow()));
            // The decoder's own scaling filters a little differently from the resize; the picture is the same.
            double difference = 0;
            // Only the bytes of real pixels are compared, and padding is left out. The sum is then
            // averaged over all samples, alpha included, and must stay below 3 of 255 levels.
            for (int y = 0; y < general->pixelsHigh(); ++y)
                for (int x = 0; x < general->pixelsWide() * 4; ++x)
                    difference += std::abs(int(imported->rowAt(y)[x]) - int(general->rowAt(y)[x]));
            EXPECT_LT(difference / (general->pixelsWide() * general->pixelsHigh() * 4.0), 3.0);
        }

    std::string error;
    // A file that cannot be read gives null and a message, where the general conversion raises an
    // exception for an image it cannot use.
    EXPECT_EQ(YKImageTool::repFromPictureFile(folder / "missing.jpg", 4096, &error), nullptr);
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(folder);
}

} // namespace
