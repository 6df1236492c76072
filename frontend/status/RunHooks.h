#pragma once
// What the run commands ask of the main status window: load or clear the
// program listing, move the block selector, refresh, hold the refresh while
// an engine acts on a Stop, Pause or Skip, disable the run buttons, keep the
// menu check marks of Repeat and Pause/Resume, and move the graph window.
// The main status window installs its own hooks while it is open; without
// them (and in tests that do not care) every hook does nothing. The window
// and the commands share the status floor, so this is the window's own
// interface to them, not a services record through which a lower floor
// reaches a higher window.
//
// Also the block events that the run commands post to the log windows.

#include <cstdint>

#include "frontend/shell/MessageLoop.h"

namespace calvex {

class RunHooks {
 public:
  virtual ~RunHooks() = default;

  // Loads the program listing of the block into the main window; clears it.
  virtual void LoadListing(int /*block*/) {}
  virtual void ClearListing() {}
  // Moves the block selector to the block.
  virtual void SelectBlockInList(int /*block*/) {}
  // Sets the refresh flag: the next selection handling reloads even when
  // the same block is chosen.
  virtual void SetRefreshFlag() {}
  // Refreshes the display of the selected block now.
  virtual void Refresh() {}
  // Skips the next ticks of display refresh, so the buttons stay as they
  // are while the engine acts.
  virtual void HoldRefresh(int /*ticks*/) {}
  // Disables the Stop, Pause and Skip buttons.
  virtual void DisableRunButtons() {}
  // The check marks of the menu items "Repeat" (Test > Repeat > Block n),
  // "Repeat All" and Pause/Resume > Block n.
  virtual void CheckRepeatItem(int /*block*/, bool /*checked*/) {}
  virtual void CheckRepeatAllItem(bool /*checked*/) {}
  virtual void CheckPauseItem(int /*block*/, bool /*checked*/) {}
  // The graph window shows the block; a block's graph starts again.
  virtual void GraphFollowBlock(int /*block*/) {}
  virtual void RestartGraph(int /*block*/) {}
};

// How many ticks of the main window's refresh a Stop, Pause, Resume or Skip
// holds back.
inline constexpr int kRefreshHoldTicks = 3;

// Installs the hooks (null puts the do-nothing hooks back). The caller
// keeps them alive while they are installed.
void SetRunHooks(RunHooks* hooks);
RunHooks& TheRunHooks();

// Block events of the run commands (message 1537 to a log window).
inline constexpr std::int64_t kEventIncubateStarted = -1;  // cycler log
inline constexpr std::int64_t kEventNotStarted = -1;       // error log: time stamp line
inline constexpr std::int64_t kEventFailedToExecute = -2;  // error log
inline constexpr std::int64_t kEventResumed = -4;          // cycler log
inline constexpr std::int64_t kEventPaused = -5;           // cycler log
inline constexpr std::int64_t kEventStartRefused = -7;     // cycler log

// Posts the block event to the log window when it is open.
void PostRunEvent(ModelessWindow log, int block, std::int64_t code);

}  // namespace calvex
