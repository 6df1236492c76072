// The dialog "FILESAVEAS": the folder to save a program in and the name
// to save it under, checked (name, program in use, free space, the
// folder's password, overwriting) before the caller writes the file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/library/FileDialogParts.h"
#include "frontend/library/FileDialogs.h"
#include "frontend/library/FolderDialogs.h"
#include "frontend/library/ProgramLibrary.h"
#include "frontend/programs/ProgramText.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/EditKeypad.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace file_dialogs {
namespace {

// Lives for one run of the dialog and is reached through the callback's reference. choice is
// filled only by a successful AcceptSaveAs, and SaveAsDialog copies it out after the dialog ends
// with 1.
struct SaveAsDialogState {
  std::string start_name;
  FolderList folders;
  ProgramChoice choice;
};

// Updates chosen, the folder label and the program list together, so both views always show the
// folder AcceptSaveAs will save into.
void ShowSaveFolder(SaveAsDialogState& save, ui::WindowHandle dialog, const std::string& folder) {
  save.folders.chosen = folder;
  ui::System().SetDialogItemText(dialog, IDC_FILESAVEAS_FOLDER_NAME, FolderLabel(folder));
  FillProgramList(dialog, IDC_FILESAVEAS_FILE_LIST, folder);
}

// With no folder highlighted, the chosen folder and both views stay as they were.
void ChooseSaveFolder(SaveAsDialogState& save, ui::WindowHandle dialog) {
  if (const std::optional<std::string> folder = HighlightedFolder(dialog, save.folders)) {
    ShowSaveFolder(save, dialog, *folder);
  }
}

// The program name without its extension.
std::string WithoutExtension(std::string_view name) {
  // The tail is upper-cased before comparing, so the extension matches in any letter case. A name
  // shorter than the extension is returned whole.
  const std::size_t n = kProgramExtension.size();
  if (name.size() >= n) {
    std::string tail(name.substr(name.size() - n));
    for (char& c : tail) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
      }
    }
    if (tail == kProgramExtension) {
      return std::string(name.substr(0, name.size() - n));
    }
  }
  return std::string(name);
}

// An exact, ASCII case-insensitive match. For example, "untitled" matches, while "UNTITLED2" fails
// the length check.
bool IsUntitled(std::string_view name) {
  constexpr std::string_view kUntitled = "UNTITLED";
  if (name.size() != kUntitled.size()) {
    return false;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
    if (c != kUntitled[i]) {
      return false;
    }
  }
  return true;
}

// Truncates to kLibraryNameChars, the same limit InitSaveAsDialog sets on the field. A name taken
// from the file list or the keypad therefore never exceeds it.
void SetSaveName(ui::WindowHandle dialog, const std::string& name) {
  ui::System().SetDialogItemText(dialog, IDC_FILESAVEAS_NAME, name.substr(0, kLibraryNameChars));
}

void EditSaveName(ui::WindowHandle dialog) {
  // The keypad starts from the field's current text and applies the same length limit and excluded
  // characters as the name field.
  const std::string typed =
      EditKeypad(dialog, kNameExcludedCharacters, static_cast<int>(kLibraryNameChars),
                 kKeypadFileName, ui::System().DialogItemText(dialog, IDC_FILESAVEAS_NAME));
  SetSaveName(dialog, typed);
}

void SaveNewFolder(SaveAsDialogState& save, ui::WindowHandle dialog) {
  std::string created;
  // Any result other than 1 means no folder was made, and the dialog state is left unchanged.
  if (NewFolderDialog(dialog, LibraryFolderPath(""), &created) != 1) {
    return;
  }
  // chosen is set before the refill, so FillFolderList highlights the new folder's row.
  save.folders.chosen = LibraryFolderPath(created);
  FillFolderList(dialog, save.folders);
  ShowSaveFolder(save, dialog, save.folders.chosen);
}

// Each check that fails shows its message and returns, leaving the dialog open. The name checks
// come first, then in-use and free space, then the password prompt. The overwrite question comes
// last, so the user is never asked to confirm an overwrite that a later check would refuse.
void AcceptSaveAs(SaveAsDialogState& save, ui::WindowHandle dialog) {
  const std::string name = ui::System().DialogItemText(dialog, IDC_FILESAVEAS_NAME);
  if (name.empty() || IsUntitled(name)) {
    PlainMessage("Please Enter a Program Name");
    return;
  }
  if (ProgramNameCheck(name) != kProgramNameOk) {
    PlainMessage("Illegal Character in Program Name");
    return;
  }
  const std::string file = ProgramFileName(name);
  const std::string folder = save.folders.chosen;
  const std::string path = LibraryFilePath(folder, file);
  // An empty path from LibraryFilePath is reported as a bad name.
  if (path.empty()) {
    PlainMessage("Illegal Character in Program Name");
    return;
  }
  if (ProgramInUse(folder, file)) {
    PlainMessage("Unable to Save File, Program in Use");
    return;
  }
  // Asks for kProgramFileTooBig bytes of space, not the size of the program text.
  if (!HasFreeSpaceFor(folder, static_cast<std::uint64_t>(kProgramFileTooBig))) {
    PlainMessage("Cannot Save File!!! No Disk Space Available!");
    return;
  }
  // The password check shows its own prompt; any result other than 1 stops the save without
  // another message.
  if (CheckFolderPassword(dialog, folder, FolderSide::kToFolder) != 1) {
    return;
  }
  if (FileExists(path) && QuestionMessage("File Exists, Overwrite?") != IDYES) {
    return;
  }
  // Recorded only after every check has passed, so a cancelled dialog never leaves a partial
  // choice.
  save.choice = ProgramChoice{folder, file};
  EnterFolder(folder);
  ui::System().EndDialog(dialog, 1);
}

