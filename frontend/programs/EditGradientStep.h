#pragma once
// The gradient step dialog "EDITGRADIENT" ("Gradient Step"): the lower and
// higher temperatures across the block, the time or "Forever", the time
// extension option with its sub-dialog "EDIT_GRADIENT_EXTEND" ("Extend
// Time"), and the preview of the temperatures.

#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace calvex {

// Runs the dialog for step step_number (shown as "Step " + number);
// step_text is the program line without its step number, empty for a new
// step; lines_after is not used by this dialog. Returns the line the
// dialog builds ("GRAD 55, 65, 30;" with "EXT e;" when the extension is
// ticked), or "" when cancelled.
std::string EditGradientStep(platform::ui::WindowHandle owner, int step_number,
                             std::string_view step_text, int lines_after = 0);

}  // namespace calvex
