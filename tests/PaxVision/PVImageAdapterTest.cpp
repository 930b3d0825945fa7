/*
 * Checks the geometry and ownership side of PVImageAdapter: row lengths, refused layouts,
 * rectangle handling, views, casts and raw output. Most tests start from numberedGrey, whose
 * values encode row and column, and read results with at, so a wrong offset shows up as a wrong
 * number. Rectangles passed to the adapter have their origin at the lower left, while at counts
 * rows from the top. Copies own their bytes, whereas views and casts share those of the adapter
 * they came from.
 */
#include "NSException.h"
#include "PVImageAdapter.h"
#include "PVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <vector>

namespace {

/// An 8LUM adapter whose pixel (x, y) (y counted from the top row) holds 10 × y + x.
PVImageAdapterRef numberedGrey(uint64_t w, uint64_t h, uint64_t bytesPerRow = 0) {
    auto a = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(w, h, bytesPerRow, 8, 1, kPVImageFormat_8LUM);
    auto* bytes = static_cast<uint8_t*>(a->imageData());
    // Padding keeps 0xEE, so reading it as a pixel is noticeable. Pixel values are unique for
    // widths up to 10 as long as 10 * y + x stays below 238.
    std::fill(bytes, bytes + a->totalBytes(), 0xEE);
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x)
            bytes[y * a->bytesPerRow() + x] = uint8_t(10 * y + x);
    return a;
}

uint8_t at(const PVImageAdapter& a, uint64_t x, uint64_t y) {
    return static_cast<const uint8_t*>(a.imageData())[y * a.bytesPerRow() + x * a.bytesPerPixel()];
}

} // namespace

// A row length of 0 asks for packed rows, rounded up to whole bytes: (10 + 7) / 8 = 2 for ten
// one-bit pixels. A larger length than needed is kept and counts towards totalBytes.
TEST(PVImageAdapter, PackedRowsPaddingAndBitsPerPixel) {
    uint8_t buffer[256] = {};
    struct Case {
        uint64_t width, bpr, bpc, cpp, expectedRow;
    } cases[] = {
        {7, 0, 8, 4, 28},  // packed RGBA
        {10, 0, 1, 1, 2},  // a 1-bit row of 10 pixels needs two bytes
        {8, 0, 1, 1, 1},
        {5, 0, 32, 1, 20},
        {7, 32, 8, 4, 32}, // padding kept
    };
    for (const Case& c : cases) {
        auto a = PVImageAdapter::imageAdapterWithData(buffer, c.width, 3, c.bpr, c.bpc, c.cpp, kPVImageFormat_Unknown);
        EXPECT_EQ(a->bytesPerRow(), c.expectedRow) << c.width << " × " << c.bpc << " × " << c.cpp;
        EXPECT_EQ(a->totalBytes(), 3 * c.expectedRow);
        EXPECT_EQ(a->colorspace(), nullptr);
        EXPECT_FALSE(a->isPlanar());
    }
    EXPECT_EQ(PVImageFormatGetBitsPerPixel(kPVImageFormat_1BIT), 1u);
    EXPECT_EQ(PVImageFormatGetBitsPerPixel(kPVImageFormat_24RYB), 24u);
    EXPECT_EQ(PVImageFormatGetBitsPerPixel(kPVImageFormat_32BRHalf), 32u);
    EXPECT_EQ(PVImageFormatGetBitsPerPixel(kPVImageFormat_128RGBAFloat), 128u);
    // The depth is looked up from the format code alone, so a code without a known depth raises
    // instead of returning 0.
    EXPECT_EQ(PVExceptionText([] { PVImageFormatGetBitsPerPixel(kPVImageFormat_Unknown); }),
              "NSInternalInconsistencyException: 1");
    EXPECT_EQ(PVExceptionText([] { PVImageFormatGetBitsPerPixel(65); }), "NSInternalInconsistencyException: 1");
}

