/*
 * Turns command-line arguments, environment variables and settings into log filters, then uses the
 * list of filters in two ways. The whole list decides whether a line passes, and the first
 * matching entry that carries a tag list gives the colour. The order in which entries are added
 * therefore matters for colours.
 */
#include "YKDebugFilterList.h"

#include "NSUserDefaults.h"

#include <gtest/gtest.h>

using Tags = std::optional<std::vector<std::string>>;

TEST(YKDebugFilterList, ArgumentsBecomeFilters) {
    // Everything after the prefix up to the equals sign is the search text, so "-Logging" searches
    // for "ging". Leading spaces are skipped and a tag ends at a space. Without search text there
    // is no filter.
    const struct {
        const char* argument;
        std::optional<YKDebugFilterEntry> expected;
    } cases[] = {
        {"-LogYKTimebase=BLUE,RED", YKDebugFilterEntry{"YKTimebase", Tags{{"BLUE", "RED"}}}},
        {"-LogMorph", YKDebugFilterEntry{"Morph", std::nullopt}},
        {"-Log  Curve=GREEN", YKDebugFilterEntry{"Curve", Tags{{"GREEN"}}}},
        {"-LogCurve= GREEN more", YKDebugFilterEntry{"Curve", Tags{{"GREEN"}}}},
        {"-LogCurve=", YKDebugFilterEntry{"Curve", std::nullopt}},
        {"-Log=RED", std::nullopt},
        {"-Log", std::nullopt},
        {"-Logging", YKDebugFilterEntry{"ging", std::nullopt}},
        {"Log=RED", std::nullopt},
        {"-YKLoggerIncludeTiming", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(YKDebugFilterFromArgument(c.argument), c.expected) << c.argument;
}

TEST(YKDebugFilterList, EnvironmentVariablesBecomeFiltersWithTheWholeValueAsTag) {
    EXPECT_EQ(YKDebugFilterFromEnvironment("-LogCurve", "GREEN,RED"),
              (YKDebugFilterEntry{"Curve", Tags{{"GREEN,RED"}}}));
    // An empty variable yields an empty tag list, whereas the argument "-LogCurve=" above yields
    // no list.
    EXPECT_EQ(YKDebugFilterFromEnvironment("-LogCurve", ""),
              (YKDebugFilterEntry{"Curve", Tags{std::vector<std::string>{}}}));
    EXPECT_FALSE(YKDebugFilterFromEnvironment("-Log", "RED"));
    EXPECT_FALSE(YKDebugFilterFromEnvironment("LogCurve", "RED"));
}

TEST(YKDebugFilterList, DefaultsLetEverythingPassUntilAFilterIsAdded) {
    YKDebugFilterList list;
    // A new list is not empty, yet it lets everything through; restriction starts with the first
    // added filter.
    EXPECT_EQ(list.entries().size(), 2u);
    EXPECT_TRUE(list.passes("anything @ File:1"));
    EXPECT_FALSE(list.tagFor("anything"));

    list.add({"Morph", std::nullopt});
    EXPECT_FALSE(list.usesColorTags()) << "a filter without tags";
    EXPECT_TRUE(list.passes("warp done @ PMMorpher:12"));
    EXPECT_TRUE(list.passes("WARNING: low memory @ File:3"));
    EXPECT_FALSE(list.passes("unrelated @ File:4"));
}

TEST(YKDebugFilterList, FirstMatchingTaggedEntryGivesTheColour) {
    YKDebugFilterList list;
    list.add({"YKTimebase", Tags{{"BLUE", "RED"}}});
    list.add({"Untagged", std::nullopt});
    list.add({"Empty", Tags{std::vector<std::string>{}}});
    list.add({"Time", Tags{{"GREEN"}}});
    EXPECT_TRUE(list.usesColorTags());
    // Both "YKTimebase" and "Time" occur in this text. The entry added first wins, and its first
    // tag is the one used.
    EXPECT_EQ(list.tagFor("/src/YKTimebase.cpp f() message"), "BLUE");
    EXPECT_EQ(list.tagFor("Time flies"), "GREEN");
    EXPECT_FALSE(list.tagFor("Untagged text"));
    EXPECT_FALSE(list.tagFor("Empty, then Time")) << "the first match ends the search even without a tag";
}

TEST(YKDebugFilterList, CommandLineSettingsThatReadYesBecomeFilters) {
    const auto store = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "filter-settings.plist";
    // Only two of the five pairs survive: NO switches a filter off, "-Log" has no search text, and
    // "-Other" lacks the prefix. The value "1" counts as yes.
    NSUserDefaults defaults(
        store, {"-LogMorph", "YES", "-LogCurve", "NO", "-Log", "YES", "-Other", "YES", "-LogTimebase", "1"});
    EXPECT_EQ(YKDebugFiltersFromArgumentDomain(defaults),
              (std::vector<YKDebugFilterEntry>{{"Morph", std::nullopt}, {"Timebase", std::nullopt}}));
}
