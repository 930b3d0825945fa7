/*
 * Shows the log filter window and confirms that its setters and controls leave filtering as it
 * was. Setting filters still writes a log line, but the controller's filter list, its switch, the
 * table and the global message check stay unchanged.
 */
#include "CapturedLog.h"
#include "QtTestApplication.h"
#include "YKLogFilterWindowController.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

TEST(YKLogFilterWindowController, ShowsItsWindowButChangesNoFilter) {
    QtTestApplication();
    YKLogFilterWindowController controller;
    EXPECT_EQ(YKLogFilterWindowController::windowNibName(), "YKLogFilterWindow");
    controller.showWindow();
    QWidget* window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    controller.showWindow();
    EXPECT_EQ(controller.window(), window);

    const bool passedBefore = YKDebugMessagePassesFilters("a message");
    const auto level = YKDebugLogLevel.load();
    // The log level is shared by the whole process. The verbose flag is added for the setFilters
    // call and the old level is restored before the first assertion on the lines, since a failed
    // ASSERT leaves the test immediately.
    YKDebugLogLevel.store(level | YKDebugLogFlagVerbose);
    auto log = CapturedLog::fresh();
    controller.setFilters({QString("render")});
    const auto lines = log->takeLines();
    YKDebugLogLevel.store(level);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("setting array for filters: array= ", 0), 0u) << lines[0];

    controller.setUsesFilters(true);
    controller.insertFilters({QString("x")}, {0});
    QTest::mouseClick(window->findChild<QCheckBox*>(), Qt::LeftButton);
    for (QPushButton* button : window->findChildren<QPushButton*>())
        QTest::mouseClick(button, Qt::LeftButton);
    // Neither the setters nor clicks on the checkbox and the buttons have left anything behind.
    EXPECT_TRUE(controller.filters().isEmpty());
    EXPECT_FALSE(controller.usesFilters());
    EXPECT_EQ(window->findChild<QTableWidget*>()->rowCount(), 0);
    EXPECT_EQ(YKDebugMessagePassesFilters("a message"), passedBefore);
}
