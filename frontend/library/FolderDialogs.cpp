/*
 * Runs the library's four modal folder dialogs: the folder password check, the password change,
 * new folder creation, and the folder picker for deleting or re-protecting a folder. Each public
 * function builds a small state struct on its own frame and passes RunNamedDialog a lambda that
 * forwards every message, with that state, to the matching Proc. It reads its results out of the
 * state after the dialog ends. The Procs act only on the init and command messages. Their handlers
 * write into the state and end the dialog with 1 on success or 0 otherwise, and every public
 * function reports any result other than 1 as 0. The picker nests the others: New Folder opens
 * NewFolderDialog, and password mode opens ChangePasswordDialog and writes its result with
 * WriteFolderPassword.
 */
#include "frontend/library/FolderDialogs.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/EditKeypad.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// Types a password on the keypad into a masked field of the dialog.
void TypePassword(ui::WindowHandle dialog, std::int32_t field) {
  // The keypad opens empty, so typing again replaces the field rather than extending it. The
  // result is cut to kFolderPasswordChars, the same limit the masked fields are given at init.
  const std::string typed = EditKeypad(dialog, kPasswordExcludedCharacters,
                                       static_cast<int>(kFolderPasswordChars), kKeypadStartEmpty);
  ui::System().SetDialogItemText(dialog, field, typed.substr(0, kFolderPasswordChars));
}

// ---- FOLDER_PASSWORD ----

struct PasswordCheckState {
  // The exact text the typed password must equal; an empty one is matched only by an empty field.
  std::string password;
  // Caption for the side label, built by SideLabel before the dialog opens.
  std::string label;
};

// kTheFolder names the folder, so "PCR1" gives "Folder PCR1". kToFolder and any other value give
// "To Folder". folder_name is read only for kTheFolder.
std::string SideLabel(FolderSide side, std::string_view folder_name) {
  switch (side) {
    case FolderSide::kFromFolder:
      return "From Folder";
    case FolderSide::kTheFolder:
      return "Folder " + std::string(folder_name);
    default:
      return "To Folder";
  }
}

// Focus starts on the EDIT button. OK compares whole strings, so "AB" against "AB 12" fails. A
// wrong password is reported and then ends the dialog with 0, so there is no second try. Cancel
// gives 0 with no message.
bool FolderPasswordProc(const PasswordCheckState& state, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      ws.SetDialogItemText(m.window, IDC_FOLDER_PASSWORD_SIDE, state.label);
      ws.SetTextLimit(ws.DialogItem(m.window, IDC_FOLDER_PASSWORD_TEXT),
                      static_cast<std::int32_t>(kFolderPasswordChars));
      ws.SetDialogCurrentControl(m.window, ws.DialogItem(m.window, IDC_FOLDER_PASSWORD_EDIT));
      return false;
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case IDC_FOLDER_PASSWORD_EDIT:
          TypePassword(m.window, IDC_FOLDER_PASSWORD_TEXT);
          return true;
        case IDOK:
          if (ws.DialogItemText(m.window, IDC_FOLDER_PASSWORD_TEXT) == state.password) {
            ws.EndDialog(m.window, 1);
          } else {
            PlainMessage("Invalid Password!!!");
            ws.EndDialog(m.window, 0);
          }
          return true;
        case IDCANCEL:
          ws.EndDialog(m.window, 0);
          return true;
      }
      return false;
  }
  return false;
}

// ---- FOLDER_CHANGE_PASSWORD ----

struct ChangePasswordState {
  std::optional<std::string> old_password;  // asked only when set
  // Filled only when OK passes both checks; ChangePasswordDialog moves it out afterwards.
  std::string new_password;
};

