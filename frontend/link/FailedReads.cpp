#include "frontend/link/FailedReads.h"

#include "frontend/link/LinkRequests.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/state/ReconfigFile.h"

namespace calvex {

namespace {

constexpr int kNotOpen = 10;

}  // namespace

int RealAccountCountedRead(int read_result) {
  // Without an instrument nothing was read, so nothing counts.
  if (TheSettings().NoCycler != 0) {
    return kNotOpen;
  }
  PollState& poll = ThePollState();
  if (poll.LinkTimeout != 0 || poll.ReconfigRequest) {
    return kNotOpen;
  }
  BlockInfo& block = Block(TheLinkAddress().addressed_block);
  if (read_result == 0) {
    poll.ConsecutiveFailures = 0;
    block.FailStreak = 0;
    return 0;
  }
  ++poll.ConsecutiveFailures;
  // The last engine left is never given up, and block B goes only with
  // block A of its engine.
  if (CountDirectBlocks() == 1 || block.Position >= kBlockB) {
    return kNotOpen;
  }
  ++block.FailStreak;
  if (poll.DiscoveryDone && block.FailStreak >= kFailStreakLimit) {
    block.Present = 0;
    if (IsBlockNumber(block.Partner)) {
      Block(block.Partner).Present = 0;
    }
    poll.LinkTimeout = 1;
    AppendReconfigEntry(DataFolder() + "\\" + kReconfigFileName);
  }
  return kNotOpen;
}

}  // namespace calvex
