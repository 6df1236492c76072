#pragma once
// The process-wide state of the programs floor and the floors below it put
// back to its start-up values (frontend/shell/ShellReset.h says how the
// floors' resets go together).

namespace calvex {

// The link floor's reset; the lid settings and the gradient temperatures
// last entered forgotten.
void ResetProgramsFloor();

}  // namespace calvex
