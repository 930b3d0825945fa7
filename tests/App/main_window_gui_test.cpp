#include "VLApplicationMain.h"

#include <QApplication>
#include <QMainWindow>
#include <gtest/gtest.h>

TEST(VLApplicationMain, EmptyMainWindowIsTitledByTheBundleName) {
    int argc = 1;
    char name[] = "velora-test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    auto window = VLCreateEmptyMainWindow();
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(window->windowTitle().toStdString(), "Velora");
    EXPECT_TRUE(window->isVisible());
}
