#pragma once
// The diagnostic counts opened from the communications window's "Debug"
// button: the link counters of one unit at a time, refreshed every second
// and moving on to the next unit in use, with "Reset Counters". It runs
// modally over the communications window, on the communications thread.

#include <cstdint>
#include <span>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Types.h"

namespace calvex {

inline constexpr std::uint32_t kRepeatCountsTimerMs = 1000;
inline constexpr std::uint64_t kRepeatCountsTimer = 1;

// Runs "REPEATCOUNTS" modally over owner as the communications window uses
// it; returns when it is closed.
std::int64_t RunRepeatCounts(platform::ui::WindowHandle owner);
// Closes it when it is open (the link was aborted).
void CloseRepeatCounts();

// ---- What the counts windows share ----
// The template serves both this dialog and the service menu's diagnostic
// counts window, which shows the block table's counters.

// The caption, followed by the unit or block number shown.
inline constexpr const char* kCountsCaption = "Diagnostic Status Block #";

// The "REPEATCOUNTS" template in the layout of this PC; null when missing.
const platform::ui::DialogTemplate* FindCountsTemplate();

enum class CountRadix : std::uint8_t { kDecimal, kHexadecimal };
// One line of the counts: the counter's name, two spaces and the value;
// in hexadecimal "0x" and the value's 32 bits in capitals.
void SetCountLine(platform::ui::WindowHandle dialog, std::int32_t id, const char* label,
                  std::int64_t value, CountRadix radix = CountRadix::kDecimal);
// Hides the lines a window has no value for.
void HideCountLines(platform::ui::WindowHandle dialog, std::span<const std::int32_t> ids);

}  // namespace calvex
