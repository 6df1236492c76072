#pragma once
// The hold step's dialog "Temperature Step" (EDITTEMP), with its options
// "Increment Temperature", "Extend Time" and "Slow Ramp Option".

#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace calvex {

// Runs the dialog for step step_number (shown as "Step " + number);
// step_text is the program line without its step number, empty for a new
// step; lines_after is what the GOTO and lid dialogs receive when editing
// (a hold does not use it). Returns the line the dialog builds
// ("TEMP 95.0, 120;INC 0.5;BEEP;"), or "" when cancelled.
std::string EditTempStep(platform::ui::WindowHandle owner, int step_number,
                         std::string_view step_text, int lines_after = 0);

}  // namespace calvex
