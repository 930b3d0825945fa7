#include "VLApplicationMain.h"

#include "VLApplication.h"
#include "VLApplicationController.h"
#include "VLDocumentController.h"
#include "VLMainMenu.h"
#include "VeloraBuildInfo.h"

#include <QIcon>
#include <QPixmap>
#include <QSurfaceFormat>

namespace {
// Mesa hands out a core context unless the deprecated functions are asked for explicitly; the editor panes
// draw in immediate mode, so every context of the program is a compatibility context.
void setDefaultSurfaceFormat() {
    // The engine's offscreen contexts are EGL contexts, and a thread with a GLX context current cannot make an
    // EGL context current: on X11 the window contexts must come from EGL too (unless the user chose otherwise).
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setOption(QSurfaceFormat::DeprecatedFunctions);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
}

bool isStandaloneSwitch(const QString& argument) {
    return argument.startsWith(QStringLiteral("-Log")) || argument.startsWith(QStringLiteral("-YKLogger"));
}
} // namespace

std::vector<std::filesystem::path> VLDocumentPathsFromArguments(const QStringList& arguments) {
    std::vector<std::filesystem::path> paths;
    bool onlyPaths = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (onlyPaths || !argument.startsWith(QLatin1Char('-')) || argument == QStringLiteral("-")) {
            paths.emplace_back(argument.toStdString());
        } else if (argument == QStringLiteral("--")) {
            onlyPaths = true;
        } else if (!isStandaloneSwitch(argument)) {
            ++i; // the setting's value
        }
    }
    return paths;
}

int VLApplicationMain(int argc, char** argv) {
    VLApplicationController::initialize();
    VLApplication::prepareEnvironment(std::vector<std::string>(argv, argv + argc));
    setDefaultSurfaceFormat();
    // The editor panes of a window share their OpenGL objects with the document's hardware context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    VLApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral(VELORA_BUNDLE_NAME));
    QApplication::setApplicationVersion(QStringLiteral(VELORA_SHORT_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(VELORA_EXECUTABLE_NAME));
    if (!VLApplication::icon64().isNull())
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(VLApplication::icon64())));

    VLApplicationController& controller = VLApplicationController::sharedController();
    VLDocumentController documents(controller.prompts());
    VLConnectApplicationShell(controller, documents);
    for (const auto& path : VLDocumentPathsFromArguments(QApplication::arguments()))
        documents.openDocumentAtPath(path);
    controller.applicationDidFinishLaunching();
    const int status = application.exec();
    controller.setDocumentController(nullptr);
    return status;
}
