#pragma once
// What the files of the main status window share among themselves. Each
// file does one job: the dialog procedure and the shared state
// (MainStatusWindow.cpp), the opening (MainStatusCreate.cpp), the run hooks
// (MainStatusHooks.cpp), the block selector (MainStatusSelector.cpp), the
// program listing (MainStatusListing.cpp), the timer tick
// (MainStatusTick.cpp), the display refresh (MainStatusDisplay.cpp), the
// menu states (MainStatusMenu.cpp), the commands (MainStatusCommands.cpp),
// the exit (MainStatusExit.cpp), "Status All Blocks" (MainStatusAll.cpp),
// the bay dialogs (MainStatusBays.cpp), the AutoRun sequences
// (MainStatusAutoRun.cpp) and the texts of the display (MainStatusText.cpp).

#include <cstdint>
#include <string>

#include "platform/ui/Messages.h"
#include "platform/ui/Types.h"

namespace calvex {

// The state of one opening of the main status window, and what outlives it.
struct MainStatusWindowState {
  platform::ui::WindowHandle window;
  // Kept from one opening to the next.
  int selector_index = 0;
  bool bay_check_requested = false;
  // The exit after a lost link found no launcher to take the restart over.
  bool restart_self = false;
  // One opening.
  int shown_block = 0;
  bool refresh_flag = false;
  int hold_ticks = 0;
  int housekeeping_ticks = 0;
  int graph_tick = 0;
  bool first_tick_done = false;
  int debug_log_next = 0;
  int listing_top_resets = 0;
};
MainStatusWindowState& TheMainStatusWindowState();

// A control of the main status window, by its template id.
platform::ui::WindowHandle MainStatusItem(platform::ui::WindowHandle window, std::int32_t id);

// The first set-up of the window in an opening (MainStatusCreate.cpp).
void CreateMainStatus(platform::ui::WindowHandle window);

// The run hooks that the window installs for as long as it is open
// (MainStatusHooks.cpp).
void InstallMainStatusHooks();
void RemoveMainStatusHooks();

// The timer tick (MainStatusTick.cpp).
void MainStatusTimerTick(platform::ui::WindowHandle window);

// Why the display is refreshed: a timer tick lowers the hold count, a
// command's refresh only waits for it (MainStatusDisplay.cpp).
enum class RefreshCause { kTick, kCommand };
void RefreshDisplay(platform::ui::WindowHandle window, RefreshCause cause);

// The menu states that follow the blocks on every refresh
// (MainStatusMenu.cpp).
void UpdateRunMenuState(platform::ui::WindowHandle window);

// The commands of the menu bar and the buttons (MainStatusCommands.cpp).
void HandleMainStatusCommand(platform::ui::WindowHandle window, std::int32_t id, std::uint32_t code,
                             std::int64_t lparam);

// Exit (MainStatusExit.cpp): asks when blocks are active (unless the link or the bay
// configuration forced it), stops polling, ends the loop and the dialogs
// above, stores the logs and closes; after a link time-out starts the
// launcher. kTerminate is the end of the process (ExitMainStatusToTerminate).
enum class ExitRequest : std::uint8_t { kInWindow, kTerminate };
void ExitMainStatus(platform::ui::WindowHandle window,
                    ExitRequest request = ExitRequest::kInWindow);

// The block selector (MainStatusSelector.cpp): filled with the present
// blocks, and what choosing one does; set to the remembered index when the
// window opens, rebuilt after a bay change, followed and kept on every
// tick.
void FillBlockSelector(platform::ui::WindowHandle window);
// Any block selector: " Block " and the label of every present block, with
// the block number as item data (the graph window's too).
void FillPresentBlocks(platform::ui::WindowHandle selector);
void SelectorChanged(platform::ui::WindowHandle window);
void SelectRememberedBlock(platform::ui::WindowHandle window);
void RebuildBlockList(platform::ui::WindowHandle window);
void FollowSelector(platform::ui::WindowHandle window);
void KeepSelection(platform::ui::WindowHandle window);

// The program listing of a block, or none (MainStatusListing.cpp).
void LoadMainListing(platform::ui::WindowHandle window, int block);
void ClearMainListing(platform::ui::WindowHandle window);
// The listing read without a word when the window opens: false when its
// program file cannot be read. The window then posts itself
// kListingProblemMessage (wparam: the block), and ReportListingProblem
// shows the problem once the window is up.
bool LoadListingQuietly(platform::ui::WindowHandle window, int block);
void ReportListingProblem(platform::ui::WindowHandle window, int block);
inline constexpr platform::ui::MessageId kListingProblemMessage =
    platform::ui::msg::kFirstUserMessage + 720;

// Moves a window over the main status window.
void LayOverMainStatus(platform::ui::WindowHandle window);

// The service dialogs and the all-blocks window.
void RunStatusAllBlocks(platform::ui::WindowHandle owner);
std::int64_t RunBayConfigDialog(platform::ui::WindowHandle owner);
std::int64_t RunBayIdDialog(platform::ui::WindowHandle owner);

// "Debug Vessel values" of a block.
std::string VesselDebugText(int block);

}  // namespace calvex
