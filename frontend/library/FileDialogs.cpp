/*
 * Runs the program library's file dialogs: open or delete, save-as, and copy or move. Each dialog
 * keeps a state struct that the message callback given to RunNamedDialog captures by reference.
 * The init message fills the folder lists from the current library folder, and each command
 * message is sent on by control id and by the list notification that ListActionOf reads.
 * FolderList ties each list entry to a folder path through the entry's data, and every
 * Show...Folder step records the chosen folder before it fills the program list. The public
 * functions at the end build the state, run the dialog, and copy a choice out only when the dialog
 * ended with 1.
 */
#include "frontend/library/FileDialogs.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "frontend/library/FolderDialogs.h"
#include "frontend/library/ProgramLibrary.h"
#include "frontend/programs/ProgramText.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/EditKeypad.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace ui = platform::ui;
namespace fs = std::filesystem;

namespace {

// Every file dialog here takes keys in keypad mode 1: arrows and Enter
// become keypad messages, other keys reach the focused control.
constexpr int kFileDialogKeypadMode = 1;

// ---- What the dialogs share ----

// What a command from a list means to the dialogs: a user's choice (a
// click or arrow key that moved the selection), a double click, or Enter
// on the focused list; focus notifications mean nothing here.
enum class ListAction { kNone, kChosen, kDoubleClick, kEnter };
// Only the notification code of wparam is read here; callers take the control id separately
// through CommandId. A clicked notification counts as Enter, and the save-as name field relies on
// that too.
ListAction ListActionOf(std::uint64_t wparam) {
  switch (ui::CommandCode(wparam)) {
    case ui::notify::kSelectionChange:
      return ListAction::kChosen;
    case ui::notify::kDoubleClick:
      return ListAction::kDoubleClick;
    case ui::notify::kClicked:
      return ListAction::kEnter;
    default:
      return ListAction::kNone;
  }
}

bool FileExists(const std::string& drive_path) {
  std::error_code error;
  // An empty path gives false without touching the disk. Errors go into error rather than
  // throwing, so a missing or unreadable file, or a directory, counts as absent.
  return !drive_path.empty() && fs::is_regular_file(platform::paths::HostPath(drive_path), error);
}

bool RemoveFile(const std::string& drive_path) {
  std::error_code error;
  // fs::remove returns false when nothing was removed, so the result is true only when a file
  // really went away.
  return !drive_path.empty() && fs::remove(platform::paths::HostPath(drive_path), error) && !error;
}

// The folder of the library that the current directory is in: the program
// root or a sub-folder (as a canonical folder path), or nothing when the
// current directory is outside the library.
std::optional<std::string> CurrentLibraryFolder() {
  std::string name;
  // The current directory becomes a library folder name and is then turned back into a path with
  // LibraryFolderPath, the same form the folder lists hold. SameFolderPath can therefore match it
  // against their entries.
  if (FolderOfPath(CurrentFolderPath(), name) != kFolderOfPathOk) {
    return std::nullopt;
  }
  std::string path = LibraryFolderPath(name);
  if (path.empty()) {
    return std::nullopt;
  }
  return path;
}

// One folder list of a dialog: its entries, each standing for a folder
// path (the entry's data is the index into paths), and the folder chosen in
// it. With with_current the folder that was current when the dialog opened
// heads the list as "*Current Folder " and is not listed again by name.
struct FolderList {
  std::int32_t id = 0;
  bool with_current = false;
  std::optional<std::string> current;
  std::vector<std::string> paths;
  std::string chosen;
};

// Fills the list anew and selects the chosen folder's entry (none when it
// is no longer there).
void FillFolderList(ui::WindowHandle dialog, FolderList& folders) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = ws.DialogItem(dialog, folders.id);
  ws.ClearItems(list);
  // paths is rebuilt alongside the entries, so every entry's data indexes a path of this fill and
  // nothing from an earlier fill remains.
  folders.paths.clear();
  std::int32_t selected = -1;
  auto add = [&](const std::string& entry, const std::string& path) {
    // The data is the index the path is about to get in paths, taken before push_back. The
    // returned list position is kept only for selecting, and only for the first entry that matches
    // chosen.
    const std::int32_t index =
        ws.AddItem(list, entry, static_cast<std::int64_t>(folders.paths.size()));
    folders.paths.push_back(path);
    if (selected < 0 && SameFolderPath(path, folders.chosen)) {
      selected = index;
    }
  };
  // The heading appears only when the dialog asks for it and the current directory lies inside the
  // library.
  const bool head = folders.with_current && folders.current.has_value();
  if (head) {
    add(std::string(kCurrentFolderEntry), *folders.current);
  }
  const std::string root = LibraryFolderPath("");
  // When the current folder is the root, the root is shown only as the heading. Otherwise the root
  // entry follows the heading.
  if (!head || !SameFolderPath(root, *folders.current)) {
    add(FolderListEntry(""), root);
  }
  for (const std::string& name : ListSubFolders()) {
    const std::string path = LibraryFolderPath(name);
    // Sub-folders without a library path are left out, and so is the current folder when it
    // already heads the list.
    if (!path.empty() && (!head || !SameFolderPath(path, *folders.current))) {
      add(FolderListEntry(name), path);
    }
  }
  // selected stays -1 when chosen matched no entry, which leaves the list without a selection.
  ws.SetSelectedIndex(list, selected);
}

