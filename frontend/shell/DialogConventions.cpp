/*
 * Wraps each dialog procedure so that an activation makes the dialog the active one and the kit
 * takes the keypad message, and runs named dialog templates modally in the layout chosen by the
 * UsingDeskTopPC setting. WithDialogConventions builds the wrapper, and RunNamedDialog finds the
 * template and runs it with that wrapper. The other functions set, read and paint single controls
 * through the window system.
 */
#include "frontend/shell/DialogConventions.h"

#include <utility>

#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/Settings.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

void Activate(const ui::Message& m, const DialogKeys& keys) {
  // kKeepKeypadMode only records the active dialog; any other mode goes through ActivateDialog
  // with that mode.
  if (keys.keypad_mode == kKeepKeypadMode) {
    SetActiveDialog(m.window);
  } else {
    ActivateDialog(m.window, keys.keypad_mode);
  }
}

// Enter presses the control that got the key, Left and Right move the focus
// by the dialog's navigation record.
void TakeKeypadMessage(const ui::Message& m, int navigation_index) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle key_window = ui::HandleFromParam(m.lparam);
  if (m.wparam == ui::key::kEnter) {
    // Enter is posted as a command carrying the id of the control that had the key, so the
    // procedure later sees it as that control's command.
    ws.Post(m.window, ui::msg::kCommand, ui::MakeCommand(ws.ControlId(key_window)), m.lparam);
  } else if ((m.wparam == ui::key::kLeft || m.wparam == ui::key::kRight) &&
             navigation_index != kNoNavigation) {
    Navigate(m.window, key_window, static_cast<std::uint32_t>(m.wparam), navigation_index);
  }
}

}  // namespace

ui::DialogProc WithDialogConventions(DialogKeys keys, ui::DialogProc proc) {
  return [keys, proc = std::move(proc)](const ui::Message& m) {
    // An activation is still passed on to the procedure below, while a keypad message the kit
    // takes returns true and never reaches it.
    if (IsActivation(m)) {
      Activate(m, keys);
    } else if (m.id == kKeypadMessage && keys.keypad_message == KeypadMessageTaker::kKit) {
      TakeKeypadMessage(m, keys.navigation_index);
      return true;
    }
    // An empty procedure answers false to every message.
    return proc ? proc(m) : false;
  };
}

std::int64_t RunNamedDialog(ui::WindowHandle owner, const char* name, DialogKeys keys,
                            ui::DialogProc proc) {
  const ui::DialogTemplate* dialog = resources::FindDialogTemplate(
      name, TheSettings().UsingDeskTopPC != 0 ? resources::Layout::kDesktop
                                              : resources::Layout::kInstrument);
  // A template missing in the chosen layout gives 0, the same as a dialog that returns 0.
  if (dialog == nullptr) {
    return 0;
  }
  return ui::System().DialogBox(owner, *dialog, WithDialogConventions(keys, std::move(proc)));
}

void SetDialogCheck(ui::WindowHandle dialog, std::int32_t control_id, bool checked) {
  ui::WindowSystem& ws = ui::System();
  ws.SetCheck(ws.DialogItem(dialog, control_id), checked ? ui::kChecked : ui::kUnchecked);
}

bool DialogChecked(ui::WindowHandle dialog, std::int32_t control_id) {
  ui::WindowSystem& ws = ui::System();
  return ws.Check(ws.DialogItem(dialog, control_id)) == ui::kChecked;
}

bool IsActivation(const ui::Message& m) {
  return m.id == ui::msg::kActivate && m.wparam != ui::kInactive;
}

void PaintPictureControl(ui::WindowHandle dialog, std::int32_t control_id, const char* name) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle picture = ws.DialogItem(dialog, control_id);
  if (!picture) {
    return;
  }
  const ui::Rect area = ws.WindowRect(picture);
  ui::Canvas canvas = ws.BeginPaint(picture);
  // Drawn from the origin at the control's own width and height, so the picture covers the whole
  // control in its own coordinates.
  canvas.Bitmap(name, ui::Rect{0, 0, area.Width(), area.Height()});
  canvas.End();
}

}  // namespace calvex
