/*
 * Formats log records as an optional flag name, the message, and the file name with its line
 * number, then drops those the filter list rejects. The filter sees the location as well as the
 * text, so a filter can select a whole source file. Errors and warnings get through whatever the
 * filters say, even when their flag names are translated. A dropped record is reported as an empty
 * optional.
 */
#include "YKDebugFormatter.h"

#include "NSBundle.h"
#include "NSDate+PaxBase.h"
#include "YKDebug.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

namespace {
// The default file and line explain the "@ YKResource:104" ending expected by the tests: folder
// and extension are removed from the path.
YKDebugLogMessage message(const std::string& text, int flag, const std::string& file = "/src/YKBase/YKResource.cpp",
                          int line = 104) {
    YKDebugLogMessage record;
    record.message = text;
    record.flag = flag;
    record.context = YKDebugLogContext;
    record.file = file;
    record.function = "f";
    record.line = line;
    return record;
}
} // namespace

TEST(YKDebugFormatter, LineLayoutByFlag) {
    YKDebugFilterList filters;
    YKDebugFormatter formatter(filters);
    const struct {
        int flag;
        const char* expected;
    } cases[] = {
        {YKDebugLogFlagError, "ERROR: Can't find resource at path: x @ YKResource:104"},
        {YKDebugLogFlagWarning, "WARNING: Can't find resource at path: x @ YKResource:104"},
        {YKDebugLogFlagInfo, "INFO: Can't find resource at path: x @ YKResource:104"},
        {YKDebugLogFlagVerbose, "Can't find resource at path: x @ YKResource:104"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatter.formatLogMessage(message("Can't find resource at path: x", c.flag)), c.expected);
    // A name without folder or extension must come through whole, so neither may be assumed
    // present.
    EXPECT_EQ(formatter.formatLogMessage(message("m", YKDebugLogFlagVerbose, "plain", 7)), "m @ plain:7");
}

TEST(YKDebugFormatter, FiltersDropLinesButNeverErrorsOrWarnings) {
    YKDebugFilterList filters;
    filters.add({"YKTimebase", std::vector<std::string>{"BLUE", "RED"}});
    YKDebugFormatter formatter(filters);
    // The message "tick" does not contain the filter text; it passes because the file name does.
    // The same message from YKResource.cpp is dropped below.
    EXPECT_EQ(formatter.formatLogMessage(message("tick", YKDebugLogFlagVerbose, "/a/YKTimebase.cpp", 3)),
              "tick @ YKTimebase:3");
    EXPECT_FALSE(formatter.formatLogMessage(message("tick", YKDebugLogFlagVerbose)));
    EXPECT_FALSE(formatter.formatLogMessage(message("note", YKDebugLogFlagInfo)));
    EXPECT_TRUE(formatter.formatLogMessage(message("broken", YKDebugLogFlagError)));
    EXPECT_TRUE(formatter.formatLogMessage(message("odd", YKDebugLogFlagWarning)));
    // A flag without a name gives an empty optional, which is why verbose lines start directly
    // with their message.
    EXPECT_FALSE(YKDebugFormatter::yk_localizedLogFlagForFlagValue(YKDebugLogFlagVerbose));
    EXPECT_FALSE(YKDebugFormatter::yk_localizedLogFlagForFlagValue(8));
}

TEST(YKDebugFormatter, TranslatedFlagNamesDoNotLetFiltersDropErrors) {
    const auto folder = std::filesystem::path(std::getenv("HOME")) / "bundles" / "FlagNames";
    std::filesystem::create_directories(folder / "en.lproj");
    // With these translations the finished line no longer contains "ERROR" or "WARNING", so
    // letting such lines pass by searching for the English words would lose them.
    std::ofstream(folder / "en.lproj" / "Localizable.strings") << R"("ERROR" = "FEHLER"; "WARNING" = "WARNUNG";)";
    YKDebugFilterList filters;
    filters.add({"Morph", std::nullopt});
    YKDebugFormatter formatter(filters, NSBundle::bundleWithPath(folder));
    EXPECT_EQ(formatter.formatLogMessage(message("broken", YKDebugLogFlagError)), "FEHLER: broken @ YKResource:104");
    EXPECT_EQ(formatter.formatLogMessage(message("odd", YKDebugLogFlagWarning)), "WARNUNG: odd @ YKResource:104");
    EXPECT_EQ(formatter.formatLogMessage(message("note", YKDebugLogFlagInfo)), std::nullopt);
}

TEST(YKDebugFormatter, TimeOfDayOfTimedMessagesHasMilliseconds) {
    // The base is a whole second, so the fraction is exactly 7 ms and must be padded to ".007".
    // The hour can depend on the time zone, so the other fields are checked only for digits and
    // colons.
    const auto noon = std::chrono::system_clock::from_time_t(1700000000) + std::chrono::milliseconds(7);
    const std::string text = yk_accurateLoggingRepresentationNoDay(noon);
    ASSERT_EQ(text.size(), 12u) << text;
    for (std::size_t i : {0, 1, 3, 4, 6, 7})
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i]))) << text;
    EXPECT_EQ(text[2], ':');
    EXPECT_EQ(text[5], ':');
    EXPECT_EQ(text.substr(8), ".007");
}
