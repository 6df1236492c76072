#pragma once
// The time of a gradient step as its dialog shows and reads it: whole
// seconds, split into hours, minutes and seconds in three fields, with 0
// meaning "Forever".

#include "platform/ui/Types.h"

namespace calvex {

// The longest time a gradient step may last: 18 hours, as for a hold.
inline constexpr int kLongestGradientSeconds = 18 * 3600;

struct GradientTimeParts {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
};

// The hours, minutes and seconds of a time in seconds (0 or more).
GradientTimeParts SplitGradientTime(int total_seconds);

// Tests the gradient dialog's time fields as OK does: "Time Hours" 0 to 18,
// "Time Minutes" 0 to 59, "Time Seconds" 0 to 99 (an empty field counts as
// 0), then the total: 0 gives "Range Error: Time must be at least 1
// second", more than 18 hours "Range Error: Time cannot be > 18 hours"
// (the hours field is then focused with its text selected). Returns true
// with the total in seconds, or false once a message has said why.
bool GradientTimeTest(platform::ui::WindowHandle dialog, int* total_seconds);

}  // namespace calvex
