// The keypad's process-wide state (keypad mode, active dialog, the mouse
// flag), the message filter that turns key presses into keypad messages for
// the active dialog, and the navigation between a dialog's controls with
// the focus styles that show where the focus went. The navigation records
// are in NavigationRecords.cpp, the on-screen keypad's key grid in
// KeyGrid.cpp.

#include "frontend/shell/KeypadNavigation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "platform/clock/Clock.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The dialogs run on the GUI thread, but the communications window's own
// dialogs record themselves from the communications thread, and tests look
// from theirs: each value is read and written whole.
std::atomic<int> g_keypad_mode{0};
std::atomic<std::uint64_t> g_active_dialog{0};
std::atomic<std::uint64_t> g_main_status_window{0};
std::atomic<bool> g_mouse_click{false};
std::atomic<bool> g_filter_reentry{false};

// ---- Focus styles ----

// Hides the control, lets the dialog redraw, waits, and shows it again, so
// that the eye finds where the focus went.
void Flash(ui::WindowHandle dialog, ui::WindowHandle control, std::uint32_t delay_ms) {
  ui::WindowSystem& ws = ui::System();
  ws.Show(control, false);
  ws.Invalidate(dialog);
  ws.Update(dialog);
  platform::CurrentClock().SleepMs(delay_ms);
  ws.Show(control, true);
  ws.Invalidate(dialog);
  ws.Update(dialog);
}

void FocusByStyle(ui::WindowHandle dialog, ui::WindowHandle control, std::uint8_t style) {
  ui::WindowSystem& ws = ui::System();
  switch (style) {
    case kFocusFlashCurrent:
      Flash(dialog, control, FlashDelay(3));
      ws.SetDialogCurrentControl(dialog, control);
      return;
    case kFocusFlash:
    case kFocusFlashCheck:
      Flash(dialog, control, FlashDelay(1));
      ws.SetFocus(control);
      return;
    case kFocusDoubleFlashList:
      Flash(dialog, control, FlashDelay(2));
      Flash(dialog, control, FlashDelay(2));
      ws.SetFocus(control);
      if (ws.Kind(control) == ui::ControlKind::kListBox && ws.ItemCount(control) > 0 &&
          ws.SelectedIndex(control) < 0) {
        ws.SetSelectedIndex(control, 0);
        ws.Send(dialog, ui::msg::kCommand,
                ui::MakeCommand(ws.ControlId(control), ui::notify::kSelectionChange),
                ui::HandleParam(control));
      }
      return;
    default:
      ws.SetFocus(control);
      return;
  }
}

}  // namespace

// ---- Process-wide state ----

void SetKeypadMode(int mode) {
  g_keypad_mode = mode;
}
int KeypadMode() {
  return g_keypad_mode;
}
void SetActiveDialog(ui::WindowHandle dialog) {
  g_active_dialog = dialog.value;
}
ui::WindowHandle ActiveDialog() {
  return ui::WindowHandle{g_active_dialog.load()};
}
void ActivateDialog(ui::WindowHandle dialog, int keypad_mode) {
  SetActiveDialog(dialog);
  SetKeypadMode(keypad_mode);
}
bool MouseClickFlag() {
  return g_mouse_click;
}
void ClearMouseClickFlag() {
  g_mouse_click = false;
}
void SetMainStatusWindow(ui::WindowHandle window) {
  g_main_status_window = window.value;
}
ui::WindowHandle MainStatusWindow() {
  return ui::WindowHandle{g_main_status_window.load()};
}
void SetFilterReentry() {
  g_filter_reentry = true;
}

std::uint32_t FlashDelay(int which) {
  const std::array<int, 3>& delays = TheSettings().FlashDelay;
  const int index = std::clamp(which, 1, 3) - 1;
  return static_cast<std::uint32_t>(std::max(0, delays[static_cast<std::size_t>(index)]));
}

// ---- The message filter ----

