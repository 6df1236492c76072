#pragma once

// The shared state of one window system. Internal to platform/ui: programs
// use WindowSystem, InputFace and ObservationFace.

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/clock/TimerSchedule.h"
#include "platform/ui/WindowSystem.h"

namespace platform::ui {

// Messages the window system posts or sends to itself.
namespace internal {
inline constexpr MessageId kDestroy = msg::kFirstInternal + 0;   // DestroyWindow across threads
inline constexpr MessageId kSetFocus = msg::kFirstInternal + 1;  // SetFocus across threads
inline constexpr MessageId kActivate = msg::kFirstInternal + 2;  // SetActiveWindow across threads
inline constexpr MessageId kSelect = msg::kFirstInternal + 3;  // a user's selection, wparam = index
inline constexpr MessageId kWake = msg::kFirstInternal + 4;    // ends a wait, does nothing
}  // namespace internal

struct SentMessage {
  Message message;
  std::int64_t result = 0;
  bool done = false;
  std::shared_ptr<ThreadQueue> sender;
};

struct TimerRef {
  WindowHandle window;
  std::uint64_t id = 0;
};

// The queue and per-thread state of one thread.
struct ThreadQueue {
  std::thread::id thread;
  bool alive = true;
  std::condition_variable wake;
  // Counts changes that may end a wait in Get or Send.
  std::uint64_t generation = 0;
  std::deque<Message> posted;
  std::deque<std::shared_ptr<SentMessage>> sends;
  bool quit = false;
  std::int64_t quit_code = 0;
  platform::TimerSchedule timers;
  std::map<std::uint64_t, TimerRef> timer_refs;  // schedule key -> window and id
  std::deque<std::uint64_t> due_timers;          // schedule keys taken, not yet returned
  std::size_t paint_pending = 0;
  bool waiting = false;                  // blocked in Get with nothing to take
  std::shared_ptr<SentMessage> sending;  // what a send of this thread waits for
  WindowHandle focus;
  WindowHandle active;
  MessageFilter filter;
  std::vector<WindowHandle> modeless;
};

struct WindowRecord {
  WindowHandle handle;
  std::string class_name;
  std::shared_ptr<const WindowProc> proc;
  std::shared_ptr<const DialogProc> dialog_proc;
  std::shared_ptr<ThreadQueue> queue;
  WindowHandle parent;
  WindowHandle owner;
  std::vector<WindowHandle> children;
  std::string caption;
  Rect rect;
  std::uint32_t style = 0;
  std::int32_t control_id = 0;
  std::int64_t user_data = 0;
  bool destroying = false;
  bool needs_paint = false;
  std::map<std::uint64_t, std::uint64_t> timers;  // timer id -> schedule key

  // Controls.
  ControlKind kind = ControlKind::kNone;
  std::int32_t check = 0;
  std::int32_t selection_start = 0;
  std::int32_t selection_end = 0;
  std::int32_t text_limit = 32767;
  ItemList items;
  std::int32_t selected = -1;
  std::int32_t top_index = 0;
  std::optional<Font> font;
  std::optional<Colour> text_colour;
  std::optional<Colour> background;
  std::int64_t z = 0;  // top-level windows: higher is nearer the user

  std::shared_ptr<const Menu> menu;
  SharedDisplayList display;

  // Dialogs.
  bool is_dialog = false;
  bool is_message_box = false;
  bool modal = false;
  bool dialog_ended = false;
  std::int64_t dialog_result = 0;
  WindowHandle saved_focus;
  std::int32_t default_id = 0;  // the template's default button, 0 for none
};

struct Core {
  mutable std::mutex mutex;
  // Observers wait on this in real time for a new version.
  mutable std::condition_variable changed;
  std::uint64_t version = 1;
  std::map<std::uint64_t, std::unique_ptr<WindowRecord>> windows;
  std::map<std::string, std::shared_ptr<const WindowProc>> classes;
  std::unordered_map<std::thread::id, std::shared_ptr<ThreadQueue>> queues;
  std::uint64_t next_handle = 1;
  std::uint64_t next_timer_key = 1;
  std::int64_t top_z = 0;
  std::int64_t bottom_z = 0;
  WindowHandle foreground;
  Rect screen{0, 0, 800, 600};
  bool wait_cursor = false;
  Point pointer;
  std::deque<UiEvent> events;
  std::uint64_t next_event = 1;
  std::uint64_t beeps = 0;

  static constexpr std::size_t kEventsKept = 1024;

  // All below: with mutex held.
  WindowRecord* Find(WindowHandle handle) const;
  // Marks a change that snapshots show and wakes observers.
  void Changed();
  // The calling thread's queue, created on first use.
  std::shared_ptr<ThreadQueue> QueueOfThisThread(const std::shared_ptr<Core>& self);
  void Wake(ThreadQueue& queue);
  void AddEvent(EventKind kind, std::int64_t value, Point point);
  bool VisibleLocked(const WindowRecord& record) const;
  bool EnabledLocked(const WindowRecord& record) const;
  WindowHandle TopLevelLocked(WindowHandle handle) const;
  bool IsDescendantLocked(WindowHandle window, WindowHandle ancestor) const;
  Rect ScreenRectLocked(const WindowRecord& record) const;
  bool HasWorkLocked(const ThreadQueue& queue) const;
  // A shown window of the queue's thread waiting for kPaint, or null.
  WindowRecord* PaintCandidateLocked(const ThreadQueue& queue) const;
  // Queues a message (mutex held); false for an ended thread.
  bool PostLocked(WindowRecord& record, MessageId id, std::uint64_t wparam, std::int64_t lparam);
  // Removes a window's record and everything that points to it.
  void EraseLocked(WindowHandle handle);
  void KillTimersLocked(WindowRecord& record);
  // Called when a thread ends: its windows go without their procedures
  // being called (their thread is gone), and senders waiting on it are
  // released.
  void ThreadEnded(const std::shared_ptr<ThreadQueue>& queue);
};

}  // namespace platform::ui

namespace platform::ui {

// The procedures of the built-in classes (Controls.cpp, Dialogs.cpp).
std::int64_t ControlProcedure(WindowSystem& system, const Message& message);
std::int64_t DialogProcedure(WindowSystem& system, const Message& message);

inline constexpr const char* kDialogClass = "Dialog";
const char* ControlClassName(ControlKind kind);

// Adds a window record owned by queue (mutex held); null when the parent or
// owner is stale. The caller sends kCreate.
WindowRecord* AddWindowLocked(Core& core, const WindowParams& params,
                              std::shared_ptr<ThreadQueue> queue,
                              std::shared_ptr<const WindowProc> proc);

}  // namespace platform::ui
