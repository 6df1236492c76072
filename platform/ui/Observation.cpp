// Menus, painting, presenter events and the snapshot of WindowSystem.

#include <utility>

#include "platform/ui/Core.h"
#include "platform/ui/WindowSystem.h"

namespace platform::ui {

// ---- Menus ----

bool WindowSystem::SetMenu(WindowHandle window, std::optional<Menu> menu) {
  // Holds the core mutex for the whole change. An unknown handle returns false and raises nothing.
  // Passing nullopt clears the menu.
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(window);
  if (record == nullptr) {
    return false;
  }
  // A new const Menu object replaces the old one rather than editing it in place, so snapshots
  // already sharing the old pointer keep the menu they saw.
  record->menu = menu ? std::make_shared<const Menu>(std::move(*menu)) : nullptr;
  // Raises the version that Version and WaitForChange report, so observers learn of the new menu.
  core_->Changed();
  return true;
}

std::optional<Menu> WindowSystem::GetMenu(WindowHandle window) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  const WindowRecord* record = core_->Find(window);
  if (record == nullptr || !record->menu) {
    return std::nullopt;
  }
  // Returns a copy, so the caller cannot reach the shared menu held by the record and by
  // snapshots.
  return *record->menu;
}

namespace {

// Changes one entry of a window's menu (mutex held); false when the window
// has no such entry.
template <class Change>
bool ChangeMenuItem(Core& core, WindowHandle window, std::int32_t item_id, Change change) {
  // Copy-on-write: the entry is looked up first, so change is never handed a null item. The whole
  // menu is then copied, the one entry edited in the copy, and the copy published as a new shared
  // object. Snapshots taken earlier keep the old menu unchanged.
  WindowRecord* record = core.Find(window);
  if (record == nullptr || !record->menu || record->menu->Find(item_id) == nullptr) {
    return false;
  }
  Menu copy = *record->menu;
  change(*copy.Find(item_id));
  record->menu = std::make_shared<const Menu>(std::move(copy));
  core.Changed();
  return true;
}

}  // namespace

// Each of the three setters holds the mutex that ChangeMenuItem expects and passes a lambda that
// edits one field. False means no such window, no menu or no entry with item_id.
bool WindowSystem::CheckMenuItem(WindowHandle window, std::int32_t item_id, bool checked) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  return ChangeMenuItem(*core_, window, item_id, [&](MenuItem& item) { item.checked = checked; });
}

bool WindowSystem::EnableMenuItem(WindowHandle window, std::int32_t item_id, bool enabled) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  return ChangeMenuItem(*core_, window, item_id, [&](MenuItem& item) { item.enabled = enabled; });
}

bool WindowSystem::SetMenuItemText(WindowHandle window, std::int32_t item_id,
                                   const std::string& text) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  return ChangeMenuItem(*core_, window, item_id, [&](MenuItem& item) { item.text = text; });
}

// Returns a copy of the entry's state. nullopt covers a missing window, a window without a menu
// and an unknown item_id alike.
std::optional<MenuItem> WindowSystem::MenuItemState(WindowHandle window,
                                                    std::int32_t item_id) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  const WindowRecord* record = core_->Find(window);
  if (record == nullptr || !record->menu) {
    return std::nullopt;
  }
  const MenuItem* item = record->menu->Find(item_id);
  if (item == nullptr) {
    return std::nullopt;
  }
  return *item;
}

// ---- Painting ----

bool WindowSystem::Invalidate(WindowHandle window) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(window);
  if (record == nullptr) {
    return false;
  }
  // needs_paint makes repeated invalidations count once per window. For example, two Invalidate
  // calls before a paint raise paint_pending from 0 to 1, not 2, and wake the queue only on the
  // first call.
  if (!record->needs_paint) {
    record->needs_paint = true;
    ++record->queue->paint_pending;
    core_->Wake(*record->queue);
  }
  return true;
}

