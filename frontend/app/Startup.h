#pragma once
// The main program's entry procedure: the start-up in its fixed order
// (global state, the configuration file, folders, the request record, the
// communications thread, engine discovery), the frame window "CalvexWClass"
// and the message loop, then the shut-down (the link, the request record,
// the communications window).
//
// The start-up is also offered in its phases, so that a tool can run the
// configuration reading and discovery exactly as the program does and stop
// before the frame window.

#include <cstdint>
#include <string>

#include "frontend/state/PollState.h"
#include "platform/ui/Types.h"

namespace calvex {

inline constexpr const char* kFrameClassName = "CalvexWClass";
inline constexpr const char* kFrameMenuName = "CalvexMenu1";
inline constexpr const char* kFrameTitle = "DI Zidozeri";
// The frame window's size, and where it goes on the instrument's screen
// and on a desktop PC.
inline constexpr int kFrameWidth = 510;
inline constexpr int kFrameHeight = 475;
inline constexpr int kFrameDesktopOrigin = 1000;
// The program window: the disabled multi-line edit that fills the frame.
inline constexpr std::int32_t kProgramWindowId = 1154;
// The TCP/IP service program's window, asked to close at exit.
inline constexpr const char* kSocketsKernelCaption = "DL Sockets TCP/IP Kernel";
// How long the start folder may be.
inline constexpr std::size_t kStartFolderChars = 80;

// Posted to the frame window when the process is told to end (SIGTERM,
// SIGINT): the program ends by the main status window's exit, as any exit
// does, then the frame goes (MainWndProc).
inline constexpr platform::ui::MessageId kEndProgramMessage = 1546;

// Show commands of the frame window.
inline constexpr int kShowNormal = 1;
inline constexpr int kShowHidden = 0;

// Puts the program's process-wide state back to its start-up values: the
// status floor's reset and those below it (frontend/status/StatusReset.h),
// the frame window's own state and services and no wrong service password
// yet. The
// start-up begins with it, and tests of the whole program call it before
// and after each test, so that a test sees the program as a new process
// would.
void ResetProgramState();

// Steps 1 to 12: keeps the show command, resets the global state, fills
// the services records through which the floors reach each other's
// windows, reads "calvex.ini" from the current directory (the blocks take
// their heated lids, LidOn, from its SetLid lines), chooses the folders
// and allocates the request record. 0 when the start-up may go on, else
// the exit code (0) is to be returned at once: failed is set then.
int PrepareStartUp(int show_command, bool& failed);

// Steps 13 to 15: unless NoCycler is set, starts the communications thread
// and brings its window to the top; switches the frame menu name; runs
// discovery and makes block 1 the selected block. Returns discovery's
// result.
int StartLinkAndDiscover();

// Starts the read-only web view when the configuration gives WebPort,
// with a copy of the blocks discovery found; a view that cannot start is
// reported on standard error and the program runs on without it.
void StartWebView();

// Steps 16 to 18: registers the window class, creates the frame window and
// runs the message loop. Returns the exit code of the loop, or 0 when the
// class or the window could not be made (after freeing the request record
// and closing the communications window).
std::int64_t RunFrameWindow();

// Step 19: stops the web view, closes the link of the port last
// addressed, frees the request record and closes the communications window.
void ShutDown();

// The whole entry procedure, steps 1 to 19: the exit code.
std::int64_t CalvexEntry(int show_command);

// The frame window's procedure: create, destroy, size, set focus, the poll
// timer, the bay-change notice, the end of the program and the commands of
// its menu (FrameWindow.h); every other message goes to the default
// procedure.
std::int64_t MainWndProc(const platform::ui::Message& message);

// The frame window (empty before it is created and after it is gone).
platform::ui::WindowHandle FrameWindow();
// The name of the frame's menu as start-up set it.
const std::string& FrameMenuName();
// The current directory when the frame window was created (drive path).
const std::string& StartFolder();
// The show command kept by the start-up.
int StartShowCommand();

}  // namespace calvex
