/*
 * Keeps one atomic slot per ModelessWindow holding the raw value of that window's handle, zero
 * when none, so any thread can set, clear or read it without a lock. RunMainMessageLoop offers
 * each message to the registered windows in enum order and lets the first whose dialog message it
 * is take it; anything else is translated and dispatched. A separate atomic quit flag, checked
 * after each message, ends the loop early with 0; otherwise it ends when Get reports the quit
 * message.
 */
#include "frontend/shell/MessageLoop.h"

#include <array>
#include <atomic>
#include <cstddef>

#include "frontend/shell/WindowPlacement.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// Handles as numbers, so that any thread may look at them.
std::array<std::atomic<std::uint64_t>, kModelessWindowCount>& Registry() {
  // Value-initialised, so every slot starts at 0 (empty); the enum value is the index, 0 to
  // kModelessWindowCount - 1.
  static std::array<std::atomic<std::uint64_t>, kModelessWindowCount> registry{};
  return registry;
}

std::atomic<bool>& Quit() {
  static std::atomic<bool> quit{false};
  return quit;
}

std::size_t IndexOf(ModelessWindow which) {
  return static_cast<std::size_t>(which);
}

}  // namespace

void SetModelessWindow(ModelessWindow which, ui::WindowHandle window) {
  Registry()[IndexOf(which)] = window.value;
}

void ClearModelessWindow(ModelessWindow which) {
  Registry()[IndexOf(which)] = 0;
}

void ForgetModelessWindow(ui::WindowHandle window) {
  if (!window) {
    return;
  }
  for (std::atomic<std::uint64_t>& entry : Registry()) {
    std::uint64_t expected = window.value;
    // Compare-exchange clears a slot only while it still holds this handle, so a slot just set to
    // another window keeps it; every slot holding the handle is cleared, not only the first.
    entry.compare_exchange_strong(expected, 0);
  }
}

ui::WindowHandle ModelessWindowHandle(ModelessWindow which) {
  return ui::WindowHandle{Registry()[IndexOf(which)].load()};
}

ui::WindowHandle LiveModelessWindow(ModelessWindow which) {
  const ui::WindowHandle window = ModelessWindowHandle(which);
  // A handle whose window was destroyed without its slot being cleared reads as empty here.
  return window && ui::System().IsWindow(window) ? window : ui::WindowHandle{};
}

void PresentModelessWindow(ModelessWindow which, ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  // Recorded before it is shown, so from its first message the loop offers its keys to the dialog
  // manager.
  SetModelessWindow(which, window);
  CentreOnMainWindow(window);
  ws.Show(window, true);
  ws.SetFocus(window);
}

void SetQuitFlag() {
  Quit() = true;
}
bool QuitFlag() {
  return Quit();
}
void ClearQuitFlag() {
  Quit() = false;
}

std::int64_t RunMainMessageLoop() {
  ui::WindowSystem& ws = ui::System();
  ui::Message message;
  while (ws.Get(message)) {
    bool taken = false;
    for (const std::atomic<std::uint64_t>& entry : Registry()) {
      // Read afresh for every message: a window may open or close while
      // the one before it is handled.
      const ui::WindowHandle window{entry.load()};
      if (window && ws.IsDialogMessage(window, message)) {
        taken = true;
        break;
      }
    }
    if (!taken) {
      ws.Translate(message);
      ws.Dispatch(message);
    }
    // Checked only after the message is fully handled, so the handler that set the flag finishes;
    // the flag is left set for the caller to read or clear.
    if (QuitFlag()) {
      return 0;
    }
  }
  // Get returns false on the quit message, whose wparam carries the code given to PostQuit.
  return static_cast<std::int64_t>(message.wparam);
}

}  // namespace calvex
