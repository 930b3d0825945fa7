#pragma once
// Header-only: included by user-interface tests, which link Qt; the rest of the support code does not.
#include <QApplication>

// Reached by its path: the tests of the lower layers do not link the application shell.
#include "../../Sources/App/Application/VLApplicationOpenGLSetup.h"

/// The one application object of a user-interface test process, made on first use. It is never destroyed: Qt's
/// own globals may already be gone when static objects are torn down at exit. Its OpenGL set-up is the
/// program's: compatibility contexts (the editor panes draw in immediate mode) that all share their objects.
inline QApplication& QtTestApplication() {
    static int argc = 1;
    static char name[] = "velora-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        VLPrepareApplicationOpenGL();
        return new QApplication(argc, argv);
    }();
    return *app;
}
