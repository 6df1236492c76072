#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {

// The one source of time of the process. Every tick count, sleep and wait
// with a time-out goes through a Clock, so that tests can run the system on
// a clock they move themselves (TestClock) instead of waiting in real time.
class Clock {
 public:
  // A time-out of this many milliseconds means no limit.
  static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

  virtual ~Clock() = default;

  // Milliseconds since an arbitrary start; never goes back.
  virtual std::uint64_t NowMs() const = 0;

  // The 32-bit millisecond tick count, which wraps after about 49.7 days.
  std::uint32_t TickCount() const { return static_cast<std::uint32_t>(NowMs()); }

  // Blocks the caller for ms milliseconds of this clock's time.
  virtual void SleepMs(std::uint32_t ms) = 0;

  // With lock held on cv's mutex, waits until pred() holds or the clock
  // reaches deadline_ms. Whoever changes what pred() reads notifies cv as
  // usual. Returns pred().
  template <class Predicate>
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 std::uint64_t deadline_ms, Predicate pred) {
    const std::function<bool()> ready = pred;
    while (!ready()) {
      if (!WaitOnce(lock, cv, deadline_ms, ready)) {
        return ready();
      }
    }
    return true;
  }

  // As WaitUntil, with a time-out from now; kInfinite waits without limit.
  template <class Predicate>
  bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
               std::uint32_t timeout_ms, Predicate pred) {
    return WaitUntil(lock, cv, DeadlineAfter(timeout_ms), pred);
  }

  // The deadline timeout_ms from now; kInfinite gives a deadline never reached.
  std::uint64_t DeadlineAfter(std::uint32_t timeout_ms) const;

 protected:
  // One blocking wait on cv. Returns false once the deadline has passed,
  // true after a wake-up (which may be spurious). A clock that has to let go
  // of the lock on the way in checks ready again before it blocks, so that a
  // notification in between is not lost.
  virtual bool WaitOnce(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                        std::uint64_t deadline_ms, const std::function<bool()>& ready) = 0;
};

// A deadline that no clock reaches.
inline constexpr std::uint64_t kNeverMs = UINT64_MAX;

// The process's clock: the steady system clock unless a test installed another.
Clock& CurrentClock();

// Installs a clock as the process's clock for the lifetime of this object.
// Tests create one before they start any thread that reads the clock.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

}  // namespace platform
