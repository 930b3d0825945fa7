/*
 * Runs the PaxVision image filters over small made-up pictures and compares single pixels, extents
 * and source regions with values worked out by hand. Most tests build an input with ramp or flat,
 * give it to a filter, ask for outputImage and read one pixel back through pixelAt. A ramp encodes
 * each pixel's position in its colour, so the result of a geometric filter tells which source
 * position it showed. Static helpers such as regionOf and normalizePixel are called directly with
 * plain numbers.
 */
#include "NSException.h"
#include "PVGeometricFilters.h"
#include "PVThresholdFilters.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

/// A w × h image at (0, 0) whose pixel (x, y) (y up) has red x / 1000, green y / 1000, blue `blue`.
CIImageRef ramp(int w, int h, float blue = 0.5f) {
    cv::Mat pixels(h, w, CV_32FC4);
    // Matrix rows run from the top while y runs up, hence h - 1 - row: with h = 48, row 27 holds y
    // = 20 and green 0.020.
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
            pixels.at<cv::Vec4f>(row, x) = cv::Vec4f(x / 1000.f, (h - 1 - row) / 1000.f, blue, 1);
    return CIImage::imageWithPixels(pixels);
}

CIImageRef flat(int w, int h, cv::Vec4f value) { return CIImage::imageWithPixels(cv::Mat(h, w, CV_32FC4, value)); }

/// The pixel whose bottom-left corner is (x, y).
cv::Vec4f pixelAt(const CIImageRef& image, int x, int y) {
    // Only one pixel is rendered, and the coordinates may be negative, which the tests of infinite
    // and mirrored images rely on.
    return image->renderRegion(CGRectMake(x, y, 1, 1)).at<cv::Vec4f>(0, 0);
}

void expectPixel(const cv::Vec4f& a, const cv::Vec4f& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

} // namespace

TEST(YKBinarizeFilter, ThresholdIsExclusiveAndAlphaPassesThrough) {
    YKBinarizeFilter binarize;
    EXPECT_EQ(binarize.inputThreshold, 0.1);
    EXPECT_EQ(binarize.outputImage(), nullptr);
    struct Case {
        float grey, alpha;
        cv::Vec4f expected;
    };
    // Grey 0.1 sits on the threshold and must turn black, while 0.11 must turn white.
    for (const Case& c : {Case{0.1f, 1, {0, 0, 0, 1}}, Case{0.11f, 1, {1, 1, 1, 1}}, Case{0.05f, 0.5f, {0, 0, 0, 0.5f}},
                          Case{0.4f, 0.5f, {0.5f, 0.5f, 0.5f, 0.5f}}}) {
        // Colours go in multiplied by alpha: grey 0.4 at alpha 0.5 enters as 0.2, and white at
        // that alpha is expected back as 0.5 in all four components.
        binarize.setInputImage(flat(4, 4, cv::Vec4f(c.grey, c.grey, c.grey, 1) * c.alpha));
        expectPixel(pixelAt(binarize.outputImage(), 1, 1), c.expected);
    }
}

TEST(YKAdaptiveBinarizeFilter, ComparesWithTheLocalReference) {
    YKAdaptiveBinarizeFilter first, second;
    EXPECT_EQ(second.inputThreshold, 0.15);
    EXPECT_EQ(second.inputMeanSize, 20);
    // Text 0.2 darker than its background turns black; paper as bright as it stays white.
    // (Away from the edges, where the blurred mean fades into the transparent outside.)
    cv::Mat page(120, 120, CV_32FC4, cv::Vec4f(0.8f, 0.8f, 0.8f, 1));
    // The spot covers columns and rows 55 to 59. Its difference of 0.2 exceeds the default
    // threshold of 0.15.
    page(cv::Rect(55, 55, 5, 5)).setTo(cv::Vec4f(0.6f, 0.6f, 0.6f, 1));
    first.setInputImage(CIImage::imageWithPixels(page));
    first.inputBackground = flat(120, 120, {0.8f, 0.8f, 0.8f, 1});
    const auto out = first.outputImage();
    // Here y counts from the bottom: 120 - 57 = 63 is matrix row 119 - 63 = 56, inside the spot.
    expectPixel(pixelAt(out, 57, 120 - 57), {0, 0, 0, 1});
    expectPixel(pixelAt(out, 30, 5), {1, 1, 1, 1});
    first.inputBackground = nullptr; // against the blurred input: still a dark blot on white
    expectPixel(pixelAt(first.outputImage(), 57, 120 - 57), {0, 0, 0, 1});
    // This pixel is at least 39 pixels from each edge, whereas the earlier white check at y = 5
    // would fall where the blurred mean fades.
    expectPixel(pixelAt(first.outputImage(), 80, 60), {1, 1, 1, 1});
}

