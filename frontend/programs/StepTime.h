#pragma once
// The time of a hold or gradient step as its dialogs show it: whole seconds
// in the program line, hours, minutes and seconds in three edit fields, and
// the rule that a timed step lasts from 1 second to 18 hours.

#include <cstdint>

#include "platform/ui/Types.h"

namespace calvex {

// The longest step time: 18 hours.
inline constexpr int kMaxStepSeconds = 18 * 3600;

// A step time split for its three fields.
struct HoursMinutesSeconds {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
};

// Splits whole seconds into hours, minutes (0 to 59) and seconds (0 to 59).
HoursMinutesSeconds SplitStepTime(int total_seconds);

// The three time fields of a step dialog and the names their refusals give.
struct StepTimeFields {
  std::int32_t hours_id = 0;
  std::int32_t minutes_id = 0;
  std::int32_t seconds_id = 0;
  const char* hours_name = "";
  const char* minutes_name = "";
  const char* seconds_name = "";
};

// Shows total_seconds split into the three fields of dialog.
void ShowStepTime(platform::ui::WindowHandle dialog, const StepTimeFields& fields,
                  int total_seconds);

// Reads the three fields of dialog (hours 0 to 18, minutes 0 to 59, seconds
// 0 to 99; an empty field counts as 0) and checks that the total lies from
// 1 second to 18 hours. On success sets total_seconds and returns true. A
// refusal has been explained ("Range Error: Time must be at least 1
// second", "Range Error: Time cannot be > 18 hours", or the field test's
// message) and leaves the offending field focused with its text selected.
bool ReadStepTime(platform::ui::WindowHandle dialog, const StepTimeFields& fields,
                  int* total_seconds);

}  // namespace calvex
