#include "VLApplicationController.h"

#include "NSBundle.h"
#include "VLInterfaceText.h"
#include "VLUserPrompts.h"

#include <QDesktopServices>
#include <QUrl>

void VLApplicationController::showHelp() {
    // The guide is a web page so that every desktop can show it without a further reader.
    const auto path = NSBundle::mainBundle()->pathForResource("velora", "html");
    const QString shown = path ? QString::fromStdString(path->string()) : QStringLiteral("velora.html");
    bool opened = false;
    if (path) {
        const QUrl url = QUrl::fromLocalFile(shown);
        opened = urlOpener_ ? urlOpener_(url) : QDesktopServices::openUrl(url);
    }
    if (!opened)
        prompts().inform(nullptr, VLLocalizedText("help_not_opened_title"), VLLocalizedText("help_not_opened_msg", shown));
}