TEST(YKUndistortFilter, SamplesAtTheDistortedPosition) {
    YKUndistortFilter filter;
    filter.setInputImage(ramp(64, 48));
    // No distortion: the input itself.
    expectPixel(pixelAt(filter.outputImage(), 10, 20), pixelAt(ramp(64, 48), 10, 20));
    // Even with no distortion the source region grows by 5 on each side: 0 - 5 = -5 and 100 + 2 *
    // 5 = 110.
    EXPECT_EQ(YKUndistortFilter::regionOf(0, CGRectMake(0, 0, 100, 100), filter.cameraDistortion().get()),
              CGRectMake(-5, -5, 110, 110));
    EXPECT_THROW(YKUndistortFilter::regionOf(0, CGRectMake(0, 0, 1, 1), nullptr), NSException);

    YKCameraDistortion lens(0.2, 0, 0, 0, 32, 24, 40, 40, 64, 48);
    filter.setParametersFromCameraDistortion(lens);
    EXPECT_EQ(filter.cameraDistortion()->k1, 0.2);
    EXPECT_EQ(filter.cameraDistortion()->sx, 3000);
    // Pixel (50, 40) has its centre at (50.5, 40.5), so the filter must show the input at the
    // distorted centre. Subtracting 0.5 turns that position back into a ramp column; the tolerance
    // of 1e-4 is a tenth of a pixel, since neighbouring columns differ by 0.001.
    const CGPoint d = lens.distort({50.5, 40.5});
    const cv::Vec4f shown = pixelAt(filter.outputImage(), 50, 40);
    EXPECT_NEAR(shown[0], (d.x - 0.5) / 1000, 1e-4); // the ramp's red is its column
    EXPECT_NEAR(shown[1], (d.y - 0.5) / 1000, 1e-4);
}

TEST(YKHomographyFilter, WarpsByTheMatrixAndRefusesSingularOnes) {
    YKHomographyFilter filter;
    filter.setInputImage(ramp(32, 32));
    EXPECT_EQ(filter.outputImage(), nullptr); // no matrix
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    filter.homographyMatrix = YKMatrix3::matrixFrom(identity);
    expectPixel(pixelAt(filter.outputImage(), 7, 9), pixelAt(ramp(32, 32), 7, 9));

    const double twice[9] = {2, 0, 0, 0, 2, 0, 0, 0, 1};
    filter.homographyMatrix = YKMatrix3::matrixFrom(twice);
    const auto out = filter.outputImage();
    EXPECT_EQ(out->extent(), CGRectMake(0, 0, 64, 64));
    // regionOf takes the inverse matrix because it maps an output rectangle back to the input: 40
    // x 20 halves to 20 x 10.
    EXPECT_EQ(YKHomographyFilter::regionOf(CGRectMake(0, 0, 40, 20), *filter.homographyMatrix->inverseMatrix()),
              CGRectMake(0, 0, 20, 10));

    // The second row is twice the first, so the determinant is 0 and no inverse exists. The filter
    // answers nullptr instead of throwing.
    const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    filter.homographyMatrix = YKMatrix3::matrixFrom(singular);
    EXPECT_EQ(filter.outputImage(), nullptr);
}

TEST(YKInfiniteExtentFilter, BackgroundOutsideTheInput) {
    YKInfiniteExtentFilter filter;
    filter.setInputImage(ramp(100, 50));
    filter.backgroundColor = CIColor{0, 0, 1, 1};
    const auto out = filter.outputImage();
    EXPECT_TRUE(out->isInfinite());
    // x = -1 and x = 100 are the first columns outside the input's 0 to 99; (99, 49) below is its
    // last pixel.
    expectPixel(pixelAt(out, -1, 10), {0, 0, 1, 1});
    expectPixel(pixelAt(out, 100, 10), {0, 0, 1, 1});
    expectPixel(pixelAt(out, -500, 900), {0, 0, 1, 1});
    expectPixel(pixelAt(out, 99, 49), pixelAt(ramp(100, 50), 99, 49));
    filter.backgroundColor.reset();
    expectPixel(pixelAt(filter.outputImage(), -1, 10), {0, 0, 0, 0});
}

