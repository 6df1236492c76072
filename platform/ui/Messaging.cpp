// Message queues, sends across threads, the message loop, timers, focus and
// activation of WindowSystem.

#include <algorithm>
#include <utility>

#include "platform/ui/Core.h"
#include "platform/ui/WindowSystem.h"

namespace platform::ui {

namespace {

// Decides whether a call may run a window's procedure directly or must go through the owning
// thread's queue.
bool IsMine(const WindowRecord& record) {
  return record.queue->thread == std::this_thread::get_id();
}

// Handles one message sent from another thread and releases its sender.
// Called with the lock held; lets go of it while the procedure runs.
void HandleSent(WindowSystem& system, Core& core, std::unique_lock<std::mutex>& lock,
                const std::shared_ptr<SentMessage>& sent) {
  // The lock is dropped because Dispatch takes the core mutex itself and the procedure may send in
  // turn; it is taken back to publish the result before waking the sender.
  lock.unlock();
  const std::int64_t result = system.Dispatch(sent->message);
  lock.lock();
  sent->result = result;
  sent->done = true;
  core.Wake(*sent->sender);
}

// The control kinds that a mouse press in Dispatch gives the focus to; every other kind is left
// unfocused.
bool TakesFocus(ControlKind kind) {
  switch (kind) {
    case ControlKind::kPushButton:
    case ControlKind::kDefaultButton:
    case ControlKind::kCheckBox:
    case ControlKind::kRadioButton:
    case ControlKind::kOwnerDrawnButton:
    case ControlKind::kEdit:
    case ControlKind::kListBox:
    case ControlKind::kComboBox:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool WindowSystem::Post(WindowHandle window, MessageId id, std::uint64_t wparam,
                        std::int64_t lparam) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(window);
  if (record == nullptr) {
    return false;
  }
  return core_->PostLocked(*record, id, wparam, lparam);
}

std::int64_t WindowSystem::Send(WindowHandle window, MessageId id, std::uint64_t wparam,
                                std::int64_t lparam) {
  // No timeout; a failed send (unknown window, dead thread) reads as 0, the same as a procedure
  // that returns 0.
  return SendWithTimeout(window, id, wparam, lparam, Clock::kInfinite).value_or(0);
}

std::optional<std::int64_t> WindowSystem::SendWithTimeout(WindowHandle window, MessageId id,
                                                          std::uint64_t wparam, std::int64_t lparam,
                                                          std::uint32_t timeout_ms) {
  const Message message{window, id, wparam, lparam};
  std::unique_lock<std::mutex> lock(core_->mutex);
  WindowRecord* record = core_->Find(window);
  if (record == nullptr) {
    return std::nullopt;
  }
  // A send to a window of this thread runs its procedure at once, without queueing or waiting.
  if (IsMine(*record)) {
    lock.unlock();
    return Dispatch(message);
  }
  std::shared_ptr<ThreadQueue> target = record->queue;
  if (!target->alive) {
    return std::nullopt;
  }
  // The sender needs a queue of its own so the target can wake it and so sends to it can be served
  // while it waits.
  std::shared_ptr<ThreadQueue> me = core_->QueueOfThisThread(core_);
  auto sent = std::make_shared<SentMessage>();
  sent->message = message;
  sent->sender = me;
  // Sends go to the back, so a thread serves them in the order they arrived.
  target->sends.push_back(sent);
  core_->Wake(*target);
  Clock& clock = CurrentClock();
  const std::uint64_t deadline = clock.DeadlineAfter(timeout_ms);
  for (;;) {
    if (sent->done) {
      return sent->result;
    }
    // While it waits, this thread serves what others send to it; that is
    // what keeps two threads that send to each other from deadlocking.
    if (!me->sends.empty()) {
      std::shared_ptr<SentMessage> incoming = me->sends.front();
      me->sends.pop_front();
      HandleSent(*this, *core_, lock, incoming);
      continue;
    }
    me->sending = sent;
    // Any incoming send also ends the wait, so it is served by the branch above before waiting
    // again.
    const bool woken =
        clock.WaitUntil(lock, me->wake, deadline, [&] { return sent->done || !me->sends.empty(); });
    me->sending = nullptr;
    if (!woken) {
      // Given up: if the message was not taken yet it is withdrawn.
      std::erase(target->sends, sent);
      return std::nullopt;
    }
  }
}

// Takes the next message in a fixed priority: sends from other threads are handled inside, then
// posted messages, then a quit, then a paint, then a due timer; with nothing ready it waits. A
// quit is seen only once the posted queue is empty.
bool WindowSystem::Get(Message& message) {
  std::unique_lock<std::mutex> lock(core_->mutex);
  std::shared_ptr<ThreadQueue> queue = core_->QueueOfThisThread(core_);
  Clock& clock = CurrentClock();
  for (;;) {
    if (!queue->sends.empty()) {
      std::shared_ptr<SentMessage> incoming = queue->sends.front();
      queue->sends.pop_front();
      HandleSent(*this, *core_, lock, incoming);
      continue;
    }
    if (!queue->posted.empty()) {
      message = queue->posted.front();
      queue->posted.pop_front();
      return true;
    }
    if (queue->quit) {
      queue->quit = false;
      message = Message{{}, msg::kQuit, static_cast<std::uint64_t>(queue->quit_code), 0};
      return false;
    }
    // Paint messages are made on demand from the window's needs_paint flag rather than queued, so
    // repeated invalidation yields one kPaint.
    if (WindowRecord* paint = core_->PaintCandidateLocked(*queue)) {
      paint->needs_paint = false;
      --queue->paint_pending;
      message = Message{paint->handle, msg::kPaint, 0, 0};
      return true;
    }
    // Due timers are gathered in a batch only when the last batch is used up, so one timer cannot
    // starve the others.
    if (queue->due_timers.empty() && !queue->timers.Empty()) {
      for (std::uint64_t key : queue->timers.TakeDue(clock.NowMs())) {
        queue->due_timers.push_back(key);
      }
    }
    bool timer_found = false;
    while (!queue->due_timers.empty()) {
      const std::uint64_t key = queue->due_timers.front();
      queue->due_timers.pop_front();
      auto ref = queue->timer_refs.find(key);
      // A key whose ref is gone belongs to a timer killed or replaced after it fell due, and is
      // dropped.
      if (ref != queue->timer_refs.end()) {
        message = Message{ref->second.window, msg::kTimer, ref->second.id, 0};
        timer_found = true;
        break;
      }
    }
    if (timer_found) {
      return true;
    }
    // Anything that changes the queue bumps generation; comparing it ends the wait, as does the
    // next timer deadline.
    const std::uint64_t generation = queue->generation;
    const std::uint64_t deadline = queue->timers.NextDueMs();
    queue->waiting = true;
    // Tells whoever waits on the core's changed condition that this thread is about to go idle.
    core_->changed.notify_all();
    clock.WaitUntil(lock, queue->wake, deadline, [&] { return queue->generation != generation; });
    queue->waiting = false;
  }
}

bool WindowSystem::Peek(Message& message, Remove remove) {
  std::unique_lock<std::mutex> lock(core_->mutex);
  std::shared_ptr<ThreadQueue> queue = core_->QueueOfThisThread(core_);
  // Without removal only posted messages are looked at; sends, quit, paints and timers are not
  // reported.
  if (remove == Remove::kNo) {
    if (queue->posted.empty()) {
      return false;
    }
    message = queue->posted.front();
    return true;
  }
  while (!queue->sends.empty()) {
    std::shared_ptr<SentMessage> incoming = queue->sends.front();
    queue->sends.pop_front();
    HandleSent(*this, *core_, lock, incoming);
  }
  if (!core_->HasWorkLocked(*queue)) {
    return false;
  }
  // The lock must go before Get, which takes it again.
  lock.unlock();
  // Work is there, so Get returns without waiting (a quit returns false,
  // which Peek reports as the kQuit message it is).
  Get(message);
  return true;
}

void WindowSystem::Translate(const Message& message) {
  // Only a key down that carries a character (lparam not 0) produces kChar.
  if (message.id != msg::kKeyDown || message.lparam == 0) {
    return;
  }
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(message.window);
  if (record == nullptr || !record->queue->alive) {
    return;
  }
  // The character comes next, before anything posted after its key.
  record->queue->posted.push_front(
      Message{message.window, msg::kChar, static_cast<std::uint64_t>(message.lparam), 0});
  core_->Wake(*record->queue);
}

std::int64_t WindowSystem::Dispatch(const Message& message) {
  // The procedure is copied out under the lock and called without it, so it can call back into the
  // window system.
  std::shared_ptr<const WindowProc> proc;
  ControlKind kind = ControlKind::kNone;
  {
    std::unique_lock<std::mutex> lock(core_->mutex);
    WindowRecord* record = core_->Find(message.window);
    if (record == nullptr) {
      return 0;
    }
    if (!IsMine(*record)) {
      lock.unlock();
      // A message taken on the wrong thread is sent to the owner and waited for.
      return Send(message.window, message.id, message.wparam, message.lparam);
    }
    proc = record->proc;
    kind = record->kind;
  }
  if (message.id == msg::kMenuSelect) {
    // A menu runs the thread's filter on its own messages, whichever loop
    // took them: the front end's loop, a dialog's, or RunMessageLoop.
    Message filtered = message;
    // A filter that takes the message ends it here with 0; otherwise the procedure sees the
    // possibly changed copy.
    if (FilterMessage(FilterContext::kMenu, filtered)) {
      return 0;
    }
    return (proc && *proc) ? (*proc)(filtered) : 0;
  }
  switch (message.id) {
    // Internal messages carry another thread's request to destroy, focus or activate a window,
    // done here on its owning thread.
    case internal::kDestroy:
      return DestroyWindow(message.window) ? 1 : 0;
    case internal::kSetFocus:
      return HandleParam(SetFocus(message.window));
    case internal::kActivate:
      return HandleParam(SetActiveWindow(message.window));
    case internal::kWake:
      return 0;
    case msg::kLeftButtonDown:
    case msg::kRightButtonDown: {
      // A press activates the window it lands in and focuses a control.
      const WindowHandle top = TopLevel(message.window);
      if (ActiveWindow() != top) {
        Activate(top, kClickActive);
      }
      if (TakesFocus(kind) && IsEnabled(message.window) && Focus() != message.window) {
        SetFocus(message.window);
      }
      // The procedure still gets the press after activation and focus.
      break;
    }
    default:
      break;
  }
  if (!proc || !*proc) {
    return 0;
  }
  return (*proc)(message);
}

void WindowSystem::PostQuit(std::int64_t exit_code) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  std::shared_ptr<ThreadQueue> queue = core_->QueueOfThisThread(core_);
  // Only one quit is held: a second call before Get reports it replaces the exit code.
  queue->quit = true;
  queue->quit_code = exit_code;
  core_->Wake(*queue);
}

bool WindowSystem::PostThreadQuit(std::thread::id thread, std::int64_t exit_code) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  auto it = core_->queues.find(thread);
  // False for a thread with no queue or one that has stopped.
  if (it == core_->queues.end() || !it->second->alive) {
    return false;
  }
  it->second->quit = true;
  it->second->quit_code = exit_code;
  core_->Wake(*it->second);
  return true;
}

std::int64_t WindowSystem::RunMessageLoop() {
  Message message;
  while (Get(message)) {
    std::vector<WindowHandle> modeless;
    {
      std::lock_guard<std::mutex> guard(core_->mutex);
      // Copied fresh for each message because a dialog may be added or removed while the last one
      // was dispatched.
      modeless = core_->QueueOfThisThread(core_)->modeless;
    }
    bool taken = false;
    for (WindowHandle dialog : modeless) {
      if (IsDialogMessage(dialog, message)) {
        taken = true;
        break;
      }
    }
    if (!taken) {
      Translate(message);
      Dispatch(message);
    }
  }
  // The kQuit message Get filled in carries the exit code: PostQuit(3) makes this return 3.
  return static_cast<std::int64_t>(message.wparam);
}

void WindowSystem::AddModeless(WindowHandle dialog) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(dialog);
  if (record == nullptr) {
    return;
  }
  // The dialog goes on the list of the thread that owns it; a second add is ignored.
  auto& modeless = record->queue->modeless;
  if (std::find(modeless.begin(), modeless.end(), dialog) == modeless.end()) {
    modeless.push_back(dialog);
  }
}

