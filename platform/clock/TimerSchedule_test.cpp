#include "platform/clock/TimerSchedule.h"

#include <gtest/gtest.h>

#include "platform/clock/Clock.h"

namespace platform {
namespace {

using Ids = std::vector<std::uint64_t>;

TEST(TimerSchedule, TimersFireInDueOrderOncePerTakeAndRearmFromNow) {
  TimerSchedule schedule;
  EXPECT_EQ(schedule.NextDueMs(), kNeverMs);
  schedule.Set(1, 300, 0);   // the status poll
  schedule.Set(3, 972, 0);   // a display refresh
  schedule.Set(8, 1000, 0);  // a sequence timer
  EXPECT_EQ(schedule.NextDueMs(), 300u);
  EXPECT_EQ(schedule.TakeDue(299), Ids{});
  EXPECT_EQ(schedule.TakeDue(300), Ids{1});
  EXPECT_EQ(schedule.NextDueMs(), 600u);
  // Taken very late: each due timer fires once, missed ticks are not made up.
  EXPECT_EQ(schedule.TakeDue(5000), (Ids{1, 3, 8}));
  EXPECT_EQ(schedule.NextDueMs(), 5300u);
  EXPECT_EQ(schedule.TakeDue(5300), Ids{1});
}

TEST(TimerSchedule, SetAgainRestartsKillStopsAndTiesKeepSetOrder) {
  TimerSchedule schedule;
  schedule.Set(5, 100, 0);
  schedule.Set(4, 100, 0);
  EXPECT_EQ(schedule.TakeDue(100), (Ids{5, 4}));
  schedule.Set(5, 1000, 150);  // the handler kills and sets its timer again
  EXPECT_EQ(schedule.TakeDue(200), Ids{4});
  EXPECT_TRUE(schedule.Kill(4));
  EXPECT_FALSE(schedule.Kill(4));
  EXPECT_EQ(schedule.NextDueMs(), 1150u);
  EXPECT_TRUE(schedule.Kill(5));
  EXPECT_TRUE(schedule.Empty());
}

TEST(TimerSchedule, AZeroPeriodCountsAsTheMinimum) {
  TimerSchedule schedule;
  schedule.Set(1, 0, 1000);
  EXPECT_EQ(schedule.TakeDue(1000), Ids{});
  EXPECT_EQ(schedule.NextDueMs(), 1000u + TimerSchedule::kMinimumPeriodMs);
}

}  // namespace
}  // namespace platform
