#pragma once
// The frame window's side of the program: the menu "CalvexMenu1" (the
// service menu that engineers keep working with behind the main status
// window), its commands, the program window they fill, the opening of the
// main status window with what follows when it ends, the About box and the
// service password dialog. Everything runs on the GUI thread. The menu and
// its commands are in FrameWindow.cpp, the two dialogs in AboutBox.cpp and
// ServicePassword.cpp.
//
// Windows that other parts of the program build (the main status window,
// the step editor, the command window, the per-block status window, the
// remote window, the communications test) are opened through the frame's
// services (FrameServices.h); while an entry is empty its menu entry does
// nothing more than the frame's own part of it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Types.h"

namespace calvex {

// The front end's version, the About box's caption.
inline constexpr const char* kVersionText = "Version  2.00/32 June 11 2003";
// The frame's window class names this icon; the window system draws no
// class icons, so it is only kept as the picture "Icon2133".
inline constexpr std::int32_t kFrameIconResource = 2133;
// The program window's notice that it could not take more text (command
// code beside its id). The window system never runs out of room itself; the
// frame answers the notice whoever raises it.
inline constexpr std::uint32_t kEditOutOfSpace = 0x0500;
// Replies the About box reads.
inline constexpr int kSoftwareReplyLength = 30;
inline constexpr int kSerialNumberReplyLength = 30;
// The most characters of the service password field.
inline constexpr int kServicePasswordChars = 30;
// Wrong service passwords after which the dialog closes; the count of
// failed tries lasts for the whole run.
inline constexpr int kServicePasswordTries = 2;

// The menu as the block table stands (frame creation): per block 1 to 8,
// present: Configuration checked, "Lid On" as LidOn says, Display/Run,
// Repeat and Block Status enabled, and "TESTMODE 8001" sent to it; absent:
// Configuration unchecked, the other three disabled and unchecked. Check
// Syntax and SetUnitNumber follow their settings.
void SetUpFrameMenuState(platform::ui::WindowHandle frame);

// The frame's command message: a menu entry, or the program window's
// out-of-space notice. False when the command is none of the frame's.
bool FrameCommand(const platform::ui::Message& message);

// ---- What the frame holds ----

// The program file worked on from this menu (a name relative to the
// current folder; empty when none), shown after " : " in the title.
const std::string& CurrentProgramFile();
// The block of the per-block status window ("StatusEngine"), 0 before one
// was chosen.
int StatusEngineBlock();
// Test > Repeat > Repeat All.
bool RepeatAllFlag();
// The remote window is open from Test > Remote Mode.
bool RemoteOpenedFromFrameMenu();

// The frame's Repeat check marks (Test > Repeat > Block n, Repeat All), for
// the run commands that end a block's repeats. Unchecking Repeat All also
// clears its flag, so that the next choice of the entry switches it on.
void CheckFrameRepeatEntry(int block, bool checked);
void CheckFrameRepeatAllEntry(bool checked);

// Back to the start-up state (no file, no status block, repeat-all off);
// the count of failed service passwords is kept, see
// ResetServicePasswordTries.
void ResetFrameWindowState();

// ---- The About box (AboutBox.cpp) ----

// Its text: "Front End Software:\n", the version, "\nEngine Software
// Versions:\n", then per fitted bay "Bay #n" and " Not Found " (no present
// block on that unit) or a blank and the first field of the engine's
// "SOFTWARE?" reply; entries end alternately in five blanks and "\n", so
// that they stand in two columns. Asks the engines.
std::string AboutText();
// "Serial Number: " and the "SERNUM?" reply of the first present block
// without its first character.
std::string AboutSerialNumberText();
// Runs the About box over owner; it lies over the main status window.
void ShowAboutBox(platform::ui::WindowHandle owner);

// ---- The service password (ServicePassword.cpp) ----

// The menu entries that the right password enables: entries of the menu of
// menu_window; remote_entry too, unless the program runs on a desktop PC
// (0: none).
struct ServiceMenuEntries {
  platform::ui::WindowHandle menu_window;
  std::vector<std::int32_t> entries;
  std::int32_t remote_entry = 0;
};
// Runs "SERVICE_PASSWORD" over owner. The right password (SetPassword,
// exact) enables the entries, sets ServiceMenus and returns 1. A wrong one
// shows "Invalid Password!!!"; the second wrong one of the run closes the
// dialog. Cancel, and closing after wrong tries, clear ServiceMenus and
// return 0.
int RunServicePassword(platform::ui::WindowHandle owner, const ServiceMenuEntries& entries);
// Wrong service passwords given in this run.
int ServicePasswordFailures();
// A new run (start-up, tests): no wrong tries yet.
void ResetServicePasswordTries();

}  // namespace calvex
