/*
 * Draws synthetic photographs of a bright four-sided sheet on a darker table and checks what the
 * corner search reports for them. Sheets are given with y running down while the search answers
 * with y running up, so each comparison turns the rows over. Calls with three arguments answer in
 * the order expectCorners knows; calls with four name a search type before the precision, and type
 * 1 orders its corners differently. A picture with nothing to find gives false, whereas a bad
 * argument raises an NSException whose text is compared word for word.
 */
#include "NSException.h"
#include "PVImageFormat.h"
#include "PVPageDetector.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <array>
#include <functional>
#include <cmath>

namespace {

/// A white sheet on a darker, slightly textured table, corners given in rows downward.
PVImageAdapterRef pagePhoto(int w, int h, const std::array<cv::Point, 4>& sheet, int32_t format = kPVImageFormat_32RGBA) {
    // The matrix lives on the heap and its shared pointer goes to the adapter beside the raw data
    // pointer, so that the pixels can outlast this function.
    auto image = std::make_shared<cv::Mat>(h, w, CV_8UC4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The ramp adds 0 to 19 and the pattern 0 to 2, so v stays between 60 and 81 and the
            // brightest table channel reaches 91, far below the sheet's 228.
            const uint8_t v = uint8_t(60 + (x * 20) / w + ((x / 7 + y / 5) % 3));
            image->at<cv::Vec4b>(y, x) = cv::Vec4b(v, uint8_t(v + 10), uint8_t(v + 5), 255);
        }
    const std::vector<cv::Point> polygon(sheet.begin(), sheet.end());
    // OpenCV clips the polygon to the picture, which is what allows a sheet corner with a negative
    // coordinate.
    cv::fillConvexPoly(*image, polygon, cv::Scalar(235, 232, 228, 255), cv::LINE_AA);
    // The format is just a label here: the bytes are laid out the same way whichever one is
    // passed.
    return PVImageAdapter::imageAdapterWithData(image->data, image, uint64_t(w), uint64_t(h), uint64_t(image->step),
                                                8, 4, format);
}

/// Corners as type 0 reports them: top-left, top-right, bottom-left, bottom-right, y up.
void expectCorners(const PVPageCorner* found, const std::array<cv::Point, 4>& sheet, int w, int h) {
    // The sheet runs round its outline, so its last two corners swap places to give the row by row
    // order.
    const std::array<cv::Point, 4> order = {sheet[0], sheet[1], sheet[3], sheet[2]};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(found[i].x, order[i].x, 0.02 * w) << "corner " << i;
        // With h = 900 a corner drawn at row 180 is expected at 720, give or take 18.
        EXPECT_NEAR(found[i].y, h - order[i].y, 0.02 * h) << "corner " << i;
    }
}

} // namespace

TEST(PVPageDetector, FindsATiltedSheetAtEveryPrecision) {
    // top-left, top-right, bottom-right, bottom-left
    const std::array<cv::Point, 4> sheet = {cv::Point(300, 180), {900, 250}, {850, 770}, {250, 700}};
    const auto photo = pagePhoto(1200, 900, sheet);
    for (int precision : {0, 1, 2}) {
        PVPageCorner corners[4];
        testing::internal::CaptureStdout();
        ASSERT_TRUE(PVPageDetector::detectPageCorners(corners, precision, photo)) << precision;
        EXPECT_NE(testing::internal::GetCapturedStdout().find("END Corners"), std::string::npos);
        expectCorners(corners, sheet, 1200, 900);
    }
}

TEST(PVPageDetector, FindsASheetWithACornerOutsideThePicture) {
    // The first corner lies 80 pixels left of the picture. The tolerance is 12 pixels in x, so an
    // answer clamped to the border at 0 would fail.
    const std::array<cv::Point, 4> sheet = {cv::Point(-80, 120), {520, 60}, {560, 720}, {40, 760}};
    const auto photo = pagePhoto(600, 800, sheet, kPVImageFormat_32BGRA);
    PVPageCorner corners[4];
    testing::internal::CaptureStdout();
    // The result is stored first so that the capture has ended before an assertion can leave the
    // test.
    const bool found = PVPageDetector::detectPageCorners(corners, 1, photo);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(found);
    expectCorners(corners, sheet, 600, 800);
}

