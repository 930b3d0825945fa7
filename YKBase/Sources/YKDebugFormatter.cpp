#include "YKDebugFormatter.h"

#include "NSBundle.h"
#include "YKDebug.h"

#include <ctime>
#include <filesystem>

std::string YKDebugLogMessage::fileName() const {
    return std::filesystem::path(file).stem().string();
}

YKDebugFormatter::YKDebugFormatter(const YKDebugFilterList& filters, std::shared_ptr<NSBundle> flagNames)
    : filters_(filters), flagNames_(flagNames ? std::move(flagNames) : NSBundle::mainBundle()) {}

std::optional<std::string> YKDebugFormatter::yk_localizedLogFlagForFlagValue(int flag) {
    return flagName(flag, *NSBundle::mainBundle());
}

std::optional<std::string> YKDebugFormatter::flagName(int flag, const NSBundle& bundle) {
    const char* key = nullptr;
    switch (flag) {
    case YKDebugLogFlagError:
        key = "ERROR";
        break;
    case YKDebugLogFlagWarning:
        key = "WARNING";
        break;
    case YKDebugLogFlagInfo:
        key = "INFO";
        break;
    default:
        return std::nullopt;
    }
    return bundle.localizedStringForKey(key, "", "");
}

std::optional<std::string> YKDebugFormatter::formatLogMessage(const YKDebugLogMessage& message) const {
    std::string line = fmt::format("{} @ {}:{}", message.message, message.fileName(), message.line);
    if (auto name = flagName(message.flag, *flagNames_))
        line = fmt::format("{}: {}", *name, line);
    // The default filters match the English flag names only; a translated prefix must not make an error or a
    // warning disappear once other filters are given.
    const bool alwaysShown = (message.flag & (YKDebugLogFlagError | YKDebugLogFlagWarning)) != 0;
    if (alwaysShown || filters_.passes(line))
        return line;
    return std::nullopt;
}

std::string YKDebugTimeOfDay(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
    return fmt::format("{:02}:{:02}:{:02}.{:03}", local.tm_hour, local.tm_min, local.tm_sec,
                       static_cast<int>(millis < 0 ? millis + 1000 : millis));
}
