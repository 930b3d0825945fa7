/*
 * Checks how dates are read from and written as text. EXIF dates are taken as UTC, while the other
 * representations use local calendar fields. Those tests therefore run in the FixedTimeZone
 * fixture, which switches the process to Berlin time and restores the previous zone afterwards.
 * Expected instants are built by utc(), which does not depend on the zone.
 */
#include "NSDate+PaxBase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {
using namespace std::chrono;

// Runs the test body in a fixed time zone, so local calendar fields are predictable.
class FixedTimeZone : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied because the pointer from getenv may not outlive the setenv below.
        // saved_ stays empty when TZ was not set, so TearDown can tell an unset variable from an
        // empty one.
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz;
        setenv("TZ", "Europe/Berlin", 1);
        // Makes the C library take up the new TZ; localtime_r, for one, need not reread the
        // variable by itself.
        tzset();
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> saved_;
};

YKDate utc(int y, int mo, int d, int h, int mi, int s) {
    return sys_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s);
}
} // namespace

TEST(NSDate, exifDatesAreReadAsUtc) {
    EXPECT_EQ(yk_dateFromExifDateString("2013:05:07 14:03:22"), utc(2013, 5, 7, 14, 3, 22));
    EXPECT_EQ(yk_dateFromExifDateString("1999:12:31 23:59:59"), utc(1999, 12, 31, 23, 59, 59));
    // Impossible fields are refused, not carried over: 31 April does not turn into 1 May, nor hour
    // 24 into the next day. Text after a complete date is refused as well.
    for (const char* bad : {"", "0000:00:00 00:00:00", "2013:05:07", "2013:13:07 14:03:22", "2013:04:31 10:00:00",
                            "2013:05:07 24:00:00", "2013:05:07 14:03:22 junk", "not a date at all"})
        EXPECT_FALSE(yk_dateFromExifDateString(bad).has_value()) << bad;
}

TEST_F(FixedTimeZone, representationsUseLocalCalendarFields) {
    // 12:03:22.042 UTC is 14:03:22.042 in Berlin summer time.
    const YKDate date = utc(2013, 5, 7, 12, 3, 22) + milliseconds(42);
    EXPECT_EQ(yk_standardYearMonthDayRepresentation(date), "2013-05-07");
    EXPECT_EQ(yk_standardYearMonthDayHourMinuteRepresentation(date), "2013-05-07-14-03");
    EXPECT_EQ(yk_accurateLoggingRepresentation(date), "2013-05-07 14:03:22.042");
    EXPECT_EQ(yk_accurateLoggingRepresentationNoDay(date), "14:03:22.042");
}

TEST_F(FixedTimeZone, millisecondsBeforeTheEpochCountUpFromTheSecond) {
    // Half a second before midnight UTC, 1 January 1970 (01:00 in Berlin).
    const YKDate date = utc(1970, 1, 1, 0, 0, 0) - milliseconds(500);
    // Rounding towards zero would give second 0 with -500 milliseconds. Rounding down gives second
    // -1 with 500, which is 59.500 of the minute before.
    EXPECT_EQ(yk_accurateLoggingRepresentationNoDay(date), "00:59:59.500");
}

TEST_F(FixedTimeZone, standardDayTextsParseToTheStartOfTheLocalDay) {
    const auto date = yk_dateWithStandardYearMonthDayRepresentation("2013-05-07");
    // Must be an ASSERT, since the lines below dereference the value.
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(*date, utc(2013, 5, 6, 22, 0, 0)); // midnight in Berlin summer time
    EXPECT_EQ(yk_standardYearMonthDayRepresentation(*date), "2013-05-07");
    EXPECT_FALSE(yk_dateWithStandardYearMonthDayRepresentation("2013-05").has_value());
    EXPECT_FALSE(yk_dateWithStandardYearMonthDayRepresentation("").has_value());
    EXPECT_TRUE(yk_isBefore(utc(2000, 1, 1, 0, 0, 0), *date));
    // Both comparisons are strict: a date is neither before nor after itself.
    EXPECT_FALSE(yk_isBefore(*date, *date));
    EXPECT_FALSE(yk_isAfter(*date, *date));
}
