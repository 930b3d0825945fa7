/*
 * Checks the colour codes that a console sink puts around a message, and the lookup of tag names
 * behind them. A known tag decides the colour; without a tag, errors and warnings have their own
 * and debug messages have none.
 */
#include "YKColorConsoleSink.h"

#include <spdlog/logger.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {
// Logs one message through a console sink into a temporary file and returns what was written.
std::string written(YKColorConsoleSink::Colors colors, spdlog::level::level_enum level, const char* tag) {
    // The temporary file is deleted when it is closed, so the text must be read before that.
    std::FILE* file = std::tmpfile();
    auto sink = std::make_shared<YKColorConsoleSink>(file, colors);
    spdlog::logger logger("console-test", sink);
    logger.set_pattern("%v");
    // A spdlog logger starts at the info level, which would drop the debug messages.
    logger.set_level(spdlog::level::trace);
    // The tag travels in the source location's function name; a null pointer there means no tag.
    logger.log(spdlog::source_loc{"file.cpp", 1, tag}, level, spdlog::string_view_t("text"));
    logger.flush();
    std::rewind(file);
    char buffer[256] = {};
    const std::size_t length = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    return std::string(buffer, length);
}
} // namespace

TEST(YKColorConsoleSink, ColoursByTagThenByFlag) {
    using Colors = YKColorConsoleSink::Colors;
    EXPECT_EQ(written(Colors::always, spdlog::level::debug, "BLUE"), "\x1b[38;2;51;51;255mtext\x1b[0m\n");
    EXPECT_EQ(written(Colors::always, spdlog::level::err, nullptr), "\x1b[38;2;255;0;0mtext\x1b[0m\n");
    EXPECT_EQ(written(Colors::always, spdlog::level::warn, nullptr), "\x1b[38;2;255;128;0mtext\x1b[0m\n");
    // The tag wins over the level: the same warning without it is orange.
    EXPECT_EQ(written(Colors::always, spdlog::level::warn, "GREEN"), "\x1b[38;2;26;204;26mtext\x1b[0m\n");
    EXPECT_EQ(written(Colors::always, spdlog::level::debug, "GREEN,RED"), "text\n") << "names no known colour";
    EXPECT_EQ(written(Colors::always, spdlog::level::debug, nullptr), "text\n");
    EXPECT_EQ(written(Colors::never, spdlog::level::err, "RED"), "text\n");
    EXPECT_EQ(written(Colors::automatic, spdlog::level::err, nullptr), "text\n") << "a file is no terminal";
}

TEST(YKColorConsoleSink, KnownTagNamesAreTheTablesOwn) {
    const std::string blue = "BLUE";
    const char* known = YKDebugKnownTagName(blue);
    ASSERT_NE(known, nullptr);
    // The pointer returned is not the caller's, so it doesn't depend on how long that string
    // lives.
    EXPECT_NE(known, blue.c_str());
    EXPECT_STREQ(known, "BLUE");
    EXPECT_EQ(YKDebugKnownTagName("blue"), nullptr);
    EXPECT_EQ(YKDebugColorForTag("LIGHTGRAY")->red, 0.66f);
}
