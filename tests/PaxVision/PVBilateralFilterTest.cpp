/*
 * Runs an edge-preserving smoothing filter over small made-up images, through the function
 * fast_LBF, a processor working on image adapters, and a filter object that takes and returns
 * whole images. FloatImage owns the pixels; its views and adapters point into that memory, so it
 * has to outlive them. The value to filter sits in the first float of a pixel, and the other three
 * start at 0.5 to show whether they were touched. The last test ties filter and processor together
 * by repeating the filter's grey result by hand.
 */
#include "PVBilateralFilter.h"
#include "PVBilateralGrid.h"
#include "PVTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

/// Packed four-float pixels whose first float is value(x, y).
struct FloatImage {
    uint64_t w, h;
    std::vector<float> floats;
    // The vector is sized from the members w and h, which are set first because they are declared
    // first.
    template <class F> FloatImage(uint64_t width, uint64_t height, F value) : w(width), h(height), floats(4 * w * h, 0.5f) {
        for (uint64_t y = 0; y < h; ++y)
            for (uint64_t x = 0; x < w; ++x)
                floats[4 * (x + y * w)] = value(x, y);
    }
    // The stride is in bytes: four floats of 4 bytes make 16 a pixel, with no padding at the row
    // end.
    LBF_Image4 image() { return {w, h, 16 * w, floats.data()}; }
    PVImageAdapterRef adapter() {
        return PVImageAdapter::imageAdapterWithData(floats.data(), w, h, 16 * w, 32, 4, kPVImageFormat_128RGBAFloat);
    }
    float value(uint64_t x, uint64_t y) const { return floats[4 * (x + y * w)]; }
};

} // namespace

TEST(PVBilateralGrid, ConstantImagesComeBackAndOtherChannelsStay) {
    for (uint64_t width : {1u, 7u, 40u}) {
        FloatImage constant(width, 9, [](uint64_t, uint64_t) { return 0.375f; });
        PVBilateralProcessor processor;
        auto a = constant.adapter();
        // Source and destination are one adapter here, so the result must also come out right in
        // place.
        processor.processSourceAdapter(*a, *a);
        for (uint64_t y = 0; y < 9; ++y)
            for (uint64_t x = 0; x < width; ++x)
                ASSERT_NEAR(constant.value(x, y), 0.375f, 1e-6) << width << ": " << x << "," << y;
        EXPECT_EQ(constant.floats[1], 0.5f);
        EXPECT_EQ(constant.floats[3], 0.5f);
    }
}

TEST(PVBilateralGrid, SmoothsNoiseButKeepsEdges) {
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0, 0.01f);
    FloatImage step(64, 48, [&](uint64_t x, uint64_t) { return (x < 32 ? 0.2f : 0.8f) + noise(random); });
    FloatImage out(64, 48, [](uint64_t, uint64_t) { return 0.f; });
    PVBilateralProcessor processor;
    processor.setSpatialSigma(4);
    processor.processSourceAdapter(*step.adapter(), *out.adapter());
    double spread = 0;
    for (uint64_t y = 0; y < 48; ++y)
        for (uint64_t x = 0; x < 64; ++x) {
            const float expected = x < 32 ? 0.2f : 0.8f;
            // The step is 0.6 high, so a tolerance of 0.02 lets at most a thirtieth of the other
            // side's level leak in.
            ASSERT_NEAR(out.value(x, y), expected, 0.02f) << x << "," << y; // the edge is not blurred across
            spread += std::pow(out.value(x, y) - expected, 2);
        }
    // The input noise has a standard deviation of 0.01; the remaining error must be under half of
    // that.
    EXPECT_LT(std::sqrt(spread / (64 * 48)), 0.005); // the noise is
}

TEST(PVBilateralGrid, SlicesInBlocksOf1024Rows) {
    // Blocks are half-open row ranges, and the last one takes what is left: 3000 − 2048 = 952.
    const auto blocks = Image_filter::slice_blocks(3000);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], std::make_pair(uint64_t(0), uint64_t(1024)));
    EXPECT_EQ(blocks[1], std::make_pair(uint64_t(1024), uint64_t(2048)));
    EXPECT_EQ(blocks[2].second - blocks[2].first, 952u);
    EXPECT_TRUE(Image_filter::slice_blocks(0).empty());

    // A tall image goes through several blocks and every row is written.
    FloatImage tall(2, 2100, [](uint64_t, uint64_t y) { return y < 1500 ? 0.f : 1.f; });
    FloatImage out(2, 2100, [](uint64_t, uint64_t) { return -7.f; });
    LBF_Image4 in = tall.image(), weight = out.image(), result = out.image();
    Image_filter::fast_LBF(in, in, 16.f, 0.1f, false, &weight, &result);
    // Row 10 falls in the first block and row 2099 in the third, 2048 to 2100; a row not written
    // would still hold −7.
    EXPECT_NEAR(out.value(1, 10), 0, 1e-6);
    EXPECT_NEAR(out.value(0, 2099), 1, 1e-6);
}

