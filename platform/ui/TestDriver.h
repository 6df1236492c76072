#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "platform/clock/TestClock.h"
#include "platform/ui/InputFace.h"
#include "platform/ui/ObservationFace.h"
#include "platform/ui/WindowSystem.h"

namespace platform::ui {

// Runs a GUI thread under a test clock and acts on it as a user would,
// through the input and observation faces only. Every wait is bounded by a
// real-time watchdog, so a fault fails the test instead of hanging it; no
// wait sleeps in real time otherwise.
//
// It installs its clock and its window system as the process's for its
// lifetime, so create it before anything reads the clock.
class TestDriver {
 public:
  explicit TestDriver(std::chrono::milliseconds watchdog = std::chrono::seconds(20),
                      std::uint64_t start_ms = 0);
  // Ends the GUI thread: posts it a quit and, if it is asleep on the clock,
  // moves the clock on until it finishes. Aborts after the watchdog.
  ~TestDriver();
  TestDriver(const TestDriver&) = delete;
  TestDriver& operator=(const TestDriver&) = delete;

  platform::TestClock& Clock() { return clock_; }
  WindowSystem& System() { return system_; }
  InputFace& Input() { return input_; }
  const ObservationFace& Observe() const { return observe_; }
  std::thread::id GuiThreadId() const { return gui_id_; }

  // Starts the GUI thread running gui_main, which usually creates windows
  // and runs a message loop.
  void Start(std::function<void()> gui_main);
  // Waits for gui_main to return.
  bool WaitFinished();
  bool Finished() const { return finished_; }

  // Waits until pred holds for a snapshot; returns the snapshot that
  // satisfied it, or nothing after the watchdog.
  std::optional<Snapshot> WaitFor(const std::function<bool(const Snapshot&)>& pred);
  // Waits until the GUI thread is blocked in Get with nothing to take.
  bool WaitIdle();
  // Waits until the GUI thread is idle, or blocked on the clock (a sleep, or
  // a send that waits for another thread) with its deadline still ahead.
  bool WaitSettled();
  // Moves the clock ms forward, stopping at every deadline on the way (the
  // GUI thread's timers and every thread's sleeps and timed waits) and
  // letting the GUI thread settle after each, so that every tick and every
  // sleep in between ends at its own time.
  bool Advance(std::uint64_t ms);

  // A shown top-level window with this caption.
  WindowHandle WaitForWindow(std::string_view caption);
  // A control of a window by its id.
  WindowHandle ControlOf(WindowHandle window, std::int32_t control_id) const;
  // Waits for a message box, presses its button with this id, and returns
  // the box's text; nothing when no box came or it had no such button.
  std::optional<std::string> AnswerMessageBox(std::int32_t button_id);

 private:
  // The process's clock while the driver runs: the test clock, noting which
  // threads are blocked on it and until when, so that the driver knows when
  // the GUI thread has settled and where the next deadline is.
  class TrackingClock final : public platform::Clock {
   public:
    TrackingClock(platform::TestClock& inner, Core& core) : inner_(inner), core_(core) {}
    std::uint64_t NowMs() const override { return inner_.NowMs(); }
    void SleepMs(std::uint32_t ms) override;
    // With the window system's lock held.
    const std::unordered_map<std::thread::id, std::uint64_t>& Blocked() const { return blocked_; }

   protected:
    bool WaitOnce(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                  std::uint64_t deadline_ms, const std::function<bool()>& ready) override;

   private:
    void Mark(std::mutex* held, std::uint64_t deadline_ms);
    void Unmark(std::mutex* held);

    platform::TestClock& inner_;
    Core& core_;
    // Guarded by the window system's lock, so that a wait for the GUI
    // thread to settle sees it together with the queues.
    std::unordered_map<std::thread::id, std::uint64_t> blocked_;
  };

  bool WaitForCondition(const std::function<bool()>& settled_locked);

  const std::chrono::milliseconds watchdog_;
  platform::TestClock clock_;
  WindowSystem system_;
  TrackingClock tracking_;
  platform::ScopedClock clock_scope_;
  ScopedWindowSystem system_scope_;
  InputFace input_;
  ObservationFace observe_;
  std::thread gui_;
  std::thread::id gui_id_;
  std::atomic<bool> finished_{false};
  std::mutex finished_mutex_;
  std::condition_variable finished_cv_;
};

}  // namespace platform::ui
