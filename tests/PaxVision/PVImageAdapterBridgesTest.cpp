/*
 * Checks how PVImageAdapter exchanges pixels with Leptonica PIX images, OpenCV headers and
 * matrices, bitmaps, JPEG files, pixel buffers and CIImages. The tests fill an adapter or a
 * foreign image with known bytes, convert it, and look at format, row length and individual bytes
 * on the other side. Marker bytes in the padding show whether a copy writes past the pixels of a
 * row. Where memory is shared, the source goes out of scope before the bytes are read, so the
 * result has to keep them alive. Refused input is checked through PVExceptionText, which makes the
 * exact exception texts part of the expected behaviour.
 */
#include "CGBitmapContext.h"
#include "CIImage.h"
#include "CVPixelBuffer.h"
#include "NSBitmapImageRep+OpenCV.h"
#include "NSBitmapImageRep.h"
#include "PVImageAdapter.h"
#include "PVPixImage.h"
#include "PVTestSupport.h"
#include "YKColorSpace.h"
#include "YKPictureFile.h"
#include "YKWorkingPixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <leptonica/allheaders.h>
#include <opencv2/core.hpp>
#include <opencv2/core/types_c.h>

namespace {

// Steps by the adapter's own row length, so it works for padded rows and for views into wider
// images. There is no bounds check: tests pass an x beyond the width on purpose to read padding.
uint8_t* bytes(const PVImageAdapterRef& a, uint64_t x = 0, uint64_t y = 0) {
    return static_cast<uint8_t*>(a->imageData()) + y * a->bytesPerRow() + x * a->bytesPerPixel();
}

// Passing 0 for bpr leaves the row length to the adapter. The fill covers all bytes, padding
// included, so byte i holds i + 1 (wrapping to 0 at i = 255) and a changed padding byte can be
// recognised.
PVImageAdapterRef grey(uint64_t w, uint64_t h, uint64_t bpr = 0) {
    auto a = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(w, h, bpr, 8, 1, kPVImageFormat_8LUM);
    for (uint64_t i = 0; i < a->totalBytes(); ++i)
        bytes(a)[i] = uint8_t(i + 1);
    return a;
}

} // namespace

TEST(PVImageAdapterBridges, LeptonicaRoundTripKeepsPixelOrder) {
    auto a = grey(6, 2);
    auto pix = a->getPixImage();
    ASSERT_NE(pix, nullptr);
    EXPECT_EQ(pixGetDepth(pix->pix()), 8);
    EXPECT_EQ(pixGetXRes(pix->pix()), 150);
    const l_uint32* words = pixGetData(pix->pix());
    // Leptonica packs pixels into 32-bit words starting at the high end, so bytes 1, 2, 3, 4 must
    // read as 0x01020304 whatever the byte order of the machine.
    EXPECT_EQ(words[0], 0x01020304u);     // pixel 0 in the most significant byte
    // Six pixels fill one and a half words. The lower half of the second word is padding and is
    // masked out of the comparison.
    EXPECT_EQ(words[1] & 0xFFFF0000u, 0x05060000u);
    auto back = grey(6, 2);
    // grey fills every adapter of this size with the same pattern, so without clearing it the
    // comparison below would pass even if nothing were copied.
    std::memset(back->imageData(), 0, back->totalBytes());
    ASSERT_TRUE(back->readFromPix(pix->pix()));
    EXPECT_EQ(0, std::memcmp(back->imageData(), a->imageData(), 12));

    // A view inside a wider image: the PIX's padding (two bytes of the second word) must not reach its neighbours.
    auto wide = grey(10, 2);
    std::memset(wide->imageData(), 0xEE, wide->totalBytes());
    auto view = wide->imageAdapterByReferencingRect(CGRectMake(0, 0, 6, 2));
    ASSERT_TRUE(view->readFromPix(pix->pix()));
    // Pixel 5 is the last one inside the view and gets the copied value 6; pixels 6 and 7 belong
    // to the wide image alone and must keep their marker.
    EXPECT_EQ(*bytes(wide, 5, 0), 6);
    EXPECT_EQ(*bytes(wide, 6, 0), 0xEE);
    EXPECT_EQ(*bytes(wide, 7, 1), 0xEE);

    // An adapter 5 pixels wide cannot take a PIX 6 pixels wide: sizes have to match, and nothing
    // is cropped.
    EXPECT_EQ(PVExceptionText([&] { grey(5, 2)->readFromPix(pix->pix()); }), "NSInvalidArgumentException: 1");
    auto rgba = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(2, 2, 0, 8, 4, kPVImageFormat_32RGBA);
    EXPECT_EQ(PVExceptionText([&] { rgba->getPixImage(); }), "NSInvalidArgumentException: 1");
    EXPECT_EQ(PVExceptionText([] { PVPixImage(nullptr); }), "NSInvalidArgumentException: pix == NULL");
}