void WindowSystem::RemoveModeless(WindowHandle dialog) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  // Every thread's list is searched, so no lookup of the window is needed.
  for (auto& [thread, queue] : core_->queues) {
    std::erase(queue->modeless, dialog);
  }
}

std::int64_t WindowSystem::DefaultProc(const Message& message) {
  switch (message.id) {
    case msg::kClose:
      DestroyWindow(message.window);
      return 0;
    case msg::kActivate:
      // On activation the focus moves to the window unless it is already on it or one of its
      // descendants.
      if (message.wparam != kInactive) {
        const WindowHandle focus = Focus();
        if (focus != message.window && !IsDescendantOf(focus, message.window)) {
          SetFocus(message.window);
        }
      }
      return 0;
    default:
      return 0;
  }
}

bool WindowSystem::IsDescendantOf(WindowHandle window, WindowHandle ancestor) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  return core_->IsDescendantLocked(window, ancestor);
}

// ---- Timers ----

bool WindowSystem::SetTimer(WindowHandle window, std::uint64_t timer_id, std::uint32_t period_ms) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(window);
  if (record == nullptr || !record->queue->alive) {
    return false;
  }
  ThreadQueue& queue = *record->queue;
  // Setting an id again replaces its timer; the new key is always fresh, so a due key of the old
  // timer finds no ref in Get and is dropped.
  auto existing = record->timers.find(timer_id);
  if (existing != record->timers.end()) {
    queue.timers.Kill(existing->second);
    queue.timer_refs.erase(existing->second);
  }
  const std::uint64_t key = core_->next_timer_key++;
  record->timers[timer_id] = key;
  queue.timer_refs[key] = TimerRef{window, timer_id};
  queue.timers.Set(key, period_ms, CurrentClock().NowMs());
  core_->Wake(queue);
  return true;
}

