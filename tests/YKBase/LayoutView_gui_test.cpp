/*
 * Checks how a layout view turns columns and panes into widget geometry. Columns are added first,
 * then panes by column index, and finishedAddingPanes comes before frames are compared; later
 * visibility changes and resizes update the frames without another such call. Sizes are either
 * fixed or weights that share what the fixed sizes and gaps leave over.
 */
#include "QtTestApplication.h"
#include "YKLayoutView.h"

#include <gtest/gtest.h>

namespace {

// The application member precedes the view because members are initialised in declaration order
// and the view is a widget.
struct Fixture {
    QApplication& application = QtTestApplication();
    YKLayoutView view;
    explicit Fixture(int width, int height, int space) {
        view.resize(width, height);
        view.setInterpaneSpace(space);
    }
    QWidget* addPane(int column, float height, bool percent) {
        auto* pane = new QWidget;
        view.addPane(pane, height, percent, column);
        return pane;
    }
};

} // namespace

TEST(YKLayoutView, ColumnsShareTheFreeWidthByWeightAfterTheFixedOnes) {
    // In the first case three gaps of 10 leave 380 of 410, split 25:75 into 95 and 285, so the
    // second column starts at 10 + 95 + 10 = 115. In the second the fixed 100 comes off first, and
    // the lone weight of 50 takes all of the remaining 300.
    struct Case {
        int width, space;
        std::vector<std::pair<float, bool>> columns; // width, percent
        std::vector<QRect> frames;                   // one pane of each column, 100 high
    } cases[] = {
        {410, 10, {{25, true}, {75, true}}, {QRect(10, 10, 95, 80), QRect(115, 10, 285, 80)}},
        {400, 0, {{100, false}, {50, true}}, {QRect(0, 0, 100, 100), QRect(100, 0, 300, 100)}},
        // Weights adding up to 0: each percent column is given the whole free width.
        {400, 0, {{0, true}, {0, true}}, {QRect(0, 0, 400, 100), QRect(400, 0, 400, 100)}},
    };
    for (const Case& c : cases) {
        Fixture f(c.width, 100, c.space);
        std::vector<QWidget*> panes;
        for (size_t i = 0; i < c.columns.size(); ++i) {
            f.view.addColumn(c.columns[i].first, c.columns[i].second);
            panes.push_back(f.addPane(int(i), 1, true));
        }
        f.view.finishedAddingPanes();
        for (size_t i = 0; i < panes.size(); ++i)
            EXPECT_EQ(panes[i]->geometry(), c.frames[i]) << c.width << " column " << i;
    }
}

TEST(YKLayoutView, PanesHangFromTheTopAndFractionsAreFloored) {
    Fixture f(100, 300, 5);
    f.view.addColumn(1, true);
    QWidget* fixed = f.addPane(0, 40, false);
    QWidget* share = f.addPane(0, 1, true);
    f.view.finishedAddingPanes();
    // Three gaps of 5 and the fixed 40 leave 300 - 15 - 40 = 245 for the weighted pane, which
    // starts at 5 + 40 + 5 = 50.
    EXPECT_EQ(fixed->geometry(), QRect(5, 5, 90, 40));
    EXPECT_EQ(share->geometry(), QRect(5, 50, 90, 245));
    EXPECT_FLOAT_EQ(f.view.columns()[0].panes[1].actualHeight, 245);

    // Equal weights give 100 / 3 = 33.33 per pane, which becomes a widget height of 33.
    Fixture thirds(50, 100, 0);
    thirds.view.addColumn(1, true);
    QWidget* panes[] = {thirds.addPane(0, 1, true), thirds.addPane(0, 1, true), thirds.addPane(0, 1, true)};
    thirds.view.finishedAddingPanes();
    for (QWidget* pane : panes)
        EXPECT_EQ(pane->height(), 33);
    // Edges are floored counting up from the bottom edge, so the last pane sits on the bottom edge.
    EXPECT_EQ(panes[0]->y(), 0);
    EXPECT_EQ(panes[1]->y(), 34);
    EXPECT_EQ(panes[2]->y(), 67);

    // A pane without a view keeps its gap.
    Fixture gap(50, 100, 0);
    gap.view.addColumn(1, true);
    gap.view.addPane(nullptr, 30, false, 0);
    QWidget* below = gap.addPane(0, 1, true);
    gap.view.finishedAddingPanes();
    EXPECT_EQ(below->geometry(), QRect(0, 30, 50, 70));
}

TEST(YKLayoutView, HidingAColumnOrPaneTakesItsViewsOutAndGivesItsShareToTheOthers) {
    Fixture f(410, 100, 10);
    // A child counts as visible only while its ancestors are shown, so the view must be shown
    // before visibility is checked.
    f.view.show();
    f.view.addColumn(25, true);
    f.view.addColumn(75, true);
    QWidget* left = f.addPane(0, 1, true);
    QWidget* right = f.addPane(1, 1, true);
    f.view.finishedAddingPanes();
    EXPECT_TRUE(left->isVisible());

    // The hidden column gives up its gap as well as its width: 410 - 2 * 10 = 390 for the other
    // one.
    f.view.toggleVisibleColumn(0);
    EXPECT_FALSE(f.view.isVisibleColumn(0));
    EXPECT_FALSE(left->isVisible());
    EXPECT_EQ(right->geometry(), QRect(10, 10, 390, 80));
    EXPECT_EQ(left->geometry(), QRect(10, 10, 95, 80)); // keeps its last visible layout

    f.view.setVisibleColumn(true, 0);
    EXPECT_TRUE(left->isVisible());
    EXPECT_EQ(right->geometry(), QRect(115, 10, 285, 80));

    // The arguments are the visibility, the column and the pane. Hiding the column's sole pane
    // leaves the column itself marked visible.
    f.view.setVisibleColumn(false, 1, 0);
    EXPECT_TRUE(f.view.isVisibleColumn(1));
    EXPECT_FALSE(f.view.isVisibleColumn(1, 0));
    EXPECT_FALSE(right->isVisible());

    // Resizing lays out again.
    f.view.setVisibleColumn(true, 1, 0);
    // 810 less three gaps is 780, split into 195 and 585; the right column starts at 10 + 195 + 10
    // = 215.
    f.view.resize(810, 100);
    EXPECT_EQ(right->geometry(), QRect(215, 10, 585, 80));
}
