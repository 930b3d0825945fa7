#include "ChannelTestSupport.h"
#include "YKChannelViewGeometry.h"

#include <gtest/gtest.h>

namespace {
TEST(ChannelViewGeometry, GridStepPicksTheNearestRoundStep) {
    const struct {
        int32_t mode;
        uint32_t count;
        float lo, hi, expected;
    } cases[] = {
        {1, 10, 0, 10, 1}, {3, 10, 0, 10, 1},    {3, 42, 0, 10, 0.2f}, {2, 42, 0, 10, 0.5f},
        {1, 42, 0, 10, 1}, {3, 21, -1, 1, 0.1f}, {3, 4, 0, 100, 20},   {3, 10, 0, 0, 1},
        {3, 10, 5, 1, 1},  {7, 10, 0, 10, 1},    {3, 0, 0, 10, 1},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(YKChannelViewGridStep(c.mode, c.count, c.lo, c.hi), c.expected)
            << c.mode << " " << c.count << " " << c.lo << ".." << c.hi;
}

TEST(ChannelViewGeometry, SnapsToSubdivisionsTiesToEven) {
    EXPECT_FLOAT_EQ(YKChannelViewSnap(0.3f, 1, 2), 0.5f);
    EXPECT_FLOAT_EQ(YKChannelViewSnap(0.25f, 1, 2), 0.0f);
    EXPECT_FLOAT_EQ(YKChannelViewSnap(0.75f, 1, 2), 1.0f);
    EXPECT_FLOAT_EQ(YKChannelViewSnap(1.3f, 1, 0), 1.0f);
}

TEST(ChannelViewGeometry, DragLimitsKeepOnePointFromNeighbours) {
    // Keys 1, 2, 3, 4 with 2 and 3 selected may move strictly within (-1, 1).
    YKKeyDragLimits limits = YKKeyDragLimitsMake({-1, 1}, false, 0, 0, 2, 3, 0.01f);
    EXPECT_FLOAT_EQ(limits.lower, -0.99f);
    EXPECT_FLOAT_EQ(limits.upper, 0.99f);
    // A range narrower than one point blocks that direction; the grid clamps when asked.
    limits = YKKeyDragLimitsMake({-0.005f, 5}, true, 0, 4, 2, 3, 0.01f);
    EXPECT_EQ(limits.lower, 0);
    EXPECT_FLOAT_EQ(limits.upper, 0.99f);
    EXPECT_FLOAT_EQ(YKKeyDragClampShift(-3, limits), 0);
    EXPECT_FLOAT_EQ(YKKeyDragClampShift(3, limits), 0.99f);
    EXPECT_FLOAT_EQ(YKKeyDragClampShift(0.5f, limits), 0.5f);
}

TEST(ChannelViewGeometry, KeyDraggedOntoItsLimitStaysAtTheLimit) {
    // Key 1 selected between unselected neighbours at 0 and 2: a drag far to either side is clamped onto the
    // limit, and the key must stand there, not jump back to its start.
    YKKeyFramedChannel channel;
    channel.setValueForKeyframe(0, *at(0));
    channel.setValueForKeyframe(0, *at(1));
    channel.setValueForKeyframe(0, *at(2));
    const YKKeyDragLimits limits =
        YKKeyDragLimitsMake(channel.moveRangeForSelectedKeyframes({at(1)}), false, 0, 0, 1, 1, 0.01f);
    for (float start : {1.0f, 0.3f, 1234.567f}) {
        const float shift = YKKeyDragClampShift(50, limits);
        EXPECT_FLOAT_EQ(YKKeyDragKeyTime(start, start + shift, limits), start + limits.upper) << start;
        const float back = YKKeyDragClampShift(-50, limits);
        EXPECT_FLOAT_EQ(YKKeyDragKeyTime(start, start + back, limits), start + limits.lower) << start;
    }
    // Within the limits the key follows; a snapped time beyond them leaves it at its start.
    EXPECT_FLOAT_EQ(YKKeyDragKeyTime(1, 1.5f, limits), 1.5f);
    EXPECT_FLOAT_EQ(YKKeyDragKeyTime(1, 2.0f, limits), 1.0f);
}
} // namespace