TEST(PVImageAdapter, RefusesLayoutsThatWouldOverrunOrOverflow) {
    uint8_t buffer[64] = {};
    // A row of 2^62 pixels at 128 bits needs 2^69 bits, and 2^62 rows of 16 bytes need 2^66 bytes.
    // Neither fits in 64 bits, and a wrapped product could pass for a small size.
    const uint64_t huge = uint64_t(1) << 62;
    // Seven 4-byte pixels need 28 bytes, one more than given. Likewise, the ten one-bit pixels
    // below need 2 bytes, not 1.
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::imageAdapterWithData(buffer, 7, 2, 27, 8, 4, kPVImageFormat_32RGBA); }),
              "NSInvalidArgumentException: bytesPerRow < packed row length");
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::imageAdapterWithData(buffer, 10, 2, 1, 1, 1, kPVImageFormat_1BIT); }),
              "NSInvalidArgumentException: bytesPerRow < packed row length");
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::imageAdapterWithData(buffer, huge, 1, 0, 32, 4, kPVImageFormat_Unknown); }),
              "NSInvalidArgumentException: width * bitsPerPixel overflows");
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::imageAdapterWithData(buffer, 4, huge, 0, 8, 4, kPVImageFormat_32RGBA); }),
              "NSInvalidArgumentException: bytesPerRow * height overflows");
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::imageAdapterWithData(buffer, 4, 4, 0, 8, 5, kPVImageFormat_Unknown); }),
              "NSInvalidArgumentException: componentsPerPixel >= 1 && componentsPerPixel <= 4");
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::imageAdapterWithData(buffer, 4, 4, 0, 1, 3, kPVImageFormat_Unknown); }),
              "NSInvalidArgumentException: bitsPerComponent != 1 || componentsPerPixel == 1");
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::imageAdapterWithData(nullptr, 4, 4, 0, 8, 1, kPVImageFormat_8LUM); }),
              "NSInvalidArgumentException: data == NULL");
    // A refused allocation raises before it asks for memory.
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::imageAdapterWithAllocatedDataForWidth(uint64_t(1) << 40, uint64_t(1) << 40, 0, 8, 1, 64); }),
              "NSInvalidArgumentException: bytesPerRow * height overflows");
}

