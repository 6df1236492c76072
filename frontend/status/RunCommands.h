#pragma once
// The commands that act on runs already going: Stop (one block or all),
// Pause and Resume (one block, all), Skip, and the power-bonnet lid. They
// come from the main status window's buttons and menu, the graph window,
// the status poll (a Stop after a late fault) and the AutoRun sequence.
// Each is refused with a beep by the command debounce when the last
// accepted command was less than 3 s ago.

namespace calvex {

// Whether the user has already confirmed (in the graph window).
enum class Confirmed { kNo, kYes };

// Where a Stop comes from: the main status window asks first; the graph
// window has asked already; the status poll stops a run the engine has
// faulted, which no earlier command may hold back, so it skips the
// debounce too.
enum class StopSource { kUser, kGraphWindow, kStatusPoll };

// Stop of one block: "Are you sure you want to STOP this Program?" when the
// user asks; nothing for a block that is not present or not busy. Returns
// 1 when the block was canceled.
int StopBlockCommand(int block, StopSource source);
// Stop All: "Are you sure you want to STOP all of the Programs?".
int StopAllCommand();

// Pause, or Resume when paused, of one block running a program; "No
// Program Running for Block %s" otherwise.
int PauseResumeBlockCommand(int block);
// "Are you sure you want to PAUSE all of the Programs?" / "... RESUME ...".
int PauseAllCommand();
int ResumeAllCommand();

// Skip of the step of the selected block: "Are you sure you want to SKIP
// this STEP?" unless confirmed.
int SkipCommand(Confirmed confirmed);

// The bonnet lid of the selected block, when it has a power bonnet.
int OpenLidCommand();
int CloseLidCommand();

}  // namespace calvex
