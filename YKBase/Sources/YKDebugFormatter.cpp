/*
 * Builds the text of one log line and decides whether it is written. The filters see the finished
 * line, so a search text can match the flag name or the file name as well as the message. The
 * filter list is held by reference: it must outlive the formatter, and filters added to it later
 * count from the next message on.
 */
#include "YKDebugFormatter.h"

#include "NSBundle.h"
#include "YKDebug.h"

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
    // Compares the whole value, so a combination such as 1 | 2 gets no name, although the bit test
    // in formatLogMessage() still lets it through.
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
