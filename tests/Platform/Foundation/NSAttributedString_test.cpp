/*
 * Builds attributed strings piece by piece and checks the runs that result, where a run gives the
 * place and the attributes of one stretch of text. The second test checks the equality of
 * attributes that the first one relies on when it compares runs.
 */
#include "NSAttributedString.h"

#include <gtest/gtest.h>

TEST(NSAttributedString, appendedPiecesBecomeRunsThatCoverTheTextInOrder) {
    NSTextAttributes bold;
    bold.bold = true;
    NSAttributedString string("Hello");
    string.appendString("", bold); // nothing to look like: no run
    string.appendString(", world", bold);
    string.appendString("!");

    EXPECT_EQ(string.string(), "Hello, world!");
    EXPECT_EQ(string.length(), 13u);
    ASSERT_EQ(string.runs().size(), 3u);
    EXPECT_EQ(string.textOfRun(string.runs()[0]), "Hello");
    EXPECT_EQ(string.textOfRun(string.runs()[1]), ", world");
    EXPECT_EQ(string.textOfRun(string.runs()[2]), "!");
    EXPECT_EQ(string.runs()[0].attributes, NSTextAttributes());
    EXPECT_EQ(string.runs()[1].attributes, bold);
    EXPECT_FALSE(string.runs()[1].attributes == string.runs()[2].attributes);

    // Appending a string to itself doubles it, runs and all.
    string.appendAttributedString(string);
    EXPECT_EQ(string.string(), "Hello, world!Hello, world!");
    ASSERT_EQ(string.runs().size(), 6u);
    // The second copy starts at 13, so its bold run starts after "Hello" at 13 + 5 = 18; a
    // location copied unshifted would be 5.
    EXPECT_EQ(string.runs()[4].location, 18u);
    EXPECT_EQ(string.textOfRun(string.runs()[4]), ", world");
    EXPECT_EQ(string.runs()[4].attributes, bold);

    EXPECT_TRUE(NSAttributedString("").runs().empty());
}

TEST(NSAttributedString, attributesDifferInAnyOfTheirParts) {
    const NSTextAttributes plain;
    EXPECT_EQ(plain.fontFamily, "Helvetica");
    EXPECT_EQ(plain.pointSize, 12);
    // Each copy changes one part only, so a comparison that ignored that part would find the copy
    // equal to plain.
    std::vector<NSTextAttributes> changed(6, plain);
    changed[0].fontFamily = "Times";
    changed[1].pointSize = 13;
    changed[2].bold = true;
    changed[3].italic = true;
    changed[4].color = NSColor(0, 0, 0, 0.5);
    changed[5].color = NSColor(0, 0, 0, 1, false);
    for (const NSTextAttributes& other : changed)
        EXPECT_FALSE(other == plain);
}
