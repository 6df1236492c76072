#pragma once
// The program library's file dialogs, built for the touch screen and the
// front-panel keypad: open a program, delete programs, save a program under
// a new name, and copy or move programs between folders. Each runs modally
// over its owner, takes the desktop variant of its template when the
// program runs on a desktop PC, and reports every refusal in the program's
// message box.
//
// Folder lists show "*Current Folder " (the current directory when the
// dialog opened) first, then "[MAIN]" and the sub-folders; the copy
// dialog's destination list shows "[MAIN]" and the sub-folders only.
// Choosing an entry (a tap, or Up and Down on the focused list) shows that
// folder's programs. For the front-panel keypad, "Up f" / "Up Folder" goes
// to the program root (the one folder above every sub-folder), the "Ok"
// under a folder list takes the highlighted folder and moves on to its
// programs, the "Ok" under a program list takes the highlighted program
// and moves on to the dialog's own OK; Enter on a focused list does the
// same as its "Ok".
//
// Each dialog is written in a file of its own (OpenDialog.cpp,
// SaveAsDialog.cpp, TransferDialog.cpp); the lists they share are in
// ProgramLists.cpp, declared in FileDialogParts.h.

#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace calvex {

// What a file dialog chose: the folder as a drive path ("C:\MAIN\PCR") and
// the program's file name with its extension ("TEST.PRG").
struct ProgramChoice {
  std::string folder;
  std::string file_name;
};

// Opens "OPENFILE" (on a desktop PC "OPENFILE1"), captioned caption when
// one is given (the run command's "Select Program"). Returns 1 with the
// chosen program, leaving its folder as the current directory; 0 when the
// user cancelled, with the current directory as it was.
inline constexpr char kSelectProgramCaption[] = "Select Program";
int OpenProgramDialog(platform::ui::WindowHandle owner, ProgramChoice& choice,
                      const char* caption = nullptr);

// Programs > Delete: the same dialog with "Delete" and "Exit". It stays open
// after each deletion; returns 1 when at least one program was deleted,
// else 0. The current directory is left as it was.
int DeleteProgramDialog(platform::ui::WindowHandle owner);

// Opens "FILESAVEAS" with the program's present name (with or without
// ".PRG"; "Untitled" for a new program). Returns 1 with the folder and the
// name to save under, leaving that folder as the current directory; 0 when
// the user cancelled. The dialog itself writes nothing: the caller saves.
int SaveAsDialog(platform::ui::WindowHandle owner, std::string_view current_name,
                 ProgramChoice& choice);

enum class TransferMode { kCopy, kMove };

// Programs > Copy and Programs > Move: "FILECOPY" (on a desktop PC
// "FILECOPY1"). The dialog stays open for the next program until "Exit";
// returns 1 when at least one program was copied or moved, else 0. The
// current directory is the one the user was in when it opened.
int TransferProgramsDialog(platform::ui::WindowHandle owner, TransferMode mode);

}  // namespace calvex
