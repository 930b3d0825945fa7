/*
 * Exercises a histogram of the 8-bit values 0 to 255: counting a grey bitmap, taking ready-made
 * bins, deriving the statistics, searching a cumulative form, and drawing. Bins set by hand hold
 * only a few distinct counts, so the expected numbers can be worked out on paper.
 */
#include "NSColor.h"
#include "NSException.h"
#include "YKHistogram.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(YKHistogram, CountsAndStatistics) {
    // A 5 × 4 grey bitmap with padded rows: the padding must not be counted.
    NSBitmapImageRep grey(5, 4, 8, 1, false, false, NSCalibratedWhiteColorSpace, 0, 8);
    // The fill covers the three spare bytes of each 8-byte row as well. The loop then overwrites
    // only the pixels, so a count in bin 77 would mean that padding was read.
    std::fill(grey.bitmapData(), grey.bitmapData() + grey.byteCount(), 77);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            grey.rowAt(y)[x] = x < 2 ? 0 : 255;
    int told = 0;
    YKHistogram histogram;
    histogram.setMeanValueObserver([&](const YKHistogram&) { ++told; });
    histogram.updateFromRep(grey);
    EXPECT_EQ(histogram.binAtIndex(0), 8u);
    EXPECT_EQ(histogram.binAtIndex(255), 12u);
    EXPECT_EQ(histogram.binAtIndex(77), 0u);
    EXPECT_EQ(histogram.meanValue(), 153); // 3060 / 20
    EXPECT_EQ(histogram.maxVal(), 255);
    EXPECT_EQ(histogram.maxCount(), 12u);
    EXPECT_EQ(told, 1);

    YKHistogram::Bins bins{};
    bins[0] = 10, bins[255] = 10;
    histogram.setBins(bins);
    // 10 × 255 / 20 is 127.5, so the mean is cut to a whole number, not rounded.
    EXPECT_EQ(histogram.meanValue(), 127);
    EXPECT_EQ(histogram.maxVal(), 0); // the lowest of equal counts
    EXPECT_EQ(histogram.maxCount(), 10u);
    // No pixels: the statistics stay.
    histogram.setBins({});
    EXPECT_EQ(histogram.meanValue(), 127);

    NSBitmapImageRep colour(2, 2, 8, 4, true, false, NSCalibratedRGBColorSpace, 0);
    EXPECT_THROW(histogram.updateFromRep(colour), NSException);
    // The bins themselves were emptied by the previous setBins, although the mean stayed, and the
    // refused colour bitmap has not added to them.
    EXPECT_NE(histogram.description().find("bin[255] = 0\n"), std::string::npos);
}

TEST(YKHistogram, CumulativeSearch) {
    YKHistogram::Bins bins{};
    bins[100] = 5, bins[200] = 5;
    YKHistogram histogram;
    histogram.setBins(bins);
    const auto cumulative = histogram.cumulativeHistogram();
    // A cumulative bin counts the pixels of its own value or brighter: 10 up to bin 100, 5 from
    // 101 to 200, then 0.
    EXPECT_EQ(cumulative->binAtIndex(0), 10u);
    EXPECT_EQ(cumulative->binAtIndex(100), 10u);
    EXPECT_EQ(cumulative->binAtIndex(101), 5u);
    EXPECT_EQ(cumulative->binAtIndex(200), 5u);
    EXPECT_EQ(cumulative->binAtIndex(201), 0u);
    EXPECT_EQ(cumulative->meanValue(), 0);
    // 7 lies between bin 100 (10) and bin 101 (5), and (10 - 7) / (10 - 5) = 0.6 of the way along.
    // A count of 0 is reached at 201, and one at or above the total gives 0.
    EXPECT_DOUBLE_EQ(cumulative->monotonicReverseSearch(7), 100.6);
    EXPECT_DOUBLE_EQ(cumulative->monotonicReverseSearch(0), 200.0 + 1.0);
    EXPECT_DOUBLE_EQ(cumulative->monotonicReverseSearch(10), 0);
    EXPECT_DOUBLE_EQ(cumulative->monotonicReverseSearch(1000), 0);
}

TEST(YKHistogram, DrawingScalesToTheLargestCountAndSurvivesEmptyHistograms) {
    YKHistogram::Bins bins{};
    bins[0] = 100, bins[128] = 50;
    YKHistogram histogram;
    histogram.setBins(bins);
    const auto outline = histogram.outlineInRect(CGRectMake(0, 0, 256, 100), false);
    // Bin i is at index i + 1, with one extra point before the bins and one after them. Heights
    // are count / largest count × 100, plus 0.5: 50 of 100 gives 50.5.
    ASSERT_EQ(outline.size(), 258u);
    EXPECT_EQ(outline[1], (CGPoint{0.5, 100.5}));
    EXPECT_EQ(outline[129], (CGPoint{128.5, 50.5}));
    EXPECT_EQ(outline[2], (CGPoint{1.5, 0.5}));
    EXPECT_EQ(outline.back(), (CGPoint{256.5, 0.5}));
    // Log scale: an empty bin sits at height 0.
    EXPECT_EQ(histogram.outlineInRect(CGRectMake(0, 0, 256, 100), true)[2].y, 0.5);

    // Nothing counted: every height is 0 and finite.
    const YKHistogram empty;
    // The largest count is 0 here, so scaling by it unguarded would give NaN. The expected y is
    // the rectangle's bottom edge, 20, plus 0.5.
    for (bool useLog : {false, true})
        for (const CGPoint& p : empty.outlineInRect(CGRectMake(10, 20, 256, 100), useLog)) {
            EXPECT_TRUE(std::isfinite(p.y));
            EXPECT_EQ(p.y, 20.5);
        }
    auto canvas = NSBitmapImageRep::alphaFirstBitmap(256, 32);
    empty.drawInRect(CGRectMake(0, 0, 256, 32), false, *canvas);
    YKHistogram plateau;
    YKHistogram::Bins wide{};
    for (int i = 10; i <= 20; ++i)
        wide[i] = 100;
    plateau.setBins(wide);
    plateau.drawInRect(CGRectMake(0, 0, 256, 32), false, *canvas);
    // Filled light grey under the plateau up to the top row, stroked white along the bottom, nothing beside it.
    EXPECT_EQ(canvas->rowAt(20)[4 * 15 + 1], 170);
    // The canvas is as wide as the bin range, so column 15 shows bin 15. Row 0 is the top, and + 1
    // steps over the alpha byte to red.
    EXPECT_EQ(canvas->rowAt(0)[4 * 15 + 1], 170);
    EXPECT_EQ(canvas->rowAt(31)[4 * 100 + 1], 255);
    EXPECT_EQ(canvas->rowAt(10)[4 * 100 + 0], 0);
    NSBitmapImageRep grey(4, 4, 8, 1, false, false, NSCalibratedWhiteColorSpace, 0);
    EXPECT_THROW(histogram.drawInRect(CGRectMake(0, 0, 4, 4), false, grey), NSException);
}
