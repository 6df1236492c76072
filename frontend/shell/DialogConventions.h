#pragma once
// What every dialog of the front end does the same way: open its template in
// the layout of this PC, record itself as the active dialog with its keypad
// mode when it is activated, and take the keypad message. A dialog procedure
// written for the kit handles only its own messages; the kit does the rest.

#include <cstdint>

#include "platform/ui/Types.h"

namespace calvex {

// For dialogs that the keypad only presses (no navigation record).
inline constexpr int kNoNavigation = -1;
// For a dialog that leaves the keypad mode as its caller set it (the message
// box, which the message functions show in mode 5).
inline constexpr int kKeepKeypadMode = -1;

// Who takes the keypad message: the kit (Enter presses the control that got
// the key, Left and Right move the focus by the navigation record), or the
// procedure itself (the on-screen keypad, which moves by its key grid and
// presses a key for every other key typed).
enum class KeypadMessageTaker : std::uint8_t { kKit, kProcedure };

// How a dialog takes the keypad.
struct DialogKeys {
  // The keypad mode set on activation: most dialogs 1; others 0, 3, 4 or 7;
  // kKeepKeypadMode to leave it.
  int keypad_mode = 1;
  // The dialog's NavigationIndex (kNavEditGoto...), or kNoNavigation.
  int navigation_index = kNoNavigation;
  KeypadMessageTaker keypad_message = KeypadMessageTaker::kKit;
};

// The procedure wrapped in the conventions. On activation (active or click
// active) the dialog becomes the active dialog and sets its keypad mode; the
// procedure then sees the activation too, for what else it does then. The
// keypad message is handled by the kit (unless keys give it to the
// procedure). Every other message goes to the procedure.
platform::ui::DialogProc WithDialogConventions(DialogKeys keys, platform::ui::DialogProc proc);

// Runs the dialog template `name` modally with the conventions, its desktop
// variant ("NAME1") when the program runs on a desktop PC and the variant
// exists. Returns the dialog's result, or 0 when the template is missing.
std::int64_t RunNamedDialog(platform::ui::WindowHandle owner, const char* name, DialogKeys keys,
                            platform::ui::DialogProc proc);

// Draws the program's picture `name` over the whole of the dialog's picture
// control control_id (nothing when the dialog has no such control).
void PaintPictureControl(platform::ui::WindowHandle dialog, std::int32_t control_id,
                         const char* name);

// A check box or radio button of the dialog checked or not; whether it is.
void SetDialogCheck(platform::ui::WindowHandle dialog, std::int32_t control_id, bool checked);
bool DialogChecked(platform::ui::WindowHandle dialog, std::int32_t control_id);

// True for the activation that makes a dialog the active one (for a
// procedure that does more then than the kit does).
bool IsActivation(const platform::ui::Message& m);

}  // namespace calvex