TEST(PVImageAdapterBridges, ImagesFromPixKeepWordRows) {
    Pix* pix = pixCreate(10, 3, 8);
    pixSetPixel(pix, 9, 2, 77);
    PVPixImage owner(pix);
    auto image = PVImageAdapter::createImageWithPix(pix);
    // Ten 8-bit pixels need 10 bytes, which a PIX row rounds up to three whole 32-bit words, or 12
    // bytes.
    EXPECT_EQ(image->bytesPerRow(), 12u);
    EXPECT_EQ(image->pixelsWide(), 10);
    // The last pixel of the last row is the one to check, since a wrong row length or byte order
    // would move it.
    EXPECT_EQ(image->rowAt(2)[9], 77);

    Pix* bits = pixCreate(10, 2, 1);
    pixSetPixel(bits, 0, 0, 1);
    pixSetPixel(bits, 9, 1, 1);
    PVPixImage bitsOwner(bits);
    auto mask = PVImageAdapter::createImageMaskWithPix(bits);
    // Each bit becomes a whole byte in the mask: 255 for a set bit and 0 for a clear one.
    EXPECT_EQ(mask->rowAt(0)[0], 255);
    EXPECT_EQ(mask->rowAt(0)[1], 0);
    EXPECT_EQ(mask->rowAt(1)[9], 255);

    // A 1-bit adapter takes the PIX's bytes in pixel order: ceil(10 / 8) = 2 bytes a row.
    uint8_t row[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    auto adapter = PVImageAdapter::imageAdapterWithData(row, 10, 1, 4, 1, 1, kPVImageFormat_1BIT);
    Pix* one = pixCreate(10, 1, 1);
    PVPixImage oneOwner(one);
    pixSetPixel(one, 0, 0, 1);
    pixSetPixel(one, 8, 0, 1);
    adapter->readFromPix(one);
    // Pixels 0 and 8 are the leading bits of the first and second byte, so both bytes become 0x80.
    EXPECT_EQ(row[0], 0x80);
    EXPECT_EQ(row[1], 0x80);
    // The adapter's rows are 4 bytes long, yet only the 2 bytes that hold pixels are written.
    EXPECT_EQ(row[2], 0xEE);

    Pix* deep = pixCreate(2, 2, 32);
    PVPixImage deepOwner(deep);
    // A null PIX and an unsupported depth share one condition, so a 32-bit image is reported with
    // the text that also mentions NULL. The mask version accepts depths 1 and 8.
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::createImageWithPix(deep); }),
              "NSInvalidArgumentException: pix == NULL || (pix->d != 8)");
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::createImageMaskWithPix(nullptr); }),
              "NSInvalidArgumentException: pix == NULL || (pix->d != 1 && pix->d != 8)");
}