// Checks run in order: first the old password, only when one is held, then New against Confirm. A
// failure shows its message and returns without ending the dialog, so the user can retype. Two
// empty fields count as matching, so OK with nothing typed ends with an empty new password.
void AcceptChangePassword(ChangePasswordState& state, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  if (state.old_password &&
      ws.DialogItemText(dialog, IDC_FOLDER_CHANGE_PASSWORD_OLD) != *state.old_password) {
    PlainMessage("Invalid Old Password!!!");
    return;
  }
  const std::string typed = ws.DialogItemText(dialog, IDC_FOLDER_CHANGE_PASSWORD_NEW);
  if (typed != ws.DialogItemText(dialog, IDC_FOLDER_CHANGE_PASSWORD_CONFIRM)) {
    PlainMessage("New and Confirm Passwords do not Match!!!");
    return;
  }
  state.new_password = typed;
  ws.EndDialog(dialog, 1);
}

bool ChangePasswordProc(ChangePasswordState& state, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog: {
      CentreOnMainWindow(m.window);
      // All three masked fields share kFolderPasswordChars, the same cut TypePassword applies.
      for (const std::int32_t field :
           {IDC_FOLDER_CHANGE_PASSWORD_OLD, IDC_FOLDER_CHANGE_PASSWORD_NEW,
            IDC_FOLDER_CHANGE_PASSWORD_CONFIRM}) {
        ws.SetTextLimit(ws.DialogItem(m.window, field),
                        static_cast<std::int32_t>(kFolderPasswordChars));
      }
      // With no current password, the Old label, field and EDIT button are hidden together. Focus
      // then starts on the New EDIT button instead of the Old one.
      const bool ask_old = state.old_password.has_value();
      for (const std::int32_t id :
           {IDC_FOLDER_CHANGE_PASSWORD_OLD_LABEL, IDC_FOLDER_CHANGE_PASSWORD_OLD,
            IDC_FOLDER_CHANGE_PASSWORD_EDIT_OLD}) {
        ws.Show(ws.DialogItem(m.window, id), ask_old);
      }
      ws.SetDialogCurrentControl(
          m.window, ws.DialogItem(m.window, ask_old ? IDC_FOLDER_CHANGE_PASSWORD_EDIT_OLD
                                                    : IDC_FOLDER_CHANGE_PASSWORD_EDIT_NEW));
      return false;
    }
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case IDC_FOLDER_CHANGE_PASSWORD_EDIT_OLD:
          TypePassword(m.window, IDC_FOLDER_CHANGE_PASSWORD_OLD);
          return true;
        case IDC_FOLDER_CHANGE_PASSWORD_EDIT_NEW:
          TypePassword(m.window, IDC_FOLDER_CHANGE_PASSWORD_NEW);
          return true;
        case IDC_FOLDER_CHANGE_PASSWORD_EDIT_CONFIRM:
          TypePassword(m.window, IDC_FOLDER_CHANGE_PASSWORD_CONFIRM);
          return true;
        case IDOK:
          AcceptChangePassword(state, m.window);
          return true;
        case IDCANCEL:
          ws.EndDialog(m.window, 0);
          return true;
      }
      return false;
  }
  return false;
}

// ---- NEWFOLDER ----

struct NewFolderState {
  // Folder in which CreateLibraryFolder makes the new one.
  std::string parent_path;
  std::string password;  // set through "Edit Password"
  // The created name. NewFolderDialog hands it back only when the dialog ends with 1.
  std::string created;
};

// Keeps the check box and the password row in step. The box is set here rather than by the click
// itself, which is what lets the click handler toggle both.
void ShowPasswordRow(ui::WindowHandle dialog, bool shown) {
  ui::WindowSystem& ws = ui::System();
  ws.SetCheck(ws.DialogItem(dialog, IDC_NEWFOLDER_HAS_PASSWORD), shown ? 1 : 0);
  ws.Show(ws.DialogItem(dialog, IDC_NEWFOLDER_PASSWORD), shown);
  ws.Show(ws.DialogItem(dialog, IDC_NEWFOLDER_EDIT_PASSWORD), shown);
}

// Asks for a password with no Old field. On Cancel, the earlier password and field text stay. The
// password stays in state even if the box is unchecked later; AcceptNewFolder decides whether to
// write it.
void EditNewFolderPassword(NewFolderState& state, ui::WindowHandle dialog) {
  std::string password;
  if (ChangePasswordDialog(dialog, std::nullopt, password) == 1) {
    state.password = password;
    ui::System().SetDialogItemText(dialog, IDC_NEWFOLDER_PASSWORD, password);
  }
}

