#pragma once
#include <spdlog/sinks/base_sink.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>

/// A foreground colour, components in 0...1.
struct YKDebugColor {
    float red, green, blue, alpha;
};

/// The colour of a tag name ("RED", "ORANGE", "LIGHTGRAY"...), nullopt for unknown names.
std::optional<YKDebugColor> YKDebugColorForTag(std::string_view tag);
/// The table's own copy of a known tag name (valid for the whole run), or nullptr for unknown names. Tags
/// travel with queued messages as such pointers.
const char* YKDebugKnownTagName(std::string_view tag);

/// Writes log lines to a terminal stream. In colour (24-bit escape codes) when the stream is a terminal or
/// colour is forced: a message's tag colour (carried as the source location's function name) first, else
/// errors in red and warnings in orange.
class YKColorConsoleSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    enum class Colors { automatic, always, never };
    explicit YKColorConsoleSink(std::FILE* stream = stderr, Colors colors = Colors::automatic);

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override;

private:
    std::FILE* stream_;
    bool colors_;
};
