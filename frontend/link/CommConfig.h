#pragma once
// The communications configuration dialog "COMM_CONFIG": the kind of link
// (RS-232 or USB; Ethernet is shown but cannot be chosen) and, for RS-232,
// the host port or the ports of a multiple-port set-up. A change is
// written back to the configuration file and the application shuts down so
// that it starts again with the new link.

#include <cstdint>

#include "platform/ui/Types.h"

namespace calvex {

// The exit command of the main status window, posted after a change.
inline constexpr std::int32_t kMainStatusExitCommand = 1714;

// Runs the dialog modally over owner; 1 when a change was written, else 0.
std::int64_t RunCommConfig(platform::ui::WindowHandle owner);

}  // namespace calvex