TEST(PVImageAdapterBridges, OpenCVHeadersShareTheBytes) {
    // A padded float adapter: the header's row step is the adapter's.
    auto floats = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(3, 2, 16, 32, 1, kPVImageFormat_32LUMFloat);
    IplImage header;
    ASSERT_TRUE(floats->getSharedIplImage(&header));
    EXPECT_EQ(header.depth, IPL_DEPTH_32F);
    // Three floats take 12 bytes, so a step of 16 shows that the padding is carried into the
    // header.
    EXPECT_EQ(header.widthStep, 16);
    EXPECT_EQ(header.imageData, floats->imageData());

    auto back = PVImageAdapter::imageAdapterWithIplImage(&header, kPVImageFormat_32LUMFloat);
    EXPECT_EQ(back->bytesPerRow(), 16u);
    EXPECT_EQ(back->bitsPerComponent(), 32u);

    auto rgb = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(3, 2, 0, 8, 3, kPVImageFormat_24RGB);
    IplImage untouched;
    // Filling the header with a pattern makes it visible whether a refused call has already
    // written to it. Byte 8 is where the channel count starts.
    std::memset(&untouched, 0x5A, sizeof untouched);
    EXPECT_EQ(PVExceptionText([&] { rgb->getSharedIplImage(&untouched); }), "NSInvalidArgumentException: 1");
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&untouched)[8], 0x5A);

    // The matrix's bytes stay alive with the adapter.
    PVImageAdapterRef fromMat;
    {
        // The matrix leaves scope before the adapter is read, so the adapter has to hold a
        // reference of its own to the pixels.
        cv::Mat mat(4, 5, CV_8UC4, cv::Scalar(1, 2, 3, 4));
        fromMat = PVImageAdapter::imageAdapterWithCVMat(&mat, kPVImageFormat_32RGBA);
    }
    EXPECT_EQ(fromMat->bytesPerRow(), 20u);
    EXPECT_EQ(bytes(fromMat, 4, 3)[2], 3);
    // cv::Mat takes the row first, so at(3, 4) is the pixel that bytes reaches with x = 4, y = 3.
    EXPECT_EQ(fromMat->cvMat().at<cv::Vec4b>(3, 4)[3], 4);

    cv::Mat greyMat(2, 7, CV_8UC1, cv::Scalar(9));
    IplImage greyHeader = cvIplImage(greyMat);
    // The source rows are 7 bytes long and the target rows 8, so the copy must go row by row.
    // Padding byte 7 of row 1 has index 15 and keeps grey's value 16.
    auto target = grey(7, 2, 8);
    EXPECT_TRUE(target->readFromIplImage(&greyHeader));
    EXPECT_EQ(*bytes(target, 6, 1), 9);
    EXPECT_EQ(*bytes(target, 7, 1), 16); // padding untouched
    EXPECT_EQ(PVExceptionText([&] { grey(6, 2)->readFromIplImage(&greyHeader); }), "NSInvalidArgumentException: 1");

    // Doubles have 64 bits per component, which is none of the accepted depths 8, 16 and 32.
    cv::Mat doubles(2, 2, CV_64F);
    IplImage doubleHeader = cvIplImage(doubles);
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::imageAdapterWithIplImage(&doubleHeader, 0); }),
              "NSInvalidArgumentException: bpc != 8 && bpc != 16 && bpc != 32");
    EXPECT_EQ(PVExceptionText([] { PVImageAdapter::imageAdapterWithIplImage(nullptr, 0); }),
              "NSInvalidArgumentException: im == ((void*)0)");
    EXPECT_EQ(PVExceptionText([] { PVImageAdapter::imageAdapterWithCVMat(nullptr, 0); }),
              "NSInvalidArgumentException: mat == __null");

    NSBitmapImageRep rep(5, 3, 8, 1, false, false, NSCalibratedWhiteColorSpace, 0, 5);
    IplImage repHeader;
    ASSERT_TRUE(yk_getSharedIplImage(rep, &repHeader));
    EXPECT_EQ(repHeader.imageData, reinterpret_cast<char*>(rep.bitmapData()));
    // A bitmap whose rows are longer than its pixels is refused here, unlike a padded adapter,
    // whose step goes into the header.
    NSBitmapImageRep padded(5, 3, 8, 1, false, false, NSCalibratedWhiteColorSpace, 0, 8);
    EXPECT_EQ(PVExceptionText([&] { yk_getSharedIplImage(padded, &repHeader); }), "NSInvalidArgumentException: 1");
}

