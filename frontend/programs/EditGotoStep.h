#pragma once
// The loop step dialog "EDITGOTO" ("GoTo Step"): the step to go back to and
// the number of additional passes, tested and built into a GOTO line.

#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace calvex {

// Runs the dialog for step step_number (shown as "Step " + number);
// step_text is the program line without its step number, empty for a new
// step; lines_after is the number of lines after the two header lines that
// the editor hands over when editing (what OK accepts does not depend on
// it). Returns the line the dialog builds ("GOTO 2, 29;"), or "" when
// cancelled.
std::string EditGotoStep(platform::ui::WindowHandle owner, int step_number,
                         std::string_view step_text, int lines_after = 0);

}  // namespace calvex
