#include "frontend/shell/DialogConventions.h"

#include <utility>

#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/Settings.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace ui = platform::ui;

std::int64_t RunNamedDialog(ui::WindowHandle owner, const char* name, ui::DialogProc proc) {
  const ui::DialogTemplate* dialog = resources::FindDialogTemplate(
      name, TheSettings().UsingDeskTopPC != 0 ? resources::Layout::kDesktop
                                              : resources::Layout::kInstrument);
  if (dialog == nullptr) {
    return 0;
  }
  return ui::System().DialogBox(owner, *dialog, std::move(proc));
}

bool IsActivation(const ui::Message& m) {
  return m.id == ui::msg::kActivate && m.wparam != ui::kInactive;
}

void HandleDialogKeypadMessage(const ui::Message& m, int navigation_index) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle key_window = ui::HandleFromParam(m.lparam);
  if (m.wparam == ui::key::kEnter) {
    ws.Post(m.window, ui::msg::kCommand, ui::MakeCommand(ws.ControlId(key_window)), m.lparam);
  } else if ((m.wparam == ui::key::kLeft || m.wparam == ui::key::kRight) &&
             navigation_index != kNoNavigation) {
    Navigate(m.window, key_window, static_cast<std::uint32_t>(m.wparam), navigation_index);
  }
}

}  // namespace calvex
