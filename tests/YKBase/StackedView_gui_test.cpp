#include "YKStackedView.h"

#include "QtTestApplication.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cmath>

namespace {

QWidget* content(int height) {
    auto* view = new QWidget;
    view->resize(120, height);
    return view;
}

// A 300-point-wide stack of content views of the given heights in a 300 x 600 window.
YKStackedView* stackInWindow(QWidget& window, const std::vector<int>& heights, const std::vector<std::string>& labels) {
    window.resize(300, 600);
    auto* stack = new YKStackedView(&window);
    stack->resize(300, 10);
    std::vector<QWidget*> views;
    for (int height : heights)
        views.push_back(content(height));
    stack->addViews(views, labels);
    return stack;
}

void click(QWidget* widget, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

QPointF frameForLabelCentre(YKStackedLabelView* row) {
    return row->frameForLabel().center();
}

} // namespace

TEST(YKStackedView, FitsItsHeightToTheExpandedItems) {
    QtTestApplication();
    QWidget window;
    auto* stack = stackInWindow(window, {100, 50, 80}, {"Images", "Layers", ""});
    const float r = YKStackedLabelView::labelLineHeight() + 4;
    EXPECT_EQ(stack->height(), int(std::ceil(3 * r + 230 + 12)));
    EXPECT_EQ(stack->viewCount(), 3u);

    // The first item has no separator, the later ones do.
    EXPECT_FALSE(stack->itemAtIndex(0).drawsSeparator());
    EXPECT_TRUE(stack->itemAtIndex(1).drawsSeparator());
    EXPECT_TRUE(stack->itemAtIndex(2).drawsSeparator());

    const int expanded = stack->height();
    QWidget* second = stack->itemAtIndex(1).contentView();
    stack->toggleViewAtIndex(1);
    EXPECT_TRUE(stack->isCollapsedAtIndex(1));
    EXPECT_EQ(stack->height(), expanded - 50);
    EXPECT_FALSE(second->isVisibleTo(stack));
    // The third item's label row moved up by the collapsed content's height.
    EXPECT_EQ(stack->itemAtIndex(2).labelView()->y(), int(std::lround(2 * r + 100 + 8)));
    stack->toggleViewAtIndex(1);
    EXPECT_EQ(stack->height(), expanded);
    EXPECT_TRUE(second->isVisibleTo(stack));

    stack->toggleViewAtIndex(7); // out of range: nothing
    EXPECT_FALSE(stack->isCollapsedAtIndex(7));

    YKStackedView empty;
    empty.updateLayout();
    EXPECT_EQ(empty.height(), 0);
}

TEST(YKStackedView, TheTriangleTogglesAndACollapsedItemOpensOnItsTitleToo) {
    QtTestApplication();
    YKStackedView stack;
    stack.resize(200, 10);
    stack.addView(content(40), "Effects");
    YKStackedLabelView* row = stack.itemAtIndex(0).labelView();
    const QRectF triangle = row->frameForTriangle();
    EXPECT_EQ(triangle.size(), QSizeF(9, 9));
    const QPointF beside(triangle.x() - 1, triangle.center().y()); // one point left of the triangle

    // An open item closes only on its triangle: a stray click on its title hides nothing.
    click(row, beside);
    EXPECT_FALSE(stack.isCollapsedAtIndex(0));
    click(row, frameForLabelCentre(row));
    EXPECT_FALSE(stack.isCollapsedAtIndex(0));
    click(row, triangle.center());
    EXPECT_TRUE(stack.isCollapsedAtIndex(0));
    // A collapsed one opens wherever its row is clicked, its title first of all.
    for (const QPointF& at : {frameForLabelCentre(row), beside, triangle.center()}) {
        click(row, at);
        EXPECT_FALSE(stack.isCollapsedAtIndex(0)) << at.x() << "," << at.y();
        click(row, triangle.center());
        ASSERT_TRUE(stack.isCollapsedAtIndex(0));
    }
    // Another button does nothing.
    const QPointF title = frameForLabelCentre(row);
    QMouseEvent right(QEvent::MouseButtonPress, title, row->mapToGlobal(title), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(row, &right);
    EXPECT_TRUE(stack.isCollapsedAtIndex(0));
}

TEST(YKStackedView, TakesItsParentsWidthAndKeepsItsHeight) {
    QtTestApplication();
    QWidget window;
    auto* stack = stackInWindow(window, {100, 50}, {"A", "B"});
    const int height = stack->height();
    window.show(); // a hidden widget gets its resize event only when shown
    window.resize(420, 600);
    EXPECT_EQ(stack->width(), 420);
    EXPECT_EQ(stack->height(), height);
    for (size_t i = 0; i < stack->viewCount(); ++i) { // label rows and content views alike
        EXPECT_EQ(stack->itemAtIndex(i).labelView()->width(), 420);
        EXPECT_EQ(stack->itemAtIndex(i).contentView()->width(), 420);
    }
}
