/*
 * Writes a crash report from inside a signal handler. VLStartCrashReporter builds the path and
 * header in static buffers beforehand and saves the previous signal actions; handleCrash then
 * reads those, appends the report through a plain file descriptor and puts the previous action
 * back. The started flag keeps the setup from running twice and tells VLCrashReportPath whether
 * there is a path to return.
 */
#include "VLCrashReporter.h"

#include "VeloraBuildInfo.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Everything the handler needs is prepared beforehand: a signal handler may not allocate.
char reportPath[4096];
char reportHeader[256];
constexpr int handledSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Runs parallel to handledSignals: entry i is the action that handledSignals[i] had before.
struct sigaction previousActions[sizeof(handledSignals) / sizeof(handledSignals[0])];
bool started = false;

void writeText(int fd, const char* text) {
    const ssize_t ignored = write(fd, text, strlen(text));
    (void)ignored;
}

// Digits come out lowest first, so 135 is stored as 5, 3, 1 and written from the end. The do loop
// gives 0 its one digit.
void writeNumber(int fd, int value) {
    char digits[16];
    int n = 0;
    unsigned v = value < 0 ? unsigned(-value) : unsigned(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < 15);
    if (value < 0)
        writeText(fd, "-");
    while (n > 0) {
        const char c = digits[--n];
        const ssize_t ignored = write(fd, &c, 1);
        (void)ignored;
    }
}

void handleCrash(int signal) {
    const int fd = open(reportPath, O_CREAT | O_WRONLY | O_APPEND, 0600);
    if (fd >= 0) {
        writeText(fd, reportHeader);
        writeText(fd, "Signal: ");
        writeNumber(fd, signal);
        writeText(fd, "\nBacktrace:\n");
        void* frames[64];
        const int count = backtrace(frames, 64);
        backtrace_symbols_fd(frames, count, fd);
        close(fd);
    }
    for (size_t i = 0; i < sizeof(handledSignals) / sizeof(handledSignals[0]); ++i)
        if (handledSignals[i] == signal)
            sigaction(signal, &previousActions[i], nullptr);
    // A fault repeats when the handler returns, now reaching the previous handler; an abort is raised again.
    if (signal == SIGABRT)
        raise(signal);
}

} // namespace

void VLStartCrashReporter(const std::filesystem::path& folder, const std::string& applicationIdentifier) {
    if (started)
        return;
    const std::string path = (folder / ("crash-" + applicationIdentifier + "-" + std::to_string(getpid()) + "-" +
                                        std::to_string(std::time(nullptr)) + ".txt"))
                                 .string();
    // The path needs room for its terminating null. A longer one leaves the reporter unstarted,
    // with no handler installed and an empty VLCrashReportPath.
    if (path.size() >= sizeof(reportPath))
        return;
    started = true;
    std::strncpy(reportPath, path.c_str(), sizeof(reportPath) - 1);
    std::snprintf(reportHeader, sizeof(reportHeader), "%s %s (%s) crashed.\n", VELORA_BUNDLE_NAME,
                  VELORA_SHORT_VERSION, applicationIdentifier.c_str());
    // backtrace() loads its unwinder on first use, which must not happen inside the handler.
    void* warmUp[1];
    backtrace(warmUp, 1);
    for (size_t i = 0; i < sizeof(handledSignals) / sizeof(handledSignals[0]); ++i) {
        struct sigaction action {};
        action.sa_handler = handleCrash;
        sigemptyset(&action.sa_mask);
        // The signal falls back to its default action as handleCrash is entered, so a second fault
        // of the same kind in there does not enter it again.
        action.sa_flags = SA_RESETHAND;
        sigaction(handledSignals[i], &action, &previousActions[i]);
    }
}

std::filesystem::path VLCrashReportPath() { return started ? std::filesystem::path(reportPath) : std::filesystem::path(); }
