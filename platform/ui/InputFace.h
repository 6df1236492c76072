#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ui/Types.h"
#include "platform/ui/WindowSystem.h"

namespace platform::ui {

// What a user does, turned into messages on the thread that owns the window
// acted on. Thread-safe; the presenter and the test driver use it. Every
// action returns false, and does nothing, when its window is stale, hidden
// or disabled (a window under a modal dialog is disabled), or the entry or
// item does not exist. An empty target for keys and typing means the window
// that has the focus on the thread of the foreground window.
class InputFace {
 public:
  explicit InputFace(WindowSystem& system) : system_(system) {}

  // A left press and release in the middle of the window: a button is
  // clicked, a check box or radio button toggled.
  bool Click(WindowHandle window);
  bool Toggle(WindowHandle window) { return Click(window); }
  // A press and release at a point of window (its own coordinates); they go
  // to the deepest shown, enabled child under the point.
  bool MouseClick(WindowHandle window, Point point);
  bool MouseDown(WindowHandle window, Point point);
  bool MouseUp(WindowHandle window, Point point);
  // A key press (with the character it types, 0 for none) and release.
  bool KeyDown(WindowHandle target, std::uint32_t key_code, char character = 0);
  bool KeyUp(WindowHandle target, std::uint32_t key_code);
  bool PressKey(WindowHandle target, std::uint32_t key_code, char character = 0);
  // Each character as a key press and release.
  bool TypeText(WindowHandle target, std::string_view text);
  // Selects an item of a list or combo box as a user would, with the
  // parent told; a double click also reports the double click.
  bool SelectItem(WindowHandle list, std::int32_t index, bool double_click = false);
  // Highlights a menu entry of a window's menu (kMenuSelect), and chooses
  // it (then kCommand with the entry's id).
  bool HighlightMenuItem(WindowHandle window, std::int32_t item_id);
  bool ChooseMenuItem(WindowHandle window, std::int32_t item_id);
  // The close box of a top-level window.
  bool Close(WindowHandle window);

 private:
  bool PostMouse(WindowHandle window, Point point, bool down, bool up);
  bool PostKey(WindowHandle target, std::uint32_t key_code, char character, bool down, bool up);
  bool PostMenu(WindowHandle window, std::int32_t item_id, bool choose);

  WindowSystem& system_;
};

}  // namespace platform::ui