// The field limit is set before the name is written into it. folders.chosen is set before the list
// is filled, so the list highlights it. When no current library folder is known, the dialog falls
// back to the library root.
void InitSaveAsDialog(SaveAsDialogState& save, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  CentreOnMainWindow(dialog);
  ws.SetTextLimit(ws.DialogItem(dialog, IDC_FILESAVEAS_NAME),
                  static_cast<std::int32_t>(kLibraryNameChars));
  SetSaveName(dialog, WithoutExtension(save.start_name));
  save.folders.id = IDC_FILESAVEAS_FOLDER_LIST;
  save.folders.with_current = true;
  save.folders.current = CurrentLibraryFolder();
  save.folders.chosen = save.folders.current.value_or(LibraryFolderPath(""));
  FillFolderList(dialog, save.folders);
  ShowSaveFolder(save, dialog, save.folders.chosen);
}

// Returns true for every command it acted on and false for notifications it ignores.
bool SaveAsCommand(SaveAsDialogState& save, ui::WindowHandle dialog, std::uint64_t wparam) {
  switch (ui::CommandId(wparam)) {
    case IDC_FILESAVEAS_FOLDER_LIST:
      switch (ListActionOf(wparam)) {
        case ListAction::kChosen:
        case ListAction::kDoubleClick:
          ChooseSaveFolder(save, dialog);
          return true;
        // kEnter comes from a clicked notification. Besides choosing the folder, it moves focus on
        // to the name-editing control.
        case ListAction::kEnter:
          ChooseSaveFolder(save, dialog);
          FocusControl(dialog, IDC_FILESAVEAS_EDIT_NAME);
          return true;
        case ListAction::kNone:
          return false;
      }
      return false;
    case IDC_FILESAVEAS_FILE_LIST:
      // An existing program's name, to save over it.
      if (ListActionOf(wparam) == ListAction::kChosen ||
          ListActionOf(wparam) == ListAction::kDoubleClick) {
        // The extension is stripped, as it is for the starting name.
        SetSaveName(dialog, WithoutExtension(SelectedText(dialog, IDC_FILESAVEAS_FILE_LIST)));
        return true;
      }
      return false;
    // Up Folder jumps straight to the library root, not to a parent folder, and beeps when the
    // root is already chosen.
    case IDC_FILESAVEAS_UP_FOLDER: {
      const std::string root = LibraryFolderPath("");
      if (SameFolderPath(save.folders.chosen, root)) {
        ui::System().Beep();
      } else {
        HighlightFolder(dialog, save.folders, root);
        ShowSaveFolder(save, dialog, root);
      }
      return true;
    }
    // Takes the highlighted folder, then moves focus on to editing the name.
    case IDC_FILESAVEAS_FOLDER_OK:
      ChooseSaveFolder(save, dialog);
      FocusControl(dialog, IDC_FILESAVEAS_EDIT_NAME);
      return true;
    case IDC_FILESAVEAS_NEW_FOLDER:
      SaveNewFolder(save, dialog);
      return true;
    case IDC_FILESAVEAS_EDIT_NAME:
      EditSaveName(dialog);
      return true;
    case IDC_FILESAVEAS_NAME:
      // Enter in the name field (a keypad message) is OK.
      if (ListActionOf(wparam) == ListAction::kEnter) {
        AcceptSaveAs(save, dialog);
        return true;
      }
      return false;
    case IDOK:
      AcceptSaveAs(save, dialog);
      return true;
    case IDCANCEL:
      // Ending with 0 makes SaveAsDialog return 0 and leave the caller's choice untouched.
      ui::System().EndDialog(dialog, 0);
      return true;
    default:
      return false;
  }
}

}  // namespace
}  // namespace file_dialogs

// Returns 1 and writes choice only when the dialog ended with 1, which only AcceptSaveAs does. Any
// other result, such as 0 from Cancel, returns 0.
int SaveAsDialog(ui::WindowHandle owner, std::string_view current_name, ProgramChoice& choice) {
  file_dialogs::SaveAsDialogState save;
  save.start_name = std::string(current_name);
  const std::int64_t result =
      RunNamedDialog(owner, "FILESAVEAS", {file_dialogs::kFileDialogKeypadMode, kNavFileSaveAs},
                     [&save](const ui::Message& m) {
                       switch (m.id) {
                         case ui::msg::kInitDialog:
                           file_dialogs::InitSaveAsDialog(save, m.window);
                           return true;
                         case ui::msg::kCommand:
                           return file_dialogs::SaveAsCommand(save, m.window, m.wparam);
                         default:
                           return false;
                       }
                     });
  if (result != 1) {
    return 0;
  }
  choice = save.choice;
  return 1;
}

}  // namespace calvex
