#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Date texts for logs and file names. Calendar fields are those of the Gregorian calendar in the local time zone.

using YKDate = std::chrono::system_clock::time_point;

/// "2013-05-07"
std::string yk_standardYearMonthDayRepresentation(YKDate date);
/// "2013-05-07-14-03"
std::string yk_standardYearMonthDayHourMinuteRepresentation(YKDate date);
/// "2013-05-07 14:03:22.042"
std::string yk_accurateLoggingRepresentation(YKDate date);
/// "14:03:22.042": the time prefix of log lines.
std::string yk_accurateLoggingRepresentationNoDay(YKDate date);

/// The start of the local day written "year-month-day" (numbers as "%d-%d-%d" reads them); absent unless all
/// three numbers are there.
std::optional<YKDate> yk_dateWithStandardYearMonthDayRepresentation(std::string_view text);
/// An Exif date "2013:05:07 14:03:22", taken as UTC. Absent for an empty or unreadable text and for the
/// "0000:00:00 00:00:00" that cameras write when they know no date.
std::optional<YKDate> yk_dateFromExifDateString(std::string_view text);

inline bool yk_isBefore(YKDate date, YKDate other) { return date < other; }
inline bool yk_isAfter(YKDate date, YKDate other) { return date > other; }
