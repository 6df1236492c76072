// The program editor's saving: "Save ", "Save As", "Save+Run" and the save
// that "Cancel" offers for a modified program.

#include <string>

#include "frontend/library/FileDialogs.h"
#include "frontend/library/ProgramLibrary.h"
#include "frontend/programs/ProgramText.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/status/ProgramEditorParts.h"
#include "frontend/status/RunProgram.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// Which checks come first: the buttons refuse a program in use before they
// ask for a password; the question on Cancel asks the password first.
enum class Order { kInUseFirst, kPasswordFirst };

bool RefusedInUse(const EditorRun& run) {
  if (ProgramInUse(run.program.folder, run.program.file_name)) {
    PlainMessage("Unable to Save File, Program in Use");
    return true;
  }
  return false;
}

// A program that was opened from a folder needs that folder's password; a
// new one has had its folder's asked by the save-as dialog.
bool RefusedPassword(const EditorRun& run) {
  return !run.is_new && CheckFolderPassword(run.dialog, run.program.folder) != 1;
}

// Asks for the folder and name to save under; false when cancelled. The
// save-as dialog itself refuses a program in use there, asks the folder's
// password and asks before it lets a file be overwritten.
bool ChooseName(const EditorRun& run, ProgramChoice& target) {
  const std::string current = run.is_new ? "Untitled" : run.program.file_name;
  return SaveAsDialog(run.dialog, current, target) == 1;
}

// Writes the line list to target through the library's atomic write: the
// old file stays whole if the new text cannot be written, and the editor
// goes on under the name it had.
bool WriteProgram(EditorRun& run, const ProgramChoice& target) {
  const std::string path = LibraryFilePath(target.folder, target.file_name);
  if (path.empty() || WriteTextToFile(path, ProgramTextOfList(run.line_list)) != 1) {
    PlainMessage("Unable to Save File");
    return false;
  }
  run.program = target;
  ShowProgramName(run);
  run.modified = false;
  if (run.exit == EditorExit::kClosed) {
    run.exit = EditorExit::kSaved;
  }
  return true;
}

bool Save(EditorRun& run, SaveKind kind, Order order) {
  if (kind == SaveKind::kSaveAndRun && FirstFreeBlock() == 0) {
    PlainMessage("No Blocks Available");
    return false;
  }
  if (order == Order::kPasswordFirst && RefusedPassword(run)) {
    return false;
  }
  if (kind != SaveKind::kSaveAs && RefusedInUse(run)) {
    return false;
  }
  ProgramChoice target = run.program;
  if ((kind == SaveKind::kSaveAs || run.is_new) && !ChooseName(run, target)) {
    return false;
  }
  if (order == Order::kInUseFirst && kind != SaveKind::kSaveAs && RefusedPassword(run)) {
    return false;
  }
  if (!WriteProgram(run, target)) {
    return false;
  }
  if (kind == SaveKind::kSaveAs) {
    return true;
  }
  // The folder saved into is where the next program dialog starts.
  if (!platform::paths::SetCurrentDirectory(run.program.folder)) {
    PlainMessage("Invalid Path 3");
  }
  if (kind == SaveKind::kSaveAndRun) {
    run.exit = EditorExit::kSavedAndRun;
  }
  ui::System().EndDialog(run.dialog, 1);
  return true;
}

}  // namespace

bool SaveFromEditor(EditorRun& run, SaveKind kind) {
  return Save(run, kind, Order::kInUseFirst);
}

void CancelEditor(EditorRun& run) {
  if (run.modified) {
    const int answer = ThreeWayQuestion("Your program has changed.  Do you\nwant to save it?");
    if (answer == IDYES) {
      Save(run, SaveKind::kSave, Order::kPasswordFirst);  // closes the editor once saved
      return;
    }
    if (answer != IDNO) {
      return;
    }
  }
  ui::System().EndDialog(run.dialog, 0);
}

}  // namespace calvex