TEST(PVPageDetector, NothingToFindPrintsNothing) {
    // Four equal points give a polygon without area, so the table stays practically plain.
    const auto blank = pagePhoto(800, 600, {cv::Point(0, 0), {0, 0}, {0, 0}, {0, 0}});
    PVPageCorner corners[4];
    testing::internal::CaptureStdout();
    EXPECT_FALSE(PVPageDetector::detectPageCorners(corners, 0, blank));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(PVPageDetector::detectPageCorners(corners, 7, 0, blank)); // unknown type

    // Noise: whatever is found, every search ends normally.
    auto noise = std::make_shared<cv::Mat>(480, 640, CV_8UC4);
    // The fixed seed gives the same noise in each run. The upper bound 256 is exclusive, so bytes
    // cover 0 to 255, alpha included.
    cv::RNG(5).fill(*noise, cv::RNG::UNIFORM, 0, 256);
    auto adapter = PVImageAdapter::imageAdapterWithData(noise->data, noise, 640, 480, noise->step, 8, 4,
                                                        kPVImageFormat_32RGBA);
    testing::internal::CaptureStdout();
    for (int type : {0, 1})
        for (int precision : {0, 2})
            PVPageDetector::detectPageCorners(corners, type, precision, adapter);
    testing::internal::GetCapturedStdout();
}

TEST(PVPageDetector, RefusalsRaiseInsteadOfEndingTheProcess) {
    const auto photo = pagePhoto(64, 48, {cv::Point(10, 10), {50, 10}, {50, 40}, {10, 40}});
    const auto argb = pagePhoto(64, 48, {cv::Point(10, 10), {50, 10}, {50, 40}, {10, 40}}, kPVImageFormat_32ARGB);
    PVPageCorner corners[4];
    struct Case {
        std::function<void()> call;
        std::string reason;
    };
    // Precisions count from 0, so 3 is already out of range, as is -1.
    const Case cases[] = {
        {[&] { PVPageDetector::detectPageCorners(nullptr, 1, 0, photo); }, "corners == NULL"},
        {[&] { PVPageDetector::detectPageCorners(corners, 0, argb); },
         "image.format != kPVImageFormat_32RGBA && image.format != kPVImageFormat_32BGRA"},
        {[&] { PVPageDetector::detectPageCorners(corners, 3, photo); }, "aLevelPrecision should be 1, 2, 3"},
        {[&] { PVPageDetector::detectPageCorners(corners, -1, photo); }, "aLevelPrecision should be 1, 2, 3"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // This records a failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no exception for " << c.reason;
        } catch (const NSException& e) {
            EXPECT_EQ(e.name(), NSInvalidArgumentException);
            EXPECT_EQ(e.reason(), c.reason);
        }
    }
    // A picture without pixels is not treated as a bad argument: both search types simply answer
    // false.
    auto empty = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(0, 0, 0, 8, 4, kPVImageFormat_32RGBA);
    EXPECT_FALSE(PVPageDetector::detectPageCorners(corners, 0, empty));
    EXPECT_FALSE(PVPageDetector::detectPageCorners(corners, 1, 0, empty));
}

TEST(PVPageDetector, ShapeLimits) {
    struct Case {
        int32_t area;
        float aspect;
        bool passes;
    };
    // Both limits are inclusive: area 15000 and aspect 0.35 pass, while 14999 and 0.349 fail. Each
    // failing case breaks one limit and keeps the other, so neither check can hide behind its
    // neighbour.
    for (const Case& c : {Case{15000, 0.5f, true}, Case{14999, 0.5f, false}, Case{20000, 0.35f, true},
                          Case{20000, 0.349f, false}, Case{20000, 1.0f, true}}) {
        CornerDetection::Quad quad;
        quad.area = c.area;
        quad.aspect = c.aspect;
        EXPECT_EQ(CornerDetection::passesShape(quad), c.passes) << c.area << " " << c.aspect;
    }
    // A 1200 × 900 source is worked on at 600 × 450 at the first level, 800 × 600 at the third.
    EXPECT_EQ(CornerDetection::settingsForLevel(1, true).width, 600);
    // The longer side is read in both checks: the width when the flag is true, the height when it
    // is false.
    EXPECT_EQ(CornerDetection::settingsForLevel(3, false).height, 800);
}

TEST(PVPageDetector, RectangleSearchReportsTheLowerLeftCornerFirst) {
    const std::array<cv::Point, 4> sheet = {cv::Point(300, 180), {900, 250}, {850, 770}, {250, 700}};
    const auto photo = pagePhoto(1200, 900, sheet);
    for (int precision : {0, 1}) {
        PVPageCorner corners[4];
        ASSERT_TRUE(PVPageDetector::detectPageCorners(corners, 1, precision, photo));
        // Starting at the lower left, type 1 goes round by lower right and upper right to upper
        // left. The first corner, drawn at (250, 700), is therefore expected near (250, 200).
        const std::array<cv::Point, 4> expected = {sheet[3], sheet[2], sheet[1], sheet[0]};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(corners[i].x, expected[i].x, 0.02 * 1200) << i;
            EXPECT_NEAR(corners[i].y, 900 - expected[i].y, 0.02 * 900) << i;
        }
    }
}
