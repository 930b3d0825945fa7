/*
 * Gives the time tests a strict equality check and a short way to write values, with both sides
 * printed in full on failure.
 */
#pragma once
#include "YKTimeValue.h"

#include <gtest/gtest.h>

/// Field-by-field equality of two time values (scale and kind included, unlike YKT_EQ), printed readably.
inline testing::AssertionResult SameTimeValue(const char* gotText, const char* wantText, _YKTimeValue got,
                                              _YKTimeValue want) {
    if (got.timeValue == want.timeValue && got.timeScale == want.timeScale && got.special == want.special)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << gotText << " = {" << got.timeValue << ", " << got.timeScale << ", "
                                       << got.special << "}, expected " << wantText << " = {" << want.timeValue << ", "
                                       << want.timeScale << ", " << want.special << "}";
}

#define EXPECT_TIME(got, want) EXPECT_PRED_FORMAT2(SameTimeValue, got, want)

// Takes the value before the scale, the reverse of YKTimeValueMake, so tv(1, 2) is half a second.
inline _YKTimeValue tv(int64_t value, int32_t scale) {
    return YKTimeValueMake(scale, value);
}
