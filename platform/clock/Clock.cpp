/*
 * Keeps the installed clock in an atomic pointer that ScopedClock swaps in and later restores.
 * When none is installed, callers share one SteadyClock.
 */
#include "platform/clock/Clock.h"

#include <atomic>

#include "platform/clock/SteadyClock.h"

namespace platform {

namespace {

std::atomic<Clock*> installed_clock{nullptr};

}  // namespace

std::uint64_t Clock::DeadlineAfter(std::uint32_t timeout_ms) const {
  if (timeout_ms == kInfinite) {
    return kNeverMs;
  }
  return NowMs() + timeout_ms;
}

Clock& CurrentClock() {
  Clock* clock = installed_clock.load(std::memory_order_acquire);
  if (clock != nullptr) {
    return *clock;
  }
  static SteadyClock steady;
  return steady;
}

// The clock that was installed before is saved and put back on destruction, so nested scopes
// unwind in reverse order.
ScopedClock::ScopedClock(Clock& clock)
    : previous_(installed_clock.exchange(&clock, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() {
  installed_clock.store(previous_, std::memory_order_release);
}

}  // namespace platform
