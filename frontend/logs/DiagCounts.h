#pragma once
// The diagnostic counts window of the service menu (Diag Counts): a
// modeless "REPEATCOUNTS" window, one instance, that shows the diagnostic
// counters of one present block at a time from the block table, moving on
// to the next present block every 3000 ms, with the global totals and
// "Reset Counters". It runs on the GUI thread and is served by the main
// message loop as kDiagCounts.

#include <cstdint>

#include "platform/ui/Types.h"

namespace calvex {

inline constexpr std::uint64_t kDiagCountsTimer = 1;
inline constexpr std::uint32_t kDiagCountsPeriodMs = 3000;
// What "Global Memory" shows.
inline constexpr std::uint32_t kGlobalMemoryShown = 1048576;

// Opens the window over owner, or gives the open one the focus. Returns the
// window, or an empty handle when the template is missing.
platform::ui::WindowHandle OpenDiagCounts(platform::ui::WindowHandle owner);

// The block the open window shows (0 while it is closed).
int DiagCountsBlock();

// "Reset Counters": every diagnostic counter of blocks 1 to 8 but
// DebugLogFlag, and the global restart and time-out totals, become 0; the
// zeroed link counters go to the communications window for every present
// block; the debug file and the communications debug file are deleted.
void ResetDiagnosticCounters();

}  // namespace calvex