bool WindowSystem::KillTimer(WindowHandle window, std::uint64_t timer_id) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(window);
  if (record == nullptr) {
    return false;
  }
  auto existing = record->timers.find(timer_id);
  if (existing == record->timers.end()) {
    return false;
  }
  record->queue->timers.Kill(existing->second);
  // Erasing the ref makes an already-due key of this timer harmless.
  record->queue->timer_refs.erase(existing->second);
  record->timers.erase(existing);
  return true;
}

std::uint64_t WindowSystem::NextTimerDueMs(std::thread::id thread) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  auto it = core_->queues.find(thread);
  if (it == core_->queues.end()) {
    return kNeverMs;
  }
  // 0 when timers are due but not yet delivered; kNeverMs for a thread with no queue.
  return it->second->due_timers.empty() ? it->second->timers.NextDueMs() : 0;
}

// ---- Focus and activation ----

WindowHandle WindowSystem::SetFocus(WindowHandle window) {
  // An empty handle clears the calling thread's focus; kKillFocus goes to the old window after the
  // lock is released.
  if (!window) {
    WindowHandle old;
    {
      std::lock_guard<std::mutex> guard(core_->mutex);
      auto queue = core_->QueueOfThisThread(core_);
      old = queue->focus;
      queue->focus = {};
      core_->Changed();
    }
    if (old) {
      Send(old, msg::kKillFocus, 0, 0);
    }
    return old;
  }
  WindowHandle top;
  bool activate = false;
  {
    std::unique_lock<std::mutex> lock(core_->mutex);
    WindowRecord* record = core_->Find(window);
    // A disabled window refuses the focus and the result is empty.
    if (record == nullptr || !core_->EnabledLocked(*record)) {
      return {};
    }
    if (!IsMine(*record)) {
      lock.unlock();
      // Another thread's window is focused on that thread; its answer is the previous focus,
      // carried as a handle parameter.
      return HandleFromParam(Send(window, internal::kSetFocus));
    }
    top = core_->TopLevelLocked(window);
    activate = record->queue->active != top;
  }
  if (activate) {
    // The top-level window is activated first, so its kActivate comes before the focus messages.
    SetActiveWindow(top);
  }
  WindowHandle old;
  {
    std::lock_guard<std::mutex> guard(core_->mutex);
    // Looked up again because the lock was let go during activation and the window may be gone.
    WindowRecord* record = core_->Find(window);
    if (record == nullptr) {
      return {};
    }
    old = record->queue->focus;
    if (old == window) {
      // Focusing the window that already has it sends no messages.
      return old;
    }
    record->queue->focus = window;
    core_->Changed();
  }
  if (old) {
    // Kill-focus to the old window comes before set-focus to the new, each naming the other.
    Send(old, msg::kKillFocus, 0, HandleParam(window));
  }
  Send(window, msg::kSetFocus, 0, HandleParam(old));
  return old;
}

