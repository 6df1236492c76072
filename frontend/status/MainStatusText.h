#pragma once
// The texts and colours that the main status window and "Status All
// Blocks" show for a block, made from the block table and the status text
// table alone, so that they can be checked without a window.

#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace calvex {

inline constexpr platform::ui::Colour kStatusRed{255, 0, 0};
inline constexpr platform::ui::Colour kStatusGreen{0, 160, 0};
inline constexpr platform::ui::Colour kStatusBlue{0, 0, 255};
inline constexpr platform::ui::Colour kStatusBlack{0, 0, 0};

// " °C", with the degree sign as the Latin-1 byte the screens use.
inline constexpr const char* kDegreesCelsius =
    " \xB0"
    "C";

struct StatusLine {
  std::string text;
  platform::ui::Colour colour;
};

// The status line of a block: aborted, active, paused, incubating, or what
// its last run came to.
StatusLine StatusLineOf(int block);

// ProgramName up to its first ".", preceded by a blank.
std::string ShownProgramName(int block);

// Seconds as "%02d:%02d:%02d"; a text that is no number reads 0, a
// fraction is dropped, a negative number shows as 0.
std::string ClockText(std::string_view seconds_text);

// A reading without its last character (the engine's second decimal
// place), followed by " °C"; "" for an empty reading.
std::string TemperatureText(std::string_view reading);

// "Remaining:": "00:00:00" for a block that is not busy; " Forever" while
// paused or incubating, or when the time left is 0 or less; else the time
// left.
std::string RemainingText(int block);

// "Cycle:": from cycle 2 on "%s of %s" with the total, else the cycle alone.
std::string CycleFieldText(int block);

// The sample field: the probe reading in probe mode, nothing in block mode,
// the sample reading in calculated mode (nothing while incubating).
std::string SampleFieldText(int block);
// The label above it: "Probe" in probe mode, else "Sample".
std::string SampleLabelText(int block);

// ---- "Status All Blocks" ----

// The state word of a block with its colour: "Aborted", "Paused  ",
// "Active  ", "Inactive", "Completed" (blue, or red with errors),
// "Canceled".
StatusLine StateWordOf(int block);
// "Incubating" while incubating; the program name up to its "."; blanks
// when no program ran.
std::string ProgramColumnText(int block);
// As RemainingText, but "Forever  " for a run without end.
std::string RemainingColumnText(int block);
// ElapsedText up to its "." as "%02ld:%02ld:%02ld".
std::string ElapsedColumnText(int block);

}  // namespace calvex