// Clears the pending request under the lock but sends kPaint only after the lock is released. The
// paint procedure calls back into methods that take the same non-recursive mutex, such as
// BeginPaint. With nothing pending, Update returns true without sending.
bool WindowSystem::Update(WindowHandle window) {
  {
    std::lock_guard<std::mutex> guard(core_->mutex);
    WindowRecord* record = core_->Find(window);
    if (record == nullptr) {
      return false;
    }
    if (!record->needs_paint) {
      return true;
    }
    record->needs_paint = false;
    --record->queue->paint_pending;
  }
  Send(window, msg::kPaint);
  return true;
}

namespace {

// Serves both BeginPaint (append false) and BeginDraw (append true). BeginPaint clears the
// window's pending paint here, and its commit later replaces the display list. BeginDraw leaves
// the request alone, and its commit adds to the list. An unknown window yields a default Canvas.
Canvas MakeCanvas(const std::shared_ptr<Core>& shared, WindowHandle window, bool append) {
  {
    std::lock_guard<std::mutex> guard(shared->mutex);
    WindowRecord* record = shared->Find(window);
    if (record == nullptr) {
      return Canvas();
    }
    // Painting the window answers its pending paint request.
    if (!append && record->needs_paint) {
      record->needs_paint = false;
      --record->queue->paint_pending;
    }
  }
  // The canvas keeps only a weak pointer, so it does not keep the Core alive. A commit made after
  // the core is gone does nothing.
  std::weak_ptr<Core> weak = shared;
  return Canvas([weak, window, append](DisplayList&& list) {
    std::shared_ptr<Core> core = weak.lock();
    if (!core) {
      return;
    }
    // The commit takes the mutex again and looks the window up again, because the window may have
    // been destroyed while the canvas was open. In that case the recorded list is dropped.
    std::lock_guard<std::mutex> guard(core->mutex);
    WindowRecord* record = core->Find(window);
    if (record == nullptr) {
      return;
    }
    // Appending copies the existing list and moves the new commands after it. For example, a
    // one-entry text list plus a committed line gives two entries, text first. Without an existing
    // list, appending acts like replacing.
    if (append && record->display) {
      DisplayList combined = *record->display;
      combined.insert(combined.end(), std::make_move_iterator(list.begin()),
                      std::make_move_iterator(list.end()));
      record->display = std::make_shared<const DisplayList>(std::move(combined));
    } else {
      record->display = std::make_shared<const DisplayList>(std::move(list));
    }
    core->Changed();
  });
}

}  // namespace

Canvas WindowSystem::BeginPaint(WindowHandle window) {
  return MakeCanvas(core_, window, false);
}

Canvas WindowSystem::BeginDraw(WindowHandle window) {
  return MakeCanvas(core_, window, true);
}

SharedDisplayList WindowSystem::DisplayListOf(WindowHandle window) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  const WindowRecord* record = core_->Find(window);
  // Hands out the shared list itself, not a copy. An unknown window gives null.
  return record == nullptr ? nullptr : record->display;
}

// ---- Events ----

void WindowSystem::Beep(std::int64_t kind) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  // The beep count lands in snapshots, and the event reaches EventsSince readers.
  ++core_->beeps;
  core_->AddEvent(EventKind::kBeep, kind, {});
}

bool WindowSystem::SetWaitCursor(bool shown) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  const bool was = core_->wait_cursor;
  // An event is recorded only when the state flips. The return value is the state before the call:
  // calling with true twice returns false then true, and records one event.
  if (was != shown) {
    core_->wait_cursor = shown;
    core_->AddEvent(EventKind::kWaitCursor, shown ? 1 : 0, {});
  }
  return was;
}

void WindowSystem::SetPointer(Point screen_point) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  core_->pointer = screen_point;
  // Each call records a pointer event, even when the point has not moved.
  core_->AddEvent(EventKind::kPointer, 0, screen_point);
}

Point WindowSystem::Pointer() const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  return core_->pointer;
}

std::vector<UiEvent> WindowSystem::EventsSince(std::uint64_t sequence) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  std::vector<UiEvent> events;
  // A linear scan returns copies of the events whose sequence is strictly greater. Passing the
  // last sequence seen therefore gives only newer events.
  for (const UiEvent& event : core_->events) {
    if (event.sequence > sequence) {
      events.push_back(event);
    }
  }
  return events;
}

