#pragma once
// The process-wide state of the shell floor put back to its start-up
// values. Each floor that keeps state of its own has such a reset, and each
// calls the one below it, so that the reset of a floor puts back everything
// a test of that floor can reach; the start-up calls the top one
// (ResetProgramState in frontend/app/Startup.h).

namespace calvex {

// Every setting at its default, the instrument's folders and no
// configuration file, the quit flag clear, no main window, main status
// window, modeless window or active dialog recorded, keypad mode 0 with no
// mouse click noted, and no limit on the navigation records. The records
// themselves are left as they are: the start-up allocates them afresh.
void ResetShellFloor();

}  // namespace calvex
