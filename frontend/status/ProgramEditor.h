#pragma once
// The advanced program editor ("PROGRAM", on a desktop PC "PROGRAM1"): the
// readable display of a program over its hidden line list, a step dialog
// per step kind to add or change a line, the mode dialog for the METHOD and
// LID lines, and "Save ", "Save As", "Save+Run" and "Cancel".
//
// It lives beside the run dialogs because "Save+Run" hands the saved
// program to the Run command; the main status window's Programs menu and
// the frame's start-up reach it through the main status services.

#include "frontend/library/FileDialogs.h"
#include "frontend/status/MainStatusServices.h"
#include "platform/ui/Types.h"

namespace calvex {

// How one run of the editor ended.
enum class EditorExit {
  kClosed,       // nothing was written: cancelled, or never opened
  kSaved,        // the program was written at least once, and the editor closed
  kSavedAndRun,  // "Save+Run" wrote the program and the Run command followed
};

// Runs the editor modally over owner. A program with a file name is read
// from its folder, which becomes the current directory ("Invalid Path 2"
// and no editor when it cannot); an empty choice is a new program: the
// mode dialog opens at once and cancelling it closes the editor.
EditorExit RunProgramEditor(platform::ui::WindowHandle owner, const ProgramChoice& program);

// The main status services' OpenEditor: the advanced editor for
// EditorMode::kAdvanced, the graphical editor (after the basic fit test of
// a chosen file) for kBasic.
void OpenProgramEditor(platform::ui::WindowHandle owner, EditorMode mode,
                       const ProgramChoice& program);

}  // namespace calvex
