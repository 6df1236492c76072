#pragma once
// The program editor's own parts: the state of one run, and what its three
// files (the window, the lines, the saving) offer each other.

#include <cstddef>
#include <string>
#include <vector>

#include "frontend/library/FileDialogs.h"
#include "frontend/programs/ProgramText.h"
#include "frontend/status/ProgramEditor.h"
#include "platform/ui/Types.h"

namespace calvex {

// What one run of the editor works on; the running function owns it.
struct EditorRun {
  platform::ui::WindowHandle dialog;
  platform::ui::WindowHandle line_list;
  platform::ui::WindowHandle display;
  // The folder (drive path) and file name; "Untitled.prg" until a new
  // program has been saved under a name.
  ProgramChoice program;
  // Opened without a program: every save asks for a name and no folder
  // password. It stays set until the editor closes.
  bool is_new = false;
  bool modified = false;
  // A step dialog runs for a step that is not in the program yet.
  bool adding = false;
  // F1 on the instrument shows the raw line list instead of the display.
  bool showing_lines = false;
  // The page arrow drawn pressed (its control id), 0 for none.
  int pressed_arrow = 0;
  EditorExit exit = EditorExit::kClosed;
};

// The file name of a new program until it is saved under a name.
inline constexpr char kUntitledProgram[] = "Untitled.prg";

// ---- The lines (ProgramEditorLines.cpp) ----

// The lines of the program without their step numbers, in order.
std::vector<std::string> ProgramLines(platform::ui::WindowHandle line_list);
// Fills the line list with the lines, numbering them from entry 2 on.
void FillLineList(platform::ui::WindowHandle line_list, const std::vector<std::string>& lines);

// Why a step cannot go after line i of a program of count lines, or
// nullptr when it can: not before the LID line, not after END.
const char* AddRefusal(int i, std::size_t count);
// Why line i of a program of count lines cannot be deleted, or nullptr:
// METHOD, LID and END stay.
const char* DeleteRefusal(int i, std::size_t count);

// Makes line i (a line-list index) and its first display line the selection.
void SelectLine(const EditorRun& run, int i);
// The line-list index of the selected line, or -1 when nothing is selected.
int SelectedLine(const EditorRun& run);

// The buttons and keys: a step of this kind after the selected line, the
// selected line changed through its own dialog, the selected step deleted.
// Each shows its refusal and sets the modified flag when it changed the
// program.
void AddStep(EditorRun& run, ProgramLineKind kind);
void EditLine(EditorRun& run);
void DeleteStep(EditorRun& run);

// ---- The window (ProgramEditor.cpp) ----

// Shows the program's name (up to the first ".", at most 30 characters).
void ShowProgramName(const EditorRun& run);

// ---- Saving (ProgramEditorSave.cpp) ----

// The three ways of saving.
enum class SaveKind { kSave, kSaveAs, kSaveAndRun };

// Saves the program as the button of that kind does; true when it was
// written. "Save " and "Save+Run" end the editor's dialog once written.
bool SaveFromEditor(EditorRun& run, SaveKind kind);

// "Cancel" (also Escape and the close box): ends the dialog, first offering
// to save a modified program.
void CancelEditor(EditorRun& run);

}  // namespace calvex
