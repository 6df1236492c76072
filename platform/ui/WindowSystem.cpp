/*
 * Holds the state shared by all threads: window records keyed by handle, one message queue per
 * thread, and a version counter with a condition variable. It also implements window creation,
 * destruction and the property accessors. Each method changes records under the core mutex and
 * calls Changed, so the version rises and waiters wake. Messages such as kCreate, kDestroy, kShow
 * and kSize are sent or posted only after the lock is released, so window procedures can call back
 * in. A queue is made the first time a thread creates a window. A thread-local hook then erases
 * that thread's windows when the thread ends.
 */
#include "platform/ui/WindowSystem.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/ui/Core.h"

namespace platform::ui {

namespace {

// Tells every window system a thread used that the thread has ended.
struct ThreadExitHooks {
  // Weak pointers keep the hook from holding a window system alive; a window system already gone
  // is skipped at thread exit.
  std::vector<std::pair<std::weak_ptr<Core>, std::weak_ptr<ThreadQueue>>> entries;

  // Runs when the thread's thread-local storage is destroyed. It calls ThreadEnded only if both
  // the core and the queue still exist.
  ~ThreadExitHooks() {
    for (auto& [weak_core, weak_queue] : entries) {
      std::shared_ptr<Core> core = weak_core.lock();
      std::shared_ptr<ThreadQueue> queue = weak_queue.lock();
      if (core && queue) {
        core->ThreadEnded(queue);
      }
    }
  }
};

thread_local ThreadExitHooks thread_exit_hooks;

// Set only by ScopedWindowSystem. Null means System falls back to the static process-wide
// instance.
std::atomic<WindowSystem*> installed_system{nullptr};

}  // namespace

// ---- Core ----

WindowRecord* Core::Find(WindowHandle handle) const {
  // A null handle returns at once. Parent walks therefore end when they reach a window with no
  // parent.
  if (!handle) {
    return nullptr;
  }
  auto it = windows.find(handle.value);
  return it == windows.end() ? nullptr : it->second.get();
}

// Every change goes through here. A waiter that remembers an older version can tell that something
// changed and is woken to look.
void Core::Changed() {
  ++version;
  changed.notify_all();
}

// Must be called with the mutex held, because it changes queues. It also registers the thread-exit
// hook the first time a thread is seen in this core.
std::shared_ptr<ThreadQueue> Core::QueueOfThisThread(const std::shared_ptr<Core>& self) {
  const std::thread::id me = std::this_thread::get_id();
  auto it = queues.find(me);
  if (it != queues.end()) {
    return it->second;
  }
  auto queue = std::make_shared<ThreadQueue>();
  queue->thread = me;
  queues.emplace(me, queue);
  auto& entries = thread_exit_hooks.entries;
  // Entries of window systems already destroyed are dropped, so the list does not grow across many
  // short-lived systems.
  std::erase_if(entries, [](const auto& entry) { return entry.first.expired(); });
  entries.emplace_back(self, queue);
  return queue;
}

void Core::Wake(ThreadQueue& queue) {
  // The generation changes on every wake, so a thread waiting on wake can see that it was woken.
  ++queue.generation;
  queue.wake.notify_all();
  changed.notify_all();  // idle waiters look at the queues
}

void Core::AddEvent(EventKind kind, std::int64_t value, Point point) {
  // Sequence numbers keep rising even after old events are dropped; only the newest kEventsKept
  // remain.
  events.push_back(UiEvent{next_event++, kind, value, point});
  while (events.size() > kEventsKept) {
    events.pop_front();
  }
  Changed();
}

// A window counts as visible only if it and every existing ancestor carry kVisible.
bool Core::VisibleLocked(const WindowRecord& record) const {
  const WindowRecord* current = &record;
  while (current != nullptr) {
    if ((current->style & style::kVisible) == 0) {
      return false;
    }
    current = Find(current->parent);
  }
  return true;
}

// A kDisabled flag on any existing ancestor disables the window too.
bool Core::EnabledLocked(const WindowRecord& record) const {
  const WindowRecord* current = &record;
  while (current != nullptr) {
    if ((current->style & style::kDisabled) != 0) {
      return false;
    }
    current = Find(current->parent);
  }
  return true;
}

// Returns the outermost ancestor that still exists, or a null handle for a stale window.
WindowHandle Core::TopLevelLocked(WindowHandle handle) const {
  const WindowRecord* current = Find(handle);
  if (current == nullptr) {
    return {};
  }
  while (current->parent) {
    const WindowRecord* parent = Find(current->parent);
    if (parent == nullptr) {
      break;
    }
    current = parent;
  }
  return current->handle;
}

bool Core::IsDescendantLocked(WindowHandle window, WindowHandle ancestor) const {
  const WindowRecord* current = Find(window);
  while (current != nullptr && current->parent) {
    if (current->parent == ancestor) {
      return true;
    }
    current = Find(current->parent);
  }
  return false;
}

// Each ancestor's left and top are added, because a rect is relative to its parent. Example: child
// {5,5,15,15} in a top-level window at {100,200,…} gives {105,205,115,215}.
Rect Core::ScreenRectLocked(const WindowRecord& record) const {
  Rect rect = record.rect;
  const WindowRecord* parent = Find(record.parent);
  while (parent != nullptr) {
    rect.left += parent->rect.left;
    rect.right += parent->rect.left;
    rect.top += parent->rect.top;
    rect.bottom += parent->rect.top;
    parent = Find(parent->parent);
  }
  return rect;
}

void Core::KillTimersLocked(WindowRecord& record) {
  if (record.timers.empty()) {
    return;
  }
  for (const auto& [id, key] : record.timers) {
    record.queue->timers.Kill(key);
    record.queue->timer_refs.erase(key);
  }
  record.timers.clear();
}

// Detaches the record from every structure under the lock without sending any message. Children
// lose their parent handle rather than keep one that no longer resolves.
void Core::EraseLocked(WindowHandle handle) {
  auto it = windows.find(handle.value);
  if (it == windows.end()) {
    return;
  }
  WindowRecord& record = *it->second;
  KillTimersLocked(record);
  // The check keeps the pending-paint count matching the windows that still need paint, and stops
  // it going below zero.
  if (record.needs_paint && record.queue->paint_pending > 0) {
    --record.queue->paint_pending;
  }
  if (WindowRecord* parent = Find(record.parent)) {
    std::erase(parent->children, handle);
  }
  for (WindowHandle child : record.children) {
    if (WindowRecord* child_record = Find(child)) {
      child_record->parent = {};
    }
  }
  ThreadQueue& queue = *record.queue;
  if (queue.focus == handle) {
    queue.focus = {};
  }
  if (queue.active == handle) {
    queue.active = {};
  }
  std::erase(queue.modeless, handle);
  if (foreground == handle) {
    foreground = {};
  }
  windows.erase(it);
  Changed();
}

// Takes the mutex itself, so it must be called without it. Sends waiting on this thread are
// answered with 0 and their senders woken. Otherwise those senders would wait for a reply that
// never comes.
void Core::ThreadEnded(const std::shared_ptr<ThreadQueue>& queue) {
  std::lock_guard<std::mutex> guard(mutex);
  // Marking the queue dead makes PostLocked refuse new messages for it from now on.
  queue->alive = false;
  for (auto& sent : queue->sends) {
    sent->done = true;
    sent->result = 0;
    Wake(*sent->sender);
  }
  queue->sends.clear();
  std::vector<WindowHandle> orphans;
  for (const auto& [value, record] : windows) {
    if (record->queue == queue) {
      orphans.push_back(record->handle);
    }
  }
  // Children first, so that no record is left pointing at a parent that
  // went before it.
  std::reverse(orphans.begin(), orphans.end());
  for (WindowHandle orphan : orphans) {
    EraseLocked(orphan);
  }
  // A later window created from a thread with this id gets a fresh queue.
  queues.erase(queue->thread);
  Changed();
}

WindowRecord* Core::PaintCandidateLocked(const ThreadQueue& queue) const {
  // A zero count skips the scan. Otherwise the first visible window of this queue that needs paint
  // is returned; hidden ones stay pending until shown.
  if (queue.paint_pending == 0) {
    return nullptr;
  }
  for (const auto& [value, record] : windows) {
    if (record->needs_paint && record->queue.get() == &queue && VisibleLocked(*record)) {
      return record.get();
    }
  }
  return nullptr;
}

bool Core::PostLocked(WindowRecord& record, MessageId id, std::uint64_t wparam,
                      std::int64_t lparam) {
  ThreadQueue& queue = *record.queue;
  // Posting to a thread that has ended fails with false instead of queuing a message nobody will
  // take.
  if (!queue.alive) {
    return false;
  }
  // Appended at the tail, so posted messages keep their order.
  queue.posted.push_back(Message{record.handle, id, wparam, lparam});
  Wake(queue);
  return true;
}

bool Core::HasWorkLocked(const ThreadQueue& queue) const {
  if (!queue.posted.empty() || !queue.sends.empty() || queue.quit || !queue.due_timers.empty() ||
      PaintCandidateLocked(queue) != nullptr) {
    return true;
  }
  // A timer counts as work once its due time has been reached on the current clock, which is the
  // test clock under TestDriver.
  return !queue.timers.Empty() && queue.timers.NextDueMs() <= CurrentClock().NowMs();
}

// Called with the mutex held. If a given parent or owner is stale, nothing is added and the result
// is null.
WindowRecord* AddWindowLocked(Core& core, const WindowParams& params,
                              std::shared_ptr<ThreadQueue> queue,
                              std::shared_ptr<const WindowProc> proc) {
  WindowRecord* parent = nullptr;
  if (params.parent) {
    parent = core.Find(params.parent);
    if (parent == nullptr) {
      return nullptr;
    }
  }
  if (params.owner && core.Find(params.owner) == nullptr) {
    return nullptr;
  }
  auto record = std::make_unique<WindowRecord>();
  // Handles only increase, so creation order is also handle order, which Snapshot lookups depend
  // on.
  record->handle = WindowHandle{core.next_handle++};
  record->class_name = params.class_name;
  record->proc = std::move(proc);
  record->queue = std::move(queue);
  record->parent = params.parent;
  record->owner = params.owner;
  record->caption = params.caption;
  record->rect = params.rect;
  record->style = params.style;
  record->control_id = params.control_id;
  if (!params.parent) {
    // Only top-level windows are stacked. Each new one is placed above all existing ones.
    record->z = ++core.top_z;
  }
  WindowRecord* raw = record.get();
  core.windows.emplace(raw->handle.value, std::move(record));
  if (parent != nullptr) {
    parent->children.push_back(raw->handle);
  }
  core.Changed();
  return raw;
}

// ---- The process's window system ----

WindowSystem& System() {
  // The acquire load pairs with ScopedWindowSystem's exchange and store, so the installed system
  // is seen fully built.
  WindowSystem* system = installed_system.load(std::memory_order_acquire);
  if (system != nullptr) {
    return *system;
  }
  static WindowSystem process_system;
  return process_system;
}

// The previous system is kept, so nested scopes restore in reverse order.
ScopedWindowSystem::ScopedWindowSystem(WindowSystem& system)
    : previous_(installed_system.exchange(&system, std::memory_order_acq_rel)) {}

ScopedWindowSystem::~ScopedWindowSystem() {
  installed_system.store(previous_, std::memory_order_release);
}

// ---- Classes and windows ----

WindowSystem::WindowSystem() : core_(std::make_shared<Core>()) {
  // One procedure, capturing this, serves every built-in control class; the destructor clears the
  // windows for that reason.
  auto control = std::make_shared<const WindowProc>(
      [this](const Message& message) { return ControlProcedure(*this, message); });
  for (ControlKind kind : {ControlKind::kPushButton, ControlKind::kEdit, ControlKind::kStaticText,
                           ControlKind::kListBox, ControlKind::kComboBox}) {
    core_->classes.emplace(ControlClassName(kind), control);
  }
  core_->classes.emplace(kDialogClass, std::make_shared<const WindowProc>([this](const Message& m) {
                           return DialogProcedure(*this, m);
                         }));
}

WindowSystem::~WindowSystem() {
  // Windows still there hold procedures that refer to this object; they go
  // with it, without their procedures being called.
  std::lock_guard<std::mutex> guard(core_->mutex);
  core_->windows.clear();
  core_->classes.clear();
  for (auto& [thread, queue] : core_->queues) {
    // Timers, due ticks, posted messages and filters are dropped, but the queues stay, so
    // thread-exit hooks still find them.
    queue->timers = platform::TimerSchedule();
    queue->timer_refs.clear();
    queue->due_timers.clear();
    queue->posted.clear();
    queue->filter = nullptr;
  }
  core_->Changed();
}

bool WindowSystem::RegisterClass(const std::string& name, WindowProc proc) {
  // An empty name or procedure is refused. emplace never replaces, so registering a name twice
  // returns false.
  if (name.empty() || !proc) {
    return false;
  }
  std::lock_guard<std::mutex> guard(core_->mutex);
  return core_->classes.emplace(name, std::make_shared<const WindowProc>(std::move(proc))).second;
}

bool WindowSystem::IsClassRegistered(const std::string& name) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  return core_->classes.count(name) > 0;
}

