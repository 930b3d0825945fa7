#pragma once
#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <filesystem>
#include <vector>

class VLRunningInstance;

/// What a second start shows while the running program is too busy to take its documents: one small window saying
/// that Velora is busy and that the documents open when it is done. It comes when `instance` says that the wait is
/// long and goes when the wait ends; its Cancel (or closing it) gives the wait up, and then nobody opens them.
class VLRunningProgramBusyNotice : public QObject {
    Q_OBJECT
public:
    VLRunningProgramBusyNotice(VLRunningInstance& instance, const std::vector<std::filesystem::path>& documents);
    ~VLRunningProgramBusyNotice() override;

    /// The window while it is shown; nullptr before and after.
    QMessageBox* window() const { return window_; }

private:
    void show();

    VLRunningInstance& instance_;
    std::vector<std::filesystem::path> documents_;
    QPointer<QMessageBox> window_;
};
