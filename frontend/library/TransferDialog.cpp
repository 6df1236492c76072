// The dialog "FILECOPY" in its two uses, Programs > Copy and Programs >
// Move: a source folder with its programs and a destination folder, the
// dialog staying open for the next program until Exit. A copy and a move
// differ only in the checks and the file step, so they share one dialog
// procedure with a mode.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "frontend/library/FileDialogParts.h"
#include "frontend/library/FileDialogs.h"
#include "frontend/library/ProgramLibrary.h"
#include "frontend/programs/ProgramText.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;
namespace fs = std::filesystem;

namespace file_dialogs {
namespace {

// One instance per run of the dialog. The caller sets mode before the dialog starts. done_any
// records that at least one program was copied or moved, and it decides the dialog's result at
// Exit.
struct TransferDialog {
  TransferMode mode = TransferMode::kCopy;
  FolderList from;
  FolderList to;
  bool done_any = false;
};

// Also refills the source program list, since the program to transfer is picked there.
void ShowFromFolder(TransferDialog& transfer, ui::WindowHandle dialog, const std::string& folder) {
  transfer.from.chosen = folder;
  ui::System().SetDialogItemText(dialog, IDC_FILECOPY_FROM_FOLDER_NAME, FolderLabel(folder));
  FillProgramList(dialog, IDC_FILECOPY_FROM_FILE_LIST, folder);
}

// Updates only chosen and the label, because the destination's programs are never listed.
void ShowToFolder(TransferDialog& transfer, ui::WindowHandle dialog, const std::string& folder) {
  transfer.to.chosen = folder;
  ui::System().SetDialogItemText(dialog, IDC_FILECOPY_TO_FOLDER_NAME, FolderLabel(folder));
}

// With no folder highlighted, the source side stays as it was.
void ChooseFromFolder(TransferDialog& transfer, ui::WindowHandle dialog) {
  if (const std::optional<std::string> folder = HighlightedFolder(dialog, transfer.from)) {
    ShowFromFolder(transfer, dialog, *folder);
  }
}

// With no folder highlighted, the destination side stays as it was.
void ChooseToFolder(TransferDialog& transfer, ui::WindowHandle dialog) {
  if (const std::optional<std::string> folder = HighlightedFolder(dialog, transfer.to)) {
    ShowToFolder(transfer, dialog, *folder);
  }
}

// Copies a program file whole; the destination is replaced only once the
// new text is completely written.
bool CopyProgramFile(const std::string& source, const std::string& destination) {
  // The whole text is held in memory. The result is false when the source cannot be read or the
  // replace does not report kProgramOk.
  const std::optional<std::string> text = ReadWholeFile(source);
  return text.has_value() && ReplaceProgramFile(destination, *text) == kProgramOk;
}

// Checks run in this order: space for the source's size, the destination password, the overwrite
// question, then whether the destination program is in use. If the size cannot be read, 0 bytes
// are asked for, and a source that cannot be read then fails in CopyProgramFile with "Unable to
// Copy File".
void CopySelected(TransferDialog& transfer, ui::WindowHandle dialog, const std::string& file,
                  const std::string& source, const std::string& destination) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(platform::paths::HostPath(source), error);
  if (!HasFreeSpaceFor(transfer.to.chosen, error ? 0 : static_cast<std::uint64_t>(size))) {
    PlainMessage("Cannot Save File!!! No Disk Space Available!");
    return;
  }
  if (CheckFolderPassword(dialog, transfer.to.chosen, FolderSide::kToFolder) != 1) {
    return;
  }
  if (FileExists(destination) && QuestionMessage("File Exists, Overwrite?") != IDYES) {
    return;
  }
  if (ProgramInUse(transfer.to.chosen, file)) {
    PlainMessage("Unable to Copy File, Destination Program in Use");
    return;
  }
  if (!CopyProgramFile(source, destination)) {
    PlainMessage("Unable to Copy File");
    return;
  }
  // Set only after a successful copy, so a refused or failed attempt does not change the Exit
  // result.
  transfer.done_any = true;
}

void MoveSelected(TransferDialog& transfer, ui::WindowHandle dialog, const std::string& file,
                  const std::string& source, const std::string& destination) {
  // A move asks for both folders' passwords and checks both ends for a program in use. It has no
  // free-space check before the rename.
  if (CheckFolderPassword(dialog, transfer.from.chosen, FolderSide::kFromFolder) != 1) {
    return;
  }
  if (FileExists(destination) && QuestionMessage("File Exists, Overwrite?") != IDYES) {
    return;
  }
  if (CheckFolderPassword(dialog, transfer.to.chosen, FolderSide::kToFolder) != 1) {
    return;
  }
  if (ProgramInUse(transfer.from.chosen, file)) {
    PlainMessage("Unable to Move File, Source Program in Use");
    return;
  }
  if (ProgramInUse(transfer.to.chosen, file)) {
    PlainMessage("Unable to Move File, Destination Program in Use");
    return;
  }
  // Within the drive a rename moves the file whole, in one step; a copy
  // and a delete are the way when the rename cannot be made.
  std::error_code error;
  fs::rename(platform::paths::HostPath(source), platform::paths::HostPath(destination), error);
  // A successful rename leaves nothing at the source and nothing more to do.
  if (!error) {
    transfer.done_any = true;
    return;
  }
  // If the fallback copy fails, the source is left in place.
  if (!CopyProgramFile(source, destination)) {
    PlainMessage("Unable to Move File");
    return;
  }
  // Set once the destination copy exists, even if the delete below fails; the program is then in
  // both folders, and the message says so.
  transfer.done_any = true;
  if (!RemoveFile(source)) {
    PlainMessage("Unable to Delete File");
  }
}

// Builds both paths from the one selected name and dispatches by mode. It then refills the source
// list whatever the outcome.
void TransferSelected(TransferDialog& transfer, ui::WindowHandle dialog) {
  const std::string file = SelectedText(dialog, IDC_FILECOPY_FROM_FILE_LIST);
  if (file.empty()) {
    PlainMessage("Please Select a Program");
    return;
  }
  // Refused before any path is built. At the start, both sides show the same folder, so the user
  // must change one side before anything can be transferred.
  if (SameFolderPath(transfer.from.chosen, transfer.to.chosen)) {
    PlainMessage("Source and Destination Folder can not be Same");
    return;
  }
  const std::string source = LibraryFilePath(transfer.from.chosen, file);
  const std::string destination = LibraryFilePath(transfer.to.chosen, file);
  // An empty path from LibraryFilePath is reported as if no program were selected.
  if (source.empty() || destination.empty()) {
    PlainMessage("Please Select a Program");
    return;
  }
  if (transfer.mode == TransferMode::kCopy) {
    CopySelected(transfer, dialog, file, source, destination);
  } else {
    MoveSelected(transfer, dialog, file, source, destination);
  }
  // The lists again, for the next program: the one just copied stays
  // selected, a moved one has gone.
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle programs = ws.DialogItem(dialog, IDC_FILECOPY_FROM_FILE_LIST);
  FillProgramList(dialog, IDC_FILECOPY_FROM_FILE_LIST, transfer.from.chosen);
  // Reselects by name. After a copy, or a move that failed, the name is still listed and becomes
  // selected again. After a successful move it is gone, and no row is selected.
  for (std::int32_t i = 0; i < ws.ItemCount(programs); ++i) {
    if (ws.ItemText(programs, i) == file) {
      ws.SetSelectedIndex(programs, i);
    }
  }
}

void InitTransferDialog(TransferDialog& transfer, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  CentreOnMainWindow(dialog);
  // Move mode retitles the caption, the label and the Copy button. Copy mode keeps the dialog's
  // own text.
  if (transfer.mode == TransferMode::kMove) {
    ws.SetCaption(dialog, "Move Program");
    ws.SetDialogItemText(dialog, IDC_FILECOPY_PROGRAM_LABEL, "Move Program");
    ws.SetDialogItemText(dialog, IDC_FILECOPY_COPY, "Move");
  }
  const std::optional<std::string> current = CurrentLibraryFolder();
  const std::string start = current.value_or(LibraryFolderPath(""));
  transfer.from.id = IDC_FILECOPY_FROM_FOLDER_LIST;
  // Only the source list gets the current-folder head entry; to.current stays unset.
  transfer.from.with_current = true;
  transfer.from.current = current;
  transfer.from.chosen = start;
  transfer.to.id = IDC_FILECOPY_TO_FOLDER_LIST;
  // Both sides start at the current library folder, or at the root when there is none.
  transfer.to.chosen = start;
  FillFolderList(dialog, transfer.from);
  FillFolderList(dialog, transfer.to);
  ShowFromFolder(transfer, dialog, start);
  ShowToFolder(transfer, dialog, start);
}

// "Up Folder" of either side: the program root.
void TransferFolderUp(TransferDialog& transfer, ui::WindowHandle dialog, FolderSide side) {
  // Up Folder beeps when that side is already at the root; otherwise it highlights and shows the
  // root on that side only.
  const std::string root = LibraryFolderPath("");
  FolderList& folders = side == FolderSide::kFromFolder ? transfer.from : transfer.to;
  if (SameFolderPath(folders.chosen, root)) {
    ui::System().Beep();
    return;
  }
  HighlightFolder(dialog, folders, root);
  if (side == FolderSide::kFromFolder) {
    ShowFromFolder(transfer, dialog, root);
  } else {
    ShowToFolder(transfer, dialog, root);
  }
}

bool TransferCommand(TransferDialog& transfer, ui::WindowHandle dialog, std::uint64_t wparam) {
  // Read once, and used only for the three list controls. Enter walks focus from the source
  // folders to the source programs, then to the destination folders, then to the Copy button.
  const ListAction action = ListActionOf(wparam);
  switch (ui::CommandId(wparam)) {
    case IDC_FILECOPY_FROM_FOLDER_LIST:
      if (action == ListAction::kNone) {
        return false;
      }
      ChooseFromFolder(transfer, dialog);
      if (action == ListAction::kEnter) {
        FocusControl(dialog, IDC_FILECOPY_FROM_FILE_LIST);
      }
      return true;
    case IDC_FILECOPY_FROM_FILE_LIST:
      if (action == ListAction::kEnter) {
        // Makes sure a program is chosen before focus leaves the list, when the list has any
        // programs.
        EnsureSelection(dialog, IDC_FILECOPY_FROM_FILE_LIST);
        FocusControl(dialog, IDC_FILECOPY_TO_FOLDER_LIST);
        return true;
      }
      // Selection changes and double clicks on a program are reported handled but do nothing. The
      // selection is read only when Copy runs.
      return action != ListAction::kNone;
    case IDC_FILECOPY_TO_FOLDER_LIST:
      if (action == ListAction::kNone) {
        return false;
      }
      ChooseToFolder(transfer, dialog);
      if (action == ListAction::kEnter) {
        FocusControl(dialog, IDC_FILECOPY_COPY);
      }
      return true;
    case IDC_FILECOPY_FROM_UP_FOLDER:
      TransferFolderUp(transfer, dialog, FolderSide::kFromFolder);
      return true;
    case IDC_FILECOPY_TO_UP_FOLDER:
      TransferFolderUp(transfer, dialog, FolderSide::kToFolder);
      return true;
    case IDC_FILECOPY_FROM_FOLDER_OK:
      ChooseFromFolder(transfer, dialog);
      FocusControl(dialog, IDC_FILECOPY_FROM_FILE_LIST);
      // Focus moves first, then a program is selected if none is, so Copy has something to act on.
      EnsureSelection(dialog, IDC_FILECOPY_FROM_FILE_LIST);
      return true;
    case IDC_FILECOPY_TO_FOLDER_OK:
      ChooseToFolder(transfer, dialog);
      FocusControl(dialog, IDC_FILECOPY_COPY);
      return true;
    case IDC_FILECOPY_COPY:
    // IDOK transfers like Copy does, and the dialog stays open for the next program.
    case IDOK:
      TransferSelected(transfer, dialog);
      return true;
    case IDC_FILECOPY_EXIT:
    case IDCANCEL:
      // Closes with done_any, so the caller learns whether any program was copied or moved, even
      // when the last attempt failed.
      ui::System().EndDialog(dialog, transfer.done_any ? 1 : 0);
      return true;
    default:
      return false;
  }
}

}  // namespace
}  // namespace file_dialogs

int TransferProgramsDialog(ui::WindowHandle owner, TransferMode mode) {
  file_dialogs::TransferDialog transfer;
  transfer.mode = mode;
  const std::int64_t result =
      RunNamedDialog(owner, "FILECOPY", {file_dialogs::kFileDialogKeypadMode, kNavFileCopy},
                     [&transfer](const ui::Message& m) {
                       switch (m.id) {
                         case ui::msg::kInitDialog:
                           file_dialogs::InitTransferDialog(transfer, m.window);
                           return true;
                         case ui::msg::kCommand:
                           return file_dialogs::TransferCommand(transfer, m.window, m.wparam);
                         default:
                           return false;
                       }
                     });
  // Gives 1 when at least one program was copied or moved; any other dialog result gives 0.
  return result == 1 ? 1 : 0;
}

}  // namespace calvex
