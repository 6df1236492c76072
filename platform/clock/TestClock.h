#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>

#include "platform/clock/Clock.h"

namespace platform {

// A clock whose time moves only when the test says so. Threads that sleep or
// wait with a time-out on it block until the test advances the time past
// their deadline (or, for a wait, until they are notified as usual).
//
// With Sleeps::kAutoAdvance a sleep moves the time forward itself and returns
// at once, which suits a single thread running retry loops.
class TestClock final : public Clock {
 public:
  enum class Sleeps { kManual, kAutoAdvance };

  explicit TestClock(Sleeps sleeps = Sleeps::kManual, std::uint64_t start_ms = 0);
  ~TestClock() override;
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  std::uint64_t NowMs() const override;
  void SleepMs(std::uint32_t ms) override;

  // Moves the time forward and wakes every thread whose deadline is reached.
  void Advance(std::uint64_t ms);
  void AdvanceTo(std::uint64_t time_ms);

  // Moves the time to the earliest deadline of a blocked thread. Returns
  // false, and leaves the time alone, when no thread waits with a deadline.
  bool AdvanceToNextDeadline();

  // Threads now blocked in a sleep or a wait on this clock.
  std::size_t Waiters() const;

  // The earliest deadline of a blocked thread, or kNeverMs.
  std::uint64_t NextDeadline() const;

  // Blocks until at least count threads are blocked on this clock, for at
  // most real_timeout of real time (a watchdog, so that a fault fails the
  // test instead of hanging it). Returns whether they are.
  bool AwaitWaiters(std::size_t count,
                    std::chrono::milliseconds real_timeout = std::chrono::seconds(20)) const;

 protected:
  bool WaitOnce(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                std::uint64_t deadline_ms, const std::function<bool()>& ready) override;

 private:
  // A thread blocked on this clock. Sleepers have no mutex and condition.
  struct Waiter {
    std::mutex* mutex;
    std::condition_variable* condition;
    std::uint64_t deadline_ms;
    int notifications_in_flight;
  };

  void AdvanceLocked(std::unique_lock<std::mutex>& state_lock, std::uint64_t time_ms);
  void Unregister(std::list<Waiter>::iterator waiter);

  const Sleeps sleeps_;
  mutable std::mutex state_mutex_;
  mutable std::condition_variable state_changed_;
  std::uint64_t now_ms_;
  std::list<Waiter> waiters_;
};

}  // namespace platform
