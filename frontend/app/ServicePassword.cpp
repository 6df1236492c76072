// The service password dialog ("SERVICE_PASSWORD"): the right password
// opens the service menus, and two wrong ones in a run close the dialog.
// The count of wrong tries is this dialog's own, kept for the whole run.

#include <cstdint>
#include <string>

#include "frontend/app/FrameWindow.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/EditKeypad.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// Wrong service passwords given in this run; they count for the whole run,
// however often the dialog is opened.
int& PasswordFailures() {
  static int failures = 0;
  return failures;
}

void EnableServiceEntries(const ServiceMenuEntries& entries) {
  ui::WindowSystem& ws = ui::System();
  for (const std::int32_t entry : entries.entries) {
    ws.EnableMenuItem(entries.menu_window, entry, true);
  }
  if (entries.remote_entry != 0 && TheSettings().UsingDeskTopPC == 0) {
    ws.EnableMenuItem(entries.menu_window, entries.remote_entry, true);
  }
}

void TypeServicePassword(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle field = ws.DialogItem(dialog, IDC_SERVICE_PASSWORD_PASSWORD);
  if (TheSettings().KeyBoard != 0) {
    ws.SetFocus(field);  // a keyboard types into the field itself
    return;
  }
  const std::string typed = EditKeypad(dialog, "", kServicePasswordChars, kKeypadStartEmpty);
  ws.SetCaption(field, typed.substr(0, kServicePasswordChars));
}

// entries: what the right password enables.
void CheckServicePassword(const ServiceMenuEntries& entries, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  Settings& settings = TheSettings();
  const std::string typed = ws.DialogItemText(dialog, IDC_SERVICE_PASSWORD_PASSWORD);
  if (typed == settings.SetPassword) {
    EnableServiceEntries(entries);
    settings.ServiceMenus = 1;
    ws.EndDialog(dialog, 1);
    return;
  }
  PlainMessage("Invalid Password!!!");
  if (++PasswordFailures() >= kServicePasswordTries) {
    settings.ServiceMenus = 0;
    ws.EndDialog(dialog, 0);
    return;
  }
  ws.SetDialogItemText(dialog, IDC_SERVICE_PASSWORD_PASSWORD, "");
  ws.SetFocus(ws.DialogItem(dialog, IDC_SERVICE_PASSWORD_PASSWORD));
}

bool ServicePasswordProc(const ServiceMenuEntries& entries, const ui::Message& message) {
  ui::WindowSystem& ws = ui::System();
  switch (message.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(message.window);
      ws.SetTextLimit(ws.DialogItem(message.window, IDC_SERVICE_PASSWORD_PASSWORD),
                      kServicePasswordChars);
      return true;
    case ui::msg::kCommand:
      switch (ui::CommandId(message.wparam)) {
        case IDC_SERVICE_PASSWORD_EDIT:
          TypeServicePassword(message.window);
          return true;
        case IDOK:
          CheckServicePassword(entries, message.window);
          return true;
        case IDCANCEL:
          TheSettings().ServiceMenus = 0;
          ws.EndDialog(message.window, 0);
          return true;
      }
      return false;
  }
  return false;
}

}  // namespace

int RunServicePassword(ui::WindowHandle owner, const ServiceMenuEntries& entries) {
  const std::int64_t result =
      RunNamedDialog(owner, "SERVICE_PASSWORD", {1, kNavServicePassword},
                     [&entries](const ui::Message& m) { return ServicePasswordProc(entries, m); });
  return result == 1 ? 1 : 0;
}

int ServicePasswordFailures() {
  return PasswordFailures();
}

void ResetServicePasswordTries() {
  PasswordFailures() = 0;
}

}  // namespace calvex