TEST(PVImageAdapterBridges, BitmapsInAndOut) {
    PVImageAdapterRef adapter;
    {
        auto rep = std::make_shared<NSBitmapImageRep>(3, 2, 8, 4, true, false, NSCalibratedRGBColorSpace, 0);
        rep->bitmapData()[0] = 42;
        // The local rep ends with this block, so reading 42 afterwards requires the adapter to
        // keep the bitmap alive.
        adapter = PVImageAdapter::imageAdapterWithBitmapImageRep(rep);
    }
    EXPECT_EQ(adapter->format(), kPVImageFormat_32RGBA);
    EXPECT_EQ(*bytes(adapter), 42); // the bitmap is the data source
    EXPECT_EQ(adapter->colorspace(), YKColorSpace::genericRGBColorSpace());
    // Grey with alpha, two samples per pixel, has no adapter format and is refused.
    auto twoSamples = std::make_shared<NSBitmapImageRep>(3, 2, 8, 2, true, false, NSCalibratedWhiteColorSpace, 0);
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::imageAdapterWithBitmapImageRep(twoSamples); }),
              "NSInvalidArgumentException: 1");

    std::vector<float> floats(6);
    // The format follows from the component and pixel sizes: one 32-bit component in 32 bits is
    // float luminance, while 8-bit components in 32 bits are RGBA. Both fit the 12-byte rows, as 3
    // pixels take 4 bytes each.
    CGBitmapContext context{floats.data(), 3, 2, 12, 32, 32, nullptr};
    EXPECT_EQ(PVImageAdapter::imageAdapterWithBitmapContext(context)->format(), kPVImageFormat_32LUMFloat);
    context = {floats.data(), 3, 2, 12, 8, 32, nullptr};
    EXPECT_EQ(PVImageAdapter::imageAdapterWithBitmapContext(context)->format(), kPVImageFormat_32RGBA);
    context.bitsPerPixel = 24;
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::imageAdapterWithBitmapContext(context); }),
              "NSInvalidArgumentException: 1");
    // The pixel size is still the unsupported 24, so this message also shows that the data pointer
    // is checked before the format.
    context.data = nullptr;
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::imageAdapterWithBitmapContext(context); }),
              "NSInvalidArgumentException: data == NULL");

    // Chroma pairs come out as red and green, whatever "sharedData" asks.
    auto chroma = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(2, 1, 0, 8, 2, kPVImageFormat_16BR);
    const uint8_t pairs[4] = {10, 20, 30, 40};
    std::memcpy(chroma->imageData(), pairs, 4);
    PVImageOptions shared;
    shared.sharedData = true;
    auto image = chroma->createCGImageWithOptions(shared);
    EXPECT_EQ(image->samplesPerPixel(), 4);
    // Each two-byte pair widens to four bytes, with blue 0 and alpha 255 filled in: (10, 20)
    // becomes 10, 20, 0, 255. The bitmap therefore cannot use the adapter's own bytes.
    EXPECT_EQ(std::vector<uint8_t>(image->bitmapData(), image->bitmapData() + 8),
              (std::vector<uint8_t>{10, 20, 0, 255, 30, 40, 0, 255}));

    // Blue-first pixels keep their colours in the bitmap.
    auto bgra = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(1, 1, 0, 8, 4, kPVImageFormat_32BGRA);
    const uint8_t pixel[4] = {1, 2, 3, 255};
    std::memcpy(bgra->imageData(), pixel, 4);
    auto bgraImage = bgra->createCGImage();
    // The stored order is blue 1, green 2, red 3; the bitmap puts red first, so the outer two
    // components trade places.
    EXPECT_EQ(bgraImage->bitmapData()[0], 3);
    EXPECT_EQ(bgraImage->bitmapData()[2], 1);

    auto floatAdapter = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(1, 1, 0, 32, 1, kPVImageFormat_32LUMFloat);
    EXPECT_EQ(PVExceptionText([&] { floatAdapter->createCGImage(); }), "Not implemented: 1");
    EXPECT_EQ(grey(2, 2)->bitmapInfo(), 0u);
    EXPECT_EQ(PVExceptionText([&] { bgra->bitmapInfo(); }), "NSInvalidArgumentException: 1");

    const auto jpeg = std::filesystem::temp_directory_path() / "pv_adapter_bridge.jpg";
    EXPECT_TRUE(grey(16, 8)->writeJPEGWithFileURL(jpeg));
    EXPECT_GT(std::filesystem::file_size(jpeg), 0u);
    std::filesystem::remove(jpeg);
    // The file was just removed, so no folder exists at this path. A failed write is reported as
    // false, not as an exception.
    EXPECT_FALSE(grey(16, 8)->writeJPEGWithFileURL(jpeg / "missing-folder" / "x.jpg"));
}