TEST(PVBilateralGrid, RefusesBadSigmasValuesSizesAndGrids) {
    FloatImage a(8, 8, [](uint64_t x, uint64_t) { return float(x); });
    FloatImage b(7, 8, [](uint64_t, uint64_t) { return 0.f; });
    LBF_Image4 in = a.image(), small = b.image(), out = a.image();
    EXPECT_EQ(PVExceptionText([&] { Image_filter::fast_LBF(in, in, 16.f, 0.1f, false, &small, &out); }),
              "NSInternalInconsistencyException: ");
    // NaN and infinity are refused with the same text, although neither of them compares as <= 0.
    for (auto sigmas : {std::pair{0.f, 0.1f}, std::pair{16.f, -1.f}, std::pair{NAN, 0.1f}, std::pair{INFINITY, 1.f}})
        EXPECT_EQ(PVExceptionText([&] { Image_filter::fast_LBF(in, in, sigmas.first, sigmas.second, false, &out, &out); }),
                  "NSInvalidArgumentException: sigma_s <= 0 || sigma_r <= 0");
    // Values 0 to 7 at σr 1e-6 would need a grid of millions of cells in the value axis alone, per column.
    EXPECT_EQ(PVExceptionText([&] { Image_filter::fast_LBF(in, in, 1.f, 1e-6f, false, &out, &out); }),
              "NSInvalidArgumentException: grid too large");
    // Pixel 9 is (1, 1) in rows of 8. It is set after the other refusals because in keeps viewing
    // these pixels, and those calls need finite input.
    a.floats[4 * 9] = NAN;
    EXPECT_EQ(PVExceptionText([&] { Image_filter::fast_LBF(in, in, 16.f, 0.1f, false, &out, &out); }),
              "NSInvalidArgumentException: non-finite pixel value");

    // Rows of 80 bytes hold 4 pixels of 16 bytes and 16 bytes of padding, which the processor does
    // not take.
    auto padded = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(4, 2, 80, 32, 4, kPVImageFormat_128RGBAFloat);
    EXPECT_EQ(PVExceptionText([&] { PVBilateralProcessor().processSourceAdapter(*padded, *padded); }),
              "NSInternalInconsistencyException: bpr != 16*w");
}

TEST(PVBilateralFilter, CachesItsOutputUntilAnInputChanges) {
    PVBilateralFilter filter;
    EXPECT_EQ(filter.outputImage(), nullptr);
    cv::Mat pixels(6, 8, CV_32FC4, cv::Scalar(0.2, 0.4, 0.6, 1));
    pixels(cv::Rect(4, 0, 4, 6)).setTo(cv::Scalar(0.9, 0.1, 0.3, 1));
    const auto image = CIImage::imageWithPixels(pixels);
    filter.setInputImage(image);
    const auto first = filter.outputImage();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(filter.outputImage(), first);
    EXPECT_EQ(first->extent(), CGRectMake(0, 0, 8, 6));
    const cv::Mat out = first->renderRegion(first->extent());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const cv::Vec4f p = out.at<cv::Vec4f>(y, x);
            ASSERT_EQ(p[0], p[1]);
            ASSERT_EQ(p[1], p[2]);
        }
    // A new context leaves the kept image in place, while a new value sigma replaces it.
    filter.setProcessingContext(CIContext::context());
    EXPECT_EQ(filter.outputImage(), first);
    filter.setInputValueSigma(0.2);
    const auto second = filter.outputImage();
    EXPECT_NE(second, first);
    filter.clearOutputImage();
    EXPECT_NE(filter.outputImage(), second);

    // Gamma 1 gives the grey image filtered with no power steps.
    filter.setInputValueGamma(1);
    const cv::Mat plain = filter.outputImage()->renderRegion(CGRectMake(0, 0, 8, 6));
    const cv::Mat grey = CIColorControls(image, 0)->renderRegion(CGRectMake(0, 0, 8, 6));
    std::vector<float> buffer(8 * 6 * 4);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            buffer[size_t(4 * (x + 8 * y))] = grey.at<cv::Vec4f>(y, x)[0];
    PVBilateralProcessor processor;
    // Only the value sigma is set, to match the filter's; the spatial sigma stays at its default
    // on both sides.
    processor.setValueSigma(0.2f);
    auto adapter = PVImageAdapter::imageAdapterWithData(buffer.data(), 8, 6, 128, 32, 4, kPVImageFormat_128RGBAFloat);
    processor.processSourceAdapter(*adapter, *adapter);
    EXPECT_NEAR(plain.at<cv::Vec4f>(2, 1)[1], buffer[4 * (1 + 8 * 2)], 1e-5);
    EXPECT_NEAR(plain.at<cv::Vec4f>(2, 6)[0], buffer[4 * (6 + 8 * 2)], 1e-5);

    // The crop runs from x 0.5 to 1.2 and contains no whole pixel column, so there is nothing to
    // filter and the output is null.
    filter.setInputImage(image->imageByCroppingToRect(CGRectMake(0.5, 0.5, 0.7, 5)));
    EXPECT_EQ(filter.outputImage(), nullptr);
}