// The folder of the highlighted entry, or nothing.
std::optional<std::string> HighlightedFolder(ui::WindowHandle dialog, const FolderList& folders) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = ws.DialogItem(dialog, folders.id);
  const std::int32_t index = ws.SelectedIndex(list);
  if (index < 0) {
    return std::nullopt;
  }
  const std::int64_t data = ws.ItemData(list, index);
  // The entry's data, not its position, leads to the path, and data outside paths gives nothing.
  if (data < 0 || static_cast<std::size_t>(data) >= folders.paths.size()) {
    return std::nullopt;
  }
  return folders.paths[static_cast<std::size_t>(data)];
}

// Highlights the entry of a folder path; false when the list has none.
bool HighlightFolder(ui::WindowHandle dialog, const FolderList& folders, const std::string& path) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = ws.DialogItem(dialog, folders.id);
  // The first entry whose path matches is selected. Only the highlight changes; callers follow
  // with a Show...Folder to make it the chosen folder.
  for (std::int32_t i = 0; i < ws.ItemCount(list); ++i) {
    const std::int64_t data = ws.ItemData(list, i);
    if (data >= 0 && static_cast<std::size_t>(data) < folders.paths.size() &&
        SameFolderPath(folders.paths[static_cast<std::size_t>(data)], path)) {
      ws.SetSelectedIndex(list, i);
      return true;
    }
  }
  return false;
}

// How a folder is named above its list: "[MAIN]" or "[PCR1]".
std::string FolderLabel(const std::string& path) {
  std::string name;
  // A path outside the library gets an empty label.
  if (FolderOfPath(path, name) != kFolderOfPathOk) {
    return "";
  }
  return FolderListEntry(name);
}

// Entries carry no data. The text is the file name that SelectedText returns and that
// LibraryFilePath joins to the folder. A refill leaves nothing selected.
void FillProgramList(ui::WindowHandle dialog, std::int32_t list_id, const std::string& folder) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = ws.DialogItem(dialog, list_id);
  ws.ClearItems(list);
  for (const std::string& name : ListProgramFiles(folder)) {
    ws.AddItem(list, name);
  }
}

// The text of the list's selected entry, or "" when none is selected.
std::string SelectedText(ui::WindowHandle dialog, std::int32_t list_id) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = ws.DialogItem(dialog, list_id);
  const std::int32_t index = ws.SelectedIndex(list);
  return index < 0 ? std::string() : ws.ItemText(list, index);
}

// Selects the first entry of a list that has entries but no selection;
// true when the list now has a selection.
bool EnsureSelection(ui::WindowHandle dialog, std::int32_t list_id) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = ws.DialogItem(dialog, list_id);
  // The selection is read again after it is set, so a list that refused it reports false.
  if (ws.SelectedIndex(list) < 0 && ws.ItemCount(list) > 0) {
    ws.SetSelectedIndex(list, 0);
  }
  return ws.SelectedIndex(list) >= 0;
}

void FocusControl(ui::WindowHandle dialog, std::int32_t id) {
  ui::WindowSystem& ws = ui::System();
  ws.SetDialogCurrentControl(dialog, ws.DialogItem(dialog, id));
}