// Makes the folder first and writes its password file second. A write failure therefore leaves an
// unprotected folder and a message, but still ends the dialog with 1. A refused creation returns
// with the dialog open. Nothing is written when the box is unchecked or no password was set.
void AcceptNewFolder(NewFolderState& state, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const std::string name = ws.DialogItemText(dialog, IDC_NEWFOLDER_NAME);
  if (name.empty()) {
    // Nothing to create yet: the name is typed first.
    ws.SetDialogCurrentControl(dialog, ws.DialogItem(dialog, IDC_NEWFOLDER_EDIT_NAME));
    return;
  }
  if (CreateLibraryFolder(state.parent_path, name) != kFolderDone) {
    return;
  }
  const bool protect = ws.Check(ws.DialogItem(dialog, IDC_NEWFOLDER_HAS_PASSWORD)) != 0;
  if (protect && !state.password.empty() && WriteFolderPassword(name, state.password) != 0) {
    // The folder exists but is not protected: the user must know.
    PlainMessage("Password File Error!!");
  }
  state.created = name;
  ws.EndDialog(dialog, 1);
}

bool NewFolderProc(NewFolderState& state, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      ws.SetTextLimit(ws.DialogItem(m.window, IDC_NEWFOLDER_NAME),
                      static_cast<std::int32_t>(kLibraryNameChars));
      // The password row starts hidden and the box unchecked.
      ShowPasswordRow(m.window, false);
      ws.SetDialogCurrentControl(m.window, ws.DialogItem(m.window, IDC_NEWFOLDER_EDIT_NAME));
      return false;
    case ui::msg::kCommand:
      // Edit fields tell of their changes with the same message; only a
      // click (or Enter on the keypad) acts.
      if (ui::CommandCode(m.wparam) != ui::notify::kClicked) {
        return false;
      }
      switch (ui::CommandId(m.wparam)) {
        case IDC_NEWFOLDER_NAME:  // Enter on the name field: type it
        case IDC_NEWFOLDER_EDIT_NAME: {
          // The keypad opens on the current name so it can be edited. The result is cut to
          // kLibraryNameChars, the field's own limit.
          const std::string typed =
              EditKeypad(m.window, kNameExcludedCharacters, static_cast<int>(kLibraryNameChars),
                         kKeypadStartWithText, ws.DialogItemText(m.window, IDC_NEWFOLDER_NAME));
          ws.SetDialogItemText(m.window, IDC_NEWFOLDER_NAME, typed.substr(0, kLibraryNameChars));
          return true;
        }
        case IDC_NEWFOLDER_HAS_PASSWORD:
          // The box is read before any change. 0 means it was off, so the row is shown and the box
          // checked; otherwise both are cleared.
          ShowPasswordRow(m.window,
                          ws.Check(ws.DialogItem(m.window, IDC_NEWFOLDER_HAS_PASSWORD)) == 0);
          return true;
        case IDC_NEWFOLDER_EDIT_PASSWORD:
          EditNewFolderPassword(state, m.window);
          return true;
        case IDOK:
          AcceptNewFolder(state, m.window);
          return true;
        case IDCANCEL:
          ws.EndDialog(m.window, 0);
          return true;
      }
      return false;
  }
  return false;
}

// ---- SELECTFOLDER ----

struct SelectFolderState {
  // Delete mode deletes and stays open; password mode changes one password and then closes.
  SelectFolderMode mode = SelectFolderMode::kDelete;
  // Empty keeps the dialog's own caption.
  std::string caption;
  // Set after any delete or password change, so Exit or Cancel ends with 1 even though the dialog
  // stayed open after the action.
  bool done = false;
};

ui::WindowHandle FolderList(ui::WindowHandle dialog) {
  return ui::System().DialogItem(dialog, IDC_SELECTFOLDER_FOLDER_LIST);
}

