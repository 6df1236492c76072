#pragma once
// The process-wide state of the library floor and the floors below it put
// back to its start-up values (frontend/shell/ShellReset.h says how the
// floors' resets go together).

namespace calvex {

// The programs floor's reset; the service override of folder passwords off,
// and the free space found out from the file system.
void ResetLibraryFloor();

}  // namespace calvex
