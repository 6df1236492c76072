#pragma once
// The process-wide state of the state floor and the floor below it put back
// to its start-up values (frontend/shell/ShellReset.h says how the floors'
// resets go together).

namespace calvex {

// The shell floor's reset; the block table with its status texts,
// selection, diagnostic totals and run serial number; the poll state; the
// graphs' sample store, freed.
void ResetStateFloor();

}  // namespace calvex
