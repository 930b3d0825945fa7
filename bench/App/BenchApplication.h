#pragma once
// The application object of the benchmarks of this folder: they run in one process, which Qt allows one of.
#include "VLApplicationOpenGLSetup.h"

#include <QApplication>

#include <cstdlib>

/// Whether there is a display to show windows on.
inline bool benchHasDisplay() {
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

/// Made by the first benchmark that needs it, as the program makes its own (OpenGL settled first); on Qt's
/// offscreen platform when there is no display, where the benchmarks that need one say so and stop.
inline QApplication& benchApplication() {
    static int argc = 1;
    static char name[] = "velora-bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (!benchHasDisplay())
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
        VLPrepareApplicationOpenGL();
        return new QApplication(argc, argv);
    }();
    return *app;
}
