/*
 * Tests that CurrentClock falls back to SteadyClock and follows ScopedClock, and that SteadyClock
 * waits in real time. TestClock moves only when the test calls Advance or AdvanceToNextDeadline,
 * or on its own when sleeps auto-advance. Threaded tests call AwaitWaiters before moving time, so
 * each worker has already taken its deadline from the unadvanced clock and is blocked on it.
 */
#include "platform/clock/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock/SteadyClock.h"
#include "platform/clock/TestClock.h"

namespace platform {
namespace {

TEST(CurrentClock, IsTheSteadyClockUnlessATestInstallsOne) {
  Clock& system = CurrentClock();
  EXPECT_NE(dynamic_cast<SteadyClock*>(&system), nullptr);
  // A manual test clock that starts at 5000 ms, so the installed clock reports exactly 5000.
  TestClock test_clock(TestClock::Sleeps::kManual, 5000);
  {
    ScopedClock scope(test_clock);
    EXPECT_EQ(&CurrentClock(), &test_clock);
    EXPECT_EQ(CurrentClock().NowMs(), 5000u);
  }
  EXPECT_EQ(&CurrentClock(), &system);
}

TEST(SteadyClock, NeverGoesBackAndWaitsEndAtTheirDeadline) {
  SteadyClock clock;
  const std::uint64_t before = clock.NowMs();
  std::mutex mutex;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(mutex);
  // A predicate that is never true makes the 2 ms wait run to its deadline and return false, after
  // at least 2 real milliseconds.
  EXPECT_FALSE(clock.WaitFor(lock, cv, 2, [] { return false; }));
  EXPECT_GE(clock.NowMs(), before + 2);
  EXPECT_TRUE(clock.WaitFor(lock, cv, 0, [] { return true; }));
}

TEST(TestClock, TickCountWrapsAt32Bits) {
  // The clock starts 6 ms before 2^32. Advancing 10 ms reaches 2^32 + 4: NowMs keeps the high bit,
  // while TickCount keeps only the low 32 bits, which are 4.
  TestClock clock(TestClock::Sleeps::kManual, 0xFFFFFFFFull - 5);
  EXPECT_EQ(clock.TickCount(), 0xFFFFFFFFu - 5);
  clock.Advance(10);
  EXPECT_EQ(clock.TickCount(), 4u);
  EXPECT_EQ(clock.NowMs(), 0x100000004ull);
}

TEST(TestClock, AutoAdvanceSleepsMoveTheTimeAndReturnAtOnce) {
  TestClock clock(TestClock::Sleeps::kAutoAdvance);
  clock.SleepMs(1);
  clock.SleepMs(5000);
  // With auto-advance each sleep adds its length at once, 1 + 5000 = 5001, and no thread remains
  // waiting.
  EXPECT_EQ(clock.NowMs(), 5001u);
  EXPECT_EQ(clock.Waiters(), 0u);
}

TEST(TestClock, ManualSleepEndsWhenTheTestAdvancesPastIt) {
  TestClock clock;
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    clock.SleepMs(100);
    woke = true;
  });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  // The sleeper's deadline is its start time 0 plus 100.
  EXPECT_EQ(clock.NextDeadline(), 100u);
  clock.Advance(99);
  EXPECT_FALSE(woke);
  clock.Advance(1);
  sleeper.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(clock.Waiters(), 0u);
}

