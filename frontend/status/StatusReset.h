#pragma once
// The process-wide state of the status floor and the floors below it put
// back to its start-up values (frontend/shell/ShellReset.h says how the
// floors' resets go together).

namespace calvex {

// The library and logs floors' resets; the status poll with its status
// reader and its services, the main status window's state and its
// services.
void ResetStatusFloor();

}  // namespace calvex
