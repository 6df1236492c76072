#pragma once
// The lid step dialog "EDIT_LID_CONTROL" ("Lid Control"): open or close the
// power lid.

#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace calvex {

// Runs the dialog for step step_number (shown as "Step " + number);
// step_text is the program line without its step number, empty for a new
// step (which starts on "Close Lid"); lines_after is the number of lines
// after the two header lines that the editor hands over when editing (the
// dialog does not depend on it). A closing force read from the step is
// shown in the hidden force list and never written back. Returns
// "LIDSTEP OPEN;" or "LIDSTEP CLOSE;", or "" when cancelled.
std::string EditLidStep(platform::ui::WindowHandle owner, int step_number,
                        std::string_view step_text, int lines_after = 0);

}  // namespace calvex
