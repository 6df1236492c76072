#pragma once

// Test support: bounded waits, so that a fault fails a test instead of
// hanging it.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace calvex_test {

// Real time allowed for anything a test waits for; far above what a loaded
// machine needs, far below the test runner's own time-out.
inline constexpr std::chrono::seconds kWatchdogTime{20};

// Ends the process with a message when the scope it guards does not finish
// in time: a call that never returns cannot be failed any other way.
class Watchdog {
 public:
  explicit Watchdog(const char* what, std::chrono::seconds limit = kWatchdogTime)
      : thread_([this, what, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!changed_.wait_for(lock, limit, [this] { return disarmed_; })) {
            std::fprintf(stderr, "watchdog: %s did not finish within %lld s\n", what,
                         static_cast<long long>(limit.count()));
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      disarmed_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool disarmed_ = false;
  std::thread thread_;
};

// Polls condition until it holds or the watchdog time has passed; for states
// of another thread that offer nothing to wait on. Returns the condition.
template <class Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = kWatchdogTime) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return condition();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace calvex_test
