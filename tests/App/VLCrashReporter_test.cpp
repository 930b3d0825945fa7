/*
 * Crashes a forked child on purpose and lets the parent examine how it ended and what report it
 * left in the folder.
 */
#include "TestFolder.h"
#include "VLCrashReporter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(VLCrashReporter, CrashWritesAReportIntoTheFolderAndStillEndsTheProcess) {
    TestFolder folder("crash-report");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child ends in abort() and does not return to the test framework, so the checks below run
    // in the parent alone.
    if (child == 0) {
        VLStartCrashReporter(folder.path(), "0123456789abcdef0123456789abcdef");
        std::abort();
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT); // the report does not swallow the crash

    std::vector<fs::path> reports;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        reports.push_back(entry.path());
    ASSERT_EQ(reports.size(), 1u);
    // rfind() with position 0 matches at the start or not at all, so this tests a prefix: the
    // identifier passed above, then the child's process number.
    EXPECT_EQ(reports[0].filename().string().rfind("crash-0123456789abcdef0123456789abcdef-" + std::to_string(child), 0), 0u);
    std::stringstream text;
    text << std::ifstream(reports[0]).rdbuf();
    EXPECT_NE(text.str().find("Velora"), std::string::npos);
    EXPECT_NE(text.str().find("Signal: " + std::to_string(SIGABRT)), std::string::npos);
    EXPECT_NE(text.str().find("Backtrace:"), std::string::npos);
}
