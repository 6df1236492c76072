/*
 * Puts the programs floor back to its start-up state.
 */
#include "frontend/programs/ProgramsReset.h"

#include "frontend/link/LinkReset.h"
#include "frontend/programs/GradientCalculator.h"
#include "frontend/programs/LidParameterDialogs.h"

namespace calvex {

// Resets the link floor first, then this floor's state.
void ResetProgramsFloor() {
  ResetLinkFloor();
  ResetLastPowerLidSettings();
  ResetGradientCalculator();
}

}  // namespace calvex
