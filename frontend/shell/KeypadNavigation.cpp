#include "frontend/shell/KeypadNavigation.h"

namespace calvex {
namespace ui = platform::ui;

namespace {
int g_keypad_mode = 0;
ui::WindowHandle g_active_dialog;
bool g_mouse_click = false;
}  // namespace

void SetKeypadMode(int mode) { g_keypad_mode = mode; }
int KeypadMode() { return g_keypad_mode; }
void SetActiveDialog(ui::WindowHandle dialog) { g_active_dialog = dialog; }
ui::WindowHandle ActiveDialog() { return g_active_dialog; }
void ActivateDialog(ui::WindowHandle dialog, int keypad_mode) {
  SetActiveDialog(dialog);
  SetKeypadMode(keypad_mode);
}
bool MouseClickFlag() { return g_mouse_click; }
void ClearMouseClickFlag() { g_mouse_click = false; }

}  // namespace calvex
