#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace platform {

// The periodic timers of one message queue: which are due, and when the next
// one is. A timer that is due fires once however late it is taken (ticks
// that were missed are not made up) and is then due again one period after
// the time it was taken. Not locked: the owning queue serialises access.
class TimerSchedule {
 public:
  static constexpr std::uint32_t kMinimumPeriodMs = 10;

  // Starts timer id, or restarts it with a new period when it exists.
  void Set(std::uint64_t id, std::uint32_t period_ms, std::uint64_t now_ms);

  // Stops timer id. Returns false when there is no such timer.
  bool Kill(std::uint64_t id);

  bool Empty() const { return timers_.empty(); }

  // The earliest due time, or kNeverMs when no timer is set.
  std::uint64_t NextDueMs() const;

  // The ids of the timers due at now_ms, earliest first (ties in the order
  // they were set), each rescheduled one period after now_ms.
  std::vector<std::uint64_t> TakeDue(std::uint64_t now_ms);

 private:
  struct Timer {
    std::uint32_t period_ms;
    std::uint64_t due_ms;
    std::uint64_t order;  // when it was set, to break ties
  };

  std::map<std::uint64_t, Timer> timers_;
  std::uint64_t next_order_ = 0;
};

}  // namespace platform
