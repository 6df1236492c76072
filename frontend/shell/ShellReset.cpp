#include "frontend/shell/ShellReset.h"

#include "frontend/shell/Folders.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"

namespace calvex {

void ResetShellFloor() {
  ResetSettings();
  ResetFolders();
  ClearQuitFlag();
  // Handles of windows that are gone: a later window system may give the
  // same handle to a window that is none of these.
  for (int i = 0; i < kModelessWindowCount; ++i) {
    ClearModelessWindow(static_cast<ModelessWindow>(i));
  }
  SetMainWindow(platform::ui::WindowHandle{});
  SetMainStatusWindow(platform::ui::WindowHandle{});
  SetActiveDialog(platform::ui::WindowHandle{});
  SetKeypadMode(0);
  ClearMouseClickFlag();
  SetNavigationAllocationLimit(-1);
}

}  // namespace calvex
