#pragma once
// The program's own message box, the dialog "MSGBOX".

#include <cstdint>
#include <string>

#include "platform/ui/Types.h"

namespace calvex {

// Shows the box modally and returns the id of the button pressed (1 OK,
// 2 Cancel, 6 Yes, 7 No), or 0 when it cannot be shown. flags: the low four
// bits choose the buttons (0 OK, 1 OK and Cancel, 3 Yes, No and Cancel,
// 4 Yes and No; any other set shows OK), bits 4 to 7 the icon (0x10 stop,
// 0x20 question, 0x30 exclamation, anything else information). Use the
// message functions instead of calling this directly.
int RunMessageBox(platform::ui::WindowHandle owner, const std::string& text,
                  const std::string& caption, std::uint32_t flags);

// The picture drawn beside the buttons for these flags ("IconStop",
// "IconQuestion", "IconExclamation" or "IconInformation").
const char* MessageBoxIconName(std::uint32_t flags);

// The layout's numbers, in pixels.
inline constexpr int kMessageBoxCharsPerLine = 42;
inline constexpr int kMessageBoxLineHeight = 14;
inline constexpr int kMessageBoxFirstButtonX = 80;
inline constexpr int kMessageBoxButtonGap = 6;
inline constexpr int kMessageBoxBottomMargin = 30;

}  // namespace calvex