// ---- Observation ----

Snapshot WindowSystem::TakeSnapshot() const {
  // Everything is copied under one lock, so a snapshot matches its version exactly. Menus and
  // display lists are shared by pointer; they are never edited in place, so later changes leave
  // the snapshot alone.
  std::lock_guard<std::mutex> guard(core_->mutex);
  Snapshot snapshot;
  snapshot.version = core_->version;
  snapshot.foreground = core_->foreground;
  snapshot.wait_cursor = core_->wait_cursor;
  snapshot.pointer = core_->pointer;
  // next_event is the sequence the next event will get, so last_event is the newest one recorded.
  // Passing it to EventsSince yields only events after this snapshot.
  snapshot.last_event = core_->next_event - 1;
  snapshot.beeps = core_->beeps;
  snapshot.windows.reserve(core_->windows.size());
  for (const auto& [value, record] : core_->windows) {
    WindowSnapshot& window = snapshot.windows.emplace_back();
    window.handle = record->handle;
    window.parent = record->parent;
    window.owner = record->owner;
    window.class_name = record->class_name;
    window.caption = record->caption;
    window.rect = record->rect;
    window.screen_rect = core_->ScreenRectLocked(*record);
    // visible reports only the window's own style bit. shown and enabled come from the Locked
    // helpers, which look at the window's place in the tree.
    window.visible = (record->style & style::kVisible) != 0;
    window.shown = core_->VisibleLocked(*record);
    window.enabled = core_->EnabledLocked(*record);
    // Focus and activation are kept per queue, that is per owning thread. A window counts as
    // focused only when its own thread's queue points at it.
    window.focused = record->queue->focus == record->handle;
    window.active = record->queue->active == record->handle;
    window.is_dialog = record->is_dialog;
    window.is_message_box = record->is_message_box;
    window.modal = record->modal;
    window.style = record->style;
    window.control_id = record->control_id;
    window.kind = record->kind;
    window.check = record->check;
    window.selection_start = record->selection_start;
    window.selection_end = record->selection_end;
    window.items = record->items;
    window.selected = record->selected;
    window.top_index = record->top_index;
    window.font = record->font;
    window.text_colour = record->text_colour;
    window.background = record->background;
    window.z = record->z;
    window.menu = record->menu;
    window.display = record->display;
  }
  return snapshot;
}

std::uint64_t WindowSystem::Version() const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  return core_->version;
}

bool WindowSystem::WaitForChange(std::uint64_t since,
                                 std::chrono::milliseconds real_timeout) const {
  std::unique_lock<std::mutex> lock(core_->mutex);
  // Waits in real time, not test-clock time. If the version is already above since, it returns
  // true at once; on time-out it returns false. A zero timeout just tests the version.
  return core_->changed.wait_for(lock, real_timeout, [&] { return core_->version > since; });
}

bool WindowSystem::WaitUntilThreadIdle(std::thread::id thread,
                                       std::chrono::milliseconds real_timeout) const {
  std::unique_lock<std::mutex> lock(core_->mutex);
  return core_->changed.wait_for(lock, real_timeout, [&] {
    auto it = core_->queues.find(thread);
    // Idle means the thread owns a queue, is waiting in it, and HasWorkLocked finds nothing to do.
    // A thread without a queue is never idle, so the wait runs to its time-out.
    return it != core_->queues.end() && it->second->waiting && !core_->HasWorkLocked(*it->second);
  });
}

bool WindowSystem::WaitUntilIdle(WindowHandle window,
                                 std::chrono::milliseconds real_timeout) const {
  // The owner thread is looked up under the lock, which is released before the call because
  // WaitUntilThreadIdle takes the same mutex. An unknown window returns false at once.
  std::thread::id thread;
  {
    std::lock_guard<std::mutex> guard(core_->mutex);
    const WindowRecord* record = core_->Find(window);
    if (record == nullptr) {
      return false;
    }
    thread = record->queue->thread;
  }
  return WaitUntilThreadIdle(thread, real_timeout);
}

}  // namespace platform::ui
