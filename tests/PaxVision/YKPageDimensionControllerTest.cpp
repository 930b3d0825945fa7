/*
 * Checks the catalogue of paper sizes: its order, the default page for the user's language, the
 * descriptive names and the answers to unknown identifiers. The catalogue with its localized names
 * is built once, at first use, and then shared by the whole process, while the default page is
 * worked out again at each call. The first test therefore depends on being the first to touch the
 * catalogue, with French set. LanguageScope switches the language for one block and puts the old
 * one back.
 */
#include "NSException.h"
#include "YKPageDimensionController.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace YK = YKPageDimensionController;

namespace {
// The user's language comes from LANGUAGE; restored after each use.
struct LanguageScope {
    explicit LanguageScope(const char* languages) {
        // The value is copied before setenv runs, because that call may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv("LANGUAGE"))
            previous = old;
        setenv("LANGUAGE", languages, 1);
    }
    ~LanguageScope() {
        // An empty previous stands for a variable that was not set, so it is removed rather than
        // set to an empty text.
        if (previous.empty())
            unsetenv("LANGUAGE");
        else
            setenv("LANGUAGE", previous.c_str(), 1);
    }
    std::string previous;
};
} // namespace

TEST(YKPageDimensionController, CatalogueIsFixedAtFirstUseWhileTheDefaultFollowsTheLanguage) {
    {
        LanguageScope french("fr:en");
        // This call builds the catalogue, so it has to run inside the French scope. The order
        // matters too, since the default index counts into this list: 1 is A4 and, further down, 4
        // is USLetter.
        ASSERT_EQ(YK::pageDefinitionIdentifiers(),
                  (std::vector<std::string>{"A3", "A4", "A5", "JB5", "USLetter", "USLegal", "Photo4x6", "BCard"}));
        EXPECT_EQ(YK::defaultPageIndexForCurrentLocale(), 1);
        EXPECT_EQ(YK::defaultPageIdentifierForCurrentLocale(), "A4");
        EXPECT_EQ(*YK::localizedDescriptiveNameForIdentifier("A4"), "A4 (21.0 x 29.7 cm)");
    }
    LanguageScope english("en_US:fr");
    EXPECT_EQ(YK::defaultPageIndexForCurrentLocale(), 4);
    EXPECT_EQ(YK::defaultPageIdentifierForCurrentLocale(), "USLetter");
    // Built under French: still in centimetres.
    EXPECT_EQ(*YK::localizedDescriptiveNameForIdentifier("A4"), "A4 (21.0 x 29.7 cm)");
    const auto* card = YK::pageDefinitionForIdentifier("BCard");
    ASSERT_TRUE(card);
    EXPECT_GT(card->width, card->height);
    EXPECT_EQ(card->localizedName, "Business card");
}

TEST(YKPageDimensionController, DescriptiveSizesInInchesAndCentimetres) {
    // Sizes go in as millimetres: 101.6 / 25.4 = 4.0 inches and 152.4 / 25.4 = 6.0 inches, while
    // 210 / 10 = 21.0 centimetres. The last argument chooses inches.
    EXPECT_EQ(YK::localizedDescriptiveNameFromLocalizedName("Photo", 101.6, 152.4, true), "Photo (4.0 x 6.0 in)");
    EXPECT_EQ(YK::localizedDescriptiveNameFromLocalizedName("A4", 210, 297, false), "A4 (21.0 x 29.7 cm)");
    // A comma locale must not reach the text.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        EXPECT_EQ(YK::localizedDescriptiveNameFromLocalizedName("A4", 210, 297, false), "A4 (21.0 x 29.7 cm)");
        std::setlocale(LC_ALL, previous.c_str());
    }
}

TEST(YKPageDimensionController, UnknownIdentifiers) {
    // Identifiers must match in full, so "Letter" does not find "USLetter". The lookup answers
    // with a null pointer, the name with an empty optional, and the size with an exception.
    EXPECT_EQ(YK::pageDefinitionForIdentifier("Letter"), nullptr);
    EXPECT_FALSE(YK::localizedDescriptiveNameForIdentifier("Letter"));
    try {
        YK::pageSizeForIdentifier("Letter");
        FAIL() << "no exception";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), NSInvalidArgumentException);
        EXPECT_EQ(e.reason(), "1");
    }
    const CGSize photo = YK::pageSizeForIdentifier("Photo4x6");
    // The catalogue keeps sizes as floats, and 101.6f widened to double is not equal to the double
    // 101.6. The expected value takes the same route so that the exact comparison holds.
    EXPECT_EQ(photo.width, double(101.6f));
    EXPECT_EQ(photo.height, double(152.4f));
}