WindowHandle WindowSystem::Focus() const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  return core_->QueueOfThisThread(core_)->focus;
}

WindowHandle WindowSystem::FocusOfThreadOf(WindowHandle window) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(window);
  return record == nullptr ? WindowHandle() : record->queue->focus;
}

WindowHandle WindowSystem::SetActiveWindow(WindowHandle window) {
  return Activate(window, kActive);
}

WindowHandle WindowSystem::Activate(WindowHandle window, Activation how) {
  WindowHandle top;
  WindowHandle old;
  {
    std::unique_lock<std::mutex> lock(core_->mutex);
    WindowRecord* record = core_->Find(window);
    if (record == nullptr) {
      return {};
    }
    if (!IsMine(*record)) {
      lock.unlock();
      return HandleFromParam(Send(window, internal::kActivate));
    }
    top = core_->TopLevelLocked(window);
    ThreadQueue& queue = *record->queue;
    old = queue.active;
    // Activating the window that is already active sends nothing and leaves the z order as it is.
    if (old == top) {
      return old;
    }
    queue.active = top;
    if (WindowRecord* top_record = core_->Find(top)) {
      // The activated top-level window gets the highest z yet.
      top_record->z = ++core_->top_z;
    }
    WindowRecord* foreground = core_->Find(core_->foreground);
    // A click brings its window to the foreground; otherwise a thread only
    // moves the foreground among its own windows.
    if (how == kClickActive || foreground == nullptr || foreground->queue == record->queue) {
      core_->foreground = top;
    }
    core_->Changed();
  }
  if (old) {
    // The old window hears it lost activation before the new one hears how it got it (wparam =
    // how).
    Send(old, msg::kActivate, kInactive, HandleParam(top));
  }
  Send(top, msg::kActivate, how, HandleParam(old));
  return old;
}

WindowHandle WindowSystem::ActiveWindow() const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  return core_->QueueOfThisThread(core_)->active;
}

bool WindowSystem::SetForegroundWindow(WindowHandle window) {
  WindowHandle top;
  bool mine = false;
  {
    std::lock_guard<std::mutex> guard(core_->mutex);
    WindowRecord* record = core_->Find(window);
    if (record == nullptr) {
      return false;
    }
    top = core_->TopLevelLocked(window);
    // The foreground is set unconditionally, even to another thread's window.
    core_->foreground = top;
    core_->Changed();
    mine = IsMine(*record);
  }
  if (mine) {
    SetActiveWindow(top);
  } else {
    // Posted rather than sent, so the caller does not wait for the other thread to activate it.
    Post(top, internal::kActivate);
  }
  return true;
}

WindowHandle WindowSystem::ForegroundWindow() const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  return core_->foreground;
}

}  // namespace platform::ui