// Makes a chosen folder the current directory; a folder that has gone
// leaves the current directory as it is.
void EnterFolder(const std::string& folder) {
  // Nothing is returned, so a failed change goes unreported.
  platform::paths::SetCurrentDirectory(folder);
}

// ---- OPENFILE: open a program, or delete programs ----

struct OpenDialog {
  // In delete mode OK deletes instead of opening, and double clicks on programs and the new-folder
  // button do nothing.
  bool delete_mode = false;
  FolderList folders;
  // choice is filled only when a program is taken in open mode.
  ProgramChoice choice;
  // Makes Exit end the dialog with 1 once any program was deleted, so the caller knows the library
  // changed.
  bool deleted_any = false;
};

void ClearListing(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  ws.ClearItems(ws.DialogItem(dialog, IDC_OPENFILE_LISTING));
  // The name above the listing is cleared with it, so no stale file name is left on show.
  ws.SetDialogItemText(dialog, IDC_OPENFILE_LISTING_NAME, "");
}

void ShowOpenFolder(OpenDialog& open, ui::WindowHandle dialog, const std::string& folder) {
  // chosen is set first because the listing, the delete and the take all read the folder from it.
  // The listing is cleared because the refilled program list has no selection.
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
  // The file name is set before listing, so it shows even when the listing refills the program
  // list.
  ws.SetDialogItemText(dialog, IDC_OPENFILE_LISTING_NAME, file);
  const int listed = ListProgramFile(LibraryFilePath(open.folders.chosen, file),
                                     ws.DialogItem(dialog, IDC_OPENFILE_LISTING));
  if (listed == 3) {
    FillProgramList(dialog, IDC_OPENFILE_FILE_LIST, open.folders.chosen);
  }
}

void ChooseOpenFolder(OpenDialog& open, ui::WindowHandle dialog) {
  // When no folder entry is highlighted, the chosen folder stays as it was.
  if (const std::optional<std::string> folder = HighlightedFolder(dialog, open.folders)) {
    ShowOpenFolder(open, dialog, *folder);
  }
}

// "Up f": the program root, the one folder above every sub-folder.
void OpenFolderUp(OpenDialog& open, ui::WindowHandle dialog) {
  const std::string root = LibraryFolderPath("");
  // At the root there is nowhere higher to go, so it only beeps.
  if (SameFolderPath(open.folders.chosen, root)) {
    ui::System().Beep();
    return;
  }
  // The root always has an entry: its own, or the heading when it is the current folder, since the
  // heading's path then matches the root.
  HighlightFolder(dialog, open.folders, root);
  ShowOpenFolder(open, dialog, root);
}

void OpenNewFolder(OpenDialog& open, ui::WindowHandle dialog) {
  std::string created;
  // Anything but 1 from NewFolderDialog leaves the dialog as it was. On 1, created names the new
  // folder, which becomes chosen before the refill so that the new entry is selected.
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
  // The folder's password is asked before anything else is checked. Giving up there leaves the
  // list and listing as they are.
  if (CheckFolderPassword(dialog, folder, FolderSide::kFromFolder) != 1) {
    return;
  }
  if (ProgramInUse(folder, file)) {
    PlainMessage("Unable to Delete File, Program in Use");
    return;
  }
  if (QuestionMessage("Are You Sure You Want to Delete " + file + "?") != ui::id::kYes) {
    return;
  }
  if (!RemoveFile(LibraryFilePath(folder, file))) {
    PlainMessage("Unable to Delete File");
  } else {
    open.deleted_any = true;
  }
  // The list is read again whether or not the removal worked, so it shows what is on disk.
  FillProgramList(dialog, IDC_OPENFILE_FILE_LIST, folder);
  ClearListing(dialog);
}

void TakeSelectedProgram(OpenDialog& open, ui::WindowHandle dialog) {
  const std::string file = SelectedText(dialog, IDC_OPENFILE_FILE_LIST);
  if (file.empty()) {
    PlainMessage("No File Selected");
    return;
  }
  // choice is set before EndDialog because OpenProgramDialog copies it out after the dialog ends.
  open.choice = ProgramChoice{open.folders.chosen, file};
  // The opened program's folder becomes the current directory, so the next dialog heads its list
  // with it.
  EnterFolder(open.folders.chosen);
  ui::System().EndDialog(dialog, 1);
}

