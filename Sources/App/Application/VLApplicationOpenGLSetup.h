#pragma once
// Header-only, so that the user-interface tests of every layer can set up their application object exactly as
// the program does without linking the application shell.
#include <QCoreApplication>
#include <QSurfaceFormat>

/// What OpenGL needs settled before the application object exists. Mesa hands out a core context unless the
/// deprecated functions are asked for explicitly; the editor panes draw in immediate mode, so every context is a
/// compatibility context, and all of them share their objects (the panes of a window use the document's
/// textures). The engine's offscreen contexts are EGL contexts, and a thread with a GLX context current cannot
/// make an EGL context current: on X11 the window contexts come from EGL too, unless the user chose otherwise.
inline void VLPrepareApplicationOpenGL() {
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
}
