/*
 * Estimates the seconds left of a program run. Step prices one step from the temperature the block
 * starts it at. From walks on from a step to the end, going through the GOTO loops with its own
 * copy of the passes left and carrying each step's end temperature into the next. CurrentStep
 * prices the step in progress from the block model's StepProgress. StepSeconds and RunSeconds
 * round these estimates up to the whole seconds the status shows.
 */
#include "simulator/SimTimeLeft.h"

#include <algorithm>
#include <cmath>

#include "simulator/ThermalBlock.h"

double SimTimeLeft::Step(const SimStep& step, int pass, double from_temp) const {
  switch (step.kind) {
    case StepKind::kHold:
    case StepKind::kGradient: {
      // A gradient is priced at its middle temperature, so GRAD 55, 65 ramps to 60.
      const double temp = step.kind == StepKind::kHold ? SimProgram::PassTemp(step, pass)
                                                       : (step.temp + step.temp_high) / 2.0;
      const double gap = temp - from_temp;
      double rate = gap > 0 ? ThermalBlock::kHeatRate : ThermalBlock::kCoolRate;
      if (step.rate > 0.0) {
        rate = step.rate;
      }
      // For example, a hold with RATE 1.5 going from 60 to 72 takes 12 / 1.5 = 8 s. It adds
      // kSettle_s = 3 s because the gap of 12 is wider than reached_band, and then the hold time
      // on top.
      const double ramp =
          std::fabs(gap) / rate + (std::fabs(gap) > timing_.reached_band ? kSettle_s : 0);
      return ramp + SimProgram::PassHold(step, pass);
    }
    case StepKind::kRamp:
      return std::fabs(step.temp - from_temp) / step.rate;
    case StepKind::kLidStep:
      return timing_.lid_step_s;
    case StepKind::kGoto:
      break;
  }
  return 0.0;
}

double SimTimeLeft::From(std::size_t index, std::vector<int> loop_left, double from_temp) const {
  double total = 0.0;
  int visits = 0;
  // kEstimateVisits caps the walk, so deeply nested loops stop the estimate short instead of
  // walking every visit.
  while (index < steps_.size() && visits < kEstimateVisits) {
    ++visits;
    const SimStep& step = steps_[index];
    if (step.kind == StepKind::kGoto) {
      // loop_left is a by-value copy, so the counting down done here never reaches the caller's
      // counters.
      int& left = loop_left[index];
      // With passes left, the GOTO jumps back to goto_step, which is 1-based (hence the -1). Once
      // the passes run out it reloads them and falls through, so an enclosing loop can run this
      // loop again in full.
      if (left > 0) {
        --left;
        index = static_cast<std::size_t>(step.goto_step - 1);
      } else {
        left = step.passes;
        ++index;
      }
      continue;
    }
    const int pass = loops_.PassOf(index, loop_left);
    total += Step(step, pass, from_temp);
    if (SimProgram::HoldsWithoutEnd(step)) {
      // The run holds without end here: the time left counts up to that hold.
      return total;
    }
    // The next step starts where this one ends. Lid steps leave from_temp as it is.
    if (step.kind == StepKind::kHold) {
      from_temp = SimProgram::PassTemp(step, pass);
    } else if (step.kind == StepKind::kGradient) {
      from_temp = (step.temp + step.temp_high) / 2.0;
    } else if (step.kind == StepKind::kRamp) {
      from_temp = step.temp;
    }
    ++index;
  }
  return total;
}

double SimTimeLeft::CurrentStep(std::size_t index, const StepProgress& at) const {
  const SimStep& step = steps_[index];
  switch (step.kind) {
    case StepKind::kLidStep:
      return std::max(0.0, at.lid_move_left_s);
    case StepKind::kRamp:
      return std::fabs(at.target - at.setpoint) / step.rate;
    case StepKind::kHold:
    case StepKind::kGradient:
      if (at.holding) {
        return std::max(0.0, at.hold_total_s - at.hold_done_s);
      } else {
        // The rest of the approach is estimated as a step of its own: from
        // where the block is to this pass's temperature, then the hold.
        SimStep left = step;
        // at.target and at.hold_total_s already include this pass's INC and EXT, so they are
        // cleared to keep Step on pass 0 from adding them a second time.
        left.inc = 0.0;
        left.ext = 0;
        left.temp = step.kind == StepKind::kHold ? at.target : step.temp;
        left.hold_s = static_cast<int>(at.hold_total_s);
        // For a gradient, half the span is taken off here and Step adds back the middle, so the
        // gap becomes the upper temperature minus block_temp. For example, GRAD 55, 65 with the
        // block at 58 gives from 53, middle 60, and a gap of 7.
        const double from = step.kind == StepKind::kGradient
                                ? at.block_temp - (step.temp_high - step.temp) / 2.0
                                : (at.ramp_rate > 0.0 ? at.setpoint : at.controlled_temp);
        return Step(left, 0, from);
      }
    case StepKind::kGoto:
      break;
  }
  return 0.0;
}

int SimTimeLeft::StepSeconds(std::size_t index, const StepProgress& at) const {
  const SimStep& step = steps_[index];
  if (step.kind == StepKind::kHold || step.kind == StepKind::kGradient) {
    if (at.hold_total_s <= 0.0) {
      return 0;
    }
    // Taking off 1e-9 keeps a value a hair above a whole number, left over from floating point
    // arithmetic, from gaining a second.
    return static_cast<int>(std::ceil(at.hold_total_s - at.hold_done_s - 1e-9));
  }
  return static_cast<int>(std::ceil(CurrentStep(index, at) - 1e-9));
}

int SimTimeLeft::RunSeconds(std::size_t index, const StepProgress& at) const {
  const double left = CurrentStep(index, at) + at.rest_s;
  // The floor of 1 keeps the status from showing 0 while the run is still going.
  return std::max(1, static_cast<int>(std::ceil(left - 1e-9)));
}
