#pragma once

#include <cstdint>

#include "platform/ui/Types.h"

// Every message number, key code, notification code and standard id of the
// window system, in one place. Numbers below kFirstUserMessage belong to the
// window system; the program numbers its own messages from there on (the
// block event 1537 and the keypad message 1644 are such numbers).
namespace platform::ui {

namespace msg {

inline constexpr MessageId kNull = 0;

// Life of a window. kCreate: lparam = the create parameter; a result of -1
// refuses the window. kDestroy: the window is going; its children follow.
inline constexpr MessageId kCreate = 1;
inline constexpr MessageId kDestroy = 2;
// A request to close (the user closed the window); the default destroys it,
// a dialog's default turns it into the Cancel command.
inline constexpr MessageId kClose = 3;
// Ends a message loop; wparam = the exit code. Only ever taken by Get.
inline constexpr MessageId kQuit = 4;

// The window's display list should be redrawn: call BeginPaint.
inline constexpr MessageId kPaint = 5;
// wparam = the timer id.
inline constexpr MessageId kTimer = 6;
// wparam = MakeCommand(id, notification code); lparam = the control's
// handle (HandleParam) or 0 for a menu entry or a program's own command.
inline constexpr MessageId kCommand = 7;

// Keys. wparam = the key code (Key below); for kKeyDown, lparam = the
// character the key produces (0 for none). Translate turns a key down with a
// character into kChar, wparam = the character.
inline constexpr MessageId kKeyDown = 8;
inline constexpr MessageId kKeyUp = 9;
inline constexpr MessageId kChar = 10;

// Focus. kSetFocus: lparam = the window that lost it; kKillFocus: lparam =
// the window that gets it (either may be empty).
inline constexpr MessageId kSetFocus = 11;
inline constexpr MessageId kKillFocus = 12;
// wparam = Activation; lparam = the other window.
inline constexpr MessageId kActivate = 13;
// Sent to a dialog once its controls exist, before it is shown. wparam = the
// first control that can take the focus, lparam = the dialog parameter.
inline constexpr MessageId kInitDialog = 14;
// wparam = 1 when enabled, 0 when disabled.
inline constexpr MessageId kEnable = 15;
// wparam = 1 when shown, 0 when hidden.
inline constexpr MessageId kShow = 16;
// The window's rectangle changed; lparam = PackPoint(width, height).
inline constexpr MessageId kSize = 17;

// Mouse, lparam = PackPoint of the point in the window's own coordinates.
inline constexpr MessageId kLeftButtonDown = 18;
inline constexpr MessageId kLeftButtonUp = 19;
inline constexpr MessageId kRightButtonDown = 20;
inline constexpr MessageId kRightButtonUp = 21;
inline constexpr MessageId kMouseMove = 22;

// A menu entry was highlighted; wparam = its id. Sent through the message
// filter before the entry's command, and alone when an entry is only
// highlighted.
inline constexpr MessageId kMenuSelect = 23;
// An owner-drawn button asks its parent to draw it: wparam = the control id,
// lparam = the control's handle. The parent paints it with BeginPaint on the
// control.
inline constexpr MessageId kDrawItem = 24;

// Messages the window system posts to itself; programs never see them.
inline constexpr MessageId kFirstInternal = 0x300;
inline constexpr MessageId kFirstUserMessage = 0x400;

}  // namespace msg

enum Activation : std::uint64_t { kInactive = 0, kActive = 1, kClickActive = 2 };

// Notification codes of kCommand.
namespace notify {
inline constexpr std::uint32_t kClicked = 0;  // a button; also every menu entry
inline constexpr std::uint32_t kSelectionChange = 1;
inline constexpr std::uint32_t kDoubleClick = 2;
inline constexpr std::uint32_t kEditChange = 3;
inline constexpr std::uint32_t kSetFocus = 4;
inline constexpr std::uint32_t kKillFocus = 5;
}  // namespace notify

// The command parameter: the id in the low 32 bits, the notification code
// above it, so a program's own command code (2000 and up) is the whole
// parameter.
inline constexpr std::uint64_t MakeCommand(std::int32_t id, std::uint32_t code = notify::kClicked) {
  return (static_cast<std::uint64_t>(code) << 32) | static_cast<std::uint32_t>(id);
}
inline constexpr std::int32_t CommandId(std::uint64_t wparam) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(wparam & 0xFFFFFFFFu));
}
inline constexpr std::uint32_t CommandCode(std::uint64_t wparam) {
  return static_cast<std::uint32_t>(wparam >> 32);
}

// Standard control ids: the buttons a dialog ends with and the message box
// answers.
namespace id {
inline constexpr std::int32_t kOk = 1;
inline constexpr std::int32_t kCancel = 2;
inline constexpr std::int32_t kYes = 6;
inline constexpr std::int32_t kNo = 7;
}  // namespace id

// Key codes. Digits and letters are their upper-case characters, the
// punctuation keys their unshifted characters; the other keys are numbered
// from 0x100 so they never meet a character.
namespace key {
inline constexpr std::uint32_t kBackspace = 8;
inline constexpr std::uint32_t kTab = 9;
inline constexpr std::uint32_t kEnter = 13;
inline constexpr std::uint32_t kEscape = 27;
inline constexpr std::uint32_t kSpace = 32;
inline constexpr std::uint32_t kLeft = 0x100;
inline constexpr std::uint32_t kUp = 0x101;
inline constexpr std::uint32_t kRight = 0x102;
inline constexpr std::uint32_t kDown = 0x103;
inline constexpr std::uint32_t kDelete = 0x104;
inline constexpr std::uint32_t kHome = 0x105;
inline constexpr std::uint32_t kEnd = 0x106;
inline constexpr std::uint32_t kShift = 0x107;
inline constexpr std::uint32_t kControl = 0x108;
inline constexpr std::uint32_t kPad0 = 0x110;  // numeric pad 0 to 9: kPad0 + digit
inline constexpr std::uint32_t kPadDecimal = 0x11A;
inline constexpr std::uint32_t kPadMinus = 0x11B;
inline constexpr std::uint32_t kF1 = 0x120;  // function keys: kF1 + n - 1

// The key that types a character (upper and lower case share a key); 0 for
// a character that no key types.
std::uint32_t ForCharacter(char c);
}  // namespace key

// Message box flags: the low four bits choose the buttons, the next four the
// icon.
namespace box {
inline constexpr std::uint32_t kOk = 0x0;
inline constexpr std::uint32_t kOkCancel = 0x1;
inline constexpr std::uint32_t kYesNoCancel = 0x3;
inline constexpr std::uint32_t kYesNo = 0x4;
inline constexpr std::uint32_t kButtonMask = 0xF;
inline constexpr std::uint32_t kIconStop = 0x10;
inline constexpr std::uint32_t kIconQuestion = 0x20;
inline constexpr std::uint32_t kIconExclamation = 0x30;
inline constexpr std::uint32_t kIconInformation = 0x40;
inline constexpr std::uint32_t kIconMask = 0xF0;
}  // namespace box

}  // namespace platform::ui
