#pragma once
// What the user is told after a start-up that found runs going on: when the
// program last lived (the alive stamp) and when it came back, and a line in
// the error log. Shown on the main status window's first tick after such a
// start-up; a start-up that restarts after a lost link says nothing.

#include <optional>
#include <string>

#include "platform/ui/Types.h"

namespace calvex {

struct AliveTime {
  std::string time_text;
  std::string date_text;
};

// The warning's text: with the last alive time (when the logs are saved and
// the stamp reads), the failure and restore times; the short text otherwise.
std::string PowerFailureText(const std::optional<AliveTime>& failed, const AliveTime& restored);

// Reports the power failure found at start-up (the caller has cleared its
// flag): block file 00 loaded and block 1 selected; the remote window
// reopened when it was in front, or else the warning; the error log's
// "Power Failure Occurred" line for block 1 in either case.
void ReportPowerFailure(platform::ui::WindowHandle main_status);

}  // namespace calvex