WindowHandle WindowSystem::CreateWindow(const WindowParams& params) {
  WindowHandle handle;
  {
    std::lock_guard<std::mutex> guard(core_->mutex);
    auto cls = core_->classes.find(params.class_name);
    if (cls == core_->classes.end()) {
      return {};
    }
    WindowRecord* record =
        AddWindowLocked(*core_, params, core_->QueueOfThisThread(core_), cls->second);
    if (record == nullptr) {
      return {};
    }
    // A window of a program's class paints itself once it is shown.
    record->needs_paint = true;
    ++record->queue->paint_pending;
    handle = record->handle;
  }
  // The record exists before kCreate, so the procedure can already use the handle. A result of -1
  // destroys the window again and yields a null handle.
  if (Send(handle, msg::kCreate, 0, params.create_param) == -1) {
    DestroyWindow(handle);
    return {};
  }
  return handle;
}

WindowHandle WindowSystem::CreateControl(WindowHandle parent, ControlKind kind,
                                         const std::string& text, std::int32_t control_id,
                                         const Rect& rect, std::uint32_t style_words) {
  if (kind == ControlKind::kNone) {
    return {};
  }
  WindowHandle handle;
  {
    std::lock_guard<std::mutex> guard(core_->mutex);
    auto cls = core_->classes.find(ControlClassName(kind));
    if (cls == core_->classes.end()) {
      return {};
    }
    WindowParams params;
    params.class_name = ControlClassName(kind);
    params.caption = text;
    params.style = style_words;
    params.rect = rect;
    params.parent = parent;
    params.control_id = control_id;
    WindowRecord* record =
        AddWindowLocked(*core_, params, core_->QueueOfThisThread(core_), cls->second);
    if (record == nullptr) {
      return {};
    }
    record->kind = kind;
    // Only list and combo boxes get an item list, starting empty.
    if (kind == ControlKind::kListBox || kind == ControlKind::kComboBox) {
      record->items = std::make_shared<std::vector<ListItem>>();
    }
    if (kind == ControlKind::kOwnerDrawnButton) {
      record->needs_paint = true;
      ++record->queue->paint_pending;
    }
    handle = record->handle;
  }
  // The kCreate result of a control is ignored.
  Send(handle, msg::kCreate, 0, 0);
  return handle;
}

