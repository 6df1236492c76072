#include "frontend/shell/DialogTesting.h"

#include <atomic>
#include <utility>

#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace ui = platform::ui;

ui::WindowHandle OpenTestMainWindow(const std::string& caption) {
  ui::WindowSystem& ws = ui::System();
  constexpr const char* kClass = "CALVEXTESTMAIN";
  if (!ws.IsClassRegistered(kClass)) {
    ws.RegisterClass(kClass, [&ws](const ui::Message& m) { return ws.DefaultProc(m); });
  }
  ui::WindowParams params;
  params.class_name = kClass;
  params.caption = caption;
  params.rect = ui::Rect{0, 0, 640, 480};
  const ui::WindowHandle main = ws.CreateWindow(params);
  SetMainWindow(main);
  SetUpNavigationRecords();
  InstallMessageFilter();
  return main;
}

ui::WindowHandle OpenTestMenuStandIn(std::int32_t command,
                                     std::function<void(const ui::Message&)> on_command) {
  ui::WindowSystem& ws = ui::System();
  // A class of its own for each stand-in, so that each keeps its command.
  static std::atomic<int> made{0};
  const std::string class_name = "CALVEXTESTMENU" + std::to_string(made++);
  ws.RegisterClass(
      class_name,
      [&ws, command, on_command = std::move(on_command)](const ui::Message& m) -> std::int64_t {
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
