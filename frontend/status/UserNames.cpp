/*
 * Keeps the data folder's user names file and runs the dialog that edits it. ReadUsersFile checks
 * the path and the file's existence before ReadProgramFile and ParseUserNames. WriteUsersFile
 * passes UserNamesText to ReplaceProgramFile. While the dialog is open, its list control holds the
 * working names: add and delete edit only the control and set the shared UserNameState flag. OK
 * reads the control's items back and writes them only when that flag is set.
 */
#include "frontend/status/UserNames.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "frontend/programs/ProgramText.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/EditKeypad.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// Empty when no data folder is set. ReadUsersFile then reports a missing file, WriteUsersFile a
// write error, and InstallUsersFile has nothing to do.
std::string UsersFilePath() {
  if (DataFolder().empty()) {
    return "";
  }
  return DataFolder() + "\\" + kUsersFileName;
}

// Only the missing and unreadable results show a message; OK and write errors pass silently, so
// AcceptUserNames reports a failed write itself.
void ReportUsersFile(int result) {
  if (result == kUsersMissing) {
    PlainMessage("User Name File Missing!!");
  } else if (result == kUsersUnreadable) {
    PlainMessage("Error Length, User Name File");
  }
}

// ---- USERNAME ----

struct UserNameState {
  // Set by a successful add or delete; moving the selection leaves it false.
  bool changed = false;
};

ui::WindowHandle NameList(ui::WindowHandle dialog) {
  return ui::System().DialogItem(dialog, IDC_USERNAME_LIST);
}

// Reads the control's items in display order, so the list box, not a separate vector, holds the
// dialog's copy of the names.
std::vector<std::string> ListedNames(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = NameList(dialog);
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < ws.ItemCount(list); ++i) {
    names.push_back(ws.ItemText(list, i));
  }
  return names;
}

void AddUserName(UserNameState& state, ui::WindowHandle dialog) {
  const std::string typed =
      EditKeypad(dialog, kUserNameExcludedCharacters, kUserNameTypedChars, kKeypadStartEmpty);
  if (typed.empty()) {
    return;
  }
  const std::vector<std::string> names = ListedNames(dialog);
  // The duplicate check compares exact text, so "guest" may stand beside "GUEST".
  if (std::find(names.begin(), names.end(), typed) != names.end()) {
    PlainMessage("Can't have duplicate user name!");
    return;
  }
  // The keypad was given the same limit; this rejects any longer text it returns.
  if (typed.size() > static_cast<std::size_t>(kUserNameTypedChars)) {
    PlainMessage("Error Length, User Name Max Length Error");
    return;
  }
  ui::WindowSystem& ws = ui::System();
  // Selecting the index AddItem returns marks the new name wherever the control placed it.
  const std::int32_t index = ws.AddItem(NameList(dialog), typed);
  ws.SetSelectedIndex(NameList(dialog), index);
  state.changed = true;
}

void DeleteUserName(UserNameState& state, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = NameList(dialog);
  const std::int32_t index = ws.SelectedIndex(list);
  if (index < 0) {
    return;
  }
  // Only the exact text "GUEST" is protected, whatever its position.
  if (ws.ItemText(list, index) == kGuestUser) {
    PlainMessage("Cannot delete (GUEST)");
    return;
  }
  ws.DeleteItem(list, index);
  const std::int32_t count = ws.ItemCount(list);
  // Keeps a selection after a delete: with 3 items and index 2 deleted, count is 2 and min(2, 1)
  // selects index 1; an emptied list keeps none.
  if (count > 0) {
    ws.SetSelectedIndex(list, std::min(index, count - 1));
  }
  state.changed = true;
}

void MoveUserSelection(ui::WindowHandle dialog, int step) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = NameList(dialog);
  const std::int32_t count = ws.ItemCount(list);
  if (count <= 0) {
    return;
  }
  const std::int32_t index = ws.SelectedIndex(list);
  // With nothing selected, either step selects the first item; otherwise the index is held within
  // 0 to count-1, so Up on the first item stays there.
  const std::int32_t next = index < 0 ? 0 : std::clamp(index + step, 0, count - 1);
  ws.SetSelectedIndex(list, next);
}

