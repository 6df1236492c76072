#pragma once
// What a program asks of a block, step after step, as the engine would run
// it: holds, gradients and ramps in the order the loops take them, with
// each pass's increments (INC) and extensions (EXT). From it come the
// setpoint profile drawn against the temperatures of a run and the figures
// of each hold: how long the block took to reach its setpoint, how far it
// went past it, and how far it strayed while holding.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "frontend/history/HistoryRecords.h"

namespace calvex::history {

enum class StepKind : std::uint8_t { kHold, kGradient, kRamp };

struct ProfileStep {
  int step_number = 0;  // the program's step number (1 for the first step line)
  int pass = 0;         // 0 the first time the step runs, 1 the second, ...
  StepKind kind = StepKind::kHold;
  double target = 0.0;  // hold temperature, a gradient's lower, a ramp's end
  double upper = 0.0;   // a gradient's upper temperature
  double rate = 0.0;    // approach in degrees per second; 0: as fast as the block goes
  double hold_s = 0.0;  // 0 for a hold without end
  bool endless = false;
  // What the block is driven to on the whole: a gradient's middle.
  double Setpoint() const { return kind == StepKind::kGradient ? (target + upper) / 2.0 : target; }
};

// The steps of a program text in the order they run. A hold without end
// ends the list; so does kMaxProfileSteps, against loops that would run for
// days. Lines that are no step (METHOD, LID, LIDSTEP, END, what cannot be
// read) are skipped, but LIDSTEP keeps its step number.
inline constexpr std::size_t kMaxProfileSteps = 20000;
std::vector<ProfileStep> ExpandProgram(std::string_view text);

// A point of the setpoint against the run's elapsed seconds.
struct ProfilePoint {
  double t_s;
  double setpoint;
};
// The setpoint over time, from start_temp, approaching each step at its
// own rate or else at nominal_rate degrees per second, and holding as long
// as the step says (a hold without end is drawn forever_s long).
std::vector<ProfilePoint> ProfileLine(const std::vector<ProfileStep>& steps, double start_temp,
                                      double nominal_rate = 2.5, double forever_s = 600.0);

// Deviations beyond this are flagged.
inline constexpr double kDeviationLimit = 0.5;

struct StepFigures {
  ProfileStep step;
  double entered_s = 0.0;             // elapsed seconds when the engine entered the step
  std::optional<double> reach_s;      // to within the limit of the setpoint; none: never
  double overshoot = 0.0;             // beyond the setpoint in the direction of approach
  // Over the hold, once reached; for a block that never reached the
  // setpoint, once it settled where it ended the step.
  std::optional<double> mean_deviation;
  std::optional<double> worst_deviation;  // largest absolute deviation over the hold
  std::size_t samples = 0;
  bool flagged = false;
};

// Which temperature a control mode holds: the block's, the sample's
// (calculated) or the probe's.
std::optional<double> ControlledTemp(const StatusSample& sample, int control_mode);

// The figures of each hold and gradient of the run: the samples are given
// to the steps in order, by the step number the engine reported.
std::vector<StepFigures> HoldFigures(const std::vector<ProfileStep>& steps,
                                     const std::vector<StatusSample>& samples, int control_mode);

}  // namespace calvex::history
