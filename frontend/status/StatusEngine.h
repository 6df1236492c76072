#pragma once
// The per-block status window of Status > Block Status: a modeless
// "StatusEngine" window, one instance, that shows one block's last status
// reply and redraws it every 500 ms from the status text table. While it is
// open it holds normal polling on, so that the texts it shows stay current.
// It runs on the GUI thread and is served by the main message loop as
// kBlockStatus.

#include <cstdint>

#include "platform/ui/Types.h"

namespace calvex {

// The window's redraw timer: its id and its period.
inline constexpr std::uint64_t kStatusEngineTimer = 1;
inline constexpr std::uint32_t kStatusEnginePeriodMs = 500;
// How long closing lets a status exchange in flight finish before it frees
// the link lock.
inline constexpr std::uint32_t kStatusEngineCloseWaitMs = 150;

// Opens the window for block (1 to 8) over owner, or gives the open one the
// focus and makes it show block. Returns the window, or an empty handle
// when the template is missing or no timer could be had.
platform::ui::WindowHandle OpenStatusEngine(platform::ui::WindowHandle owner, int block);

// The block the open window shows (0 while it is closed).
int StatusEngineShownBlock();

}  // namespace calvex