// OK writes the list back when it was changed; an unchanged list leaves
// the file as it is (a file that could not be read is not overwritten by
// an empty list).
void AcceptUserNames(const UserNameState& state, ui::WindowHandle dialog) {
  if (!state.changed) {
    ui::System().EndDialog(dialog, 0);
    return;
  }
  // A failed write keeps the dialog open with the edited list, so the user can try OK again or
  // cancel.
  if (WriteUsersFile(ListedNames(dialog)) != kUsersOk) {
    FileErrorMessage(UsersFilePath());
    return;
  }
  ui::System().EndDialog(dialog, 1);
}

// Returns true for each message it handles; any other message or command returns false.
bool UserNameProc(UserNameState& state, const ui::Message& m) {
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      // A read error's message appears as the dialog opens, and the list then stays empty.
      LoadUserList(NameList(m.window));
      return true;
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case IDC_USERNAME_ADD:
          AddUserName(state, m.window);
          return true;
        case IDC_USERNAME_DELETE:
          DeleteUserName(state, m.window);
          return true;
        case IDC_USERNAME_UP:
          MoveUserSelection(m.window, -1);
          return true;
        case IDC_USERNAME_DOWN:
          MoveUserSelection(m.window, 1);
          return true;
        case IDOK:
          AcceptUserNames(state, m.window);
          return true;
        case IDCANCEL:
          ui::System().EndDialog(m.window, 0);
          return true;
      }
      return false;
  }
  return false;
}

}  // namespace

// Splits on LF and drops one trailing CR, so CR LF and LF files read alike; a last line without LF
// still counts. "A\r\n\r\nBOBBY_LONG_NAME" gives "A" and "BOBBY_LONG_" (11 kept).
std::vector<std::string> ParseUserNames(std::string_view text) {
  std::vector<std::string> names;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (!line.empty()) {
      names.emplace_back(line.substr(0, kUserNameKeptChars));
    }
  }
  return names;
}

// Every name, the last included, gets CR LF; no names give an empty text.
std::string UserNamesText(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += name;
    text += "\r\n";
  }
  return text;
}

// Clears names first, so any failure hands back an empty list. With an error_code, exists does not
// throw; an error reads as missing.
int ReadUsersFile(std::vector<std::string>& names) {
  names.clear();
  const std::string path = UsersFilePath();
  if (path.empty()) {
    return kUsersMissing;
  }
  std::error_code error;
  if (!std::filesystem::exists(platform::paths::HostPath(path), error)) {
    return kUsersMissing;
  }
  std::string text;
  long size = 0;
  // Any failure of ReadProgramFile is reported as unreadable.
  if (ReadProgramFile(path, static_cast<long>(kUsersFileLimit), text, size) != kProgramOk) {
    return kUsersUnreadable;
  }
  names = ParseUserNames(text);
  return kUsersOk;
}

int WriteUsersFile(const std::vector<std::string>& names) {
  const std::string path = UsersFilePath();
  if (path.empty() || ReplaceProgramFile(path, UserNamesText(names)) != kProgramOk) {
    return kUsersWriteError;
  }
  return kUsersOk;
}

// A missing data folder returns OK: nothing is written and nothing reported.
int InstallUsersFile() {
  const std::string path = UsersFilePath();
  std::error_code error;
  if (path.empty() || std::filesystem::exists(platform::paths::HostPath(path), error)) {
    return kUsersOk;
  }
  return WriteUsersFile({kGuestUser});
}

int LoadUserList(ui::WindowHandle list) {
  ui::WindowSystem& ws = ui::System();
  ws.ClearItems(list);
  std::vector<std::string> names;
  const int result = ReadUsersFile(names);
  ReportUsersFile(result);
  for (const std::string& name : names) {
    ws.AddItem(list, name);
  }
  return result;
}

int UserNameDialog(ui::WindowHandle owner) {
  UserNameState state;
  const std::int64_t result =
      RunNamedDialog(owner, "USERNAME", {1, kNavUserName},
                     [&state](const ui::Message& m) { return UserNameProc(state, m); });
  // Any result other than 1, such as 0 from Cancel, gives 0.
  return result == 1 ? 1 : 0;
}

}  // namespace calvex
