#include "frontend/library/LibraryReset.h"

#include "frontend/library/ProgramLibrary.h"
#include "frontend/link/LinkReset.h"

namespace calvex {

void ResetLibraryFloor() {
  ResetLinkFloor();
  SetFolderPasswordOverride(false);
  SetFreeSpaceProbe({});
}

}  // namespace calvex
