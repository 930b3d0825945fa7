/*
 * Keeps the current document, looks up the program's pictures and menu titles by name, and sets
 * the environment that Qt and Mesa read at start. All but the constructor are static and work
 * without an instance. The environment step has to run before the constructor, since Qt picks its
 * platform plugin while the application object is being built.
 */
#include "VLApplication.h"

#include "NSUserDefaults.h"
#include "VLImages.h"
#include "VLModelStrings.h"

#include <algorithm>
#include <cstdlib>

namespace {
std::shared_ptr<VLDocument>& currentDocumentStorage() {
    static std::shared_ptr<VLDocument> document;
    return document;
}
} // namespace

VLApplication::VLApplication(int& argc, char** argv) : QApplication(argc, argv) {}

const std::shared_ptr<VLDocument>& VLApplication::currentDocument() { return currentDocumentStorage(); }

void VLApplication::setCurrentDocument(std::shared_ptr<VLDocument> document) {
    currentDocumentStorage() = std::move(document);
}

const QImage& VLApplication::icon64() { return VLImageNamed("velora_pro64"); }

const QImage& VLApplication::welcomeImage() { return VLImageNamed("velorapro_start"); }

QString VLApplication::aboutMenuTitle() {
    return QString::fromStdString(VLLocalizedString("menu_title_about_velorapro"));
}

QString VLApplication::quitMenuTitle() { return QString::fromStdString(VLLocalizedString("menu_title_quit_velorapro")); }

void VLApplication::prepareEnvironment(const std::vector<std::string>& arguments) {
    // A variable that is set but empty still counts as named.
    const bool platformNamed = std::getenv("QT_QPA_PLATFORM") != nullptr ||
                               std::find(arguments.begin(), arguments.end(), "-platform") != arguments.end();
    if (!platformNamed)
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (NSUserDefaults::standardUserDefaults().boolForKey("VLForceSoftwareRendering"))
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
}