// Rebuilds the list from empty. The main folder entry always sits at index 0, where Up Folder
// moves the selection and where ChosenEntry reads kMain. One entry per sub-folder follows it.
void FillFolderList(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = FolderList(dialog);
  ws.ClearItems(list);
  ws.AddItem(list, std::string(kMainFolderEntry));
  for (const std::string& name : ListSubFolders()) {
    ws.AddItem(list, FolderListEntry(name));
  }
}

// The chosen entry: false when nothing is chosen.
bool ChosenEntry(ui::WindowHandle dialog, FolderEntryKind& kind, std::string& folder) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = FolderList(dialog);
  const std::int32_t index = ws.SelectedIndex(list);
  if (index < 0) {
    return false;
  }
  // kind is written only when something is selected. An entry that parses as neither the main
  // folder nor a sub-folder counts as no choice.
  kind = ParseFolderListEntry(ws.ItemText(list, index), folder);
  return kind == FolderEntryKind::kMain || kind == FolderEntryKind::kSubFolder;
}

// Refusals come in this order: no selection, the main folder, a wrong or cancelled password, then
// No to the question. Only a successful delete marks the state done and refills the list. The
// dialog stays open for further deletes.
void DeleteChosenFolder(SelectFolderState& state, ui::WindowHandle dialog) {
  FolderEntryKind kind = FolderEntryKind::kNone;
  std::string folder;
  if (!ChosenEntry(dialog, kind, folder)) {
    PlainMessage("Please Select a Folder to Delete");
    return;
  }
  if (kind == FolderEntryKind::kMain) {
    PlainMessage("Cannot Delete \"MAIN\" Folder");
    return;
  }
  // Asks for the folder's own password, labelled "Folder <name>".
  if (CheckFolderNamePassword(dialog, folder, FolderSide::kTheFolder) != 1) {
    return;
  }
  if (QuestionMessage("Are You Sure You Want to Delete " + folder + "?") != IDYES) {
    return;
  }
  if (DeleteLibraryFolder(folder) == kFolderDone) {
    state.done = true;
    FillFolderList(dialog);
  }
}

// Old is asked for only when a password was read and the override is off. With no password file,
// or with the override on, the change dialog opens without the Old field. A successful write
// closes the picker with 1; any refusal or failed write leaves it open.
void ChangeChosenPassword(SelectFolderState& state, ui::WindowHandle dialog) {
  FolderEntryKind kind = FolderEntryKind::kNone;
  std::string folder;
  if (!ChosenEntry(dialog, kind, folder)) {
    PlainMessage("Please Select a Folder");
    return;
  }
  if (kind == FolderEntryKind::kMain) {
    PlainMessage("No password for MAIN folder!!");
    return;
  }
  std::string current;
  const int read = ReadFolderPassword(folder, current);
  if (read == kPasswordFileError) {
    PlainMessage("Password File Error!!");
    return;
  }
  std::optional<std::string> old_password;
  if (read == kPasswordRead && !FolderPasswordOverride()) {
    old_password = current;
  }
  std::string password;
  if (ChangePasswordDialog(dialog, old_password, password) != 1) {
    return;
  }
  // An empty password takes the protection away; any other protects the
  // folder, whether it had a password before or not.
  if (WriteFolderPassword(folder, password) != 0) {
    PlainMessage("Password File Error!!");
    return;
  }
  state.done = true;
  ui::System().EndDialog(dialog, 1);
}

void ChooseFolder(SelectFolderState& state, ui::WindowHandle dialog) {
  if (state.mode == SelectFolderMode::kDelete) {
    DeleteChosenFolder(state, dialog);
  } else {
    ChangeChosenPassword(state, dialog);
  }
}

void InitSelectFolder(const SelectFolderState& state, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  CentreOnMainWindow(dialog);
  const bool deleting = state.mode == SelectFolderMode::kDelete;
  if (!state.caption.empty()) {
    ws.SetCaption(dialog, state.caption);
  }
  // Only delete mode relabels the dialog. Password mode keeps the dialog's labels and shows the
  // Edit Password button instead.
  if (deleting) {
    ws.SetDialogItemText(dialog, IDOK, "Delete");
    ws.SetDialogItemText(dialog, IDCANCEL, "Exit");
    ws.SetDialogItemText(dialog, IDC_SELECTFOLDER_HEADING, "Select Folder To Delete:");
  }
  ws.Show(ws.DialogItem(dialog, IDC_SELECTFOLDER_EDIT_PASSWORD), !deleting);
  FillFolderList(dialog);
  ws.SetDialogCurrentControl(dialog, FolderList(dialog));
}

