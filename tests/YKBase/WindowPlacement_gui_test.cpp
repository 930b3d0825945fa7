/*
 * Checks where a window is put so that it fits an area together with its frame, and which frame
 * margins are assumed for a window not yet shown. The placement cases are plain arithmetic on
 * rectangles and need no application; the margins are read from real widgets.
 */
#include "QtTestApplication.h"
#include "YKWindowPlacement.h"

#include <QWidget>
#include <gtest/gtest.h>

TEST(YKWindowPlacement, AWindowComesWholeInsideTheAreaFrameIncludedMovingAndShrinkingNoMoreThanItMust) {
    const QRect area(0, 30, 1280, 770); // a screen of 1280 x 800 below a panel of 30
    const QMargins frame(4, 28, 4, 4);  // a title bar and thin borders
    // The position is that of the frame's corner, the size that of the window without its frame,
    // which adds 8 across and 32 down. So 600 x 400 takes 608 x 432 and moves to (672, 368) to end
    // at the area's edges, and the largest size is 1272 x 738. A minimum of 1300 x 760 wins over
    // the area, and the window then starts at its top left corner.
    struct Case {
        const char* name;
        QPoint wanted;
        QSize size, minimum;
        YKWindowPlace place;
    } cases[] = {
        {"fits where it is", {100, 80}, {600, 400}, {0, 0}, {{100, 80}, {600, 400}}},
        {"off the right and bottom edges", {1000, 700}, {600, 400}, {0, 0}, {{1280 - 608, 800 - 432}, {600, 400}}},
        {"above and left of the area", {-50, 0}, {600, 400}, {0, 0}, {{0, 30}, {600, 400}}},
        {"the screen's size below a title bar", {0, 30}, {1280, 800}, {0, 0}, {{0, 30}, {1272, 738}}},
        {"wider only", {300, 40}, {2000, 500}, {0, 0}, {{0, 40}, {1272, 500}}},
        {"never below its minimum", {300, 300}, {1500, 900}, {1300, 760}, {{0, 30}, {1300, 760}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(YKPlaceInsideArea(area, frame, c.wanted, c.size, c.minimum), c.place);
    }
    // Without a frame, the window may take the whole area.
    EXPECT_EQ(YKPlaceInsideArea(area, QMargins(), {0, 0}, {1280, 800}, {0, 0}), (YKWindowPlace{{0, 30}, {1280, 770}}));
}

TEST(YKWindowPlacement, BeforeTheWindowManagerHasFramedAWindowItsFrameIsEstimated) {
    QtTestApplication();
    QWidget window;
    window.resize(300, 200);
    const QMargins estimate = YKWindowFrameMargins(window);
    EXPECT_GT(estimate.top(), 20) << "room for a title bar";
    EXPECT_GE(estimate.left(), 0);

    // Windows the window manager does not frame.
    QWidget frameless(nullptr, Qt::Window | Qt::FramelessWindowHint);
    EXPECT_TRUE(YKWindowFrameMargins(frameless).isNull());
    QWidget popUp(nullptr, Qt::Popup);
    EXPECT_TRUE(YKWindowFrameMargins(popUp).isNull());
}