// Flipping replaces y by image height - y - rectangle height: 10 - 1 - 3 = 6, and 10 - 6 - 3 = 1
// leads back. Columns and size stay as they are.
TEST(PVImageAdapter, FlippedRectIsItsOwnInverse) {
    auto a = numberedGrey(10, 10);
    EXPECT_EQ(a->flippedRect(CGRectMake(2, 1, 4, 3)), CGRectMake(2, 6, 4, 3));
    EXPECT_EQ(a->flippedRect(CGRectMake(2, 6, 4, 3)), CGRectMake(2, 1, 4, 3));
    EXPECT_EQ(a->bounds(), CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(a->extent(), a->bounds());
}

TEST(PVImageAdapter, CopyingRoundsTheFlippedEdges) {
    // The source rows carry 4 bytes of padding, which the copy must drop: its bytesPerRow is 3,
    // not 8.
    auto a = numberedGrey(4, 4, 8);
    // (0.4, 0.4, 2.2, 2.2) is rows 1.4 to 3.6, rounded to columns 0 to 3 and rows 1 to 4.
    auto copy = a->imageAdapterByCopyingRect(CGRectMake(0.4, 0.4, 2.2, 2.2));
    ASSERT_EQ(copy->width(), 3u);
    ASSERT_EQ(copy->height(), 3u);
    EXPECT_EQ(copy->bytesPerRow(), 3u);
    EXPECT_EQ(copy->format(), kPVImageFormat_8LUM);
    for (uint64_t y = 0; y < 3; ++y)
        for (uint64_t x = 0; x < 3; ++x)
            EXPECT_EQ(at(*copy, x, y), 10 * (y + 1) + x);
    // The copy owns its bytes: the parent may go.
    a.reset();
    EXPECT_EQ(at(*copy, 0, 0), 10);
}

TEST(PVImageAdapter, ReferencingKeepsTheParentAliveAndSharesItsBytes) {
    auto parent = numberedGrey(6, 5, 8);
    // The weak pointer observes the parent without keeping it alive, so after the reset the view
    // must be what holds it.
    std::weak_ptr<PVImageAdapter> watch = parent;
    // Lower-left (2, 1, 3, 2) is rows 2 and 3, columns 2 to 4.
    auto view = parent->imageAdapterByReferencingRect(CGRectMake(2, 1, 3, 2));
    parent.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(view->width(), 3u);
    EXPECT_EQ(view->height(), 2u);
    EXPECT_EQ(view->bytesPerRow(), 8u);
    EXPECT_EQ(at(*view, 0, 0), 22);
    EXPECT_EQ(at(*view, 2, 1), 34);
    // Byte 1 of the view is column 2 + 1 of parent row 2, so the write must appear at (3, 2) in
    // the parent.
    static_cast<uint8_t*>(view->imageData())[1] = 99;
    EXPECT_EQ(at(*watch.lock(), 3, 2), 99);
    // The temporary owner from lock is already gone, so dropping the view releases the parent.
    view.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(PVImageAdapter, RectanglesOutsideTheExtentAndOneBitImagesAreRefused) {
    auto a = numberedGrey(4, 4);
    const char* outside = "NSInvalidArgumentException: !CGRectContainsRect(self.extent, tileRect)";
    // An origin of -0.1 would round to 0 but is refused, so containment is tested before rounding.
    // The negative width is refused although the area it spans lies inside, and NaN must fail the
    // test too.
    for (CGRect r : {CGRectMake(0, 0, 5, 4), CGRectMake(-0.1, 0, 2, 2), CGRectMake(1, 1, -1, 2),
                     CGRectMake(NAN, 0, 1, 1), CGRectMake(0, 0, INFINITY, 1)}) {
        EXPECT_EQ(PVExceptionText([&] { a->imageAdapterByCopyingRect(r); }), outside);
        EXPECT_EQ(PVExceptionText([&] { a->imageAdapterByReferencingRect(r); }), outside);
    }
    uint8_t bits[8] = {};
    // Sixteen one-bit pixels take 2 bytes a row, 8 in all. Here bytesPerPixel is 0, so a column
    // offset cannot be expressed in bytes.
    auto mask = PVImageAdapter::imageAdapterWithData(bits, 16, 4, 0, 1, 1, kPVImageFormat_1BIT);
    EXPECT_EQ(PVExceptionText([&] { mask->imageAdapterByReferencingRect(CGRectMake(0, 0, 8, 2)); }),
              "NSInvalidArgumentException: bytespp == 0");
    EXPECT_EQ(PVExceptionText([&] { mask->imageAdapterByCopyingRect(CGRectMake(0, 0, 8, 2)); }),
              "NSInvalidArgumentException: bytespp == 0");
}

// A cast relabels the same bytes and names its source in imageDataSource. The component count is
// carried over, so it stays 4 even under the float luma format, and callers cannot derive it from
// the new format.
TEST(PVImageAdapter, CastingKeepsBitsPerPixel) {
    uint8_t buffer[64] = {};
    auto rgba = PVImageAdapter::imageAdapterWithData(buffer, 4, 4, 0, 8, 4, kPVImageFormat_32RGBA);
    for (int32_t format : {kPVImageFormat_32BGRA, kPVImageFormat_32LUMFloat, kPVImageFormat_32BRHalf}) {
        auto cast = rgba->imageAdapterByCastingToFormat(format);
        EXPECT_EQ(cast->format(), format);
        EXPECT_EQ(cast->imageData(), rgba->imageData());
        EXPECT_EQ(cast->imageDataSource(), rgba);
        EXPECT_EQ(cast->componentsPerPixel(), 4u);
    }
    auto lum = PVImageAdapter::imageAdapterWithData(buffer, 4, 4, 0, 8, 1, kPVImageFormat_8LUM);
    EXPECT_EQ(PVExceptionText([&] { lum->imageAdapterByCastingToFormat(kPVImageFormat_16BR); }),
              "NSInvalidArgumentException: PVImageFormatGetBitsPerPixel(fmt) != "
              "PVImageFormatGetBitsPerPixel(self.format)");
    // Looking up the depth of the unknown format raises before the depths can be compared, hence a
    // different exception from the one above.
    EXPECT_EQ(PVExceptionText([&] { lum->imageAdapterByCastingToFormat(kPVImageFormat_Unknown); }),
              "NSInternalInconsistencyException: 1");
}

// Unlike copying, which rounds to the nearest edge, this moves edges outwards, so the record can
// cover more pixels than the rectangle asked for.
TEST(PVImageAdapter, BufferRecordsMakeTheRectangleIntegralOutwards) {
    auto a = numberedGrey(8, 6, 12);
    PVImageBuffer whole = a->vImageBuffer();
    EXPECT_EQ(whole.data, a->imageData());
    EXPECT_EQ(whole.width, 8u);
    EXPECT_EQ(whole.height, 6u);
    EXPECT_EQ(whole.rowBytes, 12u);
    // (1.5, 0.5, 2, 1) flips to rows 4.5 to 5.5, made integral to rows 4 to 6 and columns 1 to 4.
    PVImageBuffer part = a->vImageBufferForRect(CGRectMake(1.5, 0.5, 2, 1));
    EXPECT_EQ(part.data, static_cast<uint8_t*>(a->imageData()) + 4 * 12 + 1);
    EXPECT_EQ(part.width, 3u);
    EXPECT_EQ(part.height, 2u);
    // Columns 6 to 8.5 pass the width of 8, and the rectangle is refused rather than clipped.
    EXPECT_EQ(PVExceptionText([&] { a->vImageBufferForRect(CGRectMake(6, 0, 2.5, 1)); }),
              "NSInvalidArgumentException: !CGRectContainsRect(self.bounds, rect)");
}

TEST(PVImageAdapter, DescriptionAndRawFile) {
    auto a = numberedGrey(3, 2, 4);
    const std::string d = a->description();
    EXPECT_NE(d.find("w: 3 h: 2 bpr: 4 bpc: 8 cpp: 1 format: 64"), std::string::npos) << d;

    const auto path = std::filesystem::temp_directory_path() / "pv_adapter_raw.bin";
    // Padding is written as well: 2 rows of 4 bytes make 8, and byte 4 is the first pixel of row
    // 1, which holds 10.
    ASSERT_TRUE(a->writeToRawFile(path));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(bytes[4], 10);
    // path is a regular file by now, so nothing can be created beneath it, and the failure comes
    // back as false instead of an exception.
    EXPECT_FALSE(a->writeToRawFile(path / "not-a-folder" / "x.bin"));
    std::filesystem::remove(path);

    // A view in the bottom-right corner: its last row ends before bytesPerRow does; the file still has the
    // full size, and nothing past the parent's bytes is read (ASan watches).
    auto parent = numberedGrey(4, 4);
    // The view starts at byte 2 * 4 + 2 = 10 of the parent's 16. Two whole rows of 4 would reach
    // byte 18, so the final 2 bytes of the file cannot be read from the image.
    auto view = parent->imageAdapterByReferencingRect(CGRectMake(2, 0, 2, 2));
    ASSERT_TRUE(view->writeToRawFile(path));
    EXPECT_EQ(std::filesystem::file_size(path), 8u);
    std::filesystem::remove(path);
}

// Copying and referencing the same rectangle must agree in size and pixels, which checks the two
// ways of rounding and addressing against each other.
TEST(PVImageAdapter, RandomRectanglesGiveTheExceptionOrStayInside) {
    std::mt19937 random(17);
    std::uniform_real_distribution<double> coordinate(-3, 20);
    for (int i = 0; i < 400; ++i) {
        const uint64_t w = random() % 9, h = random() % 9, cpp = 1 + random() % 4;
        const uint64_t bpc = (random() % 2) ? 8 : 32;
        const uint64_t bpr = w * cpp * bpc / 8 + random() % 3;
        // Exactly the bytes of the layout, so ASan reports any access past them.
        std::vector<uint8_t> bytes(std::max<uint64_t>(1, (h ? (h - 1) * bpr + w * cpp * bpc / 8 : 0)));
        auto a = PVImageAdapter::imageAdapterWithData(bytes.data(), w, h, bpr, bpc, cpp, kPVImageFormat_Unknown);
        const CGRect r = CGRectMake(coordinate(random), coordinate(random), coordinate(random), coordinate(random));
        try {
            auto copy = a->imageAdapterByCopyingRect(r);
            auto view = a->imageAdapterByReferencingRect(r);
            EXPECT_EQ(copy->width(), view->width());
            EXPECT_EQ(copy->height(), view->height());
            // Rows are compared one at a time and without padding, because the copy is packed
            // while the view keeps the parent's row length.
            const uint64_t row = view->width() * view->bytesPerPixel();
            for (uint64_t y = 0; y < view->height(); ++y)
                ASSERT_EQ(0, std::memcmp(static_cast<uint8_t*>(view->imageData()) + y * view->bytesPerRow(),
                                         static_cast<uint8_t*>(copy->imageData()) + y * copy->bytesPerRow(), row));
        } catch (const NSException& e) {
            // The layouts are valid by construction, so a rectangle outside the extent is the one
            // acceptable reason to raise.
            EXPECT_EQ(e.reason(), "!CGRectContainsRect(self.extent, tileRect)");
        }
    }
}
