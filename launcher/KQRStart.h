#pragma once

#include <cstdint>

#include "platform/ui/Canvas.h"
#include "platform/ui/Types.h"
#include "resources/Bitmap.h"

// KQRStart, the program an installation starts first: a hidden frame window
// whose only work is to show the maker's logo in the dialog "OPEN_COMM" and,
// four seconds later, start the main program from the installation's program
// directory. It keeps no state between runs, reads no files and never talks
// to the instrument.
namespace kqrstart {

namespace ui = platform::ui;

// The frame window, never shown.
inline constexpr char kFrameClass[] = "CommPkgWClass";
inline constexpr char kFrameCaption[] = "Block 1 ";
inline constexpr ui::Rect kFrameRect{0, 0, 400, 300};
// The frame class's icon. The window system has no class icons, so it is
// only kept as the picture "Icon1263" of the launcher's resources.
inline constexpr std::int32_t kClassIconResource = 1263;
inline constexpr char kClassIconPicture[] = "Icon1263";
// The edit child that fills the frame's client area.
inline constexpr std::int32_t kEditChildId = 1027;
// The private command that opens the logo dialog.
inline constexpr std::int32_t kOpenLogoCommand = 1029;

// The logo dialog.
inline constexpr char kLogoTemplate[] = "OPEN_COMM";
inline constexpr char kLogoBitmap[] = "ZOZeroZez";
inline constexpr std::int32_t kLogoPictureId = 1875;
// The hidden default button that Enter presses, Escape, and the command
// that closes the dialog from outside.
inline constexpr std::int32_t kHostAppCommand = 1;
inline constexpr std::int32_t kEscapeCommand = 2;
inline constexpr std::int32_t kCloseLogoCommand = 2007;
// What the dialog ends with when it closes.
inline constexpr std::int64_t kLogoClosed = 1;

// The launch: a one-shot timer, then the main program.
inline constexpr std::uint64_t kLaunchTimerId = 4;
inline constexpr std::uint32_t kLaunchDelayMs = 4000;
inline constexpr char kProgramDirectory[] = "C:\\KQR\\BIN";
inline constexpr char kLaunchCommandLine[] = "C:\\KQR\\BIN\\calvex";

// The one message, with its caption of two blanks.
inline constexpr char kHostAppNotPresent[] = "Host App Not Present";
inline constexpr char kMessageCaption[] = "  ";

// Exit codes: 0 however the logo was dismissed; kExitLaunchFailed when the
// main program could not be started, so that whoever started the launcher
// can tell.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitLaunchFailed = 1;

// The program's main function: registers the frame class, creates the
// hidden frame and its edit child, and runs the message loop. Returns the
// exit code of the final quit, or 0 at once when the class cannot be
// registered or a window cannot be made.
int KQRStartMain();

// The frame window's procedure.
std::int64_t FrameWindowProc(const ui::Message& message);

// The logo dialog's procedure.
bool LogoDialogProc(const ui::Message& message);

// Whether DrawBitmap outlines the picture.
enum class Framed { kNo, kYes };

// Draws a picture at (x, y) at its own size, plainly copied; framed, with a
// rectangle from (x - 1, y - 1) to (x + width, y + height) around it.
void DrawBitmap(ui::Canvas& canvas, const resources::Bitmap& bitmap, std::int32_t x, std::int32_t y,
                Framed framed);

}  // namespace kqrstart