TEST(PVImageAdapterBridges, BitmapsAndJpegFilesKeepTheAdaptersColours) {
    // Half of full light, stored linearly, reads 188 on the sRGB curve of the generic spaces.
    const uint8_t half = 128;
    // 128 / 255 is about 0.502, which the sRGB curve lifts to about 0.737; times 255 that rounds
    // to 188.
    const auto encoded = uint8_t(std::lround(YKLinearToSRGB(half / 255.0f) * 255));
    ASSERT_EQ(encoded, 188);
    struct Case {
        const char* what;
        CGColorSpaceRef space;
        uint8_t expected;
    };
    // Only linear pixels need encoding. Generic ones are on the curve already, and pixels without
    // a colour space pass through unchanged.
    const Case cases[] = {
        {"linear", YKColorSpace::linearRGBColorSpace(), encoded},
        {"generic", YKColorSpace::genericRGBColorSpace(), half},
        {"none", nullptr, half},
    };
    for (const auto& c : cases) {
        auto rgba = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(16, 8, 0, 8, 4, kPVImageFormat_32RGBA);
        for (uint64_t i = 0; i < rgba->totalBytes(); i += 4) {
            const uint8_t pixel[4] = {half, half, half, 255};
            std::memcpy(bytes(rgba) + i, pixel, 4);
        }
        rgba->setColorspace(c.space);
        const auto image = rgba->createCGImage();
        EXPECT_EQ(image->bitmapData()[0], c.expected) << c.what;
        EXPECT_EQ(image->bitmapData()[3], 255) << c.what;
        EXPECT_EQ(*bytes(rgba), half) << c.what << ": the adapter's own pixels stay";

        auto lum = grey(16, 8);
        std::memset(lum->imageData(), half, lum->totalBytes());
        // A one-component adapter gets the grey counterpart of the generic space; the linear space
        // and nullptr are used for both kinds of adapter.
        lum->setColorspace(c.space == YKColorSpace::genericRGBColorSpace() ? YKColorSpace::genericGrayColorSpace()
                                                                            : c.space);
        EXPECT_EQ(lum->createCGImage()->bitmapData()[0], c.expected) << c.what;

        const auto jpeg = std::filesystem::temp_directory_path() / "pv_adapter_colours.jpg";
        ASSERT_TRUE(rgba->writeJPEGWithFileURL(jpeg)) << c.what;
        const auto read = YKReadPictureFile(jpeg);
        // The file is removed before the next ASSERT, because a failing ASSERT leaves the test at
        // once and would leave the file behind.
        std::filesystem::remove(jpeg);
        ASSERT_TRUE(read) << c.what;
        // The reader decides the order of the samples, so the red offset is taken from the
        // bitmap's layout. The tolerance of 2 allows for JPEG loss.
        const YKPixelLayout layout = YKPixelLayoutForBitmap(*read);
        EXPECT_NEAR(read->bitmapData()[layout.r], c.expected, 2) << c.what;
    }
}