TEST(YKMirrorFilter, ReflectsOnceAtEveryEdge) {
    YKMirrorFilter filter;
    EXPECT_EQ(filter.outputImage(), nullptr);
    const auto input = ramp(100, 50);
    filter.setInputImage(input);
    const auto out = filter.outputImage();
    EXPECT_EQ(out->extent(), CGRectMake(-100, -50, 300, 150));
    // Pixel centres: (−9.5, 5.5) shows (9.5, 5.5); (109.5, 5.5) shows (90.5, 5.5).
    expectPixel(pixelAt(out, -10, 5), pixelAt(input, 9, 5));
    expectPixel(pixelAt(out, 109, 5), pixelAt(input, 90, 5));
    expectPixel(pixelAt(out, 20, -3), pixelAt(input, 20, 2));

    testing::internal::CaptureStdout();
    // The part from -20 to 0 reflects onto 0 to 20, which already contains the inside part 0 to
    // 10, so the region is 20 wide. In the next case 100 to 120 reflects onto 80 to 100.
    EXPECT_EQ(YKMirrorFilter::regionOf(0, CGRectMake(-20, 10, 30, 10), input->extent()), CGRectMake(0, 10, 20, 10));
    EXPECT_EQ(YKMirrorFilter::regionOf(0, CGRectMake(90, 0, 30, 10), input->extent()), CGRectMake(80, 0, 20, 10));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("dest=(-20.000000 10.000000"), std::string::npos);
    // For index 1 the rectangle comes back unchanged, without any reflection.
    EXPECT_EQ(YKMirrorFilter::regionOf(1, CGRectMake(-20, 10, 30, 10), input->extent()), CGRectMake(-20, 10, 30, 10));
}

TEST(PVNormalizeFilter, DividesByTheIlluminationKeepingTheHue) {
    const float reddish[3] = {0.6f, 0.3f, 0.2f};
    float out[3];
    PVNormalizeFilter::normalizePixel(reddish, reddish, 0, 0, out);
    for (float v : out)
        EXPECT_NEAR(v, 1, 1e-5); // luminance 1, neutral
    const float black[3] = {0, 0, 0}, dark[3] = {0.001f, 0.001f, 0.001f};
    PVNormalizeFilter::normalizePixel(black, reddish, 0, 0.2f, out);
    for (float v : out)
        EXPECT_NEAR(v, 0.2f, 1e-6); // lifted black, not NaN
    PVNormalizeFilter::normalizePixel(reddish, black, 0, 0, out);
    for (float v : out)
        EXPECT_TRUE(std::isfinite(v));
    // Dividing dark by itself would give 1; the expected 0.2 is 0.001 / 0.005, which shows the
    // lower bound on the divisor at work.
    PVNormalizeFilter::normalizePixel(dark, dark, 0.01f, 0, out); // reference below the noise: / 0.005
    EXPECT_NEAR(out[0], 0.2f, 1e-5);

    PVNormalizeFilter filter;
    // With no images set this filter throws, where YKBinarizeFilter and YKMirrorFilter return
    // nullptr.
    EXPECT_THROW(filter.outputImage(), NSException);
    filter.setInputImage(flat(8, 8, {0.3f, 0.2f, 0.1f, 1}));
    filter.inputReferenceImage = flat(8, 8, {0.6f, 0.4f, 0.2f, 1});
    // Each component is half its reference (0.3 / 0.6, 0.2 / 0.4, 0.1 / 0.2), so the coloured
    // light cancels to neutral grey.
    expectPixel(pixelAt(filter.outputImage(), 3, 3), {0.5f, 0.5f, 0.5f, 1});
}

TEST(PVBlurDetector, FlatIsBlurryTextIsNot) {
    EXPECT_TRUE(PVBlurDetector::isImageBlurry(flat(64, 64, {0.5f, 0.5f, 0.5f, 1})));
    cv::Mat text(64, 64, CV_32FC4, cv::Vec4f(1, 1, 1, 1));
    for (int y = 4; y < 60; y += 8)
        cv::line(text, {4, y}, {60, y}, cv::Scalar(0, 0, 0, 1), 2);
    EXPECT_FALSE(PVBlurDetector::isImageBlurry(CIImage::imageWithPixels(text)));
    EXPECT_FALSE(PVBlurDetector::isImageBlurry(nullptr)); // nothing to read: not blurry, with a warning
}