// From another thread, the call asks the owning thread through internal::kDestroy. Otherwise the
// steps run in order: owned top-level windows, then kDestroy to this window, then its children,
// then the record itself. Calling again while destruction is under way returns false because of
// the destroying flag.
bool WindowSystem::DestroyWindow(WindowHandle window) {
  std::vector<WindowHandle> owned;
  std::vector<WindowHandle> children;
  {
    std::unique_lock<std::mutex> lock(core_->mutex);
    WindowRecord* record = core_->Find(window);
    if (record == nullptr || record->destroying) {
      return false;
    }
    if (record->queue->thread != std::this_thread::get_id()) {
      lock.unlock();
      Send(window, internal::kDestroy);
      // Success means the handle no longer resolves once the owning thread has answered.
      return !IsWindow(window);
    }
    record->destroying = true;
    for (const auto& [value, other] : core_->windows) {
      // Only owned windows without a parent are collected here; owned child windows go with the
      // children.
      if (other->owner == window && !other->parent) {
        owned.push_back(other->handle);
      }
    }
  }
  for (WindowHandle other : owned) {
    DestroyWindow(other);
  }
  Send(window, msg::kDestroy);
  {
    std::lock_guard<std::mutex> guard(core_->mutex);
    if (WindowRecord* record = core_->Find(window)) {
      // Children are read after kDestroy, so any the handler created are destroyed too.
      children = record->children;
    }
  }
  for (WindowHandle child : children) {
    DestroyWindow(child);
  }
  WindowHandle owner_to_activate;
  {
    std::lock_guard<std::mutex> guard(core_->mutex);
    WindowRecord* record = core_->Find(window);
    // If the record is already gone after the messages, the window still counts as destroyed.
    if (record == nullptr) {
      return true;
    }
    ThreadQueue& queue = *record->queue;
    const bool was_active = queue.active == window;
    // Focus anywhere inside the destroyed subtree is cleared.
    if (queue.focus && (queue.focus == window || core_->IsDescendantLocked(queue.focus, window))) {
      queue.focus = {};
    }
    if (was_active) {
      // The owner's top-level window becomes active only if it is enabled, visible and on the same
      // thread. Activation runs after the lock is released.
      if (WindowRecord* owner = core_->Find(core_->TopLevelLocked(record->owner))) {
        if (core_->EnabledLocked(*owner) && core_->VisibleLocked(*owner) &&
            owner->queue == record->queue) {
          owner_to_activate = owner->handle;
        }
      }
    }
    core_->EraseLocked(window);
  }
  if (owner_to_activate) {
    SetActiveWindow(owner_to_activate);
  }
  return true;
}

