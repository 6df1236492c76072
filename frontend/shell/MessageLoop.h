#pragma once
// The main program's message loop, the modeless windows it serves and the
// quit flag that ends it.

#include <cstdint>

#include "platform/ui/Types.h"

namespace calvex {

// The modeless windows that get the main loop's messages first, in the
// order they are offered them.
enum class ModelessWindow : std::uint8_t {
  kCommand,      // "Command"
  kDiagCounts,   // "REPEATCOUNTS"
  kErrorLog,     // "ERROR_LOG32"
  kAlertLog,     // "ERROR_ALLERT32"
  kDebugLog,     // "DEBUG_LOG"
  kCyclerLog,    // "CYCLER_LOG32"
  kBlockStatus,  // "StatusEngine"
};
inline constexpr int kModelessWindowCount = 7;

// Each window sets its entry when it opens and clears it when it closes
// (an empty handle clears it too).
void SetModelessWindow(ModelessWindow which, platform::ui::WindowHandle window);
void ClearModelessWindow(ModelessWindow which);
// Clears whichever entry holds this window (for a window's destroy message).
void ForgetModelessWindow(platform::ui::WindowHandle window);
// Empty while the window is not open.
platform::ui::WindowHandle ModelessWindowHandle(ModelessWindow which);
// The recorded window while it still exists, else empty: a window of one
// instance asks this before it makes another.
platform::ui::WindowHandle LiveModelessWindow(ModelessWindow which);
// Records a window just made as the one of its kind, centres it on the main
// window, shows it and gives it the focus.
void PresentModelessWindow(ModelessWindow which, platform::ui::WindowHandle window);

// Set by the exit path of the main status window: the main loop ends after
// the message during which it was set.
void SetQuitFlag();
bool QuitFlag();
void ClearQuitFlag();

// Runs the calling thread's messages: each goes first to the open modeless
// windows in the order above (the first whose dialog message it is takes
// it), else it is translated and dispatched. Returns the exit code of the
// quit message, or 0 when the quit flag ended the loop.
std::int64_t RunMainMessageLoop();

}  // namespace calvex
