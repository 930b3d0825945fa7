#include "VLApplicationMain.h"

#include "VeloraBuildInfo.h"

#include <QApplication>
#include <QMainWindow>
#include <QSurfaceFormat>

namespace {
// Mesa hands out a core context unless the deprecated functions are asked for explicitly; the editor panes
// draw in immediate mode, so every context of the program is a compatibility context.
void setDefaultSurfaceFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setOption(QSurfaceFormat::DeprecatedFunctions);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
}
} // namespace

std::unique_ptr<QMainWindow> VLCreateEmptyMainWindow() {
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle(QStringLiteral(VELORA_BUNDLE_NAME));
    window->resize(1024, 700);
    return window;
}

int VLApplicationMain(int argc, char** argv) {
    setDefaultSurfaceFormat();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral(VELORA_BUNDLE_NAME));
    QApplication::setApplicationVersion(QStringLiteral(VELORA_SHORT_VERSION));
    auto window = VLCreateEmptyMainWindow();
    window->show();
    return application.exec();
}
