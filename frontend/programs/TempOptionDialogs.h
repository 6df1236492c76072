#pragma once
// The parameter dialogs of a step's options: "Increment Temperature"
// (EDIT_TEMP_INC), "Extend Time" (EDIT_TEMP_EXTEND of a hold step,
// EDIT_GRADIENT_EXTEND of a gradient step) and "Slow Ramp Option"
// (EDIT_TEMP_RATE). Each opens on the option's current value, an unset
// value showing "Increase" and an empty field, and keeps it when cancelled.

#include <optional>
#include <string>

#include "platform/ui/Types.h"

namespace calvex {

// The change of the hold temperature on every pass, 0.1 to 10.0 degrees,
// negative for "Decrease". Returns 1 with value set, or 0 when cancelled.
int EditTempIncDialog(platform::ui::WindowHandle owner, std::optional<float>& value);

// The change of the step's time on every pass, 1 to 60 seconds, negative
// for "Decrease". Returns 1 with value set, or 0 when cancelled.
enum class ExtendTimeOf { kHoldStep, kGradientStep };
int EditExtendTimeDialog(platform::ui::WindowHandle owner, ExtendTimeOf step,
                         std::optional<int>& value);

// The slow-ramp rate towards temperature (the step's normalised temperature
// text, shown in the dialog), 0.1 to 2.5 degrees per second. Returns 1 with
// value set, or 0 when cancelled.
int EditTempRateDialog(platform::ui::WindowHandle owner, const std::string& temperature,
                       std::optional<float>& value);

}  // namespace calvex
