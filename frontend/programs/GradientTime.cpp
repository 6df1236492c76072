/*
 * Splits a step time in seconds into hours, minutes and seconds for the gradient dialog, and reads
 * those three fields back into one total. GradientTimeTest checks each field's range first, then
 * the total against 1 second and kLongestGradientSeconds, and writes the total only when every
 * check passes.
 */
#include "frontend/programs/GradientTime.h"

#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/NumericFields.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

GradientTimeParts SplitGradientTime(int total_seconds) {
  // For example, 3725 seconds gives 1 hour, 3725 % 3600 / 60 = 2 minutes and 3725 % 60 = 5
  // seconds.
  return {total_seconds / 3600, total_seconds % 3600 / 60, total_seconds % 60};
}

bool GradientTimeTest(ui::WindowHandle dialog, int* total_seconds) {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  // The checks run in field order, and || stops at the first refusal, so the user sees only one
  // message at a time.
  if (WholeFieldTest(dialog, IDC_EDITGRADIENT_HOURS, 0, 18, "Time Hours", &hours, true) !=
          kEditAccepted ||
      WholeFieldTest(dialog, IDC_EDITGRADIENT_MINUTES, 0, 59, "Time Minutes", &minutes, true) !=
          kEditAccepted ||
      WholeFieldTest(dialog, IDC_EDITGRADIENT_SECONDS, 0, 99, "Time Seconds", &seconds, true) !=
          kEditAccepted) {
    return false;
  }
  // Seconds may reach 99, so 18 h 0 m 99 s totals 64899, which is over 64800 and refused here
  // rather than by a field check.
  const int total = hours * 3600 + minutes * 60 + seconds;
  if (total == 0 || total > kLongestGradientSeconds) {
    PlainMessage(total == 0 ? "Range Error: Time must be at least 1 second"
                            : "Range Error: Time cannot be > 18 hours");
    // The hours field comes first: the user starts again from there.
    ui::WindowSystem& ws = ui::System();
    const ui::WindowHandle field = ws.DialogItem(dialog, IDC_EDITGRADIENT_HOURS);
    ws.SetFocus(field);
    // Passing 0 and -1 selects the whole text of the hours field.
    ws.SetSelection(field, 0, -1);
    return false;
  }
  *total_seconds = total;
  return true;
}

}  // namespace calvex
