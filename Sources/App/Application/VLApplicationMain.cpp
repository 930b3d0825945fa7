#include "VLApplicationMain.h"

#include "VLApplication.h"
#include "VLApplicationController.h"
#include "VLApplicationOpenGLSetup.h"
#include "VLDocumentController.h"
#include "VLMainMenu.h"
#include "VLRunningInstance.h"
#include "VLRunningProgramBusyNotice.h"
#include "VeloraBuildInfo.h"

#include <QFile>
#include <QIcon>
#include <QPixmap>

namespace {
bool isStandaloneSwitch(const std::string& argument) {
    return argument.starts_with("-Log") || argument.starts_with("-YKLogger");
}
} // namespace

std::vector<std::filesystem::path> VLDocumentPathsFromArguments(const std::vector<std::string>& arguments) {
    std::vector<std::filesystem::path> paths;
    bool onlyPaths = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (onlyPaths || !argument.starts_with('-') || argument == "-") {
            paths.emplace_back(argument);
        } else if (argument == "--") {
            onlyPaths = true;
        } else if (!isStandaloneSwitch(argument)) {
            ++i; // the setting's value
        }
    }
    return paths;
}

std::vector<std::filesystem::path> VLDocumentPathsFromArguments(const QStringList& arguments) {
    std::vector<std::string> bytes;
    for (const QString& argument : arguments)
        bytes.push_back(QFile::encodeName(argument).toStdString());
    return VLDocumentPathsFromArguments(bytes);
}

int VLApplicationMain(int argc, char** argv) {
    VLApplicationController::initialize();
    VLApplication::prepareEnvironment(std::vector<std::string>(argv, argv + argc));
    VLPrepareApplicationOpenGL();
    VLApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral(VELORA_BUNDLE_NAME));
    QApplication::setApplicationVersion(QStringLiteral(VELORA_SHORT_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(VELORA_EXECUTABLE_NAME));
    if (!VLApplication::icon64().isNull())
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(VLApplication::icon64())));

    // A program already running for this user on this display takes the documents, and this one ends; while it is
    // too busy to take them, a small window says so and lets the user give up.
    // From the process's own bytes, which the application left with only what it did not take for itself: its
    // list of arguments as text would lose the bytes of a name that is not UTF-8.
    const auto paths = VLDocumentPathsFromArguments(std::vector<std::string>(argv, argv + argc));
    VLRunningInstance instance;
    {
        const VLRunningProgramBusyNotice notice(instance, paths);
        switch (instance.start(paths)) {
        case VLRunningInstance::Start::handedOver:
        case VLRunningInstance::Start::cancelled:
            return 0;
        case VLRunningInstance::Start::running:
        case VLRunningInstance::Start::alone:
            break;
        }
    }

    VLApplicationController& controller = VLApplicationController::sharedController();
    VLDocumentController documents(controller.prompts());
    VLConnectApplicationShell(controller, documents);
    instance.setHandler([&controller, &documents](const std::vector<std::filesystem::path>& handedOver) {
        VLOpenDocumentsHandedOver(controller, documents, handedOver);
    });
    for (const auto& path : paths)
        documents.openDocumentAtPath(path);
    controller.applicationDidFinishLaunching();
    const int status = application.exec();
    controller.setDocumentController(nullptr);
    return status;
}
