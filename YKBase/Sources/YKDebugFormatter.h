#pragma once
#include "YKDebugFilterList.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

/// A log call's message with its call site, as the formatter sees it.
struct YKDebugLogMessage {
    std::string message;
    int flag = 0;
    int context = 0;
    std::string file; ///< the call site's source path
    std::string function;
    int line = 0;
    std::optional<std::string> tag;

    /// The source file's name without folders and extension ("YKResource" for ".../YKResource.cpp").
    std::string fileName() const;
};

/// Turns log messages into the lines every destination writes: "<FLAG>: <message> @ <file name>:<line>", with
/// no flag name for verbose messages. Lines that do not pass the filters are dropped; errors and warnings
/// always pass, whatever their flag names are translated to.
class NSBundle;

class YKDebugFormatter {
public:
    /// Flag names are translated through `flagNames`' default strings table (the main bundle's when null).
    explicit YKDebugFormatter(const YKDebugFilterList& filters, std::shared_ptr<NSBundle> flagNames = nullptr);

    /// The line to write, or nullopt when the message is to be dropped.
    std::optional<std::string> formatLogMessage(const YKDebugLogMessage& message) const;

    /// "ERROR", "WARNING" or "INFO" for flags 1, 2 and 4, translated through the main bundle's default
    /// strings table when it has them; nullopt for other flags.
    static std::optional<std::string> yk_localizedLogFlagForFlagValue(int flag);

private:
    static std::optional<std::string> flagName(int flag, const NSBundle& bundle);

    const YKDebugFilterList& filters_;
    std::shared_ptr<NSBundle> flagNames_;
};
