#pragma once
// The readable display of a program: the line list (program lines) turned
// into display lines, one heading for the control mode, one for the lid,
// and for each step a numbered line with its indented option lines below.
//
// The two lists are kept paired through their item data: every display
// entry carries the index of the line-list entry it came from, and every
// line-list entry carries the index of its first display entry, so a click
// on any display line finds its program line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Types.h"

namespace calvex {

// The longest display entry.
inline constexpr std::size_t kDisplayLineLimit = 80;

// The display lines of one program line (entry index of the line list: 0
// METHOD, 1 LID, then the steps with their numbers). Empty for a line of
// no known kind or a RAMP line, after the message "Disp Prog Err 1". The
// entry may carry its step number; it is removed from entries 2 on.
//
// A hold or gradient whose last element lacks its closing ";" shows
// "Delimeter Not Found: PtDaSlp" once; the unended element is read as the
// last one and the line is shown.
std::vector<std::string> ProgramLineDisplay(std::string_view entry, int index);

// Appends the display lines of one line-list entry at the end of the
// display list, each tagged with index. Returns the index of its first
// display line, or 0 when nothing could be shown.
std::int32_t RenderProgramLine(platform::ui::WindowHandle display_list, std::string_view entry,
                               int index);

// Clears the display list and renders every line-list entry in order,
// tagging each line-list entry with the index of its first display line.
// An entry of kDisplayLineLimit characters or more shows "Disp Prog error"
// and is rendered all the same.
void RebuildProgramDisplay(platform::ui::WindowHandle line_list,
                           platform::ui::WindowHandle display_list);

}  // namespace calvex
