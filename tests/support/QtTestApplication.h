#pragma once
// Header-only: included by user-interface tests, which link Qt; the rest of the support code does not.
#include <QApplication>
#include <QSurfaceFormat>

/// The one application object of a user-interface test process, made on first use. It is never destroyed: Qt's
/// own globals may already be gone when static objects are torn down at exit. Its OpenGL set-up is the
/// program's: compatibility contexts (the editor panes draw in immediate mode) that all share their objects.
inline QApplication& QtTestApplication() {
    static int argc = 1;
    static char name[] = "velora-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // EGL window contexts, as the program uses on X11: a GLX context current would keep the engine's EGL
        // offscreen contexts from being made current.
        if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
            qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setOption(QSurfaceFormat::DeprecatedFunctions);
        format.setDepthBufferSize(24);
        format.setStencilBufferSize(8);
        QSurfaceFormat::setDefaultFormat(format);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return new QApplication(argc, argv);
    }();
    return *app;
}