bool SelectFolderProc(SelectFolderState& state, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      InitSelectFolder(state, m.window);
      return false;
    case ui::msg::kCommand:
      // Every list notification is consumed, but only a double click acts; a plain selection just
      // changes the choice.
      if (ui::CommandId(m.wparam) == IDC_SELECTFOLDER_FOLDER_LIST) {
        if (ui::CommandCode(m.wparam) == ui::notify::kDoubleClick) {
          ChooseFolder(state, m.window);
        }
        return true;
      }
      switch (ui::CommandId(m.wparam)) {
        case IDC_SELECTFOLDER_UP_FOLDER:
          // Index 0 is the main folder entry.
          ws.SetSelectedIndex(FolderList(m.window), 0);
          return true;
        case IDC_SELECTFOLDER_FOLDER_OK:
        // All three buttons run the current mode's action on the chosen entry.
        case IDC_SELECTFOLDER_EDIT_PASSWORD:
        case IDOK:
          ChooseFolder(state, m.window);
          return true;
        case IDC_SELECTFOLDER_NEW_FOLDER:
          // New folders always go under the program root. The list is refilled only when a folder
          // was created, and creating one does not mark the state done.
          if (NewFolderDialog(m.window, ProgramRootFolder()) == 1) {
            FillFolderList(m.window);
          }
          return true;
        case IDCANCEL:
          ws.EndDialog(m.window, state.done ? 1 : 0);
          return true;
      }
      return false;
  }
  return false;
}

}  // namespace

int FolderPasswordDialog(ui::WindowHandle owner, std::string_view password, FolderSide side,
                         std::string_view folder_name) {
  // The lambda holds state by reference; state lives on this frame for the whole RunNamedDialog
  // call.
  const PasswordCheckState state{std::string(password), SideLabel(side, folder_name)};
  const std::int64_t result =
      RunNamedDialog(owner, "FOLDER_PASSWORD", {1, kNavFolderPassword},
                     [&state](const ui::Message& m) { return FolderPasswordProc(state, m); });
  // Any result other than 1 is reported as 0.
  return result == 1 ? 1 : 0;
}

int ChangePasswordDialog(ui::WindowHandle owner, const std::optional<std::string>& current_password,
                         std::string& new_password) {
  ChangePasswordState state{current_password, {}};
  const std::int64_t result =
      RunNamedDialog(owner, "FOLDER_CHANGE_PASSWORD", {1, kNavFolderChangePassword},
                     [&state](const ui::Message& m) { return ChangePasswordProc(state, m); });
  // new_password is left untouched unless the dialog ended with 1.
  if (result != 1) {
    return 0;
  }
  new_password = std::move(state.new_password);
  return 1;
}

int NewFolderDialog(ui::WindowHandle owner, std::string_view parent_path,
                    std::string* created_name) {
  NewFolderState state{std::string(parent_path), {}, {}};
  const std::int64_t result =
      RunNamedDialog(owner, "NEWFOLDER", {1, kNavNewFolder},
                     [&state](const ui::Message& m) { return NewFolderProc(state, m); });
  // created_name may be null; it is written only on success.
  if (result == 1 && created_name != nullptr) {
    *created_name = state.created;
  }
  return result == 1 ? 1 : 0;
}

int SelectFolderDialog(ui::WindowHandle owner, SelectFolderMode mode, std::string_view caption) {
  // done starts false, so leaving without acting gives 0.
  SelectFolderState state{mode, std::string(caption), false};
  const std::int64_t result =
      RunNamedDialog(owner, "SELECTFOLDER", {1, kNavSelectFolder},
                     [&state](const ui::Message& m) { return SelectFolderProc(state, m); });
  return result == 1 ? 1 : 0;
}

}  // namespace calvex
