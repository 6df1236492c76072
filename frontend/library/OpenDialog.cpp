// The dialog "OPENFILE" in its two uses: File > Open, which takes one
// program and ends, and Programs > Delete, which deletes programs one
// after another until Exit. Both show the folders, the programs of the
// chosen folder and the listing of the highlighted program, so they are
// one dialog procedure with a mode.

#include <cstdint>
#include <optional>
#include <string>

#include "frontend/library/FileDialogParts.h"
#include "frontend/library/FileDialogs.h"
#include "frontend/library/FolderDialogs.h"
#include "frontend/library/ProgramLibrary.h"
#include "frontend/shell/DialogConventions.h"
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

// State of one run of the dialog, shared by every handler through the lambda in RunOpenDialog;
// delete_mode and caption are set by the caller before the run, the rest is filled in while it
// runs.
struct OpenDialog {
  bool delete_mode = false;
  // A caption other than the template's, or null.
  const char* caption = nullptr;
  // Folder list state; chosen is the folder whose programs the file list shows, and the paths for
  // listing and deleting are built from it.
  FolderList folders;
  // Filled only by TakeSelectedProgram, and copied out by OpenProgramDialog only when the dialog
  // ends with 1.
  ProgramChoice choice;
  // Set once any file has been removed, so that Exit in delete mode ends with 1 and the caller can
  // tell that something was deleted.
  bool deleted_any = false;
};

// Empties the listing box and its name label; called after each refill of the program list so no
// listing of a program from another folder, or of a removed file, stays on screen.
void ClearListing(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  ws.ClearItems(ws.DialogItem(dialog, IDC_OPENFILE_LISTING));
  ws.SetDialogItemText(dialog, IDC_OPENFILE_LISTING_NAME, "");
}

// Records the folder as chosen before the lists are refilled, since later handlers build their
// paths from open.folders.chosen.
void ShowOpenFolder(OpenDialog& open, ui::WindowHandle dialog, const std::string& folder) {
  open.folders.chosen = folder;
  ui::System().SetDialogItemText(dialog, IDC_OPENFILE_FOLDER_NAME, FolderLabel(folder));
  FillProgramList(dialog, IDC_OPENFILE_FILE_LIST, folder);
  ClearListing(dialog);
}

// The listing of the selected program; a file too short to be a program
// is deleted by the listing, so the program list is read again.
void ShowListing(OpenDialog& open, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const std::string file = SelectedText(dialog, IDC_OPENFILE_FILE_LIST);
  if (file.empty()) {
    ClearListing(dialog);
    return;
  }
  ws.SetDialogItemText(dialog, IDC_OPENFILE_LISTING_NAME, file);
  const int listed = ListProgramFile(LibraryFilePath(open.folders.chosen, file),
                                     ws.DialogItem(dialog, IDC_OPENFILE_LISTING));
  if (listed == 3) {
    FillProgramList(dialog, IDC_OPENFILE_FILE_LIST, open.folders.chosen);
  }
}

// With no folder highlighted nothing changes, and the folder already shown stays chosen.
void ChooseOpenFolder(OpenDialog& open, ui::WindowHandle dialog) {
  if (const std::optional<std::string> folder = HighlightedFolder(dialog, open.folders)) {
    ShowOpenFolder(open, dialog, *folder);
  }
}

// "Up f": the program root, the one folder above every sub-folder.
void OpenFolderUp(OpenDialog& open, ui::WindowHandle dialog) {
  // The empty name yields the root path itself; when the shown folder is already the root
  // (compared by SameFolderPath, so case and separators do not matter) the button only beeps.
  const std::string root = LibraryFolderPath("");
  if (SameFolderPath(open.folders.chosen, root)) {
    ui::System().Beep();
    return;
  }
  HighlightFolder(dialog, open.folders, root);
  ShowOpenFolder(open, dialog, root);
}

void OpenNewFolder(OpenDialog& open, ui::WindowHandle dialog) {
  std::string created;
  // Any result but 1 from the new-folder dialog leaves the lists untouched; on 1 the folder list
  // is refilled so the new folder appears, and it is then shown.
  if (NewFolderDialog(dialog, LibraryFolderPath(""), &created) != 1) {
    return;
  }
  open.folders.chosen = LibraryFolderPath(created);
  FillFolderList(dialog, open.folders);
  ShowOpenFolder(open, dialog, open.folders.chosen);
}

void DeleteSelectedProgram(OpenDialog& open, ui::WindowHandle dialog) {
  const std::string file = SelectedText(dialog, IDC_OPENFILE_FILE_LIST);
  if (file.empty()) {
    PlainMessage("No File Selected");
    return;
  }
  const std::string folder = open.folders.chosen;
  // Checks run in a fixed order: the folder's password, then whether a running or paused block
  // uses the program, then the confirmation; any refusal returns before the file is touched.
  if (CheckFolderPassword(dialog, folder, FolderSide::kFromFolder) != 1) {
    return;
  }
  if (ProgramInUse(folder, file)) {
    PlainMessage("Unable to Delete File, Program in Use");
    return;
  }
  if (QuestionMessage("Are You Sure You Want to Delete " + file + "?") != IDYES) {
    return;
  }
  if (!RemoveFile(LibraryFilePath(folder, file))) {
    PlainMessage("Unable to Delete File");
  } else {
    open.deleted_any = true;
  }
  // Refilled whether or not the removal worked, so the list matches what is on the drive.
  FillProgramList(dialog, IDC_OPENFILE_FILE_LIST, folder);
  ClearListing(dialog);
}

