#pragma once
// What every dialog procedure of the front end does the same way: open its
// template in the layout of this PC, and take the keypad message.

#include <cstdint>

#include "platform/ui/Types.h"

namespace calvex {

// For dialogs that the keypad only presses (no navigation record).
inline constexpr int kNoNavigation = -1;

// Runs the dialog template `name` modally, its desktop variant ("NAME1")
// when the program runs on a desktop PC and the variant exists. Returns the
// dialog's result, or 0 when the template is missing.
std::int64_t RunNamedDialog(platform::ui::WindowHandle owner, const char* name,
                            platform::ui::DialogProc proc);

// True for the activation that makes a dialog the active one.
bool IsActivation(const platform::ui::Message& m);

// The keypad message as dialogs take it: Enter presses the control that got
// the key (a command with its id), Left and Right move the focus by the
// dialog's navigation record.
void HandleDialogKeypadMessage(const platform::ui::Message& m, int navigation_index);

}  // namespace calvex
