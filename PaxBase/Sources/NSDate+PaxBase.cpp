/*
 * Writes time points as local-time text and reads two kinds of date text back. The writers take
 * their calendar fields from localFields and hand them to a small snprintf wrapper. The readers
 * differ in time zone: the plain day goes through mktime as local time, the Exif date through
 * timegm as UTC.
 */
#include "NSDate+PaxBase.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace {
// std::tm stops at whole seconds, so the milliseconds travel beside it.
struct LocalFields {
    std::tm tm{};
    int milliseconds = 0;
};

// The second is floored and the milliseconds counted up from it, so dates before any epoch still read
// "…:59.500" and never a negative millisecond count.
LocalFields localFields(YKDate date) {
    using namespace std::chrono;
    const auto second = floor<seconds>(date);
    LocalFields fields;
    // The cast cuts and does not round, so 0.9996 s gives 999 and the count stays within three
    // digits.
    fields.milliseconds = static_cast<int>(duration_cast<milliseconds>(date - second).count());
    const std::time_t t = system_clock::to_time_t(time_point_cast<system_clock::duration>(second));
    localtime_r(&t, &fields.tm);
    return fields;
}

// The text must stay under 128 characters: snprintf returns the length it wanted, not the length
// it stored, and that number sizes the string.
std::string format(const char* pattern, auto... values) {
    char text[128];
    const int n = std::snprintf(text, sizeof text, pattern, values...);
    return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}
} // namespace

std::string yk_standardYearMonthDayRepresentation(YKDate date) {
    const auto f = localFields(date);
    // tm_year counts from 1900 and tm_mon from 0, so 113 and 4 print as "2013-05".
    return format("%4.4d-%2.2d-%2.2d", f.tm.tm_year + 1900, f.tm.tm_mon + 1, f.tm.tm_mday);
}

std::string yk_standardYearMonthDayHourMinuteRepresentation(YKDate date) {
    const auto f = localFields(date);
    return format("%4.4d-%2.2d-%2.2d-%2.2d-%2.2d", f.tm.tm_year + 1900, f.tm.tm_mon + 1, f.tm.tm_mday, f.tm.tm_hour,
                  f.tm.tm_min);
}

std::string yk_accurateLoggingRepresentation(YKDate date) {
    const auto f = localFields(date);
    return format("%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d.%3.3d", f.tm.tm_year + 1900, f.tm.tm_mon + 1, f.tm.tm_mday,
                  f.tm.tm_hour, f.tm.tm_min, f.tm.tm_sec, f.milliseconds);
}

std::string yk_accurateLoggingRepresentationNoDay(YKDate date) {
    const auto f = localFields(date);
    return format("%2.2d:%2.2d:%2.2d.%3.3d", f.tm.tm_hour, f.tm.tm_min, f.tm.tm_sec, f.milliseconds);
}

std::optional<YKDate> yk_dateWithStandardYearMonthDayRepresentation(std::string_view text) {
    // sscanf needs a terminating NUL, which a string_view does not promise.
    const std::string copy(text);
    int year = 0, month = 0, day = 0;
    // Whatever follows the third number is ignored, so "2013-05-07-14-03" reads as its day.
    if (std::sscanf(copy.c_str(), "%d-%d-%d", &year, &month, &day) != 3)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // Lets mktime work out whether daylight saving time applies on that day; with 0, summer
    // midnights would come out shifted in zones that observe it.
    tm.tm_isdst = -1;
    // mktime carries a day or month that is out of range: 2013-04-31 comes out as 1 May.
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) // a midnight is never the one second before the epoch
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(t);
}

std::optional<YKDate> yk_dateFromExifDateString(std::string_view text) {
    if (text.empty() || text == "0000:00:00 00:00:00")
        return std::nullopt;
    std::string copy(text);
    // Changes colons in the date part only, since the pattern below still expects them in the
    // time. A date already written with dashes passes too.
    for (std::size_t i = 0; i < copy.size() && i < 10; ++i)
        if (copy[i] == ':')
            copy[i] = '-';
    int year, month, day, hour, minute, second, consumed = 0;
    // %n records how many characters were read and does not count towards the 6. Comparing it with
    // the length rejects text after the seconds.
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &consumed) != 6 ||
        static_cast<std::size_t>(consumed) != copy.size())
        return std::nullopt;
    // Tested before timegm, which would carry such values into the next unit instead of refusing
    // them.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm also writes the normalised fields back into tm, which the day test below depends on:
    // 31 April becomes 1 May, and 1 differs from 31. A result of -1 is not treated as failure, as
    // it is also the valid time 1969-12-31 23:59:59.
    const std::time_t t = timegm(&tm);
    if (tm.tm_mday != day) // 31 April and the like roll over into the next month
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(t);
}
