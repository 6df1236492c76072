#pragma once
// The diagnostic counts opened from the communications window's "Debug"
// button: the link counters of one unit at a time, refreshed every second
// and moving on to the next unit in use, with "Reset Counters". It runs
// modally over the communications window, on the communications thread.

#include <cstdint>

#include "platform/ui/Types.h"

namespace calvex {

inline constexpr std::uint32_t kRepeatCountsTimerMs = 1000;
inline constexpr std::uint64_t kRepeatCountsTimer = 1;

// The dialog procedure of "REPEATCOUNTS" as the communications window uses it.
bool RepeatCountsProc(const platform::ui::Message& message);
// Runs it modally over owner; returns when it is closed.
std::int64_t RunRepeatCounts(platform::ui::WindowHandle owner);
// Closes it when it is open (the link was aborted).
void CloseRepeatCounts();

}  // namespace calvex
