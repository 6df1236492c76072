/*
 * Checks the stamp text for a spread of times and out-of-range fields, and that TimeStampNow reads
 * the installed time source.
 */
#include "frontend/logs/TimeStamp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calvex {
namespace {

// Month is one-based here and the year is full; the weekday is passed as given, since
// TimeStampText never derives it from the date.
std::tm At(int year, int month, int day, int weekday, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_wday = weekday;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  return local;
}

TEST(TimeStampTest, DateAndTwelveHourClock) {
  struct Case {
    std::tm local;
    const char* text;
  };
  // Hours 0 and 12 show as 12 AM and 12 PM; hours after noon lose 12.
  const std::vector<Case> cases = {
      {At(2026, 12, 6, 0, 0, 0, 0), "Sun Dec 06 2026  12:00:00 AM"},  // midnight
      {At(2026, 12, 6, 0, 0, 59, 59), "Sun Dec 06 2026  12:59:59 AM"},
      {At(2026, 12, 6, 0, 1, 2, 3), "Sun Dec 06 2026  01:02:03 AM"},
      {At(2026, 12, 6, 0, 11, 59, 59), "Sun Dec 06 2026  11:59:59 AM"},
      {At(2026, 12, 6, 0, 12, 0, 0), "Sun Dec 06 2026  12:00:00 PM"},  // noon
      {At(2026, 12, 6, 0, 13, 5, 9), "Sun Dec 06 2026  01:05:09 PM"},
      {At(2026, 12, 6, 0, 23, 59, 59), "Sun Dec 06 2026  11:59:59 PM"},
      {At(2027, 1, 1, 5, 9, 0, 0), "Fri Jan 01 2027  09:00:00 AM"},
      {At(2024, 2, 29, 4, 18, 30, 0), "Thu Feb 29 2024  06:30:00 PM"},
      {At(2025, 6, 14, 6, 7, 8, 9), "Sat Jun 14 2025  07:08:09 AM"},
      {At(2025, 9, 22, 1, 10, 0, 0), "Mon Sep 22 2025  10:00:00 AM"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeStampText(c.local), c.text);
  }
}

TEST(TimeStampTest, FieldsOutOfRangeKeepTheShape) {
  EXPECT_EQ(TimeStampText(At(2026, 13, 6, 9, 25, 0, 0)), "??? ??? 06 2026  01:00:00 AM");
  // Hour -1 wraps to 23, shown as 11 PM.
  EXPECT_EQ(TimeStampText(At(2026, 1, 6, 2, -1, 0, 0)), "Tue Jan 06 2026  11:00:00 PM");
}

std::tm FixedNoon() {
  return At(2026, 12, 6, 0, 12, 0, 1);
}

TEST(TimeStampTest, NowComesFromTheLocalTimeSource) {
  SetLocalTimeSource(FixedNoon);
  EXPECT_EQ(TimeStampNow(), "Sun Dec 06 2026  12:00:01 PM");
  // Restored so later tests read the real clock; its value is unknown, so only the fixed width is
  // checked.
  SetLocalTimeSource(nullptr);
  EXPECT_EQ(TimeStampNow().size(), std::string("Sun Dec 06 2026  12:00:01 PM").size());
}

}  // namespace
}  // namespace calvex
