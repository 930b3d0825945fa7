/*
 * Checks functions stored as evenly spaced samples over 0 to 1, with one to four components
 * interleaved in each sample. The helpers write such a table through sampleValues() and read one
 * component back, so expected curves can be written as plain lists. The tests build functions from
 * ramps, histograms and literal values, then evaluate, integrate, invert, compose and fit them,
 * and finally send image pixels through them with the map filter. That filter needs both a mapping
 * function and an input image before it yields an output. Refusals arrive as NSException and are
 * compared as text.
 */
#include "CIFilter.h"
#include "CIImage.h"
#include "PVImageAdapter.h"
#include "PVSampledFunction.h"
#include "PVSampledFunctionMapFilter.h"
#include "PVTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <thread>

namespace {

// Values are listed sample by sample, so {0, 10, 1, 20, 4, 40} with two components makes three
// samples. The length must be a multiple of components, because the sample count is a whole
// division while the copy takes the entire list.
PVSampledFunctionRef withValues(uint64_t components, std::vector<float> values) {
    auto f = PVSampledFunction::functionWithSampleCount(values.size() / components, components);
    std::copy(values.begin(), values.end(), f->sampleValues());
    return f;
}

// Takes one float from each sample, starting at k and stepping by the component count; k must be
// below that count.
std::vector<float> component(const PVSampledFunction& f, uint64_t k) {
    std::vector<float> out;
    for (uint64_t i = 0; i < f.sampleCount(); ++i)
        out.push_back(f.sampleValues()[i * f.componentCount() + k]);
    return out;
}

} // namespace

