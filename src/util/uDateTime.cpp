/*
 * Converts between TDateTime, a double counting days since 1899-12-30 with the time of day as its
 * fraction, and calendar fields or Unix times. Dates are counted from 0001-01-01 in the proleptic
 * Gregorian calendar and shifted by DateDelta; times of day are split in 100 ns ticks. Current and
 * Unix times go through localtime_r or gmtime_r to get local or UTC fields.
 */
#include "util/uDateTime.h"

#include <time.h>

#include <algorithm>
#include <cmath>

namespace movarix {

namespace {

constexpr int64_t TicksPerDay = 864'000'000'000;  // 100 ns units

// Days from 0001-01-01 to the given date (proleptic Gregorian calendar).
int64_t DaysFromCivilStart(int32_t year, int32_t month, int32_t day) {
  // Days before the first of each month, by month (index 0 unused), in a common and a leap year.
  static constexpr int32_t CumulativeDays[2][13] = {
      {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
      {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};
  const int64_t y = year - 1;
  // 1899-12-30: 1898*365 + 474 - 18 + 4 + 334 + 29 = 693593, which is DateDelta.
  return y * 365 + y / 4 - y / 100 + y / 400 + CumulativeDays[IsLeapYear(year) ? 1 : 0][month] + day - 1;
}

// 1899-12-30 counted from 0001-01-01.
constexpr int64_t DateDelta = 693'593;

void CivilFromDays(int64_t daysFromStart, int32_t& year, int32_t& month, int32_t& day) {
  // 400-year cycles of 146097 days, then centuries, 4-year cycles and years.
  int64_t d = daysFromStart;
  int64_t y = (d / 146'097) * 400;
  d %= 146'097;
  // The cap at 3 keeps the last day of a 400-year cycle, the extra leap day, in the fourth century
  // instead of a fifth.
  int64_t c = std::min<int64_t>(d / 36'524, 3);
  y += c * 100;
  d -= c * 36'524;
  y += (d / 1461) * 4;
  d %= 1461;
  // Day 365 gives k = 1, d = 0: 0002-01-01.
  int64_t k = std::min<int64_t>(d / 365, 3);
  y += k;
  d -= k * 365;
  year = static_cast<int32_t>(y + 1);
  month = 1;
  while (d >= DaysInMonth(year, month)) {
    d -= DaysInMonth(year, month);
    ++month;
  }
  day = static_cast<int32_t>(d + 1);
}

TDateTime FromUnixNanoseconds(int64_t seconds, int64_t nanoseconds, bool local) {
  const time_t t = static_cast<time_t>(seconds);
  tm fields{};
  if (local)
    localtime_r(&t, &fields);
  else
    gmtime_r(&t, &fields);
  // tm counts years from 1900 and months from 0.
  TDateTime result = EncodeDate(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
  const double timeOfDay = (fields.tm_hour * 3600.0 + fields.tm_min * 60.0 + fields.tm_sec +
                            static_cast<double>(nanoseconds) / 1e9) /
                           86'400.0;
  return result + timeOfDay;
}

}  // namespace

bool IsLeapYear(int32_t year) {
  // 1900 is no leap year (divisible by 100); 2000 is (by 400).
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int32_t DaysInMonth(int32_t year, int32_t month) {
  static constexpr int32_t Days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Months outside 1 .. 12 have 0 days, so IsValidDate rejects every day in them.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : Days[month];
}

bool IsValidDate(int32_t year, int32_t month, int32_t day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool TryEncodeDate(int32_t year, int32_t month, int32_t day, TDateTime& result) {
  result = 0;
  if (!IsValidDate(year, month, day)) return false;
  // 1900-01-01 gives 693595 - 693593 = 2.
  result = static_cast<TDateTime>(DaysFromCivilStart(year, month, day) - DateDelta);
  return true;
}

TDateTime EncodeDate(int32_t year, int32_t month, int32_t day) {
  TDateTime result = 0;
  TryEncodeDate(year, month, day, result);
  return result;
}

TDateTime EncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond) {
  const int64_t ms = ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
  return static_cast<double>(ms) / static_cast<double>(MillisecondsPerDay);
}

TDateTime EncodeDateTime(const TDateTimeFields& fields) {
  const TDateTime date = EncodeDate(fields.Year, fields.Month, fields.Day);
  const double time =
      static_cast<double>(((static_cast<int64_t>(fields.Hour) * 60 + fields.Minute) * 60 + fields.Second) *
                              10'000'000 +
                          static_cast<int64_t>(fields.Millisecond) * 10'000 + fields.SubMillisecond) /
      static_cast<double>(TicksPerDay);
  // Before the epoch the time is subtracted, so the fraction's magnitude stays the time of day, as
  // DecodeDateTime reads it.
  return date < 0 ? date - time : date + time;
}

TDateTimeFields DecodeDateTime(TDateTime value) {
  TDateTimeFields result;
  if (!std::isfinite(value)) return result;
  double days = std::trunc(value);
  int64_t ticks = std::llround(std::fabs(value - days) * static_cast<double>(TicksPerDay));
  // A fraction that rounds to a full day carries one day away from zero: 0.9999999999 becomes day
  // 1, tick 0.
  if (ticks >= TicksPerDay) {
    ticks -= TicksPerDay;
    days += value < 0 ? -1 : 1;
  }
  CivilFromDays(static_cast<int64_t>(days) + DateDelta, result.Year, result.Month, result.Day);
  SetTimeOfDay(result, ticks);
  return result;
}

void SetTimeOfDay(TDateTimeFields& fields, int64_t ticks) {
  // 12:00 is 432,000,000,000 ticks: 43,200,000 ms, 43,200 s, 720 min, hour 12.
  fields.SubMillisecond = static_cast<int32_t>(ticks % 10'000);
  int64_t ms = ticks / 10'000;
  fields.Millisecond = static_cast<int32_t>(ms % 1000);
  ms /= 1000;
  fields.Second = static_cast<int32_t>(ms % 60);
  ms /= 60;
  fields.Minute = static_cast<int32_t>(ms % 60);
  fields.Hour = static_cast<int32_t>(ms / 60);
}

TDateTime TimespecToLocalDateTime(const timespec& time) {
  return FromUnixNanoseconds(time.tv_sec, time.tv_nsec, true);
}

TDateTime Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return TimespecToLocalDateTime(now);
}

TDateTime NowUTC() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return FromUnixNanoseconds(now.tv_sec, now.tv_nsec, false);
}

TDateTime UnixToLocalDateTime(int64_t seconds) {
  return FromUnixNanoseconds(seconds, 0, true);
}

tm ToTm(const TDateTimeFields& fields) {
  tm time{};
  time.tm_year = fields.Year - 1900;
  time.tm_mon = fields.Month - 1;
  time.tm_mday = fields.Day;
  time.tm_hour = fields.Hour;
  time.tm_min = fields.Minute;
  time.tm_sec = fields.Second;
  // -1 lets mktime decide whether daylight saving applies.
  time.tm_isdst = -1;
  return time;
}

int64_t LocalDateTimeToUnix(TDateTime value) {
  const TDateTimeFields fields = DecodeDateTime(value);
  tm local = ToTm(fields);
  // mktime reads the fields as local time; milliseconds and finer are dropped.
  return static_cast<int64_t>(mktime(&local));
}

}  // namespace movarix
