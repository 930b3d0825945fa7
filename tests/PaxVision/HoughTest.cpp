#include "Hough.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct Mask {
    int32_t width, height;
    std::vector<uint8_t> bytes;
    Mask(int32_t w, int32_t h) : width(w), height(h), bytes(size_t(w) * h, 0) {}
    void set(int32_t x, int32_t y) { bytes[size_t(y) * width + x] = 255; }
    void run(Hough& hough) const { hough.run(bytes.data(), width, height, size_t(width)); }
};

} // namespace

TEST(Hough, EmptyMaskGivesElevenCopiesOfTheLastCell) {
    Mask mask(600, 450);
    Hough hough;
    mask.run(hough);
    EXPECT_EQ(hough.distanceCount, 750);
    ASSERT_EQ(hough.lines.size(), 11u);
    for (const Line& line : hough.lines) {
        EXPECT_EQ(line.x1, hough.lines[0].x1);
        EXPECT_EQ(line.y1, hough.lines[0].y1);
        EXPECT_EQ(line.x2, hough.lines[0].x2);
        EXPECT_EQ(line.y2, hough.lines[0].y2);
    }
    EXPECT_EQ(hough.peakCount, 0);
}

TEST(Hough, HorizontalEdgeComesFirstAcrossTheWholeMask) {
    for (int32_t row : {100, 6}) { // 6: the cleared window reaches past distance 0
        Mask mask(600, 450);
        for (int32_t x = 0; x < 600; ++x)
            mask.set(x, row);
        Hough hough;
        hough.angleStep = 1;
        mask.run(hough);
        ASSERT_GE(hough.lines.size(), 4u);
        const Line& first = hough.lines[0];
        EXPECT_EQ(first.x1, 0);
        EXPECT_EQ(first.x2, 599);
        EXPECT_EQ(first.y1, int32_t(row / 1.0001));
        EXPECT_EQ(first.y2, first.y1);
        // Later peaks come from outside the cleared window: none repeats the edge.
        for (size_t i = 1; i < hough.lines.size(); ++i)
            EXPECT_FALSE(hough.lines[i].y1 == first.y1 && hough.lines[i].y2 == first.y2 && hough.lines[i].x1 == 0 &&
                         hough.lines[i].x2 == 599);
    }
}

TEST(Hough, VotesSkipTheAnglesOfNegativeDistance) {
    // (11, 20): phi = atan2(-11, 20) + 180 = 151.2, so l = 151; the second run starts at 332 whatever the step.
    // (An edge at an even column would be stepped over: empty stretches are read every other pixel from 5.)
    Mask mask(64, 64);
    mask.set(11, 20);
    Hough hough;
    hough.angleStep = 2;
    hough.vote(mask.bytes.data(), mask.width, mask.height, size_t(mask.width));
    std::set<int> voted;
    for (int32_t rho = 0; rho < hough.distanceCount; ++rho)
        for (int theta = 0; theta < 360; ++theta)
            if (hough.accumulator[size_t(rho) * 360 + size_t(theta)])
                voted.insert(theta);
    std::set<int> expected;
    for (int theta = 0; theta < 151; theta += 2)
        expected.insert(theta);
    for (int theta = 332; theta < 360; theta += 2)
        expected.insert(theta);
    EXPECT_EQ(voted, expected);
}

TEST(Hough, DegenerateMasks) {
    Hough hough;
    hough.run(nullptr, 0, 0, 0);
    EXPECT_TRUE(hough.lines.empty());
    Mask tiny(3, 2); // no row to vote in, but a valid accumulator
    tiny.set(1, 1);
    tiny.run(hough);
    EXPECT_EQ(hough.lines.size(), 11u);
}
