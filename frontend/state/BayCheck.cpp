/*
 * Decides whether any bay that the settings mark as fitted lacks a present block in the block
 * table. Each such bay is reported through PlainMessage, unless the caller asked for quiet or
 * discovery already named that bay's port.
 */
#include "frontend/state/BayCheck.h"

#include <cstddef>
#include <cstdio>

#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"

namespace calvex {

bool CheckBays(BayReport report) {
  bool missing = false;
  for (int bay = 1; bay <= kLastBlock; ++bay) {
    if (TheSettings().BlockFitted[static_cast<std::size_t>(bay)] == 0) {
      continue;
    }
    bool found = false;
    // A bay counts as found when any present block from 1 to kMaxBlocks names it as its Unit.
    for (int block = 1; block <= kMaxBlocks; ++block) {
      const BlockInfo& info = Block(block);
      if (info.Present != 0 && info.Unit == bay) {
        found = true;
        break;
      }
    }
    if (found) {
      continue;
    }
    // The answer is true even for a bay whose message is held back below.
    missing = true;
    // Discovery has named the port of such a bay already.
    const bool port_reported =
        (ThePollState().UnopenedBays & (1u << static_cast<unsigned>(bay))) != 0;
    if (report != BayReport::kQuiet && !port_reported) {
      char text[48];
      std::snprintf(
          text, sizeof text,
          report == BayReport::kNotFound ? "Did not find Bay #%d" : "Bay #%d is now unavailable!",
          bay);
      PlainMessage(text);
    }
  }
  return missing;
}

}  // namespace calvex