bool WindowSystem::IsWindow(WindowHandle window) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  return core_->Find(window) != nullptr;
}

namespace {

// A value read from a window under the lock, or fallback for a stale handle.
template <class T, class Reader>
T Read(Core& core, WindowHandle window, T fallback, Reader read) {
  // One lock per read. A stale handle yields the fallback instead of failing.
  std::lock_guard<std::mutex> guard(core.mutex);
  const WindowRecord* record = core.Find(window);
  return record == nullptr ? fallback : static_cast<T>(read(*record));
}

}  // namespace

std::string WindowSystem::ClassName(WindowHandle window) const {
  return Read(*core_, window, std::string(),
              [&](const WindowRecord& record) { return record.class_name; });
}

std::string WindowSystem::Caption(WindowHandle window) const {
  return Read(*core_, window, std::string(),
              [&](const WindowRecord& record) { return record.caption; });
}

Rect WindowSystem::WindowRect(WindowHandle window) const {
  return Read(*core_, window, Rect(), [&](const WindowRecord& record) { return record.rect; });
}

Rect WindowSystem::ScreenRect(WindowHandle window) const {
  return Read(*core_, window, Rect(),
              [&](const WindowRecord& record) { return core_->ScreenRectLocked(record); });
}

bool WindowSystem::IsVisible(WindowHandle window) const {
  return Read(*core_, window, false,
              [&](const WindowRecord& record) { return core_->VisibleLocked(record); });
}

