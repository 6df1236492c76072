/*
 * Builds the windows that dialog tests run under. OpenTestMainWindow registers the shared test
 * class once, makes a main window of it and performs the setup start-up performs: it records the
 * window as main, fills the navigation records and installs the message filter.
 * PlaceTestMainWindow then moves that window by layout and creates a "Main Status" window of the
 * same class, so it must follow OpenTestMainWindow, which registers the class. OpenTestMenuStandIn
 * is independent: each call registers a fresh class whose procedure runs the callback for one
 * command id.
 */
#include "frontend/shell/DialogTesting.h"

#include <atomic>
#include <utility>

#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace ui = platform::ui;

namespace {
constexpr const char* kTestMainClass = "CALVEXTESTMAIN";
}  // namespace

ui::WindowHandle OpenTestMainWindow(const std::string& caption) {
  ui::WindowSystem& ws = ui::System();
  // Registration is skipped once done, so repeated calls in one process reuse the class.
  if (!ws.IsClassRegistered(kTestMainClass)) {
    ws.RegisterClass(kTestMainClass, [&ws](const ui::Message& m) { return ws.DefaultProc(m); });
  }
  ui::WindowParams params;
  params.class_name = kTestMainClass;
  params.caption = caption;
  params.rect = ui::Rect{0, 0, 640, 480};
  const ui::WindowHandle main = ws.CreateWindow(params);
  SetMainWindow(main);
  SetUpNavigationRecords();
  InstallMessageFilter();
  return main;
}

void PlaceTestMainWindow(ui::WindowHandle main, const ScreenLayout& layout) {
  ui::WindowSystem& ws = ui::System();
  // The frame's size, and the main status window's that covers it.
  constexpr int kWidth = 510;
  constexpr int kHeight = 475;
  const bool desktop = layout.using_desktop_pc != 0;
  // The desktop origin of 1000 puts the frame out of sight; the instrument uses the screen's
  // corner.
  const int origin = desktop ? 1000 : 0;
  ws.MoveWindow(main, {origin, origin, origin + kWidth, origin + kHeight});
  ui::WindowParams params;
  params.class_name = kTestMainClass;
  params.caption = "Main Status";
  // The status window is 10 units taller than the frame it covers.
  params.rect = ui::Rect{0, 0, kWidth, kHeight + 10};
  const ui::WindowHandle main_status = ws.CreateWindow(params);
  CoverMainWindow(main_status);
  if (desktop) {
    // Centring runs after covering, so on a desktop the centred position wins.
    CentreOnDesktop(main_status);
  }
  SetMainStatusWindow(main_status);
}

ui::WindowHandle OpenTestMenuStandIn(std::int32_t command,
                                     std::function<void(const ui::Message&)> on_command) {
  ui::WindowSystem& ws = ui::System();
  // A class of its own for each stand-in, so that each keeps its command.
  static std::atomic<int> made{0};
  // The counter makes each name new (CALVEXTESTMENU0, CALVEXTESTMENU1, ...), so every registration
  // is a separate class and keeps its own captured command and callback.
  const std::string class_name = "CALVEXTESTMENU" + std::to_string(made++);
  ws.RegisterClass(
      class_name,
      [&ws, command, on_command = std::move(on_command)](const ui::Message& m) -> std::int64_t {
        // Only a command message with this exact id runs the callback; every other message, and
        // every other command id, falls to the default procedure.
        if (m.id == ui::msg::kCommand && ui::CommandId(m.wparam) == command) {
          on_command(m);
          return 0;
        }
        return ws.DefaultProc(m);
      });
  ui::WindowParams params;
  params.class_name = class_name;
  params.style = 0;
  return ws.CreateWindow(params);
}

}  // namespace calvex
