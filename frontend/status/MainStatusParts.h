#pragma once
// What the files of the main status window share among themselves.

#include <cstdint>
#include <string>

#include "platform/ui/Types.h"

namespace calvex {

// The state of one opening of the main status window, and what outlives it.
struct MainStatusWindowState {
  platform::ui::WindowHandle window;
  // Kept from one opening to the next.
  int selector_index = 0;
  bool bay_check_requested = false;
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

// Why the display is refreshed: a timer tick lowers the hold count, a
// command's refresh only waits for it.
enum class RefreshCause { kTick, kCommand };
void RefreshDisplay(platform::ui::WindowHandle window, RefreshCause cause);

// The menu states that follow the blocks on every refresh.
void UpdateRunMenuState(platform::ui::WindowHandle window);

// The commands of the menu bar and the buttons.
void HandleMainStatusCommand(platform::ui::WindowHandle window, std::int32_t id, std::uint32_t code,
                             std::int64_t lparam);

// Exit: asks when blocks are active (unless the link or the bay
// configuration forced it), stops polling, ends the loop and the dialogs
// above, stores the logs and closes; after a link time-out starts the
// launcher. kTerminate is the end of the process (ExitMainStatusToTerminate).
enum class ExitRequest : std::uint8_t { kInWindow, kTerminate };
void ExitMainStatus(platform::ui::WindowHandle window,
                    ExitRequest request = ExitRequest::kInWindow);

// The block selector: filled with the present blocks, and what choosing
// one does.
void FillBlockSelector(platform::ui::WindowHandle window);
void SelectorChanged(platform::ui::WindowHandle window);

// The program listing of a block, or none.
void LoadMainListing(platform::ui::WindowHandle window, int block);
void ClearMainListing(platform::ui::WindowHandle window);

// Moves a window over the main status window.
void LayOverMainStatus(platform::ui::WindowHandle window);

// The service dialogs and the all-blocks window.
void RunStatusAllBlocks(platform::ui::WindowHandle owner);
std::int64_t RunBayConfigDialog(platform::ui::WindowHandle owner);
std::int64_t RunBayIdDialog(platform::ui::WindowHandle owner);

// "Debug Vessel values" of a block.
std::string VesselDebugText(int block);

}  // namespace calvex
