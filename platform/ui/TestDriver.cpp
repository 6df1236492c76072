#include "platform/ui/TestDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <utility>

#include "platform/ui/Core.h"

namespace platform::ui {

void TestDriver::TrackingClock::Mark(std::mutex* held, std::uint64_t deadline_ms) {
  if (held == &core_.mutex) {
    blocked_[std::this_thread::get_id()] = deadline_ms;
    core_.changed.notify_all();
    return;
  }
  std::lock_guard<std::mutex> guard(core_.mutex);
  blocked_[std::this_thread::get_id()] = deadline_ms;
  core_.changed.notify_all();
}

void TestDriver::TrackingClock::Unmark(std::mutex* held) {
  if (held == &core_.mutex) {
    blocked_.erase(std::this_thread::get_id());
    return;
  }
  std::lock_guard<std::mutex> guard(core_.mutex);
  blocked_.erase(std::this_thread::get_id());
}

void TestDriver::TrackingClock::SleepMs(std::uint32_t ms) {
  // One absolute deadline, noted before the sleep: the driver may move the
  // clock as soon as it is noted.
  const std::uint64_t deadline = inner_.NowMs() + ms;
  Mark(nullptr, deadline);
  std::mutex mutex;
  std::condition_variable never_notified;
  std::unique_lock<std::mutex> lock(mutex);
  inner_.WaitUntil(lock, never_notified, deadline, [] { return false; });
  lock.unlock();
  Unmark(nullptr);
}

bool TestDriver::TrackingClock::WaitOnce(std::unique_lock<std::mutex>& lock,
                                         std::condition_variable& cv, std::uint64_t deadline_ms,
                                         const std::function<bool()>& ready) {
  Mark(lock.mutex(), deadline_ms);
  inner_.WaitUntil(lock, cv, deadline_ms, ready);
  Unmark(lock.mutex());
  return inner_.NowMs() < deadline_ms;
}

TestDriver::TestDriver(std::chrono::milliseconds watchdog, std::uint64_t start_ms)
    : watchdog_(watchdog),
      clock_(platform::TestClock::Sleeps::kManual, start_ms),
      tracking_(clock_, system_.CoreState()),
      clock_scope_(tracking_),
      system_scope_(system_),
      input_(system_),
      observe_(system_) {}

TestDriver::~TestDriver() {
  if (gui_.joinable()) {
    const auto give_up = std::chrono::steady_clock::now() + watchdog_;
    while (!finished_) {
      system_.PostThreadQuit(gui_id_, 0);
      {
        std::unique_lock<std::mutex> lock(finished_mutex_);
        if (finished_cv_.wait_for(lock, std::chrono::milliseconds(10),
                                  [&] { return finished_.load(); })) {
          break;
        }
      }
      // The thread may be asleep on the clock rather than in its loop.
      clock_.AdvanceToNextDeadline();
      if (std::chrono::steady_clock::now() > give_up) {
        std::fprintf(stderr, "TestDriver: the GUI thread did not end within the watchdog\n");
        std::abort();
      }
    }
    gui_.join();
  }
}

void TestDriver::Start(std::function<void()> gui_main) {
  std::promise<std::thread::id> started;
  std::future<std::thread::id> id = started.get_future();
  gui_ = std::thread([this, gui_main = std::move(gui_main), &started] {
    started.set_value(std::this_thread::get_id());
    gui_main();
    {
      std::lock_guard<std::mutex> guard(finished_mutex_);
      finished_ = true;
    }
    finished_cv_.notify_all();
  });
  gui_id_ = id.get();
}

bool TestDriver::WaitFinished() {
  std::unique_lock<std::mutex> lock(finished_mutex_);
  return finished_cv_.wait_for(lock, watchdog_, [&] { return finished_.load(); });
}

std::optional<Snapshot> TestDriver::WaitFor(const std::function<bool(const Snapshot&)>& pred) {
  const auto give_up = std::chrono::steady_clock::now() + watchdog_;
  for (;;) {
    Snapshot snapshot = system_.TakeSnapshot();
    if (pred(snapshot)) {
      return snapshot;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !system_.WaitForChange(snapshot.version, left)) {
      return std::nullopt;
    }
  }
}

bool TestDriver::WaitIdle() {
  return system_.WaitUntilThreadIdle(gui_id_, watchdog_);
}

bool TestDriver::WaitForCondition(const std::function<bool()>& settled_locked) {
  Core& core = system_.CoreState();
  std::unique_lock<std::mutex> lock(core.mutex);
  return core.changed.wait_for(lock, watchdog_, settled_locked);
}

bool TestDriver::WaitSettled() {
  Core& core = system_.CoreState();
  const std::thread::id me = std::this_thread::get_id();
  return WaitForCondition([&] {
    // Blocked on the clock with the deadline ahead and nothing that would
    // wake it: idle in Get, asleep, or in a send whose answer has not come.
    auto settled = [&](std::thread::id thread, const ThreadQueue* queue) {
      if (queue != nullptr && queue->waiting) {
        return !core.HasWorkLocked(*queue);
      }
      auto blocked = tracking_.Blocked().find(thread);
      if (blocked == tracking_.Blocked().end() || clock_.NowMs() >= blocked->second) {
        return false;
      }
      return queue == nullptr ||
             (queue->sends.empty() && !(queue->sending && queue->sending->done));
    };
    auto gui = core.queues.find(gui_id_);
    if (gui == core.queues.end() && !settled(gui_id_, nullptr)) {
      return false;
    }
    // Every other thread of the window system too (the GUI thread may be
    // waiting on one of them), except the test's own.
    for (const auto& [thread, queue] : core.queues) {
      if (thread != me && queue->alive && !settled(thread, queue.get())) {
        return false;
      }
    }
    return true;
  });
}

bool TestDriver::Advance(std::uint64_t ms) {
  const std::uint64_t target = clock_.NowMs() + ms;
  for (;;) {
    if (!WaitSettled()) {
      return false;
    }
    // Deadlines as the threads noted them before they blocked, so that one
    // on its way into its wait is not passed over. A timer already due can
    // only be waiting for a GUI thread that sleeps inside a handler: the
    // sleep's deadline is the next one, not the timer's (advancing to a
    // time already past would never move the clock).
    const std::uint64_t timer_due = system_.NextTimerDueMs(gui_id_);
    std::uint64_t next = timer_due > clock_.NowMs() ? timer_due : platform::kNeverMs;
    {
      std::lock_guard<std::mutex> guard(system_.CoreState().mutex);
      for (const auto& [thread, deadline] : tracking_.Blocked()) {
        next = std::min(next, deadline);
      }
    }
    if (next > target) {
      clock_.AdvanceTo(target);
      return WaitSettled();
    }
    clock_.AdvanceTo(next);
  }
}

WindowHandle TestDriver::WaitForWindow(std::string_view caption) {
  std::optional<Snapshot> snapshot =
      WaitFor([&](const Snapshot& s) { return s.FindTopLevel(caption) != nullptr; });
  return snapshot ? snapshot->FindTopLevel(caption)->handle : WindowHandle();
}

WindowHandle TestDriver::ControlOf(WindowHandle window, std::int32_t control_id) const {
  const Snapshot snapshot = system_.TakeSnapshot();
  const WindowSnapshot* control = snapshot.FindControl(window, control_id);
  return control != nullptr ? control->handle : WindowHandle();
}

std::optional<std::string> TestDriver::AnswerMessageBox(std::int32_t button_id) {
  std::optional<Snapshot> snapshot =
      WaitFor([](const Snapshot& s) { return s.MessageBox() != nullptr; });
  if (!snapshot) {
    return std::nullopt;
  }
  const WindowSnapshot* box = snapshot->MessageBox();
  const WindowHandle box_handle = box->handle;
  const WindowSnapshot* button = snapshot->FindControl(box_handle, button_id);
  if (button == nullptr) {
    return std::nullopt;
  }
  std::string text;
  for (const WindowSnapshot* child : snapshot->ChildrenOf(box_handle)) {
    if (child->kind == ControlKind::kStaticText) {
      text = child->caption;
      break;
    }
  }
  // The box may not have its focus yet when the button is pressed; the
  // press activates it either way.
  if (!input_.Click(button->handle)) {
    return std::nullopt;
  }
  if (!WaitFor([&](const Snapshot& s) { return s.Find(box_handle) == nullptr; })) {
    return std::nullopt;
  }
  return text;
}

}  // namespace platform::ui