TEST(PVImageAdapterBridges, PixelBuffersInAndOut) {
    struct Case {
        uint32_t type;
        int32_t format;
        uint64_t bpc, cpp;
    } chunky[] = {{kCVPixelFormatType_32RGBA, kPVImageFormat_32RGBA, 8, 4},
                  {kCVPixelFormatType_32BGRA, kPVImageFormat_32BGRA, 8, 4},
                  {kCVPixelFormatType_OneComponent16Half, kPVImageFormat_16LUMHalf, 16, 1}};
    for (const Case& c : chunky) {
        auto buffer = CVPixelBuffer::create(5, 3, c.type);
        ASSERT_NE(buffer, nullptr);
        auto adapter = PVImageAdapter::imageAdapterWithPixelBuffer(buffer);
        EXPECT_EQ(adapter->format(), c.format);
        EXPECT_EQ(adapter->bitsPerComponent(), c.bpc);
        EXPECT_EQ(adapter->componentsPerPixel(), c.cpp);
        EXPECT_EQ(adapter->bytesPerRow(), buffer->bytesPerRow());
        // The buffer itself is the data source, so the adapter works on its bytes and takes over
        // its row length, padding included.
        EXPECT_EQ(adapter->imageDataSource(), buffer);
    }
    // The adapter has a 32ARGB format, which CIImages produce, but a pixel buffer of that type is
    // not accepted.
    auto argb = CVPixelBuffer::create(5, 3, kCVPixelFormatType_32ARGB);
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::imageAdapterWithPixelBuffer(argb); }),
              "Unsupported format: f == kPVImageFormat_Unknown");
    // ARGB is unsupported as well, so this text shows that asking for a plane of a non-planar
    // buffer is refused before the format is looked at.
    EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::imageAdapterWithPixelBuffer(argb, 0); }),
              "Unsupported non-planar: !CVPixelBufferIsPlanar(buffer)");

    for (uint32_t type : {kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange}) {
        // Odd sizes round up in the half-size chroma plane: 7 x 5 luma pixels give (7 + 1) / 2 = 4
        // by (5 + 1) / 2 = 3 pairs.
        auto frame = CVPixelBuffer::create(7, 5, type);
        auto luma = PVImageAdapter::imageAdapterWithPixelBuffer(frame, 0);
        auto chroma = PVImageAdapter::imageAdapterWithPixelBuffer(frame, 1);
        EXPECT_EQ(luma->format(), kPVImageFormat_8LUM);
        EXPECT_EQ(chroma->format(), kPVImageFormat_16BR);
        EXPECT_EQ(chroma->width(), 4u);
        EXPECT_EQ(chroma->height(), 3u);
        EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::imageAdapterWithPixelBuffer(frame, 2); }),
                  "Unsupported format: pvformat == kPVImageFormat_Unknown");
        // A planar buffer needs a plane index; without one the call is refused rather than falling
        // back to luma.
        EXPECT_EQ(PVExceptionText([&] { PVImageAdapter::imageAdapterWithPixelBuffer(frame); }),
                  "Unsupported planar: CVPixelBufferIsPlanar(buffer)");
    }

    // Frames handed in by other code: planes that do not hold their rows are refused.
    std::vector<uint8_t> bytes(100);
    int32_t status = 0;
    // Each plane lists its address, width, height and row length. Luma needs 2 rows of 4 bytes, or
    // 8, and chroma 1 row of 2 two-byte pairs, or 4, so the sizes {8, 4} are just enough.
    EXPECT_NE(CVPixelBuffer::createWithPlanes(4, 2, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange,
                                              {{bytes.data(), 4, 2, 4}, {bytes.data() + 8, 2, 1, 4}}, {8, 4}, nullptr,
                                              &status),
              nullptr);
    // One byte less for chroma, 3 instead of 4, is refused with a null result and an error status.
    EXPECT_EQ(CVPixelBuffer::createWithPlanes(4, 2, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange,
                                              {{bytes.data(), 4, 2, 4}, {bytes.data() + 8, 2, 1, 4}}, {8, 3}, nullptr,
                                              &status),
              nullptr);
    EXPECT_EQ(status, kCVReturnInvalidArgument);
    // Four RGBA pixels need 16 bytes a row, so a row length of 15 is refused even though the total
    // of 100 bytes would be ample.
    EXPECT_EQ(CVPixelBuffer::createWithPlanes(4, 2, kCVPixelFormatType_32RGBA, {{bytes.data(), 4, 2, 15}}, {100},
                                              nullptr, &status),
              nullptr);

    // A grey adapter as a pixel buffer over its bytes, keeping them alive.
    std::weak_ptr<PVImageAdapter> watch;
    CVPixelBufferRef shared;
    {
        auto adapter = grey(6, 4, 8);
        watch = adapter;
        shared = adapter->createSharedPixelBuffer();
    }
    ASSERT_NE(shared, nullptr);
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(shared->pixelFormatType(), kCVPixelFormatType_OneComponent8);
    EXPECT_EQ(shared->bytesPerRow(), 8u);
    // With 8-byte rows, index 9 is the second pixel of row 1, and grey stored 9 + 1 = 10 there.
    // The padding is part of the shared layout.
    EXPECT_EQ(static_cast<uint8_t*>(shared->baseAddress())[9], 10);
    auto rgba = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(2, 2, 0, 8, 4, kPVImageFormat_32RGBA);
    EXPECT_EQ(PVExceptionText([&] { rgba->createSharedPixelBuffer(); }),
              "Only 8-bit lum supported: format != kPVImageFormat_8LUM");
}

