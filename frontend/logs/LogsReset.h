#pragma once
// The process-wide state of the logs floor and the floors below it put back
// to its start-up values (frontend/shell/ShellReset.h says how the floors'
// resets go together).

namespace calvex {

// The link floor's reset; the event logs empty, no message table read
// yet, and the system's local time and the engine's own log reader in
// force.
void ResetLogsFloor();

}  // namespace calvex
