/*
 * Sets up the process's logging and carries each message from the call macros to its destinations.
 * YKDebugInitialize collects filters, installs the sinks and the queue, then settles extended
 * logging and the level mask. YKDebugLog adds prefix and tag, lets the formatter accept or drop
 * the line, and hands the text to a synchronous or a queued logger, both feeding one distributor
 * sink. Loggers and sinks sit in one mutex-guarded state, created on demand so that logging works
 * before set-up.
 */
#include "YKDebug.h"

#include "NSBundle.h"
#include "NSDate+PaxBase.h"
#include "NSString+PaxBase.h"
#include "NSUserDefaults.h"
#include "YKColorConsoleSink.h"
#include "YKDebugFilterList.h"
#include "YKDebugFormatter.h"
#include "YKRollingFileSink.h"

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/syslog_sink.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <syslog.h>
#include <unistd.h>

extern char** environ;

// The info and verbose macros test this mask before formatting their arguments, so switched-off
// messages cost one atomic load. The error and warning macros do not consult it.
std::atomic<int> YKDebugLogLevel{YKDebugLogLevelNormal};

namespace {
constexpr const char* extendedLoggingKey = "YKExtendedLogging";
constexpr const char* extendedLoggingDateKey = "YKDateOfEnableExtendedLogging";
constexpr std::chrono::seconds extendedLoggingLifetime{259200}; // three days
// Holding a key at launch has no equivalent here; this variable turns extended logging on for one run.
constexpr const char* extendedLoggingVariable = "VELORA_EXTENDED_LOGGING";

std::atomic<bool> extendedLogging{false};
std::atomic<bool> timingPrefix{false};

// Process-wide objects are never destroyed, so log calls made while the process exits stay safe.
YKDebugFilterList& filters() {
    static auto* list = new YKDebugFilterList;
    return *list;
}

const YKDebugFormatter& formatter() {
    static auto* shared = new YKDebugFormatter(filters());
    return *shared;
}

// The mutex guards the fields below it. Functions ending in "Locked" expect the caller to hold it
// already; it is not recursive, so they must not lock it again.
struct Loggers {
    std::mutex mutex;
    std::shared_ptr<spdlog::sinks::dist_sink_mt> destinations;
    std::shared_ptr<spdlog::logger> synchronous;
    std::shared_ptr<spdlog::logger> asynchronous;
    std::shared_ptr<spdlog::details::thread_pool> queue;
    bool fileSinkAdded = false;
    // Zero means the distributor has nowhere to write, and YKDebugLog then prints to standard
    // error itself.
    std::size_t sinkCount = 0;
};

Loggers& loggers() {
    static auto* instance = new Loggers;
    return *instance;
}

// The destinations, created on first use: later sinks (the file, a log window) join through the distributor.
std::shared_ptr<spdlog::sinks::dist_sink_mt> destinationsLocked(Loggers& state) {
    if (!state.destinations) {
        state.destinations = std::make_shared<spdlog::sinks::dist_sink_mt>();
        state.destinations->set_pattern("%v");
        state.synchronous = std::make_shared<spdlog::logger>("velora", state.destinations);
        state.synchronous->set_level(spdlog::level::trace);
        // Flushing from the lowest level up means a synchronous line has been flushed by the time
        // the log call returns.
        state.synchronous->flush_on(spdlog::level::trace);
    }
    return state.destinations;
}

void drainQueueAtExit() {
    auto& state = loggers();
    std::shared_ptr<spdlog::details::thread_pool> queue;
    {
        std::lock_guard lock(state.mutex);
        state.asynchronous.reset();
        // The queue is moved out and destroyed after the lock is released, because its destructor
        // waits for the worker thread; a sink that logs during that wait would otherwise deadlock
        // on the mutex. With asynchronous now null, later messages take the synchronous logger.
        queue = std::move(state.queue);
    }
    // The queue's destructor writes what is still queued, then stops its thread.
    queue.reset();
}

void startQueueLocked(Loggers& state) {
    if (state.asynchronous)
        return;
    // One worker keeps queued messages in order. When 8192 are waiting, the blocking policy makes
    // the caller wait instead of losing a message. The destinations must exist before this point,
    // as the logger is built on them.
    state.queue = std::make_shared<spdlog::details::thread_pool>(8192, 1);
    state.asynchronous = std::make_shared<spdlog::async_logger>("velora-queued", state.destinations, state.queue,
                                                                spdlog::async_overflow_policy::block);
    state.asynchronous->set_level(spdlog::level::trace);
    std::atexit(drainQueueAtExit);
}

spdlog::level::level_enum levelForFlag(int flag) {
    // The most severe flag wins: a mask of 3, error and warning together, maps to err. Verbose
    // (16) matches none of the tests and becomes debug.
    if (flag & YKDebugLogFlagError)
        return spdlog::level::err;
    if (flag & YKDebugLogFlagWarning)
        return spdlog::level::warn;
    if (flag & YKDebugLogFlagInfo)
        return spdlog::level::info;
    return spdlog::level::debug;
}

// Command-line settings "-Log<search> YES" filter as "-Log<search>" does; read once, before the first line is
// tested, because the settings only exist once the process has started.
void addArgumentDomainFiltersOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (auto& entry : YKDebugFiltersFromArgumentDomain(NSUserDefaults::standardUserDefaults()))
            filters().add(std::move(entry));
    });
}

