#pragma once
// Header-only: included by user-interface tests, which link Qt; the rest of the support code does not.
#include <QApplication>

/// The one application object of a user-interface test process, made on first use. It is never destroyed: Qt's
/// own globals may already be gone when static objects are torn down at exit.
inline QApplication& QtTestApplication() {
    static int argc = 1;
    static char name[] = "velora-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
