#pragma once
// What the file dialogs (open and delete, save-as, copy and move) share
// among themselves: the folder and program lists that each of them shows,
// how a command from a list reads, and the few file checks behind them.
// Only the files of those dialogs include it; FileDialogs.h is what the
// rest of the program sees. The names live in a namespace of their own
// because short names such as FileExists or SelectedText would otherwise
// meet other procedures of the front end at link time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Types.h"

namespace calvex::file_dialogs {

// Every file dialog takes keys in keypad mode 1: arrows and Enter become
// keypad messages, other keys reach the focused control.
inline constexpr int kFileDialogKeypadMode = 1;

// What a command from a list means to the dialogs: a user's choice (a
// click or arrow key that moved the selection), a double click, or Enter
// on the focused list; focus notifications mean nothing here.
enum class ListAction { kNone, kChosen, kDoubleClick, kEnter };
ListAction ListActionOf(std::uint64_t wparam);

bool FileExists(const std::string& drive_path);
bool RemoveFile(const std::string& drive_path);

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
void FillFolderList(platform::ui::WindowHandle dialog, FolderList& folders);

// The folder of the highlighted entry, or nothing.
std::optional<std::string> HighlightedFolder(platform::ui::WindowHandle dialog,
                                             const FolderList& folders);

// Highlights the entry of a folder path; false when the list has none.
bool HighlightFolder(platform::ui::WindowHandle dialog, const FolderList& folders,
                     const std::string& path);

// How a folder is named above its list: "[MAIN]" or "[PCR1]".
std::string FolderLabel(const std::string& path);

// Fills a program list with the programs of a folder.
void FillProgramList(platform::ui::WindowHandle dialog, std::int32_t list_id,
                     const std::string& folder);

// The text of the list's selected entry, or "" when none is selected.
std::string SelectedText(platform::ui::WindowHandle dialog, std::int32_t list_id);

// Selects the first entry of a list that has entries but no selection;
// true when the list now has a selection.
bool EnsureSelection(platform::ui::WindowHandle dialog, std::int32_t list_id);

void FocusControl(platform::ui::WindowHandle dialog, std::int32_t id);

// Makes a chosen folder the current directory; a folder that has gone
// leaves the current directory as it is.
void EnterFolder(const std::string& folder);

}  // namespace calvex::file_dialogs
