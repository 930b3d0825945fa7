/*
 * Feeds synthetic grey frames to a calculator that turns each one into a histogram and links it to
 * the frame before. Each frame adds a histogram, a chistogram and an exposure value; from the
 * second on it also adds a btfunction and an ibtfunction, one for each direction between the two
 * frames, so three frames give two of each. The dump writes these lists out frame by frame, and
 * reset empties them. A frame's lock count has to be back at 0 after the call, even when the frame
 * is refused.
 */
#include "CVPixelBuffer.h"
#include "PVCameraResponseCalculator.h"
#include "PVTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

/// A 4:2:0 frame whose luma is a horizontal ramp scaled by `gain` and whose chroma is neutral.
CVPixelBufferRef frame(size_t w, size_t h, float gain, uint32_t type = kCVPixelFormatType_420YpCbCr8BiPlanarFullRange) {
    // w has to be at least 2, because the ramp divides by w − 1. A gain of 0.5 tops out at 127; at
    // width 64 a gain of 2 reaches 255 from column 32 on, where 2 · 255 · 32 / 63 is 259 before
    // the cut.
    auto buffer = CVPixelBuffer::create(w, h, type);
    for (size_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(buffer->baseAddressOfPlane(0)) + y * buffer->bytesPerRowOfPlane(0);
        for (size_t x = 0; x < w; ++x)
            row[x] = uint8_t(std::min(255.f, gain * 255.f * float(x) / float(w - 1)));
    }
    // A chroma pixel is a Cb and a Cr byte side by side, hence twice the plane's width; 128 is the
    // zero level of both.
    for (size_t y = 0; y < buffer->heightOfPlane(1); ++y)
        std::fill_n(static_cast<uint8_t*>(buffer->baseAddressOfPlane(1)) + y * buffer->bytesPerRowOfPlane(1),
                    2 * buffer->widthOfPlane(1), uint8_t(128));
    return buffer;
}

// getline drops the newline and gives no extra entry for one at the end of the file, so an empty
// string in the result is a real blank line.
std::vector<std::string> lines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace

TEST(PVCameraResponseCalculator, FramesHistogramsAndTransferFunctions) {
    PVCameraResponseCalculator calculator;
    auto first = frame(64, 48, 0.5f);
    calculator.addPixelBuffer(first, 0);
    EXPECT_EQ(first->lockCount(), 0);
    EXPECT_EQ(calculator.histograms().size(), 1u);
    EXPECT_EQ(calculator.chistograms().size(), 1u);
    EXPECT_EQ(calculator.exposureValues().size(), 1u);
    EXPECT_TRUE(calculator.btfunctions().empty());
    EXPECT_TRUE(calculator.ibtfunctions().empty());
    calculator.addPixelBuffer(frame(64, 48, 1.f, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange), 1);
    calculator.addPixelBuffer(frame(64, 48, 2.f), 2);
    EXPECT_EQ(calculator.histograms().size(), 3u);
    EXPECT_EQ(calculator.btfunctions().size(), 2u);
    EXPECT_EQ(calculator.ibtfunctions().size(), 2u);

    const PVSampledFunction& h = *calculator.histograms()[0];
    EXPECT_EQ(h.sampleCount(), 256u);
    EXPECT_EQ(calculator.chistograms()[0]->sampleCount(), 257u);
    // Samples hold four components side by side, so index 255 * 4 is component 0 of the last bin;
    // a value of 1 there means counts are stored as fractions of all pixels.
    EXPECT_EQ(h.sampleValues()[255 * 4 + 0], 1.f); // component A: every pixel opaque
    // Grey frames: red, green and blue share one histogram; the darker frame's mean is lower.
    float darkMean = 0, brightMean = 0;
    calculator.histograms()[0]->getHistogramMean(&darkMean, nullptr, 2);
    calculator.histograms()[2]->getHistogramMean(&brightMean, nullptr, 2);
    EXPECT_LT(darkMean, brightMean);
    // At the level where the brighter frame has half its pixels the darker one has more than half; the other way
    // round, less.
    EXPECT_GT(calculator.btfunctions()[0]->evaluateAtAbscissa(0.5f, 1), 0.75f);
    // On ideal ramps half of the darker frame lies below level 0.25, where the brighter one has
    // about a quarter of its pixels.
    EXPECT_LT(calculator.ibtfunctions()[0]->evaluateAtAbscissa(0.5f, 1), 0.4f);

    calculator.reset();
    EXPECT_TRUE(calculator.histograms().empty());
    EXPECT_TRUE(calculator.exposureValues().empty());
}