bool WindowSystem::IsEnabled(WindowHandle window) const {
  return Read(*core_, window, false,
              [&](const WindowRecord& record) { return core_->EnabledLocked(record); });
}

std::int32_t WindowSystem::ControlId(WindowHandle window) const {
  return Read(*core_, window, std::int32_t{0},
              [&](const WindowRecord& record) { return record.control_id; });
}

std::uint32_t WindowSystem::Style(WindowHandle window) const {
  return Read(*core_, window, std::uint32_t{0},
              [&](const WindowRecord& record) { return record.style; });
}

WindowHandle WindowSystem::Parent(WindowHandle window) const {
  return Read(*core_, window, WindowHandle(),
              [&](const WindowRecord& record) { return record.parent; });
}

WindowHandle WindowSystem::Owner(WindowHandle window) const {
  return Read(*core_, window, WindowHandle(),
              [&](const WindowRecord& record) { return record.owner; });
}

WindowHandle WindowSystem::TopLevel(WindowHandle window) const {
  // The record is used only to reject a stale handle; the walk starts again from the handle.
  return Read(*core_, window, WindowHandle(),
              [&](const WindowRecord&) { return core_->TopLevelLocked(window); });
}

std::vector<WindowHandle> WindowSystem::Children(WindowHandle window) const {
  return Read(*core_, window, std::vector<WindowHandle>(),
              [&](const WindowRecord& record) { return record.children; });
}

std::int64_t WindowSystem::UserData(WindowHandle window) const {
  return Read(*core_, window, std::int64_t{0},
              [&](const WindowRecord& record) { return record.user_data; });
}

ControlKind WindowSystem::Kind(WindowHandle window) const {
  return Read(*core_, window, ControlKind::kNone,
              [&](const WindowRecord& record) { return record.kind; });
}

bool WindowSystem::IsDialog(WindowHandle window) const {
  return Read(*core_, window, false, [&](const WindowRecord& record) { return record.is_dialog; });
}

bool WindowSystem::SetCaption(WindowHandle window, const std::string& caption) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(window);
  if (record == nullptr) {
    return false;
  }
  // An unchanged caption leaves the version alone. For edit and combo controls, selection ends are
  // clamped to the new length: "hello" with a selection of 2–5, set to "hi", gives 2–2.
  if (record->caption != caption) {
    record->caption = caption;
    if (record->kind == ControlKind::kEdit || record->kind == ControlKind::kComboBox) {
      const auto length = static_cast<std::int32_t>(caption.size());
      record->selection_start = std::min(record->selection_start, length);
      record->selection_end = std::min(record->selection_end, length);
    }
    core_->Changed();
  }
  return true;
}

