#include "YKChannelViewGrid.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {
std::vector<float> positions(const std::vector<YKChannelViewGridLine>& lines) {
    std::vector<float> result;
    for (const auto& line : lines)
        result.push_back(line.position);
    return result;
}
std::vector<float> mainPositions(const std::vector<YKChannelViewGridLine>& lines) {
    std::vector<float> result;
    for (const auto& line : lines)
        if (line.main)
            result.push_back(line.position);
    return result;
}

TEST(ChannelViewGrid, AutomaticGridOfTheDefaultWindow) {
    // 0..10 s for 42 lines: steps of 0.2 s, every tenth line labelled (P = 10 counted from time 0).
    // The lines advance by repeated float additions, so the fiftieth lands a hair below 10 and is drawn too.
    const auto vertical = YKChannelViewAutomaticGridLines(3, 42, 0, 10, false);
    ASSERT_EQ(vertical.size(), 51u);
    EXPECT_FLOAT_EQ(vertical[1].position, 0.2f);
    EXPECT_LT(vertical.back().position, 10);
    const auto labelled = mainPositions(vertical);
    ASSERT_EQ(labelled.size(), 6u);
    for (size_t i = 0; i < labelled.size(); ++i)
        EXPECT_NEAR(labelled[i], 2.0f * float(i), 1e-4) << i;

    // -2..2 for 21 lines: steps of 0.2; the first line never counts as main, even on a multiple of the period.
    const auto horizontal = YKChannelViewAutomaticGridLines(3, 21, -2, 2, true);
    ASSERT_FALSE(horizontal.empty());
    EXPECT_FLOAT_EQ(horizontal.front().position, -2);
    EXPECT_FALSE(horizontal.front().main);
    EXPECT_FLOAT_EQ(horizontal[1].position - horizontal[0].position, 0.2f);
    // Twenty steps make a period of four: every 0.8 counted from 0.
    const auto labelledValues = mainPositions(horizontal);
    const float expected[] = {-1.6f, -0.8f, 0, 0.8f, 1.6f};
    ASSERT_EQ(labelledValues.size(), std::size(expected));
    for (size_t i = 0; i < labelledValues.size(); ++i)
        EXPECT_NEAR(labelledValues[i], expected[i], 1e-5) << i;
    // The sums reach 0 only nearly; the label says 0 all the same.
    const auto zero = std::find_if(horizontal.begin(), horizontal.end(),
                                   [](const YKChannelViewGridLine& line) { return std::fabs(line.position) < 1e-4f; });
    ASSERT_NE(zero, horizontal.end());
    EXPECT_EQ(zero->label, 0.0f);
    EXPECT_FLOAT_EQ(horizontal[1].label, horizontal[1].position);
    // Over 0..4 the first line, at 0, falls on the period and would be labelled, but it is the first.
    const auto fromZero = YKChannelViewAutomaticGridLines(3, 21, 0, 4, true);
    ASSERT_GT(fromZero.size(), 4u);
    EXPECT_FALSE(fromZero[0].main);
    EXPECT_TRUE(fromZero[4].main);
    EXPECT_TRUE(YKChannelViewAutomaticGridLines(3, 21, 0, 4, false)[0].main);
}

TEST(ChannelViewGrid, AutomaticGridSurvivesDegenerateWindows) {
    // Fewer than five steps in the window: every line is a main line instead of a division by zero.
    const auto few = YKChannelViewAutomaticGridLines(3, 2, 0, 1, false);
    ASSERT_FALSE(few.empty());
    for (const auto& line : few)
        EXPECT_TRUE(line.main) << line.position;
    // A step below the float resolution of the window's position places one line, not an endless loop.
    EXPECT_LE(YKChannelViewAutomaticGridLines(3, 42, 1e8f, 1e8f + 64, false).size(), 64u);
    // A huge wanted count is bounded, and an empty or inverted window has no lines.
    EXPECT_LE(YKChannelViewAutomaticGridLines(3, 4000000000u, 0, 10, false).size(),
              size_t(YKChannelViewMaxGridLines));
    EXPECT_TRUE(YKChannelViewAutomaticGridLines(3, 42, 5, 5, false).empty());
    EXPECT_TRUE(YKChannelViewAutomaticGridLines(3, 42, 5, 1, false).empty());
}

TEST(ChannelViewGrid, FixedGridOfTenthsHasElevenLinesEachWay) {
    // The blend editor: steps of 1 with ten sub-lines over 0..1, window 0..1 in time and -0.25..1.25 in value.
    const auto vertical = YKChannelViewFixedGridLines(0, 1, 1, 10, 0, 1, true);
    ASSERT_EQ(vertical.size(), 11u);
    EXPECT_EQ(vertical.back().position, 1.0f); // the last index stands at the grid's maximum
    EXPECT_EQ(mainPositions(vertical), (std::vector<float>{0, 1}));

    const auto horizontal = YKChannelViewFixedGridLines(-0.25f, 1.25f, 1, 10, 0, 1, false);
    ASSERT_EQ(horizontal.size(), 11u);
    // In single precision 10 x 0.1 is exactly 1, so the top line lies within the grid and is drawn; in double
    // it would lie just above 1 and be lost.
    EXPECT_EQ(horizontal.back().position, 1.0f);
    EXPECT_EQ(mainPositions(horizontal), (std::vector<float>{0, 1}));
}

TEST(ChannelViewGrid, FixedGridEnds) {
    // Horizontal lines stop below the index at or above the window's top, even when the grid goes further.
    EXPECT_EQ(positions(YKChannelViewFixedGridLines(0, 2, 0.5f, 0, -FLT_MAX, FLT_MAX, false)),
              (std::vector<float>{0, 0.5f, 1, 1.5f}));
    // Vertical lines include that index, placed at the grid's maximum (here the largest float: off the window).
    const auto vertical = YKChannelViewFixedGridLines(0, 2, 0.5f, 0, -FLT_MAX, FLT_MAX, true);
    ASSERT_EQ(vertical.size(), 5u);
    EXPECT_EQ(vertical.back().position, FLT_MAX);
    // Lines outside the grid's range are left out; sub-counts of 0 and 1 both mean no sub-lines.
    EXPECT_EQ(positions(YKChannelViewFixedGridLines(-1, 2, 0.5f, 1, 0, 1, false)), (std::vector<float>{0, 0.5f, 1}));
    // A step that is not positive, or a window of too many lines, draws nothing rather than stalling.
    EXPECT_TRUE(YKChannelViewFixedGridLines(0, 1, 0, 0, 0, 1, true).empty());
    EXPECT_TRUE(YKChannelViewFixedGridLines(0, 1, -1, 0, 0, 1, true).empty());
    EXPECT_TRUE(YKChannelViewFixedGridLines(0, 1e9f, 1, 0, -FLT_MAX, FLT_MAX, true).empty());
}
} // namespace