TEST(PVCameraResponseCalculator, FrameSizesAndRefusals) {
    // 1280 × 722 (chroma 640 × 361) reduces to chroma 320 × 180 and colour 640 × 360; an odd 7 × 5 frame
    // (chroma 4 × 3) to 4 × 2.
    PVCameraResponseCalculator calculator;
    calculator.addPixelBuffer(frame(1280, 722, 1.f), 0);
    calculator.addPixelBuffer(frame(7, 5, 1.f), 0);
    EXPECT_EQ(calculator.histograms().size(), 2u);

    // A 2 × 2 frame has a single chroma pixel, too little to reduce.
    auto tiny = frame(2, 2, 1.f);
    EXPECT_EQ(PVExceptionText([&] { calculator.addPixelBuffer(tiny, 0); }),
              "NSInvalidArgumentException: src.width <= 0 || src.height <= 0");
    EXPECT_EQ(tiny->lockCount(), 0);
    EXPECT_EQ(PVExceptionText([&] { calculator.addPixelBuffer(nullptr, 0); }),
              "NSInvalidArgumentException: pixelBuffer == ((void *)0)");
    EXPECT_EQ(PVExceptionText([&] { calculator.addPixelBuffer(CVPixelBuffer::create(4, 4, kCVPixelFormatType_32BGRA), 0); }),
              "NSInvalidArgumentException: !CVPixelBufferIsPlanar(pixelBuffer)");
}

TEST(PVCameraResponseCalculator, DumpsEverythingInOrder) {
    PVCameraResponseCalculator calculator;
    calculator.addPixelBuffer(frame(32, 16, 0.5f), 0);
    calculator.addPixelBuffer(frame(32, 16, 1.f), 1.5);
    const auto first = calculator.computeResponseAsPolynomialOfDegree(3, nullptr);
    const auto second = calculator.computeResponseAsPolynomialOfDegree(3, nullptr);
    // The process's dumps are numbered from 0; this test makes the only ones of its process.
    EXPECT_EQ(first.filename(), "device_0.m");
    EXPECT_EQ(second.filename(), "device_1.m");
    const std::string separator = "% ======================================= ";
    // Frame 0 has no predecessor, so its block ends after chist0. dev0_1 is the step in exposure,
    // 1.5 − 0.
    const std::vector<std::string> expected = {
        "ev0 = 0.000000; ",
        "hist0 = " + calculator.histograms()[0]->description() + "; ",
        "chist0 = " + calculator.chistograms()[0]->description() + "; ",
        separator,
        "",
        "ev1 = 1.500000; ",
        "hist1 = " + calculator.histograms()[1]->description() + "; ",
        "chist1 = " + calculator.chistograms()[1]->description() + "; ",
        "dev0_1 = 1.500000; ",
        "brt0_1 = " + calculator.btfunctions()[0]->description() + "; ",
        "brt1_0 = " + calculator.ibtfunctions()[0]->description() + "; ",
        separator,
        "",
    };
    EXPECT_EQ(lines(first), expected);
    EXPECT_EQ(lines(second), expected);
    EXPECT_EQ(calculator.histograms()[0]->description().substr(0, 10), "[0.000000 ");

    calculator.reset();
    // With no frames added the dump is still created, as a file of 0 bytes.
    const auto empty = calculator.computeResponseAsPolynomialOfDegree(1, nullptr);
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);
    // EXPECT checks let the test run on, so the files are removed even after a failed one.
    for (const auto& p : {first, second, empty})
        std::filesystem::remove(p);
}
