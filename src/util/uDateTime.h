// TDateTime (days since 1899-12-30 as a double): the current local time and conversions to and from
// calendar fields and Unix times.
#pragma once

#include <cstdint>
#include <ctime>

namespace movarix {

using TDateTime = double;

// 1970-01-01 as a TDateTime.
inline constexpr TDateTime UnixDateDelta = 25569.0;
inline constexpr int64_t MillisecondsPerDay = 86'400'000;

struct TDateTimeFields {
  int32_t Year = 0;   // 1 .. 9999
  int32_t Month = 0;  // 1 .. 12
  int32_t Day = 0;    // 1 .. 31
  int32_t Hour = 0;
  int32_t Minute = 0;
  int32_t Second = 0;
  int32_t Millisecond = 0;
  int32_t SubMillisecond = 0;  // in units of 100 ns: 0 .. 9999
};

bool IsLeapYear(int32_t year);
int32_t DaysInMonth(int32_t year, int32_t month);
bool IsValidDate(int32_t year, int32_t month, int32_t day);

// False (and result 0) for an impossible date.
bool TryEncodeDate(int32_t year, int32_t month, int32_t day, TDateTime& result);
// 0 for an impossible date.
TDateTime EncodeDate(int32_t year, int32_t month, int32_t day);
// The fraction of a day; hours may exceed 23 (then the result is a day or more).
TDateTime EncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond);
TDateTime EncodeDateTime(const TDateTimeFields& fields);
// Splits a date-time, rounded to the nearest 100 ns (a double holds no finer time of day), into its fields.
// Before 1899-12-30 the day counts backwards and the time of day is the fraction's absolute value.
// The calendar fields as a C time record (seconds precision, daylight saving left to the library).
tm ToTm(const TDateTimeFields& fields);
// Fills the time of day of fields from a count of 100-nanosecond ticks since midnight.
void SetTimeOfDay(TDateTimeFields& fields, int64_t ticks);
TDateTimeFields DecodeDateTime(TDateTime value);

// The current local date-time, and the current time in UTC.
TDateTime Now();
TDateTime NowUTC();
// Conversions between a local TDateTime and a point in time (seconds and nanoseconds since the epoch).
TDateTime TimespecToLocalDateTime(const timespec& time);
TDateTime UnixToLocalDateTime(int64_t seconds);
int64_t LocalDateTimeToUnix(TDateTime value);

}  // namespace movarix