std::string executableName() {
    return NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleExecutable").value_or("");
}

void installLoggers() {
    auto& state = loggers();
    // The mutex stays held to the end, so nothing called from here may log through YKDebugLog,
    // which takes the same mutex.
    std::lock_guard lock(state.mutex);
    auto destinations = destinationsLocked(state);
    if (!state.fileSinkAdded) {
        state.fileSinkAdded = true;
        // Syslog keeps its own line ends: the sink gets the bare line.
        destinations->add_sink(
            std::make_shared<spdlog::sinks::syslog_sink_mt>(executableName(), LOG_PID, LOG_USER, false));
        destinations->add_sink(std::make_shared<YKColorConsoleSink>(stderr));
        auto folder = YKDebugLogsDirectory();
        const std::filesystem::path fileFolder =
            folder ? *folder : std::filesystem::temp_directory_path() / executableName() / "Log";
        destinations->add_sink(std::make_shared<YKRollingFileSink>(fileFolder, executableName()));
        // The distributor passes a pattern on to the sinks it holds at that moment, so this has to
        // follow the additions. The formatter has already laid out the line, and "%v" adds nothing
        // to it.
        destinations->set_pattern("%v");
        state.sinkCount += 3;
    }
    startQueueLocked(state);
}

// A missing enable date counts as expired: extended logging stored without one would otherwise never end.
// (A command-line "-YKExtendedLogging YES" still turns it on for that run.)
bool extendedLoggingExpired(const NSUserDefaults& defaults) {
    auto enabled = defaults.dateForKey(extendedLoggingDateKey);
    return !enabled || std::chrono::system_clock::now() > *enabled + extendedLoggingLifetime;
}
} // namespace

void YKDebugInitialize(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        arguments.emplace_back(argv[i]);

    const char* forced = std::getenv(extendedLoggingVariable);
    // Exactly "1" counts; values such as "YES" or "true" leave extended logging to the stored
    // defaults.
    const bool forcedForThisRun = forced && std::strcmp(forced, "1") == 0;
    if (forcedForThisRun && ::isatty(STDERR_FILENO))
        std::fputs("\a", stderr);

    for (const auto& argument : arguments) {
        if (auto entry = YKDebugFilterFromArgument(argument))
            YKDebugAddFilter(entry->search, entry->tags);
    }
    for (char** variable = environ; variable && *variable; ++variable) {
        const char* equals = std::strchr(*variable, '=');
        if (!equals)
            continue;
        // The entry is split at its first equals sign: "-Logfoo=RED" gives the name "-Logfoo" and
        // the value "RED".
        if (auto entry = YKDebugFilterFromEnvironment(
                std::string(*variable, static_cast<std::size_t>(equals - *variable)), equals + 1))
            YKDebugAddFilter(entry->search, entry->tags);
    }

    installLoggers();

    auto& defaults = NSUserDefaults::standardUserDefaults();
    // Expiry is dealt with before the flag is read below, so a stored YES that has run out is
    // already replaced by NO. Disabling also clears the flag and the level, which the assignments
    // below set afresh, keeping a run forced by the environment variable extended.
    if (defaults.boolForKey(extendedLoggingKey) && extendedLoggingExpired(defaults))
        YKDebugDisableExtendedLogging();
    extendedLogging = defaults.boolForKey(extendedLoggingKey) || forcedForThisRun;

    bool timing = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // "NO" is looked for in the same argument: "-YKLoggerIncludeTiming=NO" leaves timing off,
        // while a separate "NO" after it has no effect. One match is enough, and later arguments
        // do not undo it.
        if (arguments[i].find("YKLoggerIncludeTiming") != std::string::npos &&
            arguments[i].find("NO") == std::string::npos)
            timing = true;
    }
    timingPrefix = timing;
    YKDebugLogLevel = extendedLogging ? YKDebugLogLevelExtended : YKDebugLogLevelNormal;
}

