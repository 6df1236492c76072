#pragma once
// The main status window: the dashboard that users work in, a modal dialog
// ("MAINWIN", on a desktop PC "MAINWIN1") that the frame window opens and
// that carries the menu bar "STATUSMAIN". It shows one block at a time,
// chosen in the block selector: the program listing, the temperatures,
// step, cycle, time remaining and user, and a coloured status line; its
// buttons and menu start and control runs and open the other windows. Its
// timer (3, 972 ms) refreshes the display, samples the graphs every second
// tick and keeps the logs and the alive stamp every 61st tick.
//
// Everything runs on the GUI thread.

#include <cstdint>

#include "platform/ui/Types.h"

namespace calvex {

inline constexpr const char* kMainStatusTemplate = "MAINWIN";
inline constexpr const char* kStatusMenuName = "STATUSMAIN";
inline constexpr std::uint64_t kMainStatusTimer = 3;
inline constexpr std::uint32_t kMainStatusPeriodMs = 972;
// Housekeeping (logs, alive stamp) on every 61st tick.
inline constexpr int kHousekeepingTicks = 61;
// What the exit after a link time-out starts, so that the whole system
// starts again and finds its engines anew.
inline constexpr const char* kLauncherPath = "C:\\KQR\\BIN\\KQRSTART";

// Runs the main status window over the frame until it exits; returns the
// dialog's result (0). The frame window's Main Win command calls it.
std::int64_t RunMainStatusWindow(platform::ui::WindowHandle frame);

// After the bay configuration dialog has rebuilt the block table, the
// window closes with ThePollState().ReconfigRequest set: the frame then
// clears it and opens the window again.

// The state of the window that outlives one opening: the selector index
// chosen last and the bay check asked for. For start-up and tests.
void ResetMainStatus();

// The selector index the window keeps (its block is the selected block).
int RememberedSelectorIndex();

// The process was told to end (SIGTERM, SIGINT): the window exits as Exit
// does, stopping the poll, storing the logs and the diagnostics and ending
// the message loop, but without asking about active blocks (nobody may be
// there to answer, and the engines run on by themselves) and without a
// restart through the launcher. False when the window is not open.
bool ExitMainStatusToTerminate();

// Whether the program is to start itself again once it has ended: the
// exit after a lost link could not hand the restart to the launcher (none
// with debug paths, or it could not be started). Ending without a restart
// would leave the other bays' runs unwatched with nothing on the screen.
bool RestartSelfRequested();

// What the program says when it has started again after a lost link, so
// that a user who finds it restarted knows why.
inline constexpr const char* kRestartedAfterTimeoutText =
    "The system was restarted after a communications timeout.";

// Refreshes the display of the selected block now (skipped while a Stop,
// Pause or Skip holds it).
void RefreshMainStatus();
// A repeat run marks its block for the next refresh when it is the
// selected block and the window is open; the start-up names this to the
// link (LinkServices::MarkBlockForRefresh).
void MarkMainStatusRefresh(int block);

// Sets the state of the STATUSMAIN menu of a window (the main status
// window or the graph window) as it is when the window opens.
void SetUpStatusMenuState(platform::ui::WindowHandle window);
// The entries the service password enables.
void EnableServiceMenuItems(platform::ui::WindowHandle window);

}  // namespace calvex
