#pragma once
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace spdlog::sinks {
class sink;
}

/// What a message is; a log level is a mask of these.
enum YKDebugLogFlag : int {
    YKDebugLogFlagError = 1,
    YKDebugLogFlagWarning = 2,
    YKDebugLogFlagInfo = 4,
    YKDebugLogFlagVerbose = 16,
};

/// The context every log call of the program passes.
inline constexpr int YKDebugLogContext = 89123;
/// Level mask without and with extended logging: errors and warnings, or also info and verbose messages.
inline constexpr int YKDebugLogLevelNormal = 3;
inline constexpr int YKDebugLogLevelExtended = 23;

/// The current level mask, set by `YKDebugInitialize` and `YKDebugDisableExtendedLogging`.
extern std::atomic<int> YKDebugLogLevel;

/// Sets up logging for the process from its arguments and environment. Call once, first thing in main.
/// - Arguments "-Log<search>[=<tag>,<tag>...]" and environment variables named "-Log<search>" add log filters
///   (with filters present, only lines that mention one of them, and errors and warnings, are written);
///   tags name colours for the terminal ("RED", "BLUE"...).
/// - "-YKLoggerIncludeTiming" (without "NO" in the same argument) prefixes messages with the time of day.
/// - Extended logging (info and verbose messages too) is on when the default "YKExtendedLogging" is set and
///   was enabled ("YKDateOfEnableExtendedLogging") less than three days ago, or for this run only when the
///   environment variable VELORA_EXTENDED_LOGGING is 1.
/// Messages go to the system log, to standard error (in colour on a terminal) and to rolling files in
/// `YKDebugLogsDirectory()`.
void YKDebugInitialize(int argc, char** argv);

/// The one log call. `file` and `function` are the call site's (__FILE__, __PRETTY_FUNCTION__); `tag` names a
/// colour for the terminal or is null. Asynchronous messages are queued; the others are written before the
/// call returns. Messages the filters reject are dropped. Callable from any thread, before set-up too (the
/// message then goes to standard error only).
void YKDebugLog(bool asynchronous, int level, int flag, int context, const char* file, const char* function, int line,
                const char* tag, const std::string& message);

bool YKDebugIsExtendedLoggingEnabled();
/// Turns extended logging off for good: clears the flag, stores NO under "YKExtendedLogging" and sets the
/// level to normal.
void YKDebugDisableExtendedLogging();
/// `$XDG_DATA_HOME/<executable name>/Log` (`~/.local/share/...` when XDG_DATA_HOME is unset), created when
/// missing; nullopt when the executable name or the data folder is unknown.
std::optional<std::filesystem::path> YKDebugLogsDirectory();
/// Appends a filter: lines containing `search` pass; `tags` (its first element) colours messages that mention
/// it. Giving tags, even none, turns the colour-tag lookup on.
void YKDebugAddFilter(const std::string& search, const std::optional<std::vector<std::string>>& tags);
/// Whether a formatted line passes the process's filters.
bool YKDebugMessagePassesFilters(const std::string& text);
/// Adds another destination for formatted lines (a log window, say). The sink receives each line as its
/// payload, with the message's colour tag, if any, as the source location's function name.
void YKDebugAddSink(std::shared_ptr<spdlog::sinks::sink> sink);

/// The call forms used throughout the program; the message is a fmt format string with its arguments.
/// Verbose messages are formatted only when verbose logging is on.
#define YKLogError(...)                                                                                                \
    YKDebugLog(false, YKDebugLogLevel.load(std::memory_order_relaxed), YKDebugLogFlagError, YKDebugLogContext,         \
               __FILE__, __PRETTY_FUNCTION__, __LINE__, nullptr, fmt::format(__VA_ARGS__))
#define YKLogWarning(...)                                                                                              \
    YKDebugLog(!YKDebugIsExtendedLoggingEnabled(), YKDebugLogLevel.load(std::memory_order_relaxed),                    \
               YKDebugLogFlagWarning, YKDebugLogContext, __FILE__, __PRETTY_FUNCTION__, __LINE__, nullptr,             \
               fmt::format(__VA_ARGS__))
#define YKLogInfo(...)                                                                                                 \
    do {                                                                                                               \
        if (YKDebugLogLevel.load(std::memory_order_relaxed) & YKDebugLogFlagInfo)                                      \
            YKDebugLog(!YKDebugIsExtendedLoggingEnabled(), YKDebugLogLevel.load(std::memory_order_relaxed),            \
                       YKDebugLogFlagInfo, YKDebugLogContext, __FILE__, __PRETTY_FUNCTION__, __LINE__, nullptr,        \
                       fmt::format(__VA_ARGS__));                                                                      \
    } while (0)
#define YKLogVerbose(...) YKLogVerboseWithTag(nullptr, __VA_ARGS__)
/// A verbose message with an explicit colour tag ("BLUE"...).
#define YKLogVerboseWithTag(tag, ...)                                                                                  \
    do {                                                                                                               \
        if (YKDebugLogLevel.load(std::memory_order_relaxed) & YKDebugLogFlagVerbose)                                   \
            YKDebugLog(!YKDebugIsExtendedLoggingEnabled(), YKDebugLogLevel.load(std::memory_order_relaxed),            \
                       YKDebugLogFlagVerbose, YKDebugLogContext, __FILE__, __PRETTY_FUNCTION__, __LINE__, tag,         \
                       fmt::format(__VA_ARGS__));                                                                      \
    } while (0)
