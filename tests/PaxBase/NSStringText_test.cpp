/*
 * Checks the text helpers: padding, truncation, trimming, replacing, escaping, UUIDs and
 * four-character codes. Padding and truncation are driven by tables, the rest by single calls with
 * literal results. Non-ASCII samples are written as UTF-8 bytes and run through several tests,
 * because lengths and cuts must go by characters rather than bytes.
 */
#include "NSString+PaxBase.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

TEST(NSStringText, paddingTable) {
    struct Case {
        std::string text;
        std::size_t length;
        char32_t character;
        // 0 puts the padding after the text, 2 before it and 1 on both sides; another value leaves
        // the text as it is.
        int alignment;
        std::string expected;
    };
    // Centring "ab" in 6 leaves four characters, two on each side, and each field is written as a
    // space and the star. In 5 the three left over split into one before and two after.
    const Case cases[] = {
        {"ab", 5, U' ', 2, "   ab"},
        {"ab", 5, U' ', 0, "ab   "},
        {"ab", 5, U' ', 1, " ab  "},   // the smaller half goes first
        {"ab", 3, U' ', 1, "ab "},     // one character of padding: none before, one after
        {"ab", 4, U' ', 1, " ab "},
        {"ab", 5, U'*', 0, "ab  *"},   // each padding field is spaces ending in the character
        {"ab", 6, U'*', 1, " *ab *"},
        {"ab", 2, U' ', 0, "ab"},      // already long enough
        {"abcdef", 3, U' ', 2, "abcdef"}, // longer than asked: unchanged, never cut
        {"ab", 5, U' ', 7, "ab"},      // unknown alignment
        {"\xC3\xA9t\xC3\xA9", 5, U' ', 2, "  \xC3\xA9t\xC3\xA9"}, // counts characters, not bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(yk_stringByPaddingToLength(c.text, c.length, c.character, c.alignment), c.expected)
            << c.text << " to " << c.length << " alignment " << c.alignment;
    // The three short forms pad with spaces and match alignments 2, 0 and 1 of the general
    // function.
    EXPECT_EQ(yk_stringByPrePaddingToLength("ab", 5), "   ab");
    EXPECT_EQ(yk_stringByPostPaddingToLength("ab", 5), "ab   ");
    EXPECT_EQ(yk_stringByCenteredPaddingToLength("ab", 5), " ab  ");
    // A spacer is at least one space long, even for length 0.
    EXPECT_EQ(yk_spacerOfLength(0), " ");
    EXPECT_EQ(yk_spacerOfLength(1), " ");
    EXPECT_EQ(yk_spacerOfLength(4), "    ");
}

TEST(NSStringText, truncationTable) {
    struct Case {
        // Selects the function under test: true cuts in the middle, false at the end.
        bool middle;
        std::string text;
        std::size_t length;
        bool wholeWords;
        std::string expected;
    };
    // The length includes the ellipsis. Cutting to 10 leaves nine characters, "one two t", and
    // whole words then drop the lone "t" and the space before it. A middle cut to 7 keeps six,
    // five in front and one behind. In the row of five words, dropping "four" still leaves 20
    // characters, and dropping "three" as well leaves 14, which fits in 16.
    const Case cases[] = {
        {false, "one two three four", 10, true, "one two\u2026"},
        {false, "one two three four", 10, false, "one two t\u2026"},
        {false, "one two three four", 18, true, "one two three four"},
        {false, "one two three four", 0, false, ""},
        {false, "onetwothreefour", 6, true, "onetw\u2026"}, // a single word falls back to characters
        {false, "one two", 1, true, "\u2026"},
        {true, "abcdefghij", 7, false, "abcde\u2026j"},
        {true, "abcdefghij", 10, false, "abcdefghij"},
        {true, "abcdefghij", 1, false, "\u2026"},
        {true, "abcdefghij", 2, false, "a\u2026"},
        {true, "abcdefghijklmnop", 12, false, "abcdefgh\u2026nop"},
        // Words go from two thirds of the way along: "four" first, then "three".
        {true, "one two three four five", 16, true, "one two \u2026 five"},
        {true, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4, false,
         "\xC3\xA9\xC3\xA9\xC3\xA9\u2026"},
    };
    for (const auto& c : cases) {
        const std::string result = c.middle ? yk_stringByTruncatingMiddleToLength(c.text, c.length, c.wholeWords)
                                            : yk_stringByTruncatingEndToLength(c.text, c.length, c.wholeWords);
        EXPECT_EQ(result, c.expected) << (c.middle ? "middle " : "end ") << c.text << " to " << c.length;
    }
}

TEST(NSStringText, trimmingAndWhiteSpace) {
    EXPECT_EQ(yk_trimWhiteSpace(" \t a b \t "), "a b");
    EXPECT_EQ(yk_trimWhiteSpace("\xC2\xA0x\xE3\x80\x80"), "x"); // no-break and ideographic spaces
    EXPECT_EQ(yk_trimWhiteSpace("\nx\n"), "\nx\n");             // line breaks are not white space here
    EXPECT_EQ(yk_trimWhiteSpace("   "), "");
    // Unlike trimming, this treats line breaks as white space and turns each inner run into a
    // single space, so "b\t\r\nc" becomes "b c".
    EXPECT_EQ(yk_stringByRemovingWhiteSpaceAndNewLines("  a \n\n b\t\r\nc  "), "a b c");
    EXPECT_EQ(yk_stringByRemovingWhiteSpaceAndNewLines(" \n "), "");
}

TEST(NSStringText, prefixSuffixAndContains) {
    EXPECT_EQ(yk_stringByRemovingPrefix("prefix-body", "prefix-"), "body");
    EXPECT_EQ(yk_stringByRemovingPrefix("body", "prefix-"), "body");
    EXPECT_EQ(yk_stringByRemovingSuffix("image.tiff", ".tiff"), "image");
    // A suffix longer than the text leaves it unchanged; subtracting the sizes without comparing
    // them first would wrap around.
    EXPECT_EQ(yk_stringByRemovingSuffix("tiff", "image.tiff"), "tiff");
    EXPECT_TRUE(yk_containsString("morph target", "h t"));
    EXPECT_FALSE(yk_containsString("morph", "Morph"));
}

TEST(NSStringText, reversingKeepsCharactersWhole) {
    EXPECT_EQ(yk_reversedString("abc"), "cba");
    EXPECT_EQ(yk_reversedString(""), "");
    // An accented letter and a character outside the basic plane stay intact.
    EXPECT_EQ(yk_reversedString("a\xC3\xA9\xF0\x9F\x98\x80z"), "z\xF0\x9F\x98\x80\xC3\xA9" "a");
}

TEST(NSStringText, sanitizedFileNameReplacesTheNineUnsafeCharacters) {
    EXPECT_EQ(yk_sanitizedFileNameWithReplacementString("a/b\\c?d%e*f|g\"h<i>j", "_"), "a_b_c_d_e_f_g_h_i_j");
    // The colon is not among the replaced characters.
    EXPECT_EQ(yk_sanitizedFileNameWithReplacementString("x:y.png", "-"), "x:y.png");
    // An empty replacement removes the character.
    EXPECT_EQ(yk_sanitizedFileNameWithReplacementString("a/b", ""), "ab");
}

TEST(NSStringText, urlEncodingEscapesQueryDelimitersAndNonAscii) {
    // A space becomes %20 and a real plus sign %2B, because query decoders commonly read "+" as a
    // space.
    EXPECT_EQ(yk_urlEncodedValue("a b?c=d&e+f"), "a%20b%3Fc%3Dd%26e%2Bf");
    // The two UTF-8 bytes of the accented letter are escaped one by one. The slash stays, and the
    // percent sign is escaped so that it cannot be taken for the start of an escape.
    EXPECT_EQ(yk_urlEncodedValue("M\xC3\xBCller/50%"), "M%C3%BCller/50%25");
    EXPECT_EQ(yk_urlEncodedValue("safe-._~"), "safe-._~");
}

TEST(NSStringText, newUUIDsAreUpperCaseVersion4AndDistinct) {
    // 8-4-4-4-12 upper-case hex digits; version digit 4, variant digit 8, 9, A or B.
    auto wellFormed = [](const std::string& uuid) {
        // The length is tested first, which makes the fixed indexes 14 and 19 valid.
        if (uuid.size() != 36 || uuid[14] != '4' || std::string_view("89AB").find(uuid[19]) == std::string::npos)
            return false;
        for (std::size_t i = 0; i < uuid.size(); ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            // A dash must stand at the four positions and nowhere else. Elsewhere the character
            // must be a hex digit, and lower case is refused separately because isxdigit accepts
            // both.
            if (dash != (uuid[i] == '-') || (!dash && !std::isxdigit(uuid[i])) || std::islower(uuid[i]))
                return false;
        }
        return true;
    };
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string uuid = yk_stringWithNewUUID();
        EXPECT_TRUE(wellFormed(uuid)) << uuid;
        seen.insert(uuid);
    }
    // The set drops duplicates, so a size of 100 means that no two were equal.
    EXPECT_EQ(seen.size(), 100u);
}

TEST(NSStringText, osTypeCodesReadAsMacRoman) {
    // The code is read from its highest byte down: 0x54, 0x45, 0x58, 0x54 are T, E, X, T.
    EXPECT_EQ(yk_stringWithOSType(0x54455854), "TEXT"); // 'TEXT'
    EXPECT_EQ(yk_stringWithOSType(0x38425053), "8BPS");
    // 0x8E is e-acute, 0xA5 a bullet, 0xF0 the private-use maker mark, 0xDB the euro sign.
    EXPECT_EQ(yk_stringWithOSType(0x8EA5F0DB), "\xC3\xA9\xE2\x80\xA2\xEF\xA3\xBF\xE2\x82\xAC");
}