// A worker waits for a flag with a time-out, the usual shape of every wait in
// the system. The table covers a notification before the deadline, the
// deadline passing, and a wait without limit.
TEST(TestClock, TimedWaitEndsOnNotificationOrAtItsDeadline) {
  struct Case {
    const char* name;
    std::uint32_t timeout_ms;
    bool notify;
    std::uint64_t advance_ms;
    bool expected;
  };
  const Case cases[] = {
      {"notified before the deadline", 500, true, 0, true},
      {"deadline passes", 500, false, 500, false},
      {"deadline passes by far", 500, false, 10000, false},
      {"no limit, notified", Clock::kInfinite, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestClock clock;
    std::mutex mutex;
    std::condition_variable cv;
    bool flag = false;
    std::atomic<int> result{-1};
    std::thread worker([&] {
      std::unique_lock<std::mutex> lock(mutex);
      result = clock.WaitFor(lock, cv, c.timeout_ms, [&] { return flag; }) ? 1 : 0;
    });
    ASSERT_TRUE(clock.AwaitWaiters(1));
    if (c.advance_ms > 0) {
      // For a 500 ms time-out this first moves 499 ms, just short of the deadline. It then moves
      // the rest, for example 1 ms or 9501 ms, so the total is advance_ms.
      clock.Advance(c.timeout_ms - 1);
      EXPECT_EQ(result, -1) << "woke before the deadline";
      clock.Advance(c.advance_ms - (c.timeout_ms - 1));
    }
    if (c.notify) {
      // The flag changes under the mutex the worker holds while it checks the predicate, as
      // WaitUntil requires of whoever notifies.
      std::lock_guard<std::mutex> guard(mutex);
      flag = true;
      cv.notify_all();
    }
    worker.join();
    EXPECT_EQ(result, c.expected ? 1 : 0);
  }
}

// Many threads wait while the test advances the time in small steps and
// notifies at random moments: no wake-up may be lost (the test would hang
// and its watchdog fail it) and no wait may end early.
TEST(TestClock, ManyWaitersNeverLoseAWakeUp) {
  TestClock clock;
  std::mutex mutex;
  std::condition_variable cv;
  int generation = 0;
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::atomic<int> early{0};
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        std::unique_lock<std::mutex> lock(mutex);
        const int seen = generation;
        // Each thread waits between 3 and 6 ms depending on its index, so deadlines differ across
        // threads.
        const std::uint64_t deadline = clock.NowMs() + 3 + static_cast<std::uint64_t>(t);
        const bool notified =
            clock.WaitUntil(lock, cv, deadline, [&] { return generation != seen; });
        // Only a wait that ends without notification while the clock is still before its deadline
        // counts as early.
        if (!notified && clock.NowMs() < deadline) {
          ++early;
        }
      }
      ++finished;
    });
  }
  std::thread advancer([&] {
    for (int step = 0; finished < kThreads; ++step) {
      // A notification every third 1 ms step falls before some deadlines and after others, so both
      // ways of ending a wait occur.
      if (step % 3 == 0) {
        std::lock_guard<std::mutex> guard(mutex);
        ++generation;
        cv.notify_all();
      }
      // Before each step the advancer waits up to 50 ms for a waiter. The limit lets it go on when
      // every thread is between waits or finished.
      clock.AwaitWaiters(1, std::chrono::milliseconds(50));
      clock.Advance(1);
    }
  });
  for (std::thread& thread : threads) {
    thread.join();
  }
  advancer.join();
  EXPECT_EQ(early, 0);
}

TEST(TestClock, AdvanceToNextDeadlineWakesTheEarliestWaiter) {
  TestClock clock;
  // With no thread waiting there is no deadline to jump to.
  EXPECT_FALSE(clock.AdvanceToNextDeadline());
  std::atomic<int> woken{0};
  std::thread late([&] {
    clock.SleepMs(300);
    ++woken;
  });
  std::thread early([&] {
    clock.SleepMs(100);
    ++woken;
  });
  ASSERT_TRUE(clock.AwaitWaiters(2));
  // The jump goes to the earliest deadline, 100, which wakes only the 100 ms sleeper. The next
  // jump reaches 300.
  ASSERT_TRUE(clock.AdvanceToNextDeadline());
  EXPECT_EQ(clock.NowMs(), 100u);
  early.join();
  EXPECT_EQ(woken, 1);
  ASSERT_TRUE(clock.AdvanceToNextDeadline());
  EXPECT_EQ(clock.NowMs(), 300u);
  late.join();
  EXPECT_EQ(woken, 2);
}

}  // namespace
}  // namespace platform
