#pragma once
// What the run tests share: a recording stand-in for the main status
// window's hooks, and reading the block events posted to the log windows.

#include <mutex>
#include <string>
#include <vector>

#include "frontend/status/RunHooks.h"

namespace calvex::testing {

// Records every hook call as a short text ("refresh", "pause 2 on"); safe
// to read from the test's thread while the GUI thread calls.
class RecordingHooks final : public RunHooks {
 public:
  RecordingHooks() { SetRunHooks(this); }
  ~RecordingHooks() override { SetRunHooks(nullptr); }

  void LoadListing(int block) override { Note("listing " + std::to_string(block)); }
  void ClearListing() override { Note("clear listing"); }
  void SelectBlockInList(int block) override { Note("select " + std::to_string(block)); }
  void SetRefreshFlag() override { Note("refresh flag"); }
  void Refresh() override { Note("refresh"); }
  void HoldRefresh(int ticks) override { Note("hold " + std::to_string(ticks)); }
  void DisableRunButtons() override { Note("disable buttons"); }
  void CheckRepeatItem(int block, bool checked) override {
    Note("repeat " + std::to_string(block) + (checked ? " on" : " off"));
  }
  void CheckRepeatAllItem(bool checked) override {
    Note(std::string("repeat all") + (checked ? " on" : " off"));
  }
  void CheckPauseItem(int block, bool checked) override {
    Note("pause " + std::to_string(block) + (checked ? " on" : " off"));
  }
  void GraphFollowBlock(int block) override { Note("graph " + std::to_string(block)); }
  void RestartGraph(int block) override { Note("restart graph " + std::to_string(block)); }

  std::vector<std::string> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  bool Called(const std::string& call) const {
    for (const std::string& c : Calls()) {
      if (c == call) {
        return true;
      }
    }
    return false;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

 private:
  void Note(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace calvex::testing

#include <cstdint>

#include "frontend/link/CommandFunctions.h"
#include "frontend/shell/MessageLoop.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"

namespace calvex::testing {

// A block event as a log window received it.
struct LoggedEvent {
  ModelessWindow log;
  int block = 0;
  std::int64_t code = 0;
  friend bool operator==(const LoggedEvent&, const LoggedEvent&) = default;
};

// Stand-ins for the error and cycler log windows, made on the calling
// thread (the GUI thread) and recorded as the open log windows; they note
// every block event they get.
class EventLogs {
 public:
  EventLogs() {
    ui().RegisterClass("RUNTESTLOG", &EventLogs::Proc);
    error_ = Make("Error Log");
    cycler_ = Make("Cycler Log");
    SetModelessWindow(ModelessWindow::kErrorLog, error_);
    SetModelessWindow(ModelessWindow::kCyclerLog, cycler_);
  }
  ~EventLogs() {
    ClearModelessWindow(ModelessWindow::kErrorLog);
    ClearModelessWindow(ModelessWindow::kCyclerLog);
  }
  // Hands the queued events to the windows (for tests without a loop).
  static void Deliver() {
    platform::ui::Message m;
    while (ui().Peek(m)) {
      ui().Dispatch(m);
    }
  }
  static std::vector<LoggedEvent> Events() {
    std::lock_guard lock(Mutex());
    return Store();
  }
  static std::vector<std::int64_t> Codes(ModelessWindow log, int block) {
    std::vector<std::int64_t> codes;
    for (const LoggedEvent& e : Events()) {
      if (e.log == log && e.block == block) {
        codes.push_back(e.code);
      }
    }
    return codes;
  }
  static void Clear() {
    std::lock_guard lock(Mutex());
    Store().clear();
  }

 private:
  static platform::ui::WindowSystem& ui() { return platform::ui::System(); }
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<LoggedEvent>& Store() {
    static std::vector<LoggedEvent> events;
    return events;
  }
  static std::int64_t Proc(const platform::ui::Message& m) {
    if (m.id == kBlockEventMessage) {
      const bool error = m.window == ModelessWindowHandle(ModelessWindow::kErrorLog);
      std::lock_guard lock(Mutex());
      Store().push_back({error ? ModelessWindow::kErrorLog : ModelessWindow::kCyclerLog,
                         static_cast<int>(m.wparam), m.lparam});
      return 0;
    }
    return ui().DefaultProc(m);
  }
  static platform::ui::WindowHandle Make(const std::string& caption) {
    platform::ui::WindowParams params;
    params.class_name = "RUNTESTLOG";
    params.caption = caption;
    params.rect = {0, 0, 100, 100};
    return ui().CreateWindow(params);
  }

  platform::ui::WindowHandle error_;
  platform::ui::WindowHandle cycler_;
};

}  // namespace calvex::testing
