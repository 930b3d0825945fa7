#include "VLApplicationController.h"

#include "NSBundle.h"
#include "VLDesktopOpeners.h"
#include "VLInterfaceText.h"
#include "VLUserPrompts.h"
#include "YKDebug.h"

#include <QUrl>

std::optional<std::filesystem::path> VLApplicationController::guidePath(const char* name) const {
    const auto bundle = guidesFolder_.empty() ? NSBundle::mainBundle() : NSBundle::bundleWithPath(guidesFolder_);
    return bundle ? bundle->pathForResource(name, "html") : std::nullopt;
}

void VLApplicationController::openGuide(const char* name, const GuideTexts& texts,
                                        std::optional<bool> desktopOpensGuide) {
    // The guides are web pages installed with the program, so that every desktop can show them without a further
    // reader and without a network.
    const auto path = guidePath(name);
    if (!path) {
        YKLogWarning("The guide {}.html is not among the program's resources", name);
        prompts().inform(alertWindow(), VLLocalizedText(texts.titleKey),
                         VLLocalizedText(texts.missingKey, QStringLiteral("%1.html").arg(name)));
        return;
    }
    const QString shown = QString::fromStdString(path->string());
    const QUrl url = QUrl::fromLocalFile(shown);
    if (openUrl(url, desktopOpensGuide ? *desktopOpensGuide : urlOpener_ || desktopOpens(url)))
        return;
    // The file is there: the user can open it in a browser of their own once told where it is.
    YKLogWarning("No program opened the guide {}", shown.toStdString());
    prompts().inform(alertWindow(), VLLocalizedText(texts.titleKey), VLLocalizedText(texts.notOpenedKey, shown));
}

bool VLApplicationController::openUrl(const QUrl& url) const {
    return openUrl(url, urlOpener_ || desktopOpens(url));
}

bool VLApplicationController::openUrl(const QUrl& url, bool desktopOpensUrl) const {
    if (urlOpener_)
        return urlOpener_(url);
    // A launcher hands anything on and answers that it did, even when no program then shows it.
    if (!desktopOpensUrl)
        return false;
    const auto launcher = VLDesktopLauncherOnPath();
    return launcher && VLDesktopLaunch(*launcher, url);
}

bool VLApplicationController::desktopOpens(const QUrl& url) const {
    if (urlOpener_)
        return replacedOpenerHasDesktop_;
    // With no launcher installed every open fails, whatever programs are registered.
    if (!VLDesktopLauncherOnPath())
        return false;
    return VLDesktopOpensTypeWithoutFreezing(VLDesktopTypeOfUrl(url));
}

void VLApplicationController::showHelp() {
    openGuide("velora", {"help_not_opened_title", "help_not_opened_msg", "help_missing_msg"});
}

void VLApplicationController::getUserGuide() {
    // The user is told that a browser is about to open; where nothing can open the guide (or it is not there), the
    // one message that says so takes the place of that question instead of following it.
    // The desktop is asked once: its tools may take seconds to answer.
    const auto path = guidePath("userguide");
    std::optional<bool> opens;
    if (path)
        opens = desktopOpens(QUrl::fromLocalFile(QString::fromStdString(path->string())));
    if (opens.value_or(false) && !prompts().confirm(alertWindow(), VLLocalizedText("userguide_alert_title"),
                                                    VLLocalizedText("userguide_alert_msg")))
        return;
    openGuide("userguide", {"userguide_not_opened_title", "userguide_not_opened_msg", "userguide_missing_msg"},
              opens);
}
