/*
 * Checks date serials counted in days from 1899-12-30, with the time of day as the fraction, in
 * both directions. Impossible dates encode to 0, and Unix times convert under a UTC zone that the
 * test sets and then restores.
 */
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "util/uDateTime.h"

namespace movarix {
namespace {

TEST(DateTime, EncodeAndDecodeRoundTrip) {
  const struct {
    int32_t Year, Month, Day;
    TDateTime Serial;
  } cases[] = {
      {1899, 12, 30, 0},    {1900, 1, 1, 2},    {2026, 12, 14, 46370},
      {2000, 2, 29, 36585}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.Year, c.Month, c.Day), c.Serial) << c.Year << "-" << c.Month << "-" << c.Day;
    const TDateTimeFields fields = DecodeDateTime(c.Serial);
    EXPECT_EQ(fields.Year, c.Year);
    EXPECT_EQ(fields.Month, c.Month);
    EXPECT_EQ(fields.Day, c.Day);
  }
  const int32_t invalid[][3] = {{2026, 2, 29}, {1900, 2, 29}, {2026, 13, 1},
                                {2026, 4, 31}, {0, 1, 1},     {2026, 1, 0}};
  for (const auto& d : invalid)
    EXPECT_EQ(EncodeDate(d[0], d[1], d[2]), 0) << d[0] << "-" << d[1] << "-" << d[2];
}

TEST(DateTime, TimeFieldsSurviveTheDouble) {
  TDateTimeFields fields;
  fields.Year = 2026;
  fields.Month = 12;
  fields.Day = 14;
  fields.Hour = 23;
  fields.Minute = 59;
  fields.Second = 58;
  fields.Millisecond = 987;
  fields.SubMillisecond = 0;
  const TDateTimeFields back = DecodeDateTime(EncodeDateTime(fields));
  EXPECT_EQ(back.Day, 14);
  EXPECT_EQ(back.Hour, 23);
  EXPECT_EQ(back.Minute, 59);
  EXPECT_EQ(back.Second, 58);
  EXPECT_EQ(back.Millisecond, 987);
  // Before 1899-12-30 the fraction still gives the time of day.
  const TDateTimeFields early = DecodeDateTime(-1.25);
  // -1.25 lies one day back, on the 29th, and its 0.25 of a day is 6 hours.
  EXPECT_EQ(early.Day, 29);
  EXPECT_EQ(early.Hour, 6);
}

TEST(DateTime, NowAndUnixTimes) {
  const char* saved = std::getenv("TZ");
  const std::string savedValue = saved != nullptr ? saved : "";
  // With TZ set to UTC, local time equals UTC, so the Unix conversions are exact.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_DOUBLE_EQ(UnixToLocalDateTime(0), UnixDateDelta);
  // 1.5 days after the Unix epoch's serial is 86400 + 43200 seconds.
  EXPECT_EQ(LocalDateTimeToUnix(UnixDateDelta + 1.5), 86'400 + 43'200);
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const int64_t now = LocalDateTimeToUnix(Now());
  EXPECT_GE(now, before);
  // Up to two seconds may pass between the two clock readings.
  EXPECT_LE(now, before + 2);
  EXPECT_NEAR(Now(), NowUTC(), 1.0 / 86'400);
  if (saved != nullptr)
    setenv("TZ", savedValue.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace movarix
