/*
 * Creates the empty main window through the application's own factory and checks the title and
 * visibility it has once shown.
 */
#include "QtTestApplication.h"
#include "VLApplicationMain.h"

#include <QApplication>
#include <QMainWindow>
#include <gtest/gtest.h>

TEST(VLApplicationMain, EmptyMainWindowIsTitledByTheBundleName) {
    QtTestApplication();
    auto window = VLCreateEmptyMainWindow();
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(window->windowTitle().toStdString(), "Velora");
    EXPECT_TRUE(window->isVisible());
}
