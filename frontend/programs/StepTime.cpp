/*
 * Converts a step time between whole seconds and a dialog's hour, minute and second fields.
 * ShowStepTime fills the fields through SplitStepTime. ReadStepTime reads them back through the
 * field tests, then checks that their sum lies from 1 second to kMaxStepSeconds.
 */
#include "frontend/programs/StepTime.h"

#include <string>

#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/NumericFields.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace ui = platform::ui;

// A negative time shows as zero. For example, 3725 seconds gives 1 hour (3725/3600), 2 minutes
// (125/60) and 5 seconds (3725%60).
HoursMinutesSeconds SplitStepTime(int total_seconds) {
  if (total_seconds < 0) {
    total_seconds = 0;
  }
  return {total_seconds / 3600, total_seconds % 3600 / 60, total_seconds % 60};
}

void ShowStepTime(ui::WindowHandle dialog, const StepTimeFields& fields, int total_seconds) {
  const HoursMinutesSeconds split = SplitStepTime(total_seconds);
  ui::WindowSystem& ws = ui::System();
  ws.SetDialogItemText(dialog, fields.hours_id, std::to_string(split.hours));
  ws.SetDialogItemText(dialog, fields.minutes_id, std::to_string(split.minutes));
  ws.SetDialogItemText(dialog, fields.seconds_id, std::to_string(split.seconds));
}

bool ReadStepTime(ui::WindowHandle dialog, const StepTimeFields& fields, int* total_seconds) {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  // The fields are tested in the order hours, minutes, seconds, and the first refusal stops the
  // read with that test's own message and focus.
  if (WholeFieldTest(dialog, fields.hours_id, 0, 18, fields.hours_name, &hours,
                     EmptyField::kZero) != kEditAccepted ||
      WholeFieldTest(dialog, fields.minutes_id, 0, 59, fields.minutes_name, &minutes,
                     EmptyField::kZero) != kEditAccepted ||
      WholeFieldTest(dialog, fields.seconds_id, 0, 99, fields.seconds_name, &seconds,
                     EmptyField::kZero) != kEditAccepted) {
    return false;
  }
  // Seconds up to 99 are added as they stand, so 0 h 1 m 90 s is 150 seconds. 18 h 59 m passes
  // every field test but sums past 64800, so the check below refuses it.
  const int total = hours * 3600 + minutes * 60 + seconds;
  if (total < 1 || total > kMaxStepSeconds) {
    // The hours field leads the time, so the user starts correcting there,
    // as with a field test's refusal.
    ui::WindowSystem& ws = ui::System();
    // The focus and selection are set before the message is shown, so the user returns to the
    // hours field.
    const ui::WindowHandle field = ws.DialogItem(dialog, fields.hours_id);
    ws.SetFocus(field);
    ws.SetSelection(field, 0, -1);
    PlainMessage(total < 1 ? "Range Error: Time must be at least 1 second"
                           : "Range Error: Time cannot be > 18 hours");
    return false;
  }
  *total_seconds = total;
  return true;
}

}  // namespace calvex
