/*
 * Shows the description of an error code in modal dialogs. ShowErrorDescription runs the named
 * dialog with ErrorMessageProc bound to the code. On init that procedure centres the dialog,
 * captions it with the code and fills it from the description file. Its corrective-action button
 * runs a second dialog whose procedure fills its text from the corrective-action file.
 * ErrorTextFile reads each file from the errors folder and gives an empty text when it cannot.
 */
#include "frontend/logs/ErrorDescription.h"

#include <cstdio>
#include <fstream>

#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// "ERR012.txt" for "ERR" and 12.
std::string CodeFileName(const char* prefix, int code) {
  char name[32];
  // %03d pads to at least three digits, so 12 gives "ERR012.txt" while 1000 gives "ERR1000.txt".
  std::snprintf(name, sizeof name, "%s%03d.txt", prefix, code);
  return name;
}

// code: the error code the description is about.
bool CorrectiveActionProc(int code, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      ws.SetDialogItemText(m.window, IDC_CORRECTIVE_ACTION_TEXT,
                           ErrorTextFile(CorrectiveActionFileName(code)));
      return true;
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case IDOK:
        case IDCANCEL:
          // OK and Cancel both close the dialog with result 0; any other command reports false as
          // not handled here.
          ws.EndDialog(m.window, 0);
          return true;
      }
      return false;
  }
  return false;
}

bool ErrorMessageProc(int code, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      ws.SetCaption(m.window, "Error Message " + std::to_string(code));
      ws.SetDialogItemText(m.window, IDC_ERRORMESSAGE_TEXT,
                           ErrorTextFile(DescriptionFileName(code)));
      return true;
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case IDC_ERRORMESSAGE_CORRECTIVE_ACTION:
          // The lambda copies code, so the nested corrective-action dialog reads the ACT file of
          // the same code as this one.
          RunNamedDialog(
              m.window, "CORRECTIVE_ACTION", {1, kNoNavigation},
              [code](const ui::Message& action) { return CorrectiveActionProc(code, action); });
          return true;
        case IDOK:
        case IDCANCEL:
          ws.EndDialog(m.window, 0);
          return true;
      }
      return false;
  }
  return false;
}

}  // namespace

std::string DescriptionFileName(int code) {
  return CodeFileName("ERR", code);
}

std::string CorrectiveActionFileName(int code) {
  return CodeFileName("ACT", code);
}

std::string ErrorTextFile(std::string_view name, std::string_view errors_folder) {
  std::string folder(errors_folder.empty() ? std::string_view(ErrorTextFolder()) : errors_folder);
  // Trailing separators are dropped so "C:\X\" and "C:\X" give the same path; a folder made only
  // of separators ends up empty and gives "".
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
    folder.pop_back();
  }
  if (folder.empty() || name.empty()) {
    return {};
  }
  std::ifstream in(platform::paths::HostPath(folder + "\\" + std::string(name)), std::ios::binary);
  if (!in) {
    return {};
  }
  // The buffer starts at the limit and is shrunk to gcount. A 100-byte file yields 100 bytes and a
  // 40000-byte one its first 32000; a read that stops at end of file still reports what it got.
  std::string text(kDescriptionLimitBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  const std::streamsize got = in.gcount();
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

void ShowErrorDescription(ui::WindowHandle owner, int code) {
  RunNamedDialog(owner, "ERRORMESSAGE", {1, kNavErrorMessage},
                 [code](const ui::Message& m) { return ErrorMessageProc(code, m); });
}

}  // namespace calvex
