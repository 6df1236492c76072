#pragma once
// The graphical program editor ("GRAPH_PROGRAMMING", on a desktop PC
// "GRAPH_PROGRAMMING1", "Graphical Programming"): a basic-mode program
// drawn as its temperature profile, one segment per step, a gradient as two
// and the loop as an arrow back to an earlier step, with the temperatures,
// times and pass count typed straight into small fields on the drawing.
// It adds and deletes steps within the basic limits (six steps, one loop,
// no options), changes the lid and control modes through the mode dialog,
// and saves with "Save", "Save As" and "Save+Run".
//
// It lives beside the advanced editor, which it hands the programs it
// cannot show, and because "Save+Run" ends in the Run command.

#include "frontend/library/FileDialogs.h"
#include "frontend/status/ProgramEditor.h"
#include "platform/ui/Types.h"

namespace calvex {

// The question for a file the basic editor cannot show.
inline constexpr char kNotBasicQuestion[] =
    "This file has options not available to the Basic Mode Editor. Do you want to open the File "
    "with the Advanced Mode Editor";

// Runs the editor modally over owner on the program chosen (its folder and
// file name), or, for an empty choice, on a new program that starts from
// "TEMPLATE.TXT" in the template directory. A program that cannot be read
// shows "Error loading program" and the editor closes.
EditorExit RunGraphicalEditor(platform::ui::WindowHandle owner, const ProgramChoice& program);

// Programs > Open and New (Basic Mode): a chosen file is first put to the
// basic fit test; one that fails it is offered to the advanced editor
// (Yes opens it there, No opens nothing).
EditorExit OpenBasicEditor(platform::ui::WindowHandle owner, const ProgramChoice& program);

}  // namespace calvex
