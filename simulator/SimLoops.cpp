/*
 * Works out, once per step list, the innermost loop around each step and how many passes that loop
 * has, so a run can ask for a step's pass and cycle count in constant time.
 */
#include "simulator/SimLoops.h"

SimLoops::SimLoops(const std::vector<SimStep>& steps)
    : innermost_(steps.size(), -1), passes_(steps.size(), 0) {
  for (std::size_t index = 0; index < steps.size(); ++index) {
    passes_[index] = steps[index].passes;
    int best_target = -1;
    // Only GOTOs after the step can close a loop around it; the strict greater-than keeps the
    // nearest GOTO when two share the same target.
    for (std::size_t g = index + 1; g < steps.size(); ++g) {
      if (steps[g].kind != StepKind::kGoto) {
        continue;
      }
      const int target = steps[g].goto_step - 1;
      if (target <= static_cast<int>(index) && target > best_target) {
        innermost_[index] = static_cast<int>(g);
        best_target = target;
      }
    }
  }
}

int SimLoops::PassOf(std::size_t index, const std::vector<int>& loop_left) const {
  const int loop = innermost_[index];
  if (loop < 0) {
    return 0;
  }
  // For example, a GOTO of 3 passes with 1 left puts the step on pass 2.
  const auto g = static_cast<std::size_t>(loop);
  return passes_[g] - loop_left[g];
}

int SimLoops::Cycles(std::size_t index) const {
  const int loop = innermost_[index];
  return loop < 0 ? 1 : passes_[static_cast<std::size_t>(loop)] + 1;
}
