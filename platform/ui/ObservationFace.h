#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowSystem.h"

namespace platform::ui {

// What a presenter or a test may see of the window system: consistent,
// versioned snapshots of the whole window tree and the events since a
// given one. Thread-safe; it never changes anything.
class ObservationFace {
 public:
  explicit ObservationFace(const WindowSystem& system) : system_(system) {}

  Snapshot Take() const { return system_.TakeSnapshot(); }
  std::uint64_t Version() const { return system_.Version(); }
  // Waits in real time until the version is above since.
  bool WaitForChange(std::uint64_t since, std::chrono::milliseconds real_timeout) const {
    return system_.WaitForChange(since, real_timeout);
  }
  std::vector<UiEvent> EventsSince(std::uint64_t sequence) const {
    return system_.EventsSince(sequence);
  }

 private:
  const WindowSystem& system_;
};

}  // namespace platform::ui
