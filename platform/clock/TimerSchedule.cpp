#include "platform/clock/TimerSchedule.h"

#include <algorithm>
#include <tuple>

#include "platform/clock/Clock.h"

namespace platform {

void TimerSchedule::Set(std::uint64_t id, std::uint32_t period_ms, std::uint64_t now_ms) {
  // Shorter periods count as the minimum, so that a timer of period 0 cannot
  // keep its queue busy for ever.
  period_ms = std::max(period_ms, kMinimumPeriodMs);
  timers_[id] = Timer{period_ms, now_ms + period_ms, next_order_++};
}

bool TimerSchedule::Kill(std::uint64_t id) {
  return timers_.erase(id) > 0;
}

std::uint64_t TimerSchedule::NextDueMs() const {
  std::uint64_t next = kNeverMs;
  for (const auto& [id, timer] : timers_) {
    next = std::min(next, timer.due_ms);
  }
  return next;
}

std::vector<std::uint64_t> TimerSchedule::TakeDue(std::uint64_t now_ms) {
  std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> due;  // due, order, id
  for (auto& [id, timer] : timers_) {
    if (timer.due_ms <= now_ms) {
      due.emplace_back(timer.due_ms, timer.order, id);
      timer.due_ms = now_ms + timer.period_ms;
    }
  }
  std::sort(due.begin(), due.end());
  std::vector<std::uint64_t> ids;
  ids.reserve(due.size());
  for (const auto& entry : due) {
    ids.push_back(std::get<2>(entry));
  }
  return ids;
}

}  // namespace platform