bool KeypadMessageFilter(ui::FilterContext context, ui::Message& message) {
  if (g_keypad_mode == 5) {
    return false;
  }
  if (message.id == ui::msg::kLeftButtonDown) {
    g_mouse_click = true;
  }
  const bool key_message = message.id == ui::msg::kKeyDown || message.id == ui::msg::kKeyUp;
  if (key_message && message.wparam == ui::key::kTab) {
    return true;
  }
  ui::WindowSystem& ws = ui::System();
  if (message.id == ui::msg::kMenuSelect) {
    const std::int32_t item = ui::CommandId(message.wparam);
    if (item == kMenuBarLeftSentinel || item == kMenuBarRightSentinel) {
      // The blank entries at the ends of the menu bar take the keypad out of
      // the menu: Enter closes it, and the main status window gets the
      // command as if the entry had been chosen.
      ws.Post(message.window, ui::msg::kKeyDown, ui::key::kEnter, '\r');
      ws.Post(message.window, ui::msg::kKeyUp, ui::key::kEnter, 0);
      ws.Post(MainStatusWindow(), ui::msg::kCommand, ui::MakeCommand(item), 0);
    }
    return false;
  }
  if (context != ui::FilterContext::kDialog) {
    return false;
  }
  if (g_filter_reentry) {
    g_filter_reentry = false;
    return false;
  }
  if (message.id != ui::msg::kKeyDown) {
    return false;
  }
  const std::uint64_t key = message.wparam;
  ws.Post(ActiveDialog(), kKeypadMessage, key, ui::HandleParam(message.window));
  return g_keypad_mode == 3 || key == ui::key::kLeft || key == ui::key::kRight ||
         key == ui::key::kEnter;
}

void InstallMessageFilter() {
  ui::System().SetMessageFilter(KeypadMessageFilter);
}

// ---- Navigation ----

std::int32_t Navigate(ui::WindowHandle dialog, ui::WindowHandle key_window, std::uint32_t key,
                      int navigation_index) {
  int direction = 0;
  switch (key) {
    case ui::key::kLeft:
      direction = -1;
      break;
    case ui::key::kRight:
      direction = 1;
      break;
    case ui::key::kEnter:
      direction = 0;
      break;
    default:
      PlainMessage("Invalid NextDlgItem 1");
      return 0;
  }
  const NavigationRecord* record = NavigationRecordAt(navigation_index);
  if (record == nullptr || record->count == 0) {
    return 0;
  }
  const int count =
      static_cast<int>(std::min<std::uint32_t>(record->count, kMaxNavigationControls));
  ui::WindowSystem& ws = ui::System();

  // An edit field inside a combo box stands for its combo box.
  ui::WindowHandle current = key_window;
  const ui::WindowHandle parent = ws.Parent(key_window);
  if (parent && parent != dialog && ws.IsDescendantOf(parent, dialog)) {
    current = parent;
  }
  int position = 0;
  if (current && ws.IsDescendantOf(current, dialog)) {
    const auto id = static_cast<std::uint32_t>(ws.ControlId(current));
    for (int p = 1; p <= count; ++p) {
      if (record->ids[static_cast<std::size_t>(p - 1)] == id) {
        position = p;
        break;
      }
    }
  }
  if (position == 0) {
    position = direction > 0 ? count : 2;
  }

  auto step = [&](int from) {
    int to = from + direction;
    if (to <= 0) {
      to = count;
    } else if (to > count) {
      to = 1;
    }
    return to;
  };
  position = step(position);
  ui::WindowHandle control;
  for (int extra = 0;;) {
    const std::uint32_t id = record->ids[static_cast<std::size_t>(position - 1)];
    if (id == 0) {
      PlainMessage("Can't get here");
      return 0;
    }
    control = ws.DialogItem(dialog, static_cast<std::int32_t>(id));
    if (control && ws.IsVisible(control) && ws.IsEnabled(control)) {
      break;
    }
    if (++extra > kMaxNavigationControls) {
      PlainMessage("Hit Max Dlg Items");
      return 0;
    }
    position = step(position);
  }
  FocusByStyle(dialog, control, record->styles[static_cast<std::size_t>(position - 1)]);
  return ws.ControlId(control);
}

}  // namespace calvex
