#include "frontend/shell/WindowPlacement.h"

#include "frontend/shell/KeypadNavigation.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

ui::WindowHandle g_main_window;

// Moves a window so that its screen rectangle becomes target; a child
// window's rectangle is kept relative to its parent.
int MoveToScreen(ui::WindowHandle window, const ui::Rect& target) {
  ui::WindowSystem& ws = ui::System();
  ui::Rect rect = target;
  if (const ui::WindowHandle parent = ws.Parent(window)) {
    const ui::Rect origin = ws.ScreenRect(parent);
    rect = {target.left - origin.left, target.top - origin.top, target.right - origin.left,
            target.bottom - origin.top};
  }
  return ws.MoveWindow(window, rect) ? 0 : 9999;
}

// The placed rectangle moved, at its size, as little as it takes to lie on
// the screen: a dialog wider than the main window, or centred on a main
// window at the desktop's edge, would otherwise hang off it, its captions
// and buttons out of reach. One larger than the screen keeps its top left
// corner on it.
ui::Rect OnScreen(const ui::Rect& rect) {
  const ui::Rect screen = ui::System().Screen();
  const auto shift = [](std::int32_t low, std::int32_t size, std::int32_t area_low,
                        std::int32_t area_high) {
    if (low + size > area_high) {
      low = area_high - size;
    }
    return low < area_low ? area_low : low;
  };
  const std::int32_t left = shift(rect.left, rect.Width(), screen.left, screen.right);
  const std::int32_t top = shift(rect.top, rect.Height(), screen.top, screen.bottom);
  return {left, top, left + rect.Width(), top + rect.Height()};
}

// MoveToScreen, kept on the screen.
int PlaceOnScreen(ui::WindowHandle window, const ui::Rect& target) {
  return MoveToScreen(window, OnScreen(target));
}

// What windows placed "on the main window" are placed on: the main window
// while the user can see it whole. On a desktop PC the frame stands out of
// sight at (1000, 1000) and the main status window, which the user works in,
// stands in for it; a window placed on that far frame would only be pushed
// into the screen's corner, away from where the user looks.
ui::Rect PlacementArea(ui::WindowHandle placed) {
  ui::WindowSystem& ws = ui::System();
  const ui::Rect main = MainWindowRect();
  const ui::Rect screen = ws.Screen();
  const bool main_seen = main.left >= screen.left && main.top >= screen.top &&
                         main.right <= screen.right && main.bottom <= screen.bottom;
  const ui::WindowHandle main_status = MainStatusWindow();
  if (main_seen || !main_status || main_status == placed || !ws.IsWindow(main_status)) {
    return main;
  }
  return ws.ScreenRect(main_status);
}

ui::Rect CentredIn(const ui::Rect& area, std::int32_t width, std::int32_t height) {
  const std::int32_t left = area.left + (area.Width() - width) / 2;
  const std::int32_t top = area.top + (area.Height() - height) / 2;
  return {left, top, left + width, top + height};
}

}  // namespace

void SetMainWindow(ui::WindowHandle window) {
  g_main_window = window;
}
ui::WindowHandle MainWindow() {
  return g_main_window;
}

ui::Rect MainWindowRect() {
  ui::WindowSystem& ws = ui::System();
  if (ws.IsWindow(g_main_window)) {
    return ws.ScreenRect(g_main_window);
  }
  return ws.Screen();
}

int CoverMainWindow(ui::WindowHandle window) {
  return LayOverMainWindow(window, 0, 10);
}

int LayOverMainWindow(ui::WindowHandle window, std::int32_t extra_width,
                      std::int32_t extra_height) {
  if (!ui::System().IsWindow(window)) {
    return 9999;
  }
  const ui::Rect main = PlacementArea(window);
  return PlaceOnScreen(window,
                       {main.left, main.top, main.right + extra_width, main.bottom + extra_height});
}

int CentreOnMainWindow(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  if (!ws.IsWindow(window)) {
    return 9999;
  }
  const ui::Rect now = ws.ScreenRect(window);
  return PlaceOnScreen(window, CentredIn(PlacementArea(window), now.Width(), now.Height()));
}

int CentreOverMainStatusWindow(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle main_status = MainStatusWindow();
  if (!main_status || !ws.IsWindow(main_status)) {
    return CentreOnMainWindow(window);
  }
  if (!ws.IsWindow(window)) {
    return 9999;
  }
  const ui::Rect now = ws.ScreenRect(window);
  return PlaceOnScreen(window, CentredIn(ws.ScreenRect(main_status), now.Width(), now.Height()));
}

int CentreNearBottomOfMainWindow(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  if (!ws.IsWindow(window)) {
    return 9999;
  }
  const ui::Rect now = ws.ScreenRect(window);
  const ui::Rect main = PlacementArea(window);
  const std::int32_t left = main.left + (main.Width() - now.Width()) / 2;
  const std::int32_t bottom = main.bottom - 10;
  return PlaceOnScreen(window, {left, bottom - now.Height(), left + now.Width(), bottom});
}

int CentreOnDesktop(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  if (!ws.IsWindow(window)) {
    return 9999;
  }
  const ui::Rect now = ws.ScreenRect(window);
  return PlaceOnScreen(window, CentredIn(ws.Screen(), now.Width(), now.Height()));
}

int MoveOutOfSight(ui::WindowHandle window, OutOfSight way) {
  ui::WindowSystem& ws = ui::System();
  if (!ws.IsWindow(window)) {
    return 9999;
  }
  const ui::Rect main = MainWindowRect();
  ui::Rect rect = ws.ScreenRect(window);
  if (way != OutOfSight::kRight) {
    const std::int32_t by = main.Height() + 1000;
    rect.top += by;
    rect.bottom += by;
  }
  if (way != OutOfSight::kDown) {
    const std::int32_t by = main.Width() + 1000;
    rect.left += by;
    rect.right += by;
  }
  return MoveToScreen(window, rect);
}

int PutPointerOnControl(ui::WindowHandle control) {
  ui::WindowSystem& ws = ui::System();
  if (!ws.IsWindow(control)) {
    return 9999;
  }
  const ui::Rect rect = ws.ScreenRect(control);
  ws.SetPointer({rect.left + rect.Width() / 2, rect.top + rect.Height() / 6});
  return 0;
}

}  // namespace calvex
