#pragma once

#include <cstddef>
#include <vector>

#include "simulator/SimProgram.h"

// The loops of a program as a run goes through them. The innermost loop
// around a step is the GOTO after it whose target is the latest at or before
// it; the pass a step is on is how many of that GOTO's passes the run has
// used. Both are worked out once per run, because the block model, the
// status and the time-left estimate ask for them at every step.
class SimLoops {
 public:
  SimLoops() = default;
  explicit SimLoops(const std::vector<SimStep>& steps);

  // The passes left of every GOTO at the start of the program, indexed by
  // step (0 for the other steps): the count a run takes down as it loops.
  const std::vector<int>& AllPasses() const { return passes_; }

  // The pass (0 for the first) of the innermost loop around step index,
  // given the passes left of every GOTO; 0 for a step outside loops.
  int PassOf(std::size_t index, const std::vector<int>& loop_left) const;

  // How many times the innermost loop around step index runs in all: its
  // additional passes and the first; 1 for a step outside loops.
  int Cycles(std::size_t index) const;

 private:
  std::vector<int> innermost_;  // per step: the index of its innermost GOTO, or -1
  std::vector<int> passes_;     // per step: the additional passes of a GOTO, else 0
};
