// Boxes of device pixels for drawing a primitive in parts: the pixels a rectangle surely covers inside, and the
// viewport around them.
#include "VLEditorPixelRects.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

// Checks how a viewport is split into the pixels surely inside a rectangle and the boxes around
// them. The inner box is found from pixel centres, shrunk by the margins and then clipped; the
// second test takes such boxes and counts, pixel by pixel, that the rest is covered without gaps
// or overlaps.
TEST(VLEditorPixelRects, TheInsideKeepsThePixelsWhoseCentresTheRectangleCoversLessTheMargin) {
    struct Case {
        const char* name;
        double x0, y0, x1, y1;
        int margin;
        VLPixelRect inside;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"whole viewport", 0, 0, 100, 50, 0, {0, 0, 100, 50}},
        {"whole viewport less two", 0, 0, 100, 50, 2, {2, 2, 96, 46}},
        // Centres at 10.5 ... 19.5 lie in [10.2, 20.4); 20.5 does not.
        {"fractional edges", 10.2, 5.6, 20.4, 8.5, 0, {10, 6, 10, 2}},
        {"a centre on the far edge is not covered", 10, 0, 20.5, 1, 0, {10, 0, 10, 1}},
        {"corners in either order", 20.4, 8.5, 10.2, 5.6, 1, {11, 7, 8, 0}},
        {"clipped to the viewport", -1e12, -50, 1e12, 1e9, 2, {0, 0, 100, 50}},
        {"narrower than the margins", 10, 10, 13, 40, 2, {}},
        {"outside", 200, 0, 300, 50, 0, {}},
        {"not finite", 0, 0, inf, 50, 0, {}},
    };
    // 5 off each side leaves 90 of 100 across, and 1 off each leaves 48 of 50 down.
    EXPECT_EQ(VLInnerPixelRect(0, 0, 100, 50, 5, 1, 100, 50), (VLPixelRect{5, 1, 90, 48})) << "margins of their own";
    for (const Case& c : cases) {
        const VLPixelRect got = VLInnerPixelRect(c.x0, c.y0, c.x1, c.y1, c.margin, c.margin, 100, 50);
        // An empty result may have any origin or size, so only its emptiness is compared. The
        // swapped corners are such a case: two rows less one on each side leave none.
        if (c.inside.isEmpty())
            EXPECT_TRUE(got.isEmpty()) << c.name;
        else
            EXPECT_EQ(got, c.inside) << c.name;
    }
}

TEST(VLEditorPixelRects, TheBoxesAroundCoverEveryOtherPixelOnce) {
    const VLPixelRect insides[] = {{10, 5, 30, 20}, {0, 0, 100, 50}, {0, 10, 100, 5}, {99, 49, 1, 1}, {}};
    for (const VLPixelRect& inside : insides) {
        const auto boxes = VLPixelRectsAround(inside, 100, 50);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x) {
                int count = 0;
                for (const VLPixelRect& box : boxes) {
                    EXPECT_FALSE(box.isEmpty());
                    count += x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
                }
                const bool in = !inside.isEmpty() && x >= inside.x && x < inside.x + inside.width && y >= inside.y &&
                                y < inside.y + inside.height;
                // Stops at the first wrong pixel, which spares thousands of messages. An empty
                // inside expects 1 everywhere.
                ASSERT_EQ(count, in ? 0 : 1) << x << ", " << y << " around " << inside.x << ", " << inside.y;
            }
    }
    // A viewport without width has no pixels, so not even an empty box may come back.
    EXPECT_TRUE(VLPixelRectsAround({}, 0, 50).empty());
}
