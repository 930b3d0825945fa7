/*
 * Ties a small message window to the wait of a second start. The running instance's busy signal
 * opens the window and its end-of-wait signal deletes it, while closing the window calls back into
 * the instance to cancel the wait.
 */
#include "VLRunningProgramBusyNotice.h"

#include "VLInterfaceText.h"
#include "VLRunningInstance.h"
#include "YKInterfaceExtensions.h"

#include <QMessageBox>
#include <QPushButton>

VLRunningProgramBusyNotice::VLRunningProgramBusyNotice(VLRunningInstance& instance,
                                                       const std::vector<std::filesystem::path>& documents)
    : instance_(instance), documents_(documents) {
    connect(&instance, &VLRunningInstance::runningProgramBusy, this, &VLRunningProgramBusyNotice::show);
    // Deleting clears the guarded pointer, so a later busy signal can build a new window; if none
    // was shown, this deletes null, which does nothing.
    connect(&instance, &VLRunningInstance::waitEnded, this, [this] { delete window_; });
}

// The window has no parent, so nothing else would delete one still up.
VLRunningProgramBusyNotice::~VLRunningProgramBusyNotice() { delete window_; }

void VLRunningProgramBusyNotice::show() {
    if (window_)
        return;
    QString message;
    // A single document is named without folder or last extension: "/home/a/Trip.velora" reads
    // "Trip".
    if (documents_.empty())
        message = VLLocalizedText("running_program_busy_window");
    else if (documents_.size() == 1)
        message = VLLocalizedText("running_program_busy_document",
                                  QString::fromStdString(documents_.front().stem().string()));
    else
        message = VLLocalizedText("running_program_busy_documents");
    // Not modal: it is this start's only window, and the running program's windows must stay usable beside it.
    window_ = new QMessageBox(QMessageBox::Information, VLLocalizedText("running_program_busy_title"), message,
                              QMessageBox::Cancel);
    window_->button(QMessageBox::Cancel)->setText(VLLocalizedText("Cancel"));
    window_->setWindowModality(Qt::NonModal);
    yk_prepareAlert(*window_);
    // Cancel, Escape and the window's close button all give up.
    connect(window_, &QMessageBox::finished, &instance_, &VLRunningInstance::cancelWaiting);
    window_->show();
    window_->raise();
    window_->activateWindow();
}
