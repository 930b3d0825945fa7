/*
 * Checks that a raised exception carries its name, with an empty reason if none is given, and that
 * a failed parameter assertion gives the text of its condition as the reason.
 */
#include "NSException.h"

#include <gtest/gtest.h>

TEST(NSException, CarriesNameAndReason) {
    try {
        NSException::raise("Landmark mismatch");
        FAIL() << "no exception";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Landmark mismatch");
        EXPECT_EQ(e.reason(), "");
        EXPECT_STREQ(e.what(), "Landmark mismatch");
    }
    try {
        int count = 0;
        YK_PARAMETER_ASSERT(count > 0);
        FAIL() << "no exception";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), NSInvalidArgumentException);
        EXPECT_EQ(e.reason(), "count > 0");
    }
}
