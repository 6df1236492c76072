#pragma once
// The ramp step's dialog "Ramp Step" (EDITRAMP).

#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace calvex {

// Runs the dialog for step step_number (shown as "Step " + number);
// step_text is the program line without its step number, empty for a new
// step; lines_after is what the GOTO and lid dialogs receive when editing
// (a ramp does not use it). Returns the line the dialog builds
// ("RAMP 1.5, 60.0;BEEP"), or "" when cancelled.
std::string EditRampStep(platform::ui::WindowHandle owner, int step_number,
                         std::string_view step_text, int lines_after = 0);

}  // namespace calvex
