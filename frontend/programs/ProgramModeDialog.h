#pragma once
// The mode dialog of the program editor: the METHOD and LID lines of a
// program, chosen as the temperature control mode, the heated lid's mode
// with its temperatures, and the power lid's force and angle.

#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace calvex {

// Runs "MODE_SELECT" ("Mode Selection") over owner. method_and_lid is the
// program's METHOD line, ";" and its LID line, or empty for a new program,
// which starts as Calculated with a constant lid at 100.0 and 30.0 and the
// power lid last chosen. An existing program's words tick their buttons and
// its TEMP and MIN values become its lid mode's temperatures (the other
// mode starts from its defaults, tracking 5.0 and 30.0); its LIDFORCE and
// LIDANGLE are the power lid the dialog starts from and writes back unless
// "Set Power Lid Options" changes them, so a program opened and closed with
// OK keeps its own lid mechanics.
//
// Returns "METHOD " + word + "\nLID " + lid part + "LIDFORCE %d;LIDANGLE
// %d;", the lid part being "OFF;" or the mode + ";TEMP %3.1f;MIN %3.1f;",
// and for a new program "\nEND\n" after it; "" when cancelled.
std::string EditProgramMode(platform::ui::WindowHandle owner, std::string_view method_and_lid);

}  // namespace calvex
