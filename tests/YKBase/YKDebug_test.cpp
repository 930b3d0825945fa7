/*
 * Runs the logging set-up with made-up arguments, environment and stored settings, and captures
 * what reaches an added sink. Set-up picks the log level, the filters and the timing prefix; each
 * message then goes through the filters and on to the sinks, some at once and others through a
 * queue. The main test calls set-up three times in one process, so each stage starts from what the
 * earlier ones left, and its steps cannot be reordered freely.
 */
#include "YKDebug.h"

#include "NSUserDefaults.h"
#include "ScopedEnvironment.h"

#include <spdlog/sinks/base_sink.h>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace {
struct CapturedLine {
    std::string text;
    std::string tag;
};

// The spdlog base class holds mutex_ while it calls sink_it_, so the readers lock the same mutex
// before touching lines_. Messages may arrive on another thread.
class CapturingSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Taking the lines also empties the store, so each check sees only what was logged since the
    // previous one.
    std::vector<CapturedLine> takeLines() {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }
    // Waits for queued messages to arrive.
    std::vector<CapturedLine> waitForLines(std::size_t count) {
        // Polls for up to 200 × 10 ms, about two seconds, then returns whatever has arrived, even
        // if that is too little. The lock is released before sleeping, or the sink could not add
        // lines, and before takeLines, which locks the same non-recursive mutex.
        for (int attempt = 0; attempt < 200; ++attempt) {
            {
                std::lock_guard lock(mutex_);
                if (lines_.size() >= count)
                    break;
            }
            std::this_thread::sleep_for(10ms);
        }
        return takeLines();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        // The payload is only a view into spdlog's buffer, so the text is copied. The colour tag
        // travels in the function name field of the source location, and null there means no tag.
        lines_.push_back({std::string(message.payload.data(), message.payload.size()),
                          message.source.funcname ? message.source.funcname : ""});
    }
    void flush_() override {}

private:
    std::vector<CapturedLine> lines_;
};

// The pointers in argv refer to the strings of the by-value parameter, so they are valid only
// until this function returns. The closing null is not counted in the argument count, as in a real
// main.
void initialize(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    YKDebugInitialize(static_cast<int>(arguments.size()), argv.data());
}

// The age is subtracted from the current time, so an expired setting can be staged without
// waiting.
void storeExtendedLogging(bool on, std::chrono::hours age) {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setBool(on, "YKExtendedLogging");
    defaults.setObject(NSPropertyListValue(std::chrono::system_clock::now() - age), "YKDateOfEnableExtendedLogging");
}

// The prefix is 14 characters: 12 for a time such as 12:34:56.007, then a colon and a space. The
// size test comes first and keeps the indexing in range.
bool hasTimePrefix(const std::string& line) {
    return line.size() > 14 && line[2] == ':' && line[5] == ':' && line[8] == '.' && line.substr(12, 2) == ": ";
}