TEST(PVImageAdapterBridges, FilterLayerImagesInAndOut) {
    // A 10.5-wide extent renders over its integral extent.
    auto colour = CIImage::imageWithColor({1, 0, 0, 1})->imageByCroppingToRect(CGRectMake(0, 0, 10.5, 4));
    auto adapter = PVImageAdapter::imageAdapterWithCIImage(colour);
    EXPECT_EQ(adapter->width(), 11u);
    EXPECT_EQ(adapter->height(), 4u);
    EXPECT_EQ(adapter->format(), kPVImageFormat_32ARGB);
    EXPECT_EQ(bytes(adapter)[0], 255); // alpha first
    EXPECT_EQ(bytes(adapter)[1], 255); // red
    EXPECT_EQ(bytes(adapter)[2], 0);
    PVImageOptions gray;
    gray.forceGray = true;
    auto plane = PVImageAdapter::imageAdapterWithCIImage(colour, gray);
    EXPECT_EQ(plane->format(), kPVImageFormat_8LUM);
    EXPECT_EQ(plane->width(), 11u);
    // The colour is pure red, so 255 tells the red component apart from a weighted luminance,
    // which would be much darker.
    EXPECT_EQ(*bytes(plane, 3, 2), 255); // the red component
    EXPECT_EQ(plane->colorspace(), YKColorSpace::genericGrayColorSpace());

    auto noSpace = grey(4, 3);
    // An adapter without a colour space cannot become a CIImage, since nothing says how to read
    // its values; setting one is enough to make the same call work.
    EXPECT_EQ(PVExceptionText([&] { noSpace->ciImage(); }),
              "NSInternalInconsistencyException: self.colorspace == ((void*)0)");
    noSpace->setColorspace(YKColorSpace::genericGrayColorSpace());
    auto image = noSpace->ciImage();
    EXPECT_EQ(image->extent(), CGRectMake(0, 0, 4, 3));

    // And back: the adapter's pixels survive the trip through the filter layer.
    adapter->setColorspace(YKColorSpace::genericRGBColorSpace());
    auto again = PVImageAdapter::imageAdapterWithCIImage(adapter->ciImage());
    // The comparison covers 4 rows of 11 pixels with 4 bytes each, 176 bytes in all, and relies on
    // both adapters having rows without padding.
    EXPECT_EQ(0, std::memcmp(again->imageData(), adapter->imageData(), 4 * 11 * 4));

    auto floats = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(2, 1, 0, 32, 1, kPVImageFormat_32LUMFloat);
    const float values[2] = {0.25f, 1.f};
    std::memcpy(floats->imageData(), values, 8);
    // Values marked as linear need no decoding, so 0.25 must arrive in the filter layer as 0.25.
    floats->setColorspace(YKColorSpace::linearRGBColorSpace());
    const cv::Mat pixels = floats->ciImage()->renderRegion(CGRectMake(0, 0, 2, 1));
    // Index 1 is green: the single luminance value has to appear there too, not just in red. The
    // alpha checked next is 1, although the adapter stores none.
    EXPECT_NEAR(pixels.at<cv::Vec4f>(0, 0)[1], 0.25f, 1e-6);
    EXPECT_NEAR(pixels.at<cv::Vec4f>(0, 1)[3], 1.f, 1e-6);
}
