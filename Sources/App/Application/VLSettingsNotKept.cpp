#include "VLSettingsNotKept.h"

#include "NSUserDefaults.h"
#include "VLApplicationController.h"
#include "VLInterfaceText.h"
#include "VLStartupWindow.h"
#include "VLUserPrompts.h"
#include "YKDebug.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QWidget>

#include <atomic>

namespace {

/// The window the user works in: the startup window while it is up (it blocks the others), else the active one.
QWidget* windowToTellIn(VLApplicationController& application) {
    if (QWidget* startup = static_cast<QWidget*>(application.startupWindow()); startup && startup->isVisible())
        return startup;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

} // namespace

void VLTellWhenSettingsCannotBeKept(VLApplicationController& application) {
    static std::atomic<bool> told{false};
    NSUserDefaults& defaults = NSUserDefaults::standardUserDefaults();
    const QString file = QFile::decodeName(defaults.storeFile().c_str());
    defaults.setSaveFailureHandler([&application, file](const std::string& reason) {
        YKLogWarning("A setting cannot be kept in {}: {}", file.toStdString(), reason);
        QCoreApplication* program = QCoreApplication::instance();
        if (!program || told.exchange(true))
            return;
        // From the event loop, on the main thread: a setting may change in the middle of any work, on any thread.
        QMetaObject::invokeMethod(
            program,
            [&application, file] {
                QWidget* window = windowToTellIn(application);
                const QString title = VLLocalizedText("settings_not_kept_title");
                const QString message = VLLocalizedText("settings_not_kept_message", file);
                if (window)
                    application.prompts().reportErrorInSheet(window, title, message);
                else
                    application.prompts().inform(nullptr, title, message);
            },
            Qt::QueuedConnection);
    });
}
