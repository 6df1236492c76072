#pragma once
// The process-wide state of the link floor and the floors below it put back
// to its start-up values (frontend/shell/ShellReset.h says how the floors'
// resets go together).

namespace calvex {

// The state floor's reset; no direct serial port open, the link counters
// at zero, the abort flag clear, nothing discovered and no engine
// addressed, the link's services empty, and the command window and the
// communications test as at start-up. Call it while the
// communications thread is not running.
void ResetLinkFloor();

}  // namespace calvex
