/*
 * Opens the program's HTML guides and tells the user when that fails. Both menu actions go through
 * `openGuide`, which finds the page in the main bundle, hands it to the opener and reports a
 * missing page and a failed opening with the same prompt.
 */
#include "VLApplicationController.h"

#include "NSBundle.h"
#include "VLInterfaceText.h"
#include "VLUserPrompts.h"
#include "YKDebug.h"

#include <QDesktopServices>
#include <QUrl>

void VLApplicationController::openGuide(const char* name, const char* failureTitleKey, const char* failureMessageKey) {
    // The guides are web pages installed with the program, so that every desktop can show them without a further
    // reader and without a network.
    const auto path = NSBundle::mainBundle()->pathForResource(name, "html");
    // The message names the full path if the page was found, otherwise just the file, such as
    // "userguide.html".
    const QString shown = path ? QString::fromStdString(path->string()) : QStringLiteral("%1.html").arg(name);
    bool opened = false;
    if (path) {
        const QUrl url = QUrl::fromLocalFile(shown);
        // An opener set on the controller takes the place of the desktop's.
        opened = urlOpener_ ? urlOpener_(url) : QDesktopServices::openUrl(url);
    } else {
        YKLogWarning("The guide {}.html is not among the program's resources", name);
    }
    if (!opened)
        prompts().inform(nullptr, VLLocalizedText(failureTitleKey), VLLocalizedText(failureMessageKey, shown));
}

void VLApplicationController::showHelp() {
    openGuide("velora", "help_not_opened_title", "help_not_opened_msg");
}

void VLApplicationController::getUserGuide() {
    // Declining ends here, without a failure message.
    if (!prompts().confirm(nullptr, VLLocalizedText("userguide_alert_title"), VLLocalizedText("userguide_alert_msg")))
        return;
    openGuide("userguide", "userguide_not_opened_title", "userguide_not_opened_msg");
}
