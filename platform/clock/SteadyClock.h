#pragma once

#include "platform/clock/Clock.h"

namespace platform {

// Real time: the system's monotonic clock, counted in milliseconds since boot
// like the instrument PC's tick count.
class SteadyClock final : public Clock {
 public:
  std::uint64_t NowMs() const override;
  void SleepMs(std::uint32_t ms) override;

 protected:
  bool WaitOnce(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                std::uint64_t deadline_ms, const std::function<bool()>& ready) override;
};

}  // namespace platform
