#pragma once
// The graphical editor's own parts: the state of one run and what its two
// files (the window and the saving) offer each other.

#include <string>

#include "frontend/library/FileDialogs.h"
#include "frontend/programs/BasicMode.h"
#include "frontend/status/ProgramEditor.h"
#include "platform/ui/Types.h"

namespace calvex {

// What one run of the editor works on; the running function owns it.
struct GraphRun {
  platform::ui::WindowHandle dialog;
  BasicProgram program;
  // Where the program was read from or last saved to; the template's file
  // name for a new program (its folder is then the template directory).
  ProgramChoice file;
  int selected = -1;  // the selected step, -1 for none
  bool loop_selected = false;
  // After "GoTo": the loop ends after this step and waits for the click on
  // its target (-1 while not waiting).
  int loop_waiting = -1;
  // Field changes come back as notifications while the fields are moved.
  bool laying_out = false;
  EditorExit exit = EditorExit::kClosed;
};

// The program's name: its file name up to the first ".".
std::string GraphProgramName(const GraphRun& run);

// ---- The window (GraphProgramming.cpp) ----

// Takes every field's text into the program where it passes its test, and
// puts back the program's value where it does not.
void ApplyFieldEdits(GraphRun& run);
// Shows the program's name beside "Program:".
void ShowGraphProgramName(const GraphRun& run);

// ---- Saving (GraphProgrammingSave.cpp) ----

enum class GraphSaveKind { kSave, kSaveAs, kSaveAndRun };

// Saves as the button of that kind does; true when the program was
// written. "Save+Run" ends the editor's dialog once written.
bool SaveFromGraphEditor(GraphRun& run, GraphSaveKind kind);

}  // namespace calvex