TEST(PVSampledFunction, RampsAndMonotonicity) {
    auto ramp = PVSampledFunction::functionWithSampleCount(5, 4);
    ramp->setLinearValues();
    for (uint64_t k = 0; k < 4; ++k)
        EXPECT_EQ(component(*ramp, k), (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
    // A ramp of n samples rises by 1 / (n - 1), which has no meaning for a single sample; the
    // value is then 1.
    auto single = PVSampledFunction::functionWithSampleCount(1, 4);
    single->setLinearValues();
    EXPECT_EQ(component(*single, 2), std::vector<float>{1});

    auto bumpy = withValues(1, {0.2f, 0.1f, 0.5f, 0.3f, 0.6f});
    // Each sample is raised to the largest one before it: 0.1 becomes 0.2 and 0.3 becomes 0.5,
    // while rising samples stay as they are.
    bumpy->makeMonotonic();
    EXPECT_EQ(component(*bumpy, 0), (std::vector<float>{0.2f, 0.2f, 0.5f, 0.5f, 0.6f}));

    // The value comes first and the index second: this puts 7 into the last of the five samples.
    bumpy->setSampleValue(7, 4);
    EXPECT_EQ(component(*bumpy, 0).back(), 7);
    EXPECT_EQ(bumpy->middleValueForComponent(0), 0.5f);

    EXPECT_EQ(PVExceptionText([] { PVSampledFunction(0, 4); }), "NSInvalidArgumentException: samples < 1");
    EXPECT_EQ(PVExceptionText([] { PVSampledFunction(3, 5); }), "NSInvalidArgumentException: comps < 1 || comps > 4");
    EXPECT_EQ(PVExceptionText([&] { bumpy->setSampleValue(1, 5); }),
              "NSInvalidArgumentException: index >= self.sampleCount");
    EXPECT_EQ(PVExceptionText([&] { bumpy->middleValueForComponent(1); }),
              "NSInvalidArgumentException: comp >= self.componentCount");
    EXPECT_EQ(PVExceptionText([&] { bumpy->functionByResampling(3); }), "Not implemented: 1");
    // A default-constructed function may have no samples, although asking the other constructor
    // for 0 samples raises.
    PVSampledFunction empty;
    EXPECT_EQ(empty.sampleCount(), 0u);
    EXPECT_EQ(empty.description(), "[]");
}

TEST(PVSampledFunction, EvaluationClampsAndInterpolates) {
    // Three samples sit at 0, 0.5 and 1. Component 0 reads 0, 1, 4 and component 1 reads 10, 20,
    // 40.
    auto f = withValues(2, {0, 10, 1, 20, 4, 40});
    double values[2];
    f->evaluateAtAbscissa(-0.5, values);
    EXPECT_EQ(values[0], 0);
    f->evaluateAtAbscissa(1.5, values);
    EXPECT_EQ(values[1], 40);
    f->evaluateAtAbscissa(0.5, values);
    EXPECT_EQ(values[0], 1);
    // 0.75 falls halfway between the samples at 0.5 and 1, so component 1 gives (20 + 40) / 2 =
    // 30.
    EXPECT_FLOAT_EQ(f->evaluateAtAbscissa(0.75f, 1), 30);
    // NaN fails ordinary range comparisons, yet it must still lead to a valid index; the first
    // sample is the answer.
    f->evaluateAtAbscissa(NAN, values);
    EXPECT_EQ(values[1], 10);
    EXPECT_EQ(PVExceptionText([&] { f->evaluateAtAbscissa(0.5f, 2); }),
              "NSInvalidArgumentException: comp >= self.componentCount");
    // One sample leaves no segment to interpolate along, so evaluation and inversion both refuse
    // it.
    auto one = PVSampledFunction::functionWithSampleCount(1, 1);
    EXPECT_EQ(PVExceptionText([&] { one->evaluateAtAbscissa(0.5, values); }),
              "NSInvalidArgumentException: self.sampleCount < 2");
    EXPECT_EQ(PVExceptionText([&] { one->inverseFunction(); }), "NSInvalidArgumentException: self.sampleCount < 2");
}

TEST(PVSampledFunction, HistogramsIntegralsAndDerivatives) {
    // A row takes 16 bytes while three pixels fill 12, so the histogram has to step by the row
    // size. Counting the padding as well would upset the share of exactly 1 expected below.
    auto adapter = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(3, 2, 16, 8, 4, kPVImageFormat_32ARGB);
    std::memset(adapter->imageData(), 100, adapter->totalBytes());
    auto histogram = PVSampledFunction::sampleFunctionWithImageAdapterHistogram(*adapter);
    EXPECT_EQ(histogram->sampleCount(), 256u);
    EXPECT_EQ(histogram->componentCount(), 4u);
    // The integral has one sample more than the histogram: sample i holds the sum of the bins
    // before i. With the whole weight in bin 100, sample 100 is still 0 and sample 101 is already
    // 1.
    auto integral = histogram->integralFunction();
    ASSERT_EQ(integral->sampleCount(), 257u);
    for (uint64_t k = 0; k < 4; ++k) {
        const auto values = component(*integral, k);
        EXPECT_EQ(values[100], 0);
        EXPECT_EQ(values[101], 1);
        EXPECT_EQ(values[256], 1);
    }
    // Differences between neighbouring samples undo the running sum and bring the count back from
    // 257 to 256. The values involved are 0 and 1, so exact equality can be asked for.
    const auto back = integral->derivativeFunction();
    EXPECT_EQ(component(*back, 3), component(*histogram, 3));

    // Grey histograms make one-component functions, and their integral and inverse work too.
    auto grey = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(4, 1, 0, 8, 1, kPVImageFormat_8LUM);
    // Counts are divided by the number of pixels: two zeros out of four give 0.5 in bin 0, and the
    // single 7 gives 0.25 in bin 7.
    const uint8_t pixels[4] = {0, 0, 255, 7};
    std::memcpy(grey->imageData(), pixels, 4);
    auto greyHistogram = PVSampledFunction::sampleFunctionWithImageAdapterHistogram(*grey);
    EXPECT_EQ(component(*greyHistogram, 0)[0], 0.5f);
    EXPECT_EQ(component(*greyHistogram, 0)[7], 0.25f);
    EXPECT_EQ(greyHistogram->integralFunction()->inverseFunction()->componentCount(), 1u);

    // The last argument is a factor on the bins, so 2, 4, 6 times 0.5 gives 1, 2, 3.
    auto bins = PVSampledFunction::functionWithHistogramBins({2, 4, 6}, 3, 0.5f);
    EXPECT_EQ(component(*bins, 0), (std::vector<float>{1, 2, 3}));

    auto empty = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(0, 3, 0, 8, 4, kPVImageFormat_32ARGB);
    EXPECT_EQ(PVExceptionText([&] { histogram->setWithImageAdapterHistogram(*empty); }),
              "NSInvalidArgumentException: src.width <= 0 || src.height <= 0");
    // Refilling an existing function demands a matching component count, whereas the static
    // function takes the count from the image.
    EXPECT_EQ(PVExceptionText([&] { histogram->setWithImageAdapterHistogram(*grey); }),
              "NSInvalidArgumentException: src.componentsPerPixel != self.componentCount || src.bitsPerComponent != 8");
    auto rgb = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(2, 2, 0, 8, 3, kPVImageFormat_24RGB);
    EXPECT_EQ(PVExceptionText([&] { PVSampledFunction::sampleFunctionWithImageAdapterHistogram(*rgb); }),
              "NSInvalidArgumentException: !(src.componentsPerPixel == 1 || src.componentsPerPixel == 4)");
    // There must be one sample for each value of an 8-bit component, so a function of three
    // samples cannot be filled.
    EXPECT_EQ(PVExceptionText([&] { PVSampledFunction(3, 4).setWithImageAdapterHistogram(*adapter); }),
              "NSInvalidArgumentException: self.sampleCount != 256");
}

TEST(PVSampledFunction, InversesAndComposition) {
    auto ramp = PVSampledFunction::functionWithSampleCount(11, 4);
    ramp->setLinearValues();
    auto inverse = ramp->inverseFunction();
    for (uint64_t k = 0; k < 4; ++k)
        for (size_t i = 0; i < 11; ++i)
            EXPECT_NEAR(component(*inverse, k)[i], component(*ramp, k)[i], 1e-6);

    // A function that stays below 0.75 answers 1 for the targets above it; below its first sample the inverse
    // extrapolates along the first segment instead of clamping.
    auto low = withValues(1, {0.25f, 0.5f, 0.75f});
    // The targets are 0, 0.5 and 1. The first segment climbs with slope 0.5 from 0.25, so target 0
    // is met at (0 - 0.25) / 0.5 = -0.5; target 0.5 is met at the middle sample.
    EXPECT_EQ(component(*low->inverseFunction(), 0), (std::vector<float>{-0.5f, 0.5f, 1.f}));
    // A flat first segment has slope 0, so extrapolating along it would divide by zero; the first
    // answer must be 0 instead.
    auto flat = withValues(1, {0.5f, 0.5f, 0.5f});
    EXPECT_EQ(component(*flat->inverseFunction(), 0)[0], 0);

    // The identity has its samples at the same three positions as the curve, so composing from
    // either side meets the samples exactly and needs no tolerance. The curve falls at its end,
    // which shows that composition does not require rising values.
    auto curve = withValues(1, {0.1f, 0.9f, 0.4f});
    auto identity = PVSampledFunction::functionWithSampleCount(3, 1);
    identity->setLinearValues();
    EXPECT_EQ(component(*curve->functionByConcatenatingWith(*identity), 0), component(*curve, 0));
    EXPECT_EQ(component(*identity->functionByConcatenatingWith(*curve), 0), component(*curve, 0));
    EXPECT_EQ(PVExceptionText([&] { curve->functionByConcatenatingWith(*ramp); }),
              "NSInvalidArgumentException: another.componentCount != self.componentCount");
}

TEST(PVSampledFunction, MomentsAndFits) {
    // Samples act as weights at positions i / (n - 1). A single weight in the middle of three
    // gives mean 0.5 and no spread.
    auto peak = withValues(1, {0, 1, 0});
    float mean = -1, variance = -1;
    peak->getHistogramMean(&mean, &variance, 0);
    EXPECT_EQ(mean, 0.5f);
    EXPECT_EQ(variance, 0.f);
    // Equal weights at 0 and 1 lie 0.5 from their mean, and 0.5 squared is 0.25.
    auto spread = withValues(1, {1, 0, 1});
    spread->getHistogramMean(&mean, &variance, 0);
    EXPECT_FLOAT_EQ(variance, 0.25f); // the variance, not its square root
    // With a total weight of 0 the mean is 0 rather than a division by zero. The variance pointer
    // may be null when it is not wanted.
    withValues(1, {0, 0, 0})->getHistogramMean(&mean, nullptr, 0);
    EXPECT_EQ(mean, 0.f);

    auto ramp = PVSampledFunction::functionWithSampleCount(16, 4);
    ramp->setLinearValues();
    double coefficients[3] = {9, 9, 9};
    // The arguments are start, length, component and degree. Coefficients come lowest power first,
    // and a fit of degree 1 writes two of them, so the third keeps its 9.
    ASSERT_TRUE(ramp->fitSampleRange(0, 16, 2, 1, coefficients));
    EXPECT_NEAR(coefficients[0], 0, 1e-6);
    EXPECT_NEAR(coefficients[1], 1, 1e-6);
    EXPECT_EQ(coefficients[2], 9);
    // These are the squares of 0, 1/4, 1/2, 3/4 and 1. The fit covers the last four samples, and a
    // quadratic coefficient of 1 shows that they keep the spacing of the full function.
    auto square = withValues(1, {0, 1.f / 16, 1.f / 4, 9.f / 16, 1});
    ASSERT_TRUE(square->fitSampleRange(1, 4, 0, 2, coefficients));
    EXPECT_NEAR(coefficients[2], 1, 1e-5);
    // Degree 2 has three coefficients to find, so a range of two samples is too short.
    EXPECT_EQ(PVExceptionText([&] { ramp->fitSampleRange(0, 2, 0, 2, coefficients); }), "NSInvalidArgumentException: m<n");
    // The range is refused by its end: 10 + 7 = 17 exceeds the 16 samples.
    EXPECT_EQ(PVExceptionText([&] { ramp->fitSampleRange(10, 7, 0, 1, coefficients); }),
              "NSInvalidArgumentException: range.location + range.length > self.sampleCount");
    EXPECT_EQ(PVExceptionText([&] { ramp->fitSampleRange(0, 4, 0, 0, coefficients); }),
              "NSInvalidArgumentException: degree < 1");
    EXPECT_EQ(PVExceptionText([&] { ramp->fitSampleRange(0, 4, 0, 1, nullptr); }),
              "NSInvalidArgumentException: coefs == NULL");
}

TEST(PVSampledFunction, DescriptionIsTheSameInEveryLocale) {
    auto f = withValues(4, {1, 2, 3, 4});
    // A semicolon closes each sample rather than separating two, so one stands before the bracket
    // too.
    EXPECT_EQ(f->description(), "[1.000000 2.000000 3.000000 4.000000 ;]");
    auto ramp = PVSampledFunction::functionWithSampleCount(2, 4);
    ramp->setLinearValues();
    const std::string expected =
        "[0.000000 0.000000 0.000000 0.000000 ;1.000000 1.000000 1.000000 1.000000 ;]";
    EXPECT_EQ(ramp->description(), expected);
    // The application runs in the user's locale; a comma as decimal separator must not reach the text.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // Whichever of the two locales is installed first is used; where neither exists, this part is
    // skipped.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8")) {
        EXPECT_EQ(ramp->description(), expected);
    }
    // The locale belongs to the whole process, so later tests need it put back. Its name was
    // copied into a string because a later setlocale call may overwrite the buffer it came from.
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(PVSampledFunction, FilterLayerHistogramAndSampleImage) {
    // Half the pixels at 0.3 and half at 0.8 in red: two bins of 0.5 each, rendered on another thread.
    cv::Mat pixels(2, 2, CV_32FC4, cv::Scalar(0.3, 0, 0, 1));
    pixels.at<cv::Vec4f>(1, 0) = pixels.at<cv::Vec4f>(1, 1) = cv::Vec4f(0.8f, 0, 0, 1);
    // Ten bins are 0.1 wide, so 0.3 falls into bin 3 and 0.8 into bin 8.
    auto function = PVSampledFunction::functionWithSampleCount(10, 4);
    PVSampledFunctionHistogramOptions options;
    bool ranElsewhere = false;
    // The hook must have finished the work when it returns, because the samples are read straight
    // afterwards. Joining the thread ensures that and also makes ranElsewhere readable here
    // without a race.
    options.thread = [&](const std::function<void()>& work) {
        std::thread t([&] {
            work();
            ranElsewhere = true;
        });
        t.join();
    };
    function->setWithImageHistogram(CIImage::imageWithPixels(pixels), options);
    EXPECT_TRUE(ranElsewhere);
    EXPECT_NEAR(component(*function, 0)[3], 0.5f, 1e-6);
    EXPECT_NEAR(component(*function, 0)[8], 0.5f, 1e-6);
    // Alpha is 1 in all four pixels. The top of the range belongs to the last bin, 9, and not to a
    // tenth one beyond it.
    EXPECT_NEAR(component(*function, 3)[9], 1.f, 1e-6);
    EXPECT_EQ(PVExceptionText([&] { function->setWithImageHistogram(nullptr); }),
              "NSInvalidArgumentException: image == nil");
    EXPECT_NE(CIFilter::filterWithName("CIAreaHistogram"), nullptr);

    // The sample image shares the samples: later changes show.
    auto image = function->sampleValueImage();
    // One pixel stands for one sample and its four channels for the components, which is why a
    // function of another component count has no such image.
    EXPECT_EQ(image->extent(), CGRectMake(0, 0, 10, 1));
    function->setSampleValue(0.125f, 2);
    EXPECT_EQ(image->pixels().at<cv::Vec4f>(0, 2)[1], 0.125f);
    EXPECT_EQ(PVExceptionText([] { PVSampledFunction(3, 1).sampleValueImage(); }),
              "NSInvalidArgumentException: self.componentCount != 4");
}

TEST(PVSampledFunction, MapFilterSendsEachComponentThroughItsOwnCurve) {
    PVSampledFunctionMapFilter filter;
    EXPECT_EQ(filter.outputImage(), nullptr);
    // Component 0 squared-ish, 1 inverted, 2 constant, 3 identity.
    auto map = withValues(4, {0, 1, 0.5f, 0, 0.25f, 0.5f, 0.5f, 0.5f, 1, 0, 0.5f, 1});
    // Read by component over the three samples, the curves are 0, 0.25, 1, then 1, 0.5, 0, then
    // 0.5 throughout, then 0, 0.5, 1.
    filter.setMappingFunction(map);
    EXPECT_EQ(filter.outputImage(), nullptr);
    cv::Mat pixels(1, 2, CV_32FC4);
    // The second value, 0.25, lies halfway between the first two samples of its curve, 1 and 0.5,
    // and so becomes 0.75.
    pixels.at<cv::Vec4f>(0, 0) = cv::Vec4f(0.5f, 0.25f, 0.9f, 1);
    pixels.at<cv::Vec4f>(0, 1) = cv::Vec4f(-1, 2, 0, 0.75f);
    filter.setInputImage(CIImage::imageWithPixels(pixels, CGPointMake(3, 4)));
    const auto out = filter.outputImage();
    ASSERT_NE(out, nullptr);
    // The result keeps the input's origin as well as its size, while its matrix is still indexed
    // from 0, 0.
    EXPECT_EQ(out->extent(), CGRectMake(3, 4, 2, 1));
    const cv::Vec4f a = out->pixels().at<cv::Vec4f>(0, 0), b = out->pixels().at<cv::Vec4f>(0, 1);
    EXPECT_FLOAT_EQ(a[0], 0.25f);
    EXPECT_FLOAT_EQ(a[1], 0.75f);
    EXPECT_FLOAT_EQ(a[2], 0.5f);
    EXPECT_FLOAT_EQ(a[3], 1.f);
    EXPECT_FLOAT_EQ(b[0], 0.f); // clamped to the first sample
    EXPECT_FLOAT_EQ(b[1], 0.f); // and to the last
    EXPECT_FLOAT_EQ(b[3], 0.75f);
    // Input 1 is the table: any output rectangle may need any sample, so the full 3 by 1 row is
    // requested. Input 0 is the picture, where an output pixel depends on the input pixel at the
    // same place.
    EXPECT_EQ(PVSampledFunctionMapFilter::regionOf(1, CGRectMake(5, 5, 2, 2), *map), CGRectMake(0, 0, 3, 1));
    EXPECT_EQ(PVSampledFunctionMapFilter::regionOf(0, CGRectMake(5, 5, 2, 2), *map), CGRectMake(5, 5, 2, 2));
}
