#pragma once
// The on-screen keypad "EDITKEYPAD": a keyboard of digits, upper-case
// letters and punctuation over a single-line field, through which text is
// typed on the instrument's touch screen. A physical keyboard (or the front
// panel) drives the same keys.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace calvex {

// How the keypad starts.
enum EditKeypadMode : int {
  kKeypadStartEmpty = 1,     // an empty field
  kKeypadFileName = 2,       // the caller's text; OK refuses an empty name
  kKeypadStartWithText = 3,  // the caller's text
};

// The most characters the keypad ever holds.
inline constexpr int kKeypadMaxChars = 30;

// The id of the key that types c (letters in either case), or 0.
std::int32_t KeypadKeyOfCharacter(char c);

// Runs the keypad modally over owner and returns the typed text: at most
// 30 characters of the field on OK, the starting text on Cancel.
// disabled_characters: the characters that may not be typed; their keys
// are hidden (letters in either case). maximum_length: how many characters
// the field may hold; above 30 the keypad says so on opening and holds 30.
// field_text: the current text of the caller's field, the starting text in
// modes 2 and 3 (mode 1 starts empty and ignores it).
std::string EditKeypad(platform::ui::WindowHandle owner, std::string_view disabled_characters,
                       int maximum_length, int mode, std::string_view field_text = {});

}  // namespace calvex
