/*
 * Feeds image filters with transforms, radii and rectangles whose results would be enormous or not
 * finite, and expects a null image instead of a crash or an exception. A second test lowers the
 * program-wide size limit and probes just below and above it. There the two interfaces part ways:
 * a filter object answers with null, while the free function throws an exception that names the
 * limit.
 */
#include "CIFilter.h"
#include "NSException.h"
#include "YKDecodedSizeLimit.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <limits>

namespace {

// Four 32-bit floats make 16 bytes a pixel, the figure behind the size sums in these tests.
CIImageRef square(int side) {
    return CIImage::imageWithPixels(cv::Mat(side, side, CV_32FC4, cv::Scalar(0.5, 0.25, 0, 1)));
}

// The name has to be a known filter, because the result of the lookup is used without a null
// check.
std::shared_ptr<CIFilter> filter(const std::string& name, const CIImageRef& image,
                                 const std::vector<std::pair<std::string, CIFilterValue>>& values) {
    auto f = CIFilter::filterWithName(name);
    f->setInputImage(image);
    for (const auto& [key, value] : values)
        f->setValue(value, key);
    return f;
}

} // namespace

// Each of these once overflowed an int conversion or asked for gigabytes (and OpenCV's exception then ended the
// program). Now the filter gives no image, at once and without allocating the buffer.
TEST(CIFilterBounds, HugeOrNonFiniteExtentsGiveNoImage) {
    const double inf = std::numeric_limits<double>::infinity();
    const CIImageRef picture = square(100);
    const CIImageRef clamped = CIAffineClamp(picture);
    // A scale of 6000 turns the 100-pixel square into 600000 pixels a side, finite but far too
    // large. The clamped picture has no edges, so there the crop rectangle alone sets the size.
    const struct {
        const char* what;
        std::shared_ptr<CIFilter> filter;
    } cases[] = {
        {"transform by 1e300",
         filter("CIAffineTransform", picture, {{"inputTransform", CGAffineTransformMakeScale(1e300, 1e300)}})},
        {"transform by infinity",
         filter("CIAffineTransform", picture, {{"inputTransform", CGAffineTransformMakeTranslation(inf, 0)}})},
        {"scale of 6000", filter("CIAffineTransform", picture, {{"inputTransform", CGAffineTransformMakeScale(6000, 6000)}})},
        {"Lanczos scale of 6000", filter("CILanczosScaleTransform", picture, {{"inputScale", 6000.0}})},
        {"blur of radius 5000", filter("CIGaussianBlur", picture, {{"inputRadius", 5000.0}})},
        {"blur of radius 1e9", filter("CIGaussianBlur", picture, {{"inputRadius", 1e9}})},
        {"blur of a clamped image, radius 1e9", filter("CIGaussianBlur", clamped, {{"inputRadius", 1e9}})},
        {"crop of 100000 x 100000", filter("CICrop", clamped, {{"inputRectangle", CIVector{0, 0, 1e5, 1e5}}})},
        {"crop far away", filter("CICrop", clamped, {{"inputRectangle", CIVector{1e300, 0, 10, 10}}})},
        {"composite over an offset of 1e12",
         filter("CISourceOverCompositing", CIAffineTransform(picture, CGAffineTransformMakeTranslation(1e12, 0)),
                {{kCIInputBackgroundImageKey, picture}})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.filter->outputImage(), nullptr) << c.what;
}

TEST(CIFilterBounds, WorkingBuffersObeyTheProgramsCeiling) {
    // The limit is shared by the whole process, so it is put back at the end for the tests that
    // follow.
    const uint64_t saved = YKDecodedSizeLimit();
    YKSetDecodedSizeLimit(1 << 20); // 65536 working pixels
    const CIImageRef picture = square(40);
    // A blur widens the image by three radii on each side. Radius 3 gives 58 x 58 = 3364 pixels,
    // which fits; radius 60 gives 400 x 400 = 160000, which does not.
    EXPECT_NE(filter("CIGaussianBlur", picture, {{"inputRadius", 3.0}})->outputImage(), nullptr);
    EXPECT_EQ(filter("CIGaussianBlur", picture, {{"inputRadius", 60.0}})->outputImage(), nullptr);
    // 40 * 6 = 240 a side is 57600 pixels, under the 65536 allowed; 40 * 7 = 280 a side is 78400,
    // over it.
    EXPECT_NE(filter("CILanczosScaleTransform", picture, {{"inputScale", 6.0}})->outputImage(), nullptr);
    EXPECT_EQ(filter("CILanczosScaleTransform", picture, {{"inputScale", 7.0}})->outputImage(), nullptr);
    // The free functions say why, with a name of their own, rather than giving an empty image.
    try {
        CIGaussianBlur(picture, 60);
        FAIL() << "no exception";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), YKDecodedSizeLimitException);
        EXPECT_NE(e.reason().find("Gaussian blur"), std::string::npos) << e.reason();
    }
    YKSetDecodedSizeLimit(saved);
}
