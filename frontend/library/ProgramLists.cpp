// The folder and program lists that the file dialogs show, and the small
// steps around them that every one of those dialogs takes: reading a
// list's command, choosing and highlighting entries, and the file checks
// behind a choice. They live apart from the dialogs so that the open,
// save-as and copy dialogs list folders and programs in one way.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "frontend/library/FileDialogParts.h"
#include "frontend/library/ProgramLibrary.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"

namespace calvex::file_dialogs {
namespace ui = platform::ui;
namespace fs = std::filesystem;

// Turns the notification code carried in wparam into a list action. A clicked notification becomes
// kEnter, which the dialogs treat like pressing Enter on the list. Any other code gives kNone, and
// callers then report the command as not handled.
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

// An empty path gives false without touching the file system. A failed check, such as a missing
// folder, sets the error_code instead of throwing and counts as absent. Only regular files count,
// so a folder of that name also gives false.
bool FileExists(const std::string& drive_path) {
  std::error_code error;
  return !drive_path.empty() && fs::is_regular_file(platform::paths::HostPath(drive_path), error);
}

// True only when a file was actually removed with no error set. A path that does not exist gives
// false, because fs::remove returns false for it.
bool RemoveFile(const std::string& drive_path) {
  std::error_code error;
  return !drive_path.empty() && fs::remove(platform::paths::HostPath(drive_path), error) && !error;
}

// Rebuilds the list control and folders.paths together. Each item's data is its index into paths,
// so HighlightedFolder and HighlightFolder map a row back to its folder through that data rather
// than through the row's position.
void FillFolderList(ui::WindowHandle dialog, FolderList& folders) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = ws.DialogItem(dialog, folders.id);
  ws.ClearItems(list);
  folders.paths.clear();
  // Stays -1 when no entry matches folders.chosen, so the list is then given -1 as its selection.
  std::int32_t selected = -1;
  auto add = [&](const std::string& entry, const std::string& path) {
    const std::int32_t index =
        ws.AddItem(list, entry, static_cast<std::int64_t>(folders.paths.size()));
    folders.paths.push_back(path);
    // The first entry matching chosen wins, so the current-folder head entry takes precedence over
    // any later row.
    if (selected < 0 && SameFolderPath(path, folders.chosen)) {
      selected = index;
    }
  };
  // The head entry appears only when with_current is set and a current folder is known. When it is
  // shown, the root or subfolder equal to it is left out below, so no folder is listed twice.
  const bool head = folders.with_current && folders.current.has_value();
  if (head) {
    add(std::string(kCurrentFolderEntry), *folders.current);
  }
  const std::string root = LibraryFolderPath("");
  if (!head || !SameFolderPath(root, *folders.current)) {
    add(FolderListEntry(""), root);
  }
  for (const std::string& name : ListSubFolders()) {
    const std::string path = LibraryFolderPath(name);
    // A subfolder whose library path comes back empty is skipped.
    if (!path.empty() && (!head || !SameFolderPath(path, *folders.current))) {
      add(FolderListEntry(name), path);
    }
  }
  ws.SetSelectedIndex(list, selected);
}

// Gives nullopt when no row is selected, or when the row's data does not index into paths, such as
// a negative value.
std::optional<std::string> HighlightedFolder(ui::WindowHandle dialog, const FolderList& folders) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = ws.DialogItem(dialog, folders.id);
  const std::int32_t index = ws.SelectedIndex(list);
  if (index < 0) {
    return std::nullopt;
  }
  const std::int64_t data = ws.ItemData(list, index);
  if (data < 0 || static_cast<std::size_t>(data) >= folders.paths.size()) {
    return std::nullopt;
  }
  return folders.paths[static_cast<std::size_t>(data)];
}

// Scans the rows in order and selects the first one whose stored path matches. It returns false
// and leaves the selection as it was when no row matches.
bool HighlightFolder(ui::WindowHandle dialog, const FolderList& folders, const std::string& path) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = ws.DialogItem(dialog, folders.id);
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

// Gives an empty label whenever FolderOfPath reports anything but kFolderOfPathOk.
std::string FolderLabel(const std::string& path) {
  std::string name;
  if (FolderOfPath(path, name) != kFolderOfPathOk) {
    return "";
  }
  return FolderListEntry(name);
}

// Program rows carry no item data, unlike folder rows, so they are read back by their text through
// SelectedText.
void FillProgramList(ui::WindowHandle dialog, std::int32_t list_id, const std::string& folder) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = ws.DialogItem(dialog, list_id);
  ws.ClearItems(list);
  for (const std::string& name : ListProgramFiles(folder)) {
    ws.AddItem(list, name);
  }
}

// Gives an empty string when no row is selected; callers treat that as no program chosen.
std::string SelectedText(ui::WindowHandle dialog, std::int32_t list_id) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = ws.DialogItem(dialog, list_id);
  const std::int32_t index = ws.SelectedIndex(list);
  return index < 0 ? std::string() : ws.ItemText(list, index);
}

// Selects the first row only when nothing is selected. The selection is then read again, so false
// means the list is still unselected, as with an empty list.
bool EnsureSelection(ui::WindowHandle dialog, std::int32_t list_id) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = ws.DialogItem(dialog, list_id);
  if (ws.SelectedIndex(list) < 0 && ws.ItemCount(list) > 0) {
    ws.SetSelectedIndex(list, 0);
  }
  return ws.SelectedIndex(list) >= 0;
}

void FocusControl(ui::WindowHandle dialog, std::int32_t id) {
  ui::WindowSystem& ws = ui::System();
  ws.SetDialogCurrentControl(dialog, ws.DialogItem(dialog, id));
}

// Makes the folder the current directory through the platform layer; AcceptSaveAs calls this just
// before closing.
void EnterFolder(const std::string& folder) {
  platform::paths::SetCurrentDirectory(folder);
}

}  // namespace calvex::file_dialogs
