/*
 * Resets the programs floor, then turns the folder password override off and clears the free-space
 * probe.
 */
#include "frontend/library/LibraryReset.h"

#include "frontend/library/ProgramLibrary.h"
#include "frontend/programs/ProgramsReset.h"

namespace calvex {

void ResetLibraryFloor() {
  ResetProgramsFloor();
  SetFolderPasswordOverride(false);
  SetFreeSpaceProbe({});
}

}  // namespace calvex
