/*
 * Parses strings tables from text held in the test, first a valid one that uses each accepted
 * form, then broken ones that must raise an exception with the fault and its line number in the
 * reason.
 */
#include "NSStringsTable.h"

#include "NSException.h"

#include <gtest/gtest.h>

TEST(NSStringsTable, ReadsEntriesCommentsAndEscapes) {
    // Starts with a UTF-8 byte order mark, which must not become part of the first token.
    // \UD83D\UDE00 is a surrogate pair: 0x10000 + (0x3D << 10) + 0x200 gives U+1F600, the four
    // bytes expected below.
    const std::string text = "\xEF\xBB\xBF/* header\n comment */\n"
                             "\"plain\" = \"Plain text\";\n"
                             "// line comment\n"
                             "\"quote\" = \"say \\\"hi\\\"\\n\\tnow \\\\ done\";\n"
                             "\"unicode\" = \"caf\\U00e9 \\U00E9 \\UD83D\\UDE00\";\n"
                             "bare_key = bare.value;\n"
                             "\"self\";\n"
                             "\"plain\"=\"replaced\" ;";
    const auto table = NSParseStringsTable(text);
    // Six entries but five keys, since "plain" appears twice and the later value wins.
    EXPECT_EQ(table.size(), 5u);
    EXPECT_EQ(table.at("plain"), "replaced");
    EXPECT_EQ(table.at("quote"), "say \"hi\"\n\tnow \\ done");
    EXPECT_EQ(table.at("unicode"), "café é \xF0\x9F\x98\x80");
    EXPECT_EQ(table.at("bare_key"), "bare.value");
    EXPECT_EQ(table.at("self"), "self");
    EXPECT_TRUE(NSParseStringsTable("").empty());
    EXPECT_TRUE(NSParseStringsTable("  /* only a comment */ ").empty());
}

TEST(NSStringsTable, MalformedTablesRaiseWithTheLine) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"\"a\" = \"b\"", "';' expected at line 1"},
        {"\"a\" = \"b\";\n\"c\" = \"unterminated;", "unterminated string at line 2"},
        {"/* open comment", "unterminated comment at line 1"},
        {"\"a\" = ;", "string expected at line 1"},
        {"\"a\" = \"\\U12", "incomplete \\U escape at line 1"},
        {"\"a\" = \"\\UZZZZ\";", "bad \\U escape at line 1"},
        {"\"a\" = \"\\UD800\";", "unpaired surrogate in \\U escape at line 1"},
        {"\"a\" = \"b\" \"c\";", "';' expected at line 1"},
    };
    // Each case catches its own exception, so one wrong message does not hide the cases after it.
    for (const auto& c : cases) {
        try {
            NSParseStringsTable(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const NSException& e) {
            EXPECT_EQ(e.name(), "NSStringsTableParseError");
            EXPECT_EQ(e.reason(), c.reason) << c.text;
        }
    }
}
