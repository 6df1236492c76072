#include "frontend/shell/DialogTesting.h"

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

}  // namespace calvex