void TakeSelectedProgram(OpenDialog& open, ui::WindowHandle dialog) {
  const std::string file = SelectedText(dialog, IDC_OPENFILE_FILE_LIST);
  if (file.empty()) {
    PlainMessage("No File Selected");
    return;
  }
  open.choice = ProgramChoice{open.folders.chosen, file};
  // Ending with 1 is the only result RunOpenDialog passes on as success.
  EnterFolder(open.folders.chosen);
  ui::System().EndDialog(dialog, 1);
}

void InitOpenDialog(OpenDialog& open, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  CentreOnMainWindow(dialog);
  // Delete mode relabels OK and Cancel and hides New Folder; the caption field is not used in this
  // mode.
  if (open.delete_mode) {
    ws.SetCaption(dialog, "Delete Program");
    ws.SetDialogItemText(dialog, IDOK, "Delete");
    ws.SetDialogItemText(dialog, IDCANCEL, "Exit");
    ws.Show(ws.DialogItem(dialog, IDC_OPENFILE_NEW_FOLDER), false);
  } else if (open.caption != nullptr) {
    ws.SetCaption(dialog, open.caption);
  }
  open.folders.id = IDC_OPENFILE_FOLDER_LIST;
  open.folders.with_current = true;
  // When the current directory is not within the library, CurrentLibraryFolder gives nullopt and
  // the root folder is shown first.
  open.folders.current = CurrentLibraryFolder();
  open.folders.chosen = open.folders.current.value_or(LibraryFolderPath(""));
  FillFolderList(dialog, open.folders);
  ShowOpenFolder(open, dialog, open.folders.chosen);
}

// Returns whether the command was handled; list notifications that carry no action give false.
bool OpenCommand(OpenDialog& open, ui::WindowHandle dialog, std::uint64_t wparam) {
  switch (ui::CommandId(wparam)) {
    case IDC_OPENFILE_FOLDER_LIST:
      switch (ListActionOf(wparam)) {
        case ListAction::kChosen:
        case ListAction::kDoubleClick:
          ChooseOpenFolder(open, dialog);
          return true;
        case ListAction::kEnter:
          ChooseOpenFolder(open, dialog);
          FocusControl(dialog, IDC_OPENFILE_FILE_LIST);
          return true;
        case ListAction::kNone:
          return false;
      }
      return false;
    case IDC_OPENFILE_FILE_LIST:
      switch (ListActionOf(wparam)) {
        case ListAction::kChosen:
          ShowListing(open, dialog);
          return true;
        case ListAction::kDoubleClick:
          // In delete mode a double click does nothing, so a program is removed only through the
          // Delete button and its confirmations.
          if (!open.delete_mode) {
            TakeSelectedProgram(open, dialog);
          }
          return true;
        case ListAction::kEnter:
          ShowListing(open, dialog);
          FocusControl(dialog, IDOK);
          return true;
        case ListAction::kNone:
          return false;
      }
      return false;
    case IDC_OPENFILE_UP_FOLDER:
      OpenFolderUp(open, dialog);
      return true;
    case IDC_OPENFILE_FOLDER_OK:
      // Moves on to the file list and, if a selection could be made there, shows its listing.
      ChooseOpenFolder(open, dialog);
      FocusControl(dialog, IDC_OPENFILE_FILE_LIST);
      if (EnsureSelection(dialog, IDC_OPENFILE_FILE_LIST)) {
        ShowListing(open, dialog);
      }
      return true;
    case IDC_OPENFILE_FILE_OK:
      if (EnsureSelection(dialog, IDC_OPENFILE_FILE_LIST)) {
        ShowListing(open, dialog);
      }
      FocusControl(dialog, IDOK);
      return true;
    case IDC_OPENFILE_NEW_FOLDER:
      if (!open.delete_mode) {
        OpenNewFolder(open, dialog);
      }
      return true;
    case IDOK:
      if (open.delete_mode) {
        DeleteSelectedProgram(open, dialog);
      } else {
        TakeSelectedProgram(open, dialog);
      }
      return true;
    case IDCANCEL:
      // Exit gives 1 only in delete mode after at least one deletion; in open mode cancelling
      // always gives 0.
      ui::System().EndDialog(dialog, open.delete_mode && open.deleted_any ? 1 : 0);
      return true;
    default:
      return false;
  }
}

int RunOpenDialog(ui::WindowHandle owner, OpenDialog& open) {
  const std::int64_t result = RunNamedDialog(
      owner, "OPENFILE", {kFileDialogKeypadMode, kNavOpenFile}, [&open](const ui::Message& m) {
        switch (m.id) {
          case ui::msg::kInitDialog:
            InitOpenDialog(open, m.window);
            return true;
          case ui::msg::kCommand:
            return OpenCommand(open, m.window, m.wparam);
          default:
            return false;
        }
      });
  // Any result other than 1 becomes 0.
  return result == 1 ? 1 : 0;
}

}  // namespace
}  // namespace file_dialogs

// choice is written only on success, so a cancelled open leaves the caller's value as it was.
int OpenProgramDialog(ui::WindowHandle owner, ProgramChoice& choice, const char* caption) {
  file_dialogs::OpenDialog open;
  open.caption = caption;
  if (file_dialogs::RunOpenDialog(owner, open) != 1) {
    return 0;
  }
  choice = open.choice;
  return 1;
}

// Returns 1 when at least one program was deleted before Exit, otherwise 0.
int DeleteProgramDialog(ui::WindowHandle owner) {
  file_dialogs::OpenDialog open;
  open.delete_mode = true;
  return file_dialogs::RunOpenDialog(owner, open);
}

}  // namespace calvex
