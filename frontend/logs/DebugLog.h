#pragma once
// The service debug log "DEBUG_LOG" (caption "Debug Log "): the last 25
// lines that service code sent, newest at the top. Lines are only taken
// while the window is open; it starts empty each time it opens.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/Types.h"

namespace calvex {

inline constexpr std::size_t kDebugLogLinesMax = 25;
// Posted to the window when lines wait for it.
inline constexpr std::uint32_t kDebugLogLineMessage = 1545;

// Opens the window over owner (the main window when empty), or brings it
// to the top when it is open; records it as the modeless debug log.
// Returns its handle, or an empty one when it cannot be made.
platform::ui::WindowHandle OpenDebugLog(platform::ui::WindowHandle owner = {});
// Closes it when it is open (as its "Exit" does).
void CloseDebugLog();
bool DebugLogOpen();

// Sends a line to the window; any thread may. False, and the line is
// dropped, while the window is not open.
bool SendDebugLogLine(std::string_view text);

}  // namespace calvex