void InitOpenDialog(OpenDialog& open, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  CentreOnMainWindow(dialog);
  if (open.delete_mode) {
    ws.SetCaption(dialog, "Delete Program");
    ws.SetDialogItemText(dialog, IDOK, "Delete");
    ws.SetDialogItemText(dialog, IDCANCEL, "Exit");
    ws.Show(ws.DialogItem(dialog, IDC_OPENFILE_NEW_FOLDER), false);
  }
  open.folders.id = IDC_OPENFILE_FOLDER_LIST;
  // current is nothing when the current directory is outside the library. The list then has no
  // heading, and chosen falls back to the root.
  open.folders.with_current = true;
  open.folders.current = CurrentLibraryFolder();
  open.folders.chosen = open.folders.current.value_or(LibraryFolderPath(""));
  FillFolderList(dialog, open.folders);
  ShowOpenFolder(open, dialog, open.folders.chosen);
}

bool OpenCommand(OpenDialog& open, ui::WindowHandle dialog, std::uint64_t wparam) {
  switch (ui::CommandId(wparam)) {
    case IDC_OPENFILE_FOLDER_LIST:
      // kNone returns false so the dialog's default handling still gets focus notifications. Enter
      // also chooses the highlighted folder and then moves focus to the program list.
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
          // In delete mode a double click is swallowed, so only the Delete button deletes.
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
      ChooseOpenFolder(open, dialog);
      FocusControl(dialog, IDC_OPENFILE_FILE_LIST);
      // When no program is selected the first one is taken, so its listing shows straight away.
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
      // In open mode Cancel always gives 0. In delete mode it gives 1 once anything was deleted.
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
  // Any result other than 1, a failed dialog included, is reported as 0.
  return result == 1 ? 1 : 0;
}

// ---- FILESAVEAS ----

struct SaveAsDialogState {
  // The name the dialog starts with, shown without its extension.
  std::string start_name;
  FolderList folders;
  ProgramChoice choice;
};

void ShowSaveFolder(SaveAsDialogState& save, ui::WindowHandle dialog, const std::string& folder) {
  // Only the folder label and its program list change; the typed name stays as it is.
  save.folders.chosen = folder;
  ui::System().SetDialogItemText(dialog, IDC_FILESAVEAS_FOLDER_NAME, FolderLabel(folder));
  FillProgramList(dialog, IDC_FILESAVEAS_FILE_LIST, folder);
}

void ChooseSaveFolder(SaveAsDialogState& save, ui::WindowHandle dialog) {
  if (const std::optional<std::string> folder = HighlightedFolder(dialog, save.folders)) {
    ShowSaveFolder(save, dialog, *folder);
  }
}

// The program name without its extension.
std::string WithoutExtension(std::string_view name) {
  // Only the tail as long as kProgramExtension is compared, after folding ASCII a to z to upper
  // case. A shorter name, or one that ends otherwise, comes back whole.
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

// The whole name must equal UNTITLED ignoring case: "untitled" matches, "UNTITLED1" does not.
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

void SetSaveName(ui::WindowHandle dialog, const std::string& name) {
  // The name is cut to kLibraryNameChars, the same limit InitSaveAsDialog sets on the field, so
  // names from the list or the start name always fit.
  ui::System().SetDialogItemText(dialog, IDC_FILESAVEAS_NAME, name.substr(0, kLibraryNameChars));
}

void EditSaveName(ui::WindowHandle dialog) {
  // The on-screen keypad starts from the field's text, excludes kNameExcludedCharacters and is
  // limited to the same length as the field.
  const std::string typed =
      EditKeypad(dialog, kNameExcludedCharacters, static_cast<int>(kLibraryNameChars),
                 kKeypadFileName, ui::System().DialogItemText(dialog, IDC_FILESAVEAS_NAME));
  SetSaveName(dialog, typed);
}

void SaveNewFolder(SaveAsDialogState& save, ui::WindowHandle dialog) {
  std::string created;
  if (NewFolderDialog(dialog, LibraryFolderPath(""), &created) != 1) {
    return;
  }
  save.folders.chosen = LibraryFolderPath(created);
  FillFolderList(dialog, save.folders);
  ShowSaveFolder(save, dialog, save.folders.chosen);
}

void AcceptSaveAs(SaveAsDialogState& save, ui::WindowHandle dialog) {
  const std::string name = ui::System().DialogItemText(dialog, IDC_FILESAVEAS_NAME);
  // Each refusal leaves the dialog open. The checks run from cheapest to those that ask the user,
  // and the overwrite question comes last.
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
  // An empty path means the name could not form a library file, and it is reported as an illegal
  // character.
  if (path.empty()) {
    PlainMessage("Illegal Character in Program Name");
    return;
  }
  if (ProgramInUse(folder, file)) {
    PlainMessage("Unable to Save File, Program in Use");
    return;
  }
  // Room for kProgramFileTooBig bytes is asked, because the text to be saved is not at hand here.
  if (!HasFreeSpaceFor(folder, static_cast<std::uint64_t>(kProgramFileTooBig))) {
    PlainMessage("Cannot Save File!!! No Disk Space Available!");
    return;
  }
  if (CheckFolderPassword(dialog, folder, FolderSide::kToFolder) != 1) {
    return;
  }
  if (FileExists(path) && QuestionMessage("File Exists, Overwrite?") != ui::id::kYes) {
    return;
  }
  // Nothing is written here: the caller gets the folder and file and saves the program itself.
  save.choice = ProgramChoice{folder, file};
  EnterFolder(folder);
  ui::System().EndDialog(dialog, 1);
}

void InitSaveAsDialog(SaveAsDialogState& save, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  CentreOnMainWindow(dialog);
  // The field's limit matches the cut in SetSaveName.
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

bool SaveAsCommand(SaveAsDialogState& save, ui::WindowHandle dialog, std::uint64_t wparam) {
  switch (ui::CommandId(wparam)) {
    case IDC_FILESAVEAS_FOLDER_LIST:
      switch (ListActionOf(wparam)) {
        case ListAction::kChosen:
        case ListAction::kDoubleClick:
          ChooseSaveFolder(save, dialog);
          return true;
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
        SetSaveName(dialog, WithoutExtension(SelectedText(dialog, IDC_FILESAVEAS_FILE_LIST)));
        return true;
      }
      return false;
    case IDC_FILESAVEAS_UP_FOLDER: {
      const std::string root = LibraryFolderPath("");
      // Up works as in the open dialog: it beeps at the root and otherwise highlights and shows
      // the root.
      if (SameFolderPath(save.folders.chosen, root)) {
        ui::System().Beep();
      } else {
        HighlightFolder(dialog, save.folders, root);
        ShowSaveFolder(save, dialog, root);
      }
      return true;
    }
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
      ui::System().EndDialog(dialog, 0);
      return true;
    default:
      return false;
  }
}

// ---- FILECOPY: copy or move ----

struct TransferDialog {
  // The from list carries the heading for the current folder; the to list lists the root and every
  // sub-folder by name.
  TransferMode mode = TransferMode::kCopy;
  FolderList from;
  FolderList to;
  // Exit ends the dialog with 1 once anything was copied or moved.
  bool done_any = false;
};

void ShowFromFolder(TransferDialog& transfer, ui::WindowHandle dialog, const std::string& folder) {
  transfer.from.chosen = folder;
  ui::System().SetDialogItemText(dialog, IDC_FILECOPY_FROM_FOLDER_NAME, FolderLabel(folder));
  // Only the source side shows programs; ShowToFolder just relabels the destination.
  FillProgramList(dialog, IDC_FILECOPY_FROM_FILE_LIST, folder);
}

void ShowToFolder(TransferDialog& transfer, ui::WindowHandle dialog, const std::string& folder) {
  transfer.to.chosen = folder;
  ui::System().SetDialogItemText(dialog, IDC_FILECOPY_TO_FOLDER_NAME, FolderLabel(folder));
}

void ChooseFromFolder(TransferDialog& transfer, ui::WindowHandle dialog) {
  if (const std::optional<std::string> folder = HighlightedFolder(dialog, transfer.from)) {
    ShowFromFolder(transfer, dialog, *folder);
  }
}

void ChooseToFolder(TransferDialog& transfer, ui::WindowHandle dialog) {
  if (const std::optional<std::string> folder = HighlightedFolder(dialog, transfer.to)) {
    ShowToFolder(transfer, dialog, *folder);
  }
}

// Copies a program file whole; the destination is replaced only once the
// new text is completely written.
bool CopyProgramFile(const std::string& source, const std::string& destination) {
  // A source that cannot be read gives false before the destination is touched.
  const std::optional<std::string> text = ReadWholeFile(source);
  return text.has_value() && ReplaceProgramFile(destination, *text) == kProgramOk;
}

void CopySelected(TransferDialog& transfer, ui::WindowHandle dialog, const std::string& file,
                  const std::string& source, const std::string& destination) {
  std::error_code error;
  // When the source's size cannot be read, free space is checked for 0 bytes.
  const std::uintmax_t size = fs::file_size(platform::paths::HostPath(source), error);
  if (!HasFreeSpaceFor(transfer.to.chosen, error ? 0 : static_cast<std::uint64_t>(size))) {
    PlainMessage("Cannot Save File!!! No Disk Space Available!");
    return;
  }
  // A copy asks only the destination's password, after the space check and before the overwrite
  // question.
  if (CheckFolderPassword(dialog, transfer.to.chosen, FolderSide::kToFolder) != 1) {
    return;
  }
  if (FileExists(destination) && QuestionMessage("File Exists, Overwrite?") != ui::id::kYes) {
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
  transfer.done_any = true;
}

void MoveSelected(TransferDialog& transfer, ui::WindowHandle dialog, const std::string& file,
                  const std::string& source, const std::string& destination) {
  // A move asks the source's password, then confirms any overwrite, then asks the destination's
  // password before checking that neither program is in use.
  if (CheckFolderPassword(dialog, transfer.from.chosen, FolderSide::kFromFolder) != 1) {
    return;
  }
  if (FileExists(destination) && QuestionMessage("File Exists, Overwrite?") != ui::id::kYes) {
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
  if (!error) {
    transfer.done_any = true;
    return;
  }
  if (!CopyProgramFile(source, destination)) {
    PlainMessage("Unable to Move File");
    return;
  }
  // done_any is set once the copy succeeds, even if removing the source then fails, since the
  // destination now holds the program.
  transfer.done_any = true;
  if (!RemoveFile(source)) {
    PlainMessage("Unable to Delete File");
  }
}

void TransferSelected(TransferDialog& transfer, ui::WindowHandle dialog) {
  const std::string file = SelectedText(dialog, IDC_FILECOPY_FROM_FILE_LIST);
  if (file.empty()) {
    PlainMessage("Please Select a Program");
    return;
  }
  // The same folder on both sides is refused before any path is built.
  if (SameFolderPath(transfer.from.chosen, transfer.to.chosen)) {
    PlainMessage("Source and Destination Folder can not be Same");
    return;
  }
  const std::string source = LibraryFilePath(transfer.from.chosen, file);
  const std::string destination = LibraryFilePath(transfer.to.chosen, file);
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
  // Names are unique within a folder, so at most one entry matches. A moved program is gone from
  // the source and leaves nothing selected.
  for (std::int32_t i = 0; i < ws.ItemCount(programs); ++i) {
    if (ws.ItemText(programs, i) == file) {
      ws.SetSelectedIndex(programs, i);
    }
  }
}

void InitTransferDialog(TransferDialog& transfer, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  CentreOnMainWindow(dialog);
  if (transfer.mode == TransferMode::kMove) {
    ws.SetCaption(dialog, "Move Program");
    ws.SetDialogItemText(dialog, IDC_FILECOPY_PROGRAM_LABEL, "Move Program");
    ws.SetDialogItemText(dialog, IDC_FILECOPY_COPY, "Move");
  }
  // Both sides start at the current library folder, or at the root when the current directory lies
  // outside the library.
  const std::optional<std::string> current = CurrentLibraryFolder();
  const std::string start = current.value_or(LibraryFolderPath(""));
  transfer.from.id = IDC_FILECOPY_FROM_FOLDER_LIST;
  transfer.from.with_current = true;
  transfer.from.current = current;
  transfer.from.chosen = start;
  // The to side gets no current folder, so its list never has a heading.
  transfer.to.id = IDC_FILECOPY_TO_FOLDER_LIST;
  transfer.to.chosen = start;
  FillFolderList(dialog, transfer.from);
  FillFolderList(dialog, transfer.to);
  ShowFromFolder(transfer, dialog, start);
  ShowToFolder(transfer, dialog, start);
}

// "Up Folder" of either side: the program root.
void TransferFolderUp(TransferDialog& transfer, ui::WindowHandle dialog, bool from_side) {
  const std::string root = LibraryFolderPath("");
  FolderList& folders = from_side ? transfer.from : transfer.to;
  if (SameFolderPath(folders.chosen, root)) {
    ui::System().Beep();
    return;
  }
  // On the to side the root always has an entry of its own.
  HighlightFolder(dialog, folders, root);
  if (from_side) {
    ShowFromFolder(transfer, dialog, root);
  } else {
    ShowToFolder(transfer, dialog, root);
  }
}

bool TransferCommand(TransferDialog& transfer, ui::WindowHandle dialog, std::uint64_t wparam) {
  // The action is read for every command but used only by the three list cases.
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
        // Enter on the program list picks the first program when none is picked, then moves on to
        // the destination folder.
        EnsureSelection(dialog, IDC_FILECOPY_FROM_FILE_LIST);
        FocusControl(dialog, IDC_FILECOPY_TO_FOLDER_LIST);
        return true;
      }
      // Selection changes are swallowed here, since a transfer reads the selection only when it
      // runs.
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
      TransferFolderUp(transfer, dialog, true);
      return true;
    case IDC_FILECOPY_TO_UP_FOLDER:
      TransferFolderUp(transfer, dialog, false);
      return true;
    case IDC_FILECOPY_FROM_FOLDER_OK:
      ChooseFromFolder(transfer, dialog);
      FocusControl(dialog, IDC_FILECOPY_FROM_FILE_LIST);
      EnsureSelection(dialog, IDC_FILECOPY_FROM_FILE_LIST);
      return true;
    case IDC_FILECOPY_TO_FOLDER_OK:
      ChooseToFolder(transfer, dialog);
      FocusControl(dialog, IDC_FILECOPY_COPY);
      return true;
    case IDC_FILECOPY_COPY:
    case IDOK:
      // The dialog stays open after a transfer, so more programs can follow.
      TransferSelected(transfer, dialog);
      return true;
    case IDC_FILECOPY_EXIT:
    case IDCANCEL:
      ui::System().EndDialog(dialog, transfer.done_any ? 1 : 0);
      return true;
    default:
      return false;
  }
}

}  // namespace

int OpenProgramDialog(ui::WindowHandle owner, ProgramChoice& choice) {
  OpenDialog open;
  if (RunOpenDialog(owner, open) != 1) {
    return 0;
  }
  // choice is left untouched unless a program was taken.
  choice = open.choice;
  return 1;
}

int DeleteProgramDialog(ui::WindowHandle owner) {
  OpenDialog open;
  open.delete_mode = true;
  // The result is 1 only when at least one program was deleted.
  return RunOpenDialog(owner, open);
}

int SaveAsDialog(ui::WindowHandle owner, std::string_view current_name, ProgramChoice& choice) {
  SaveAsDialogState save;
  // The name is stored before the dialog runs because InitSaveAsDialog reads it on the init
  // message.
  save.start_name = std::string(current_name);
  const std::int64_t result = RunNamedDialog(
      owner, "FILESAVEAS", {kFileDialogKeypadMode, kNavFileSaveAs}, [&save](const ui::Message& m) {
        switch (m.id) {
          case ui::msg::kInitDialog:
            InitSaveAsDialog(save, m.window);
            return true;
          case ui::msg::kCommand:
            return SaveAsCommand(save, m.window, m.wparam);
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

int TransferProgramsDialog(ui::WindowHandle owner, TransferMode mode) {
  TransferDialog transfer;
  transfer.mode = mode;
  const std::int64_t result = RunNamedDialog(
      owner, "FILECOPY", {kFileDialogKeypadMode, kNavFileCopy}, [&transfer](const ui::Message& m) {
        switch (m.id) {
          case ui::msg::kInitDialog:
            InitTransferDialog(transfer, m.window);
            return true;
          case ui::msg::kCommand:
            return TransferCommand(transfer, m.window, m.wparam);
          default:
            return false;
        }
      });
  // 1 means at least one program was copied or moved before Exit.
  return result == 1 ? 1 : 0;
}

}  // namespace calvex
