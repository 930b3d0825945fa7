/*
 * Writes log messages to a C stream, coloured with 24-bit terminal escapes when colours are on.
 * The sink formats a message, picks a colour from its tag or else its level, and wraps the text in
 * that colour. The tag lookup functions read the same constant table, so a tag they know is also
 * one the sink colours.
 */
#include "YKColorConsoleSink.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unistd.h>

#include <fmt/format.h>

namespace {
struct NamedColor {
    const char* name;
    YKDebugColor color;
};

constexpr std::array<NamedColor, 11> tagColors{{
    {"RED", {1, 0, 0, 1}},
    {"GREEN", {0.1f, 0.8f, 0.1f, 1}},
    {"BLUE", {0.2f, 0.2f, 1, 1}},
    {"YELLOW", {0.75f, 0.65f, 0, 1}},
    {"MAGENTA", {0.8f, 0, 0.8f, 1}},
    {"CYAN", {0, 0.7f, 0.7f, 1}},
    {"ORANGE", {0.9f, 0.5f, 0, 1}},
    {"BLACK", {0, 0, 0, 1}},
    {"GRAY", {0.5f, 0.5f, 0.5f, 1}},
    {"LIGHTGRAY", {0.66f, 0.66f, 0.66f, 1}},
    {"DARKGRAY", {0.33f, 0.33f, 0.33f, 1}},
}};
constexpr YKDebugColor errorColor{1, 0, 0, 1};
constexpr YKDebugColor warningColor{1, 0.5f, 0, 1};

// Matching is exact and case-sensitive, so "red" finds nothing. The returned pointer refers to the
// constant table and stays valid.
const NamedColor* find(std::string_view tag) {
    for (const auto& entry : tagColors) {
        if (tag == entry.name)
            return &entry;
    }
    return nullptr;
}

// Clamping keeps out-of-range components within 0…255; 0.5 gives 127.5, which rounds to 128.
int channel(float component) {
    return static_cast<int>(std::lround(std::clamp(component, 0.0f, 1.0f) * 255));
}
} // namespace

std::optional<YKDebugColor> YKDebugColorForTag(std::string_view tag) {
    if (const auto* entry = find(tag))
        return entry->color;
    return std::nullopt;
}

// Returns the table's own string, which outlives the tag passed in.
const char* YKDebugKnownTagName(std::string_view tag) {
    const auto* entry = find(tag);
    return entry ? entry->name : nullptr;
}

// The choice is made once, here. With Colors::always the terminal test is skipped; with automatic,
// a stream sent to a file or pipe stays plain.
YKColorConsoleSink::YKColorConsoleSink(std::FILE* stream, Colors colors)
    : stream_(stream),
      colors_(colors == Colors::always || (colors == Colors::automatic && ::isatty(::fileno(stream)) == 1)) {}

void YKColorConsoleSink::sink_it_(const spdlog::details::log_msg& message) {
    spdlog::memory_buf_t formatted;
    formatter_->format(message, formatted);
    std::string_view text(formatted.data(), formatted.size());
    std::optional<YKDebugColor> color;
    if (colors_) {
        // The source function name doubles as the tag. A known tag wins over the level; an unknown
        // one leaves the choice to the level, and levels other than err and warn stay uncoloured.
        if (message.source.funcname)
            color = YKDebugColorForTag(message.source.funcname);
        if (!color && message.level == spdlog::level::err)
            color = errorColor;
        if (!color && message.level == spdlog::level::warn)
            color = warningColor;
    }
    if (!color) {
        std::fwrite(text.data(), 1, text.size(), stream_);
        return;
    }
    // Colour the text but not the line end, so a colour never bleeds into the next line.
    std::string_view end;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        // The view grows backwards: for "\r\n" it first holds "\n", then "\r\n". Both views point
        // into formatted, which must live until the line is built.
        end = std::string_view(text.data() + text.size() - 1, end.size() + 1);
        text.remove_suffix(1);
    }
    // A warning starts with 255;128;0, and the reset comes before the line end.
    const std::string line = fmt::format("\x1b[38;2;{};{};{}m{}\x1b[0m{}", channel(color->red), channel(color->green),
                                         channel(color->blue), text, end);
    std::fwrite(line.data(), 1, line.size(), stream_);
}

void YKColorConsoleSink::flush_() {
    std::fflush(stream_);
}
