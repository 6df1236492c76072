/*
 * Implements the clock on the system's steady clock: the time is whole milliseconds since that
 * clock's epoch, a sleep blocks the calling thread, and a timed wait turns its millisecond
 * deadline back into a steady time point for the condition variable.
 */
#include "platform/clock/SteadyClock.h"

#include <chrono>
#include <thread>

namespace platform {

namespace {

using Steady = std::chrono::steady_clock;

Steady::time_point TimePointOf(std::uint64_t ms) {
  return Steady::time_point(
      std::chrono::duration_cast<Steady::duration>(std::chrono::milliseconds(ms)));
}

}  // namespace

std::uint64_t SteadyClock::NowMs() const {
  const auto since_epoch = Steady::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

void SteadyClock::SleepMs(std::uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Returns true when woken before the deadline and false once it is reached; a deadline of kNeverMs
// waits without a time limit and returns true.
bool SteadyClock::WaitOnce(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           std::uint64_t deadline_ms, const std::function<bool()>& /*ready*/) {
  if (deadline_ms == kNeverMs) {
    cv.wait(lock);
    return true;
  }
  // A deadline that has already passed returns without waiting.
  if (NowMs() >= deadline_ms) {
    return false;
  }
  // The steady clock counts from an epoch far below 2^63 ms, so the deadline converts exactly.
  return cv.wait_until(lock, TimePointOf(deadline_ms)) == std::cv_status::no_timeout ||
         NowMs() < deadline_ms;
}

}  // namespace platform