bool WindowSystem::MoveWindow(WindowHandle window, const Rect& rect) {
  bool resized = false;
  {
    std::lock_guard<std::mutex> guard(core_->mutex);
    WindowRecord* record = core_->Find(window);
    if (record == nullptr) {
      return false;
    }
    // kSize is posted only when width or height change, not on a pure move. The version rises
    // either way.
    resized = record->rect.Width() != rect.Width() || record->rect.Height() != rect.Height();
    record->rect = rect;
    core_->Changed();
  }
  if (resized) {
    // Width and height are packed into lparam as a point's x and y.
    Post(window, msg::kSize, 0, PackPoint(Point{rect.Width(), rect.Height()}));
  }
  return true;
}

bool WindowSystem::Show(WindowHandle window, bool visible) {
  {
    std::lock_guard<std::mutex> guard(core_->mutex);
    WindowRecord* record = core_->Find(window);
    if (record == nullptr) {
      return false;
    }
    const bool was = (record->style & style::kVisible) != 0;
    // Setting the current state again returns true with no version bump and no message. Only the
    // window's own flag changes; ancestors still decide whether it is shown.
    if (was == visible) {
      return true;
    }
    record->style =
        visible ? (record->style | style::kVisible) : (record->style & ~style::kVisible);
    core_->Changed();
  }
  Post(window, msg::kShow, visible ? 1 : 0);
  return true;
}

bool WindowSystem::Enable(WindowHandle window, bool enabled) {
  {
    std::lock_guard<std::mutex> guard(core_->mutex);
    WindowRecord* record = core_->Find(window);
    if (record == nullptr) {
      return false;
    }
    // Enabled means kDisabled is clear. As with Show, an unchanged state posts nothing.
    const bool was = (record->style & style::kDisabled) == 0;
    if (was == enabled) {
      return true;
    }
    record->style =
        enabled ? (record->style & ~style::kDisabled) : (record->style | style::kDisabled);
    core_->Changed();
  }
  Post(window, msg::kEnable, enabled ? 1 : 0);
  return true;
}

bool WindowSystem::SetStyle(WindowHandle window, std::uint32_t style_words) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(window);
  if (record == nullptr) {
    return false;
  }
  // The whole style is replaced, including the visible and disabled bits, and no message is
  // posted.
  record->style = style_words;
  core_->Changed();
  return true;
}

bool WindowSystem::SetUserData(WindowHandle window, std::int64_t data) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(window);
  if (record == nullptr) {
    return false;
  }
  // User data is not part of WindowSnapshot, so no version bump is needed.
  record->user_data = data;
  return true;
}

WindowHandle WindowSystem::FindWindow(std::string_view class_name, std::string_view caption) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  for (const auto& [value, record] : core_->windows) {
    // Only parentless windows with the exact caption match, shown or not. An empty class_name
    // matches any class, and the first match in map order wins.
    if (!record->parent && record->caption == caption &&
        (class_name.empty() || record->class_name == class_name)) {
      return record->handle;
    }
  }
  return {};
}

bool WindowSystem::BringToTop(WindowHandle window) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  // Applies to the window's top-level ancestor. Example: with top_z at 7 the window gets z 8,
  // above every other window.
  WindowRecord* record = core_->Find(core_->TopLevelLocked(window));
  if (record == nullptr) {
    return false;
  }
  record->z = ++core_->top_z;
  core_->Changed();
  return true;
}

bool WindowSystem::SendToBottom(WindowHandle window) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(core_->TopLevelLocked(window));
  if (record == nullptr) {
    return false;
  }
  // bottom_z only decreases, so the window goes below all others.
  record->z = --core_->bottom_z;
  core_->Changed();
  return true;
}

bool WindowSystem::SetFont(WindowHandle window, std::optional<Font> font) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(window);
  if (record == nullptr) {
    return false;
  }
  // nullopt returns the window to the presenter's default font.
  record->font = std::move(font);
  core_->Changed();
  return true;
}

bool WindowSystem::SetColours(WindowHandle window, std::optional<Colour> text,
                              std::optional<Colour> background) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(window);
  if (record == nullptr) {
    return false;
  }
  record->text_colour = text;
  record->background = background;
  core_->Changed();
  return true;
}

Rect WindowSystem::Screen() const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  return core_->screen;
}

void WindowSystem::SetScreen(const Rect& screen) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  core_->screen = screen;
  core_->Changed();
}

}  // namespace platform::ui