void YKDebugLog(bool asynchronous, int /*level*/, int flag, int context, const char* file, const char* function,
                int line, const char* tag, const std::string& message) {
    file = file ? file : "";
    function = function ? function : "";
    YKDebugLogMessage record;
    record.message = timingPrefix ? yk_accurateLoggingRepresentationNoDay(std::chrono::system_clock::now()) + ": " + message : message;
    record.flag = flag;
    record.context = context;
    record.file = file;
    record.function = function;
    record.line = line;
    // An explicit tag wins. Otherwise a tag is looked up in file, function and message together,
    // but not for errors and warnings, which keep the console's severity colours.
    if (tag) {
        record.tag = tag;
    } else if ((flag & (YKDebugLogFlagError | YKDebugLogFlagWarning)) == 0 && filters().usesColorTags()) {
        record.tag = filters().tagFor(fmt::format("{} {} {}", file, function, record.message));
    }

    addArgumentDomainFiltersOnce();
    const auto text = formatter().formatLogMessage(record);
    if (!text)
        return;

    std::shared_ptr<spdlog::logger> logger;
    bool hasDestinations = false;
    {
        auto& state = loggers();
        // The lock is held just long enough to copy the logger pointer. Writing happens after it
        // is released, so a slow sink does not hold up other callers here, and the copy keeps the
        // logger alive meanwhile.
        std::lock_guard lock(state.mutex);
        destinationsLocked(state);
        // A message meant for the queue is written synchronously while no queue exists, which is
        // the case before set-up and after the drain at exit.
        logger = asynchronous && state.asynchronous ? state.asynchronous : state.synchronous;
        hasDestinations = state.sinkCount > 0;
    }
    if (!hasDestinations) {
        // Before set-up (or in a tool that never calls it) a message still reaches someone.
        std::fprintf(stderr, "%s\n", text->c_str());
        return;
    }
    // Only the table's own tag names travel with the message: queued messages outlive the caller's strings.
    const char* knownTag = record.tag ? YKDebugKnownTagName(*record.tag) : nullptr;
    // The file pointer is not copied when a message is queued, so it must outlive the call, as the
    // __FILE__ literals from the macros do. The text itself is copied into the queue.
    logger->log(spdlog::source_loc{file, line, knownTag}, levelForFlag(flag), spdlog::string_view_t(*text));
}

bool YKDebugIsExtendedLoggingEnabled() {
    // While this is true, the warning, info and verbose macros ask for synchronous writing, so
    // their lines are out before the call returns.
    return extendedLogging;
}

void YKDebugDisableExtendedLogging() {
    extendedLogging = false;
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setBool(false, extendedLoggingKey);
    defaults.synchronize();
    YKDebugLogLevel = YKDebugLogLevelNormal;
}

std::optional<std::filesystem::path> YKDebugLogsDirectory() {
    const std::string executable = executableName();
    const auto dataFolder = yk_applicationSupportFolderPath();
    if (executable.empty() || !dataFolder)
        return std::nullopt;
    const std::filesystem::path folder = *dataFolder / executable / "Log";
    std::error_code error;
    // The error_code forms report failure without throwing. A folder that could not be created is
    // still returned, so callers cannot take a value as proof that it exists. The failure is
    // printed directly, because installLoggers calls this with the logger mutex held and
    // YKDebugLog would deadlock.
    if (!std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error)
            std::fprintf(stderr, "YKDebug: Error creating logsDirectory, err=%s\n", error.message().c_str());
    }
    return folder;
}

void YKDebugAddFilter(const std::string& search, const std::optional<std::vector<std::string>>& tags) {
    filters().add({search, tags});
}

bool YKDebugMessagePassesFilters(const std::string& text) {
    // Loads the command-line filters first, so the answer is the same whether or not a line has
    // been logged yet.
    addArgumentDomainFiltersOnce();
    return filters().passes(text);
}

void YKDebugAddSink(std::shared_ptr<spdlog::sinks::sink> sink) {
    if (!sink)
        return;
    sink->set_pattern("%v");
    auto& state = loggers();
    std::lock_guard lock(state.mutex);
    destinationsLocked(state)->add_sink(std::move(sink));
    // Counting the sink ends YKDebugLog's direct printing to standard error, even when it is added
    // before YKDebugInitialize.
    ++state.sinkCount;
}
