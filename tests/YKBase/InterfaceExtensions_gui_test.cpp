/*
 * Covers small interface helpers: the position of a splitter's divider, text measuring, sheets
 * with a completion block, and cursor areas. The splitter and sheet tests run on live widgets,
 * while the cursor areas are plain geometry and need no application.
 */
#include "NSException.h"
#include "QtTestApplication.h"
#include "YKInterfaceExtensions.h"

#include <QDialog>
#include <QSplitter>
#include <gtest/gtest.h>

TEST(YKInterfaceExtensions, DividerPositionIsThePanesEdgePlusTheDivider) {
    QtTestApplication();
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        QSplitter splitter(orientation);
        splitter.addWidget(new QWidget);
        splitter.addWidget(new QWidget);
        splitter.setHandleWidth(1);
        splitter.resize(500, 500);
        splitter.show();
        // The two panes and the one-pixel handle add up to the 500 set above, 200 + 1 + 299, so
        // the splitter has no need to rescale them. The divider's position is then 200 + 1 = 201.
        splitter.setSizes({200, 299});
        EXPECT_EQ(yk_positionOfDividerAtIndex(splitter, 0), 201);
        EXPECT_THROW(yk_positionOfDividerAtIndex(splitter, 2), NSException);
        EXPECT_THROW(yk_positionOfDividerAtIndex(splitter, -1), NSException);
    }
}

TEST(YKInterfaceExtensions, TextSizesAndInterfaceNames) {
    QtTestApplication();
    // Without a font there is nothing to measure with, and the size is zero rather than an error.
    EXPECT_EQ(yk_sizeForFont("Velora", nullptr), QSizeF(0, 0));
    const QFont font = QApplication::font();
    const QSizeF size = yk_sizeForFont("Velora", &font);
    EXPECT_GT(size.width(), 0);
    EXPECT_GT(size.height(), 0);
    EXPECT_LT(yk_sizeForFont("V", &font).width(), size.width());
    EXPECT_EQ(yk_nibNameForCurrentDevice("VLRoi"), "VLRoi");
}

TEST(YKInterfaceExtensions, SheetEndCallsTheBlockOnceWithTheResult) {
    QtTestApplication();
    QWidget window;
    window.show();
    auto* sheet = new QDialog;
    std::vector<int> results;
    // The sheet was made without a parent; beginning it hands it to the window, which then deletes
    // it as its child.
    yk_beginSheet(sheet, &window, [&](int result) { results.push_back(result); });
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    sheet->done(7);
    EXPECT_EQ(results, std::vector<int>{7});
    sheet->open(); // shown again without a new block: the old one is not called again
    sheet->done(2);
    EXPECT_EQ(results, std::vector<int>{7});
}

TEST(YKInterfaceExtensions, CursorAreasGiveTheFirstMatchOrTheArrow) {
    YKCursorRects rects;
    rects.yk_addTrackingRect(QRectF(0, 0, 10, 10), Qt::OpenHandCursor);
    rects.yk_addTrackingRect(QRectF(5, 5, 10, 10), Qt::SizeVerCursor);
    EXPECT_EQ(rects.cursorAtPoint({2, 2}), Qt::OpenHandCursor);
    // The point (7, 7) lies in both areas, and the one added first wins. (12, 12) is only in the
    // second, which spans 5 to 15.
    EXPECT_EQ(rects.cursorAtPoint({7, 7}), Qt::OpenHandCursor);
    EXPECT_EQ(rects.cursorAtPoint({12, 12}), Qt::SizeVerCursor);
    EXPECT_EQ(rects.cursorAtPoint({30, 30}), Qt::ArrowCursor);
    rects.removeAll();
    EXPECT_EQ(rects.count(), 0u);
    EXPECT_EQ(rects.cursorAtPoint({2, 2}), Qt::ArrowCursor);
}
