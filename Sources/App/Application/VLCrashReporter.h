#pragma once
#include <filesystem>
#include <string>

/// Crash reports: once started, a crash (segmentation fault, bus error, illegal instruction, arithmetic fault,
/// abort) writes a report with the program's version, the signal and a backtrace into `folder` as
/// "crash-<application identifier>-<pid>-<start time>.txt", then hands the signal on to whatever handled it
/// before (the default action, or a sanitizer's report). Starting twice does nothing.
void VLStartCrashReporter(const std::filesystem::path& folder, const std::string& applicationIdentifier);
/// The report file of this process once the reporter started; empty before.
std::filesystem::path VLCrashReportPath();