// Picks the file whose path sorts last, not the one modified last, so it depends on log file names
// that sort in order of creation.
std::string newestLogFile() {
    auto folder = YKDebugLogsDirectory();
    std::filesystem::path newest;
    for (const auto& entry : std::filesystem::directory_iterator(*folder))
        newest = std::max(newest, entry.path());
    std::ifstream in(newest);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

// Set-up reads process-wide state, so the whole start-up story is one test.
TEST(YKDebug, StartUpFiltersTagsTimingExpiryAndDestinations) {
    ScopedEnvironment environment;
    environment.set("VELORA_EXTENDED_LOGGING", nullptr);
    environment.set("-LogCurve", "GREEN,RED");
    auto sink = std::make_shared<CapturingSink>();
    YKDebugAddSink(sink);

    // Extended logging enabled four days ago has expired.
    storeExtendedLogging(true, 96h);
    // Passed as two arguments, the timing setting leaves the prefix on, as the lines checked below
    // show; the next set-up joins it with an equals sign and gets no prefix.
    initialize({"velora", "-LogYKTimebase=BLUE,RED", "-LogMorph", "-Log=RED", "-YKLoggerIncludeTiming", "NO"});
    EXPECT_EQ(YKDebugLogLevel, YKDebugLogLevelNormal);
    EXPECT_FALSE(YKDebugIsExtendedLoggingEnabled());
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("YKExtendedLogging"));

    EXPECT_TRUE(YKDebugMessagePassesFilters("tick @ YKTimebase:1"));
    EXPECT_TRUE(YKDebugMessagePassesFilters("PMMorpher warped"));
    EXPECT_TRUE(YKDebugMessagePassesFilters("WARNING: x @ File:1"));
    EXPECT_FALSE(YKDebugMessagePassesFilters("unrelated @ File:1"));
    EXPECT_FALSE(YKDebugMessagePassesFilters("tick @ RED:1")) << "-Log=RED has no search text";

    // A verbose message from a file whose path names a tagged filter carries the filter's first tag.
    YKDebugLog(false, YKDebugLogLevel, YKDebugLogFlagVerbose, YKDebugLogContext, "/src/YKTimebase.cpp", "f", 5, nullptr,
               "tick");
    YKDebugLog(false, YKDebugLogLevel, YKDebugLogFlagVerbose, YKDebugLogContext, "/src/Other.cpp", "f", 6, nullptr,
               "dropped");
    YKDebugLog(false, YKDebugLogLevel, YKDebugLogFlagVerbose, YKDebugLogContext, "/src/Curve.cpp", "f", 7, nullptr,
               "curve");
    // These lines are read without waiting, so they must have been delivered by the time each call
    // returned. Of the three messages, the one from Other.cpp matches no filter.
    auto lines = sink->takeLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(hasTimePrefix(lines[0].text)) << lines[0].text;
    EXPECT_EQ(lines[0].text.substr(14), "tick @ YKTimebase:5");
    EXPECT_EQ(lines[0].tag, "BLUE");
    EXPECT_EQ(lines[1].text.substr(14), "curve @ Curve:7");
    EXPECT_EQ(lines[1].tag, "") << "\"GREEN,RED\" names no colour";

    // Errors are written at once, to every destination, the log file included.
    const int errorLine = __LINE__ + 1;
    YKLogError("Can't find resource at path: {}", "x");
    lines = sink->takeLines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string expectedEnd = "Can't find resource at path: x @ YKDebug_test:" + std::to_string(errorLine);
    // The flag name stands at position 0, so this line has no time prefix although the verbose
    // lines above have one.
    EXPECT_EQ(lines[0].text.rfind("ERROR: ", 0), 0u) << lines[0].text;
    EXPECT_TRUE(lines[0].text.ends_with(expectedEnd)) << lines[0].text;
    EXPECT_NE(newestLogFile().find(expectedEnd + "\n"), std::string::npos);

    // Warnings are queued, and arrive.
    YKLogWarning("queued {}", 1);
    lines = sink->waitForLines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].text.ends_with("queued 1 @ YKDebug_test:" + std::to_string(__LINE__ - 3)));
    YKLogVerbose("not built at level 3 {}", 1);
    // Asking for one line makes the helper wait its full two seconds, which gives a queued message
    // time to show up before its absence is accepted.
    EXPECT_TRUE(sink->waitForLines(1).empty());

    // The environment switch turns extended logging on for this run without storing it.
    environment.set("VELORA_EXTENDED_LOGGING", "1");
    initialize({"velora", "-YKLoggerIncludeTiming=NO"});
    EXPECT_EQ(YKDebugLogLevel, YKDebugLogLevelExtended);
    EXPECT_TRUE(YKDebugIsExtendedLoggingEnabled());
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("YKExtendedLogging"));
    YKLogVerbose("Morph step {}", 2);
    lines = sink->takeLines(); // extended logging writes synchronously
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.rfind("Morph step 2 @ YKDebug_test:", 0), 0u) << "no timing prefix: " << lines[0].text;

    // Enabled a day ago: still on; turning it off is stored.
    environment.set("VELORA_EXTENDED_LOGGING", nullptr);
    // An age of 24 hours is within the limit, while the 96 hours used at the start were beyond it.
    storeExtendedLogging(true, 24h);
    initialize({"velora"});
    EXPECT_EQ(YKDebugLogLevel, YKDebugLogLevelExtended);
    YKDebugDisableExtendedLogging();
    EXPECT_EQ(YKDebugLogLevel, YKDebugLogLevelNormal);
    EXPECT_FALSE(YKDebugIsExtendedLoggingEnabled());
    const auto store = NSUserDefaults::standardUserDefaults().storeFile();
    // A second object built on the same file, with no arguments, shows that the change reached the
    // disk. The key remains, stored as false, instead of being removed.
    EXPECT_FALSE(NSUserDefaults(store, {}).boolForKey("YKExtendedLogging"));
    EXPECT_TRUE(NSUserDefaults(store, {}).objectForKey("YKExtendedLogging"));
}

TEST(YKDebug, LogsFolderIsNamedAfterTheExecutable) {
    auto folder = YKDebugLogsDirectory();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "velora" / "Log");
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
}
