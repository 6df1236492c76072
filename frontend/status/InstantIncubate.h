#pragma once
// Instant incubation: the Instant command (button "Instant", Command >
// Instant, the AutoRun sequence) and the "Instant Incubate" dialog
// (RUN_MULTIPLE_INCUBATE) that holds one or more blocks at a constant
// temperature, with or without the heated lid.

#include "platform/ui/Types.h"

namespace calvex {

// The temperatures an instant incubation accepts, one decimal place.
inline constexpr float kIncubateMinTemp = -5.0F;
inline constexpr float kIncubateMaxTemp = 105.0F;
// Between the starts of two blocks.
inline constexpr unsigned kBetweenIncubateStartsMs = 200;

// After the command debounce, the first free block becomes the selected
// block ("No Blocks Available" when there is none) and the dialog opens.
// Returns 1 when the dialog was accepted, else 0.
int InstantCommand(platform::ui::WindowHandle owner);

}  // namespace calvex
