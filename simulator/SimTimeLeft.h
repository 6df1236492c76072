#pragma once

#include <cstddef>
#include <vector>

#include "simulator/SimLoops.h"
#include "simulator/SimProgram.h"

// What the estimate takes from the block a program runs on.
struct BlockTiming {
  double reached_band = 0.0;  // a gap this small needs neither a ramp nor settling
  double lid_step_s = 0.0;    // a lid step: the move of a power bonnet, or nothing
};

// Where a run stands in its current step, as the block model tells it.
struct StepProgress {
  bool holding = false;          // the target is reached and the hold time runs
  double target = 0.0;           // the step's temperature on this pass (gradient: the lower one)
  double setpoint = 0.0;         // where the controller is now, on its way to the target
  double ramp_rate = 0.0;        // 0: the setpoint jumps to the target
  double hold_total_s = 0.0;     // the hold of this pass; 0 holds without end
  double hold_done_s = 0.0;      // how much of the hold has run
  double lid_move_left_s = 0.0;  // what is left of a lid move
  double block_temp = 0.0;
  double controlled_temp = 0.0;  // the temperature the program's method controls
  double rest_s = 0.0;           // the estimate of the steps after this one
};

// The time-left estimate of a program run, as the engine reports it: how long
// the steps from a given one take, going through the loops as the run will,
// ramping at the block's full speed (or at a step's own rate), settling after
// each ramp and moving a power bonnet. The block model knows where the run
// is; this knows how long the rest takes. It is a view over the run's steps
// and loops, made where an estimate is wanted.
class SimTimeLeft {
 public:
  // How long the block takes to settle after a full-speed ramp, and how
  // much longer a sample-controlled step takes, as the estimate assumes.
  static constexpr double kSettle_s = 3.0;
  // At most this many step visits are walked to estimate the time left; a
  // program with more (loops of thousands inside loops) gets an estimate
  // that grows as the run goes on.
  static constexpr int kEstimateVisits = 100000;

  SimTimeLeft(const std::vector<SimStep>& steps, const SimLoops& loops, BlockTiming timing)
      : steps_(steps), loops_(loops), timing_(timing) {}

  // Seconds that step takes on pass pass (0 for the first) when the block
  // starts it at from_temp.
  double Step(const SimStep& step, int pass, double from_temp) const;

  // Seconds from the start of step index to the end of the program, or to
  // its first hold without end, given the passes left of every GOTO.
  double From(std::size_t index, std::vector<int> loop_left, double from_temp) const;

  // Seconds left of step index, the one the run is in.
  double CurrentStep(std::size_t index, const StepProgress& at) const;

  // The status's time left of the step, in whole seconds rounded up: for a
  // hold or gradient what is left of its hold (all of it while the block is
  // still on its way, 0 for a hold without end), else what is left of the
  // ramp or the lid move.
  int StepSeconds(std::size_t index, const StepProgress& at) const;

  // The status's time left of the run, in whole seconds rounded up and at
  // least 1 while it runs.
  int RunSeconds(std::size_t index, const StepProgress& at) const;

 private:
  const std::vector<SimStep>& steps_;
  const SimLoops& loops_;
  BlockTiming timing_;
};
