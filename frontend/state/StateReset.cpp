/*
 * Resets the shell floor first, then this floor's block table, poll state and graph store, each by
 * its own call.
 */
#include "frontend/state/StateReset.h"

#include "frontend/shell/ShellReset.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/GraphStore.h"
#include "frontend/state/PollState.h"

namespace calvex {

void ResetStateFloor() {
  ResetShellFloor();
  ResetBlockTable();
  ResetPollState();
  ResetGraphStore();
}

}  // namespace calvex
