/*
 * Feeds a modeless debug log window from any thread. SendDebugLogLine adds the line to a queue
 * under a mutex and posts kDebugLogLineMessage. The window's procedure, on its own thread, takes
 * the whole queue and puts each line at the top of its list, keeping at most kDebugLogLinesMax.
 * The queue is emptied on opening, closing and destruction, so each opening starts empty. The open
 * window is found through the modeless window records.
 */
#include "frontend/logs/DebugLog.h"

#include <deque>
#include <mutex>
#include <string>

#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// Lines sent and not yet taken by the window: senders may be on any
// thread, the window takes them on its own.
struct PendingLines {
  std::mutex mutex;
  std::deque<std::string> lines;
};

PendingLines& Pending() {
  // A function-local static, built on first use and shared by every thread.
  static PendingLines pending;
  return pending;
}

void TakePendingLines(ui::WindowHandle window) {
  std::deque<std::string> taken;
  {
    PendingLines& pending = Pending();
    std::lock_guard lock(pending.mutex);
    // The queue is swapped out under the lock, and the list is filled after the lock is released,
    // so senders never wait on the window system.
    taken.swap(pending.lines);
  }
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = ws.DialogItem(window, IDC_DEBUG_LOG_LIST);
  for (const std::string& line : taken) {
    // Inserting at 0 keeps the newest line on top, and deleting the last item drops the oldest; a
    // 26th line pushes out the bottom one.
    ws.InsertItem(list, 0, line);
    while (ws.ItemCount(list) > static_cast<std::int32_t>(kDebugLogLinesMax)) {
      ws.DeleteItem(list, ws.ItemCount(list) - 1);
    }
  }
}

void DropPendingLines() {
  PendingLines& pending = Pending();
  std::lock_guard lock(pending.mutex);
  pending.lines.clear();
}

bool DebugLogProc(const ui::Message& m) {
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      return true;
    case kDebugLogLineMessage:
      // One message may bring several lines, and a later post may find the queue already empty,
      // which adds nothing.
      TakePendingLines(m.window);
      return true;
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case IDC_DEBUG_LOG_EXIT:
        case IDCANCEL:
          CloseDebugLog();
          return true;
      }
      return false;
    case ui::msg::kDestroy:
      ForgetModelessWindow(m.window);
      DropPendingLines();
      return false;
  }
  return false;
}

}  // namespace

ui::WindowHandle OpenDebugLog(ui::WindowHandle owner) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle open = LiveModelessWindow(ModelessWindow::kDebugLog);
  if (open) {
    ws.BringToTop(open);
    ws.SetFocus(open);
    return open;
  }
  const ui::DialogTemplate* dialog =
      resources::FindDialogTemplate("DEBUG_LOG", resources::Layout::kInstrument);
  if (dialog == nullptr) {
    return {};
  }
  // Lines left from an earlier opening must not show in this one.
  DropPendingLines();
  const ui::WindowHandle window =
      ws.CreateDialog(owner ? owner : MainWindow(), *dialog,
                      WithDialogConventions({1, kNoNavigation}, DebugLogProc));
  if (!window) {
    return {};
  }
  SetModelessWindow(ModelessWindow::kDebugLog, window);
  ws.Show(window, true);
  ws.SetFocus(window);
  return window;
}

void CloseDebugLog() {
  const ui::WindowHandle window = LiveModelessWindow(ModelessWindow::kDebugLog);
  // The record is cleared before the window goes, so a sender that comes after it finds no window
  // and drops its line.
  ClearModelessWindow(ModelessWindow::kDebugLog);
  if (window) {
    ui::System().DestroyWindow(window);
  }
  DropPendingLines();
}

bool DebugLogOpen() {
  return static_cast<bool>(LiveModelessWindow(ModelessWindow::kDebugLog));
}

bool SendDebugLogLine(std::string_view text) {
  const ui::WindowHandle window = LiveModelessWindow(ModelessWindow::kDebugLog);
  if (!window) {
    return false;
  }
  {
    PendingLines& pending = Pending();
    std::lock_guard lock(pending.mutex);
    pending.lines.emplace_back(text);
    // A window that does not keep up still shows no more than its lines.
    while (pending.lines.size() > kDebugLogLinesMax) {
      pending.lines.pop_front();
    }
  }
  // The result is the post's; the line stays queued even when the post fails.
  return ui::System().Post(window, kDebugLogLineMessage);
}

}  // namespace calvex
