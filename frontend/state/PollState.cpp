/*
 * Keeps the process's one PollState and restores its defaults.
 */
#include "frontend/state/PollState.h"

namespace calvex {

PollState& ThePollState() {
  static PollState state;
  return state;
}

void ResetPollState() {
  ThePollState() = PollState{};
}

}  // namespace calvex
