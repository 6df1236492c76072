/*
 * Simulates one thermal block that is idle, running a stepped program or incubating at a fixed
 * temperature. AdvanceTo turns elapsed time into fixed kStep_s ticks. Each tick drives
 * ThermalBlock through MakeDrive and then moves the run on in Tick; while nothing can change, Skip
 * moves only the run clocks instead. EnterStep resolves loop jumps and loads each step's target,
 * ramp rate and hold time, and EndRun, Cancel and Proceed leave a run. StartProgram and
 * StartIncubate call AdvanceTo first, so the time before a start is simulated under the old state.
 */
#include "simulator/SimBlock.h"

#include <algorithm>
#include <cmath>

namespace {

// At most this many loop jumps are taken in a row without reaching a step
// that takes time; a program that needs more is ended as faulty.
constexpr int kMaxJumps = 1000000;
// Sample-controlled steps drive the block past the target by this share of
// the gap between target and sample, at most kMaxBoost degrees.
constexpr double kBoostGain = 0.5;
// Example: setpoint 95, no miss, sample at 85. The boost is 0.5 × 10 = 5, clamped to 3, so every
// column is driven at 98.
constexpr double kMaxBoost = 3.0;
// Condition code of a run the engine had to end because its program loops
// without doing anything.
constexpr int kProgramFaultCode = 26;
// Number of newest entries kept in the error log; LogCode drops the oldest entries beyond it.
constexpr std::size_t kErrorLogEntries = 8;

}  // namespace

SimBlock::SimBlock(Probe probe, PowerLid power_lid, const std::string& lid_state)
    : probe_(probe == Probe::kFitted),
      power_lid_(power_lid == PowerLid::kFitted),
      lid_state_(lid_state) {}

// Time that does not move forward is ignored. Any remainder under one step stays in pending_s_ for
// the next call, so every tick is exactly kStep_s long.
void SimBlock::AdvanceTo(double now_s) {
  if (now_s <= now_s_) {
    return;
  }
  pending_s_ += now_s - now_s_;
  now_s_ = now_s;
  while (pending_s_ >= kStep_s) {
    const ThermalBlock::Drive drive = MakeDrive();
    // A jump is allowed only while the thermal model is settled for the present drive and no lid
    // is moving.
    if (thermal_.Settled(drive) && lid_move_left_s_ <= 0.0) {
      // Nothing changes until the hold ends (or ever, when idle or holding
      // without end): jump there in one go.
      double jump_s = pending_s_;
      // A timed hold jumps no further than its end, but at least one step, so Skip can end the
      // hold on time.
      if (mode_ == Mode::kProgram && !paused_ && phase_ == Phase::kHold && hold_total_s_ > 0.0) {
        jump_s = std::min(jump_s, std::max(kStep_s, hold_total_s_ - hold_done_s_));
      }
      // While approaching, every step is ticked, because Tick moves the setpoint and checks for
      // the target.
      const bool approaching = mode_ == Mode::kProgram && !paused_ && phase_ == Phase::kApproach;
      if (!approaching && jump_s > kStep_s) {
        // Only whole steps are skipped: with 3.7 steps pending, 3 are skipped and 0.7 stays for
        // later.
        const double whole_steps = std::floor(jump_s / kStep_s) * kStep_s;
        pending_s_ -= whole_steps;
        Skip(whole_steps);
        continue;
      }
    }
    pending_s_ -= kStep_s;
    Tick(kStep_s);
  }
}

void SimBlock::Skip(double dt_s) {
  // The temperatures stay where they are; only the clocks of the run move.
  if (mode_ == Mode::kProgram && !paused_ && phase_ == Phase::kHold) {
    hold_done_s_ += dt_s;
    // The 1e-9 slack stops a hold built from summed floating-point steps from running one step
    // over.
    if (hold_total_s_ > 0.0 && hold_done_s_ >= hold_total_s_ - 1e-9) {
      EnterStep(step_ + 1);
    }
  }
}

ThermalBlock::Drive SimBlock::MakeDrive() const {
  ThermalBlock::Drive drive;
  // Idle leaves the default drive, with the block off.
  if (mode_ == Mode::kIdle) {
    return drive;
  }
  drive.block_on = true;
  const bool gradient =
      mode_ == Mode::kProgram && program_->Steps()[step_].kind == StepKind::kGradient;
  if (gradient) {
    const SimStep& step = program_->Steps()[step_];
    for (int i = 0; i < ThermalBlock::kColumns; ++i) {
      // Gradient columns run linearly from temp to temp_high, each shifted by miss_. With temp 50
      // and temp_high 60, the first column gets 50 and the last gets 60.
      drive.column[static_cast<std::size_t>(i)] =
          step.temp + (step.temp_high - step.temp) * i / (ThermalBlock::kColumns - 1) + miss_;
    }
  } else {
    double level = setpoint_ + miss_;
    // Only sample-controlled programs add the clamped boost. Block control and incubation drive
    // exactly at setpoint plus miss_.
    if (mode_ == Mode::kProgram && program_->Method() != ControlMethod::kBlock) {
      level += std::clamp(kBoostGain * (setpoint_ + miss_ - Controlled()), -kMaxBoost, kMaxBoost);
    }
    drive.column.fill(level);
  }
  const double block = thermal_.BlockTemp();
  // The lid heats only when it is enabled for the run and not OFF, and only once the block reaches
  // lid_.min. In TRACKING, lid_.temp is an offset above the block; otherwise it is the lid's own
  // temperature.
  if (lid_on_ && lid_.mode != "OFF" && block >= lid_.min) {
    drive.lid_on = true;
    drive.lid = lid_.mode == "TRACKING" ? block + lid_.temp : lid_.temp;
  }
  return drive;
}

// Programs using calc or probe control follow the sample temperature; block control, incubation
// and idle follow the block.
double SimBlock::Controlled() const {
  if (mode_ != Mode::kProgram) {
    return thermal_.BlockTemp();
  }
  switch (program_->Method()) {
    case ControlMethod::kCalc:
      return thermal_.SampleTemp();
    case ControlMethod::kProbe:
      return thermal_.SampleTemp();  // the probe sits in a sample
    case ControlMethod::kBlock:
      break;
  }
  return thermal_.BlockTemp();
}

// The thermal model steps first with the drive of the present state. A finished lid move then ends
// a lid step, and only after that does a running program advance its phase. Incubation has a fixed
// setpoint, so nothing more happens there.
void SimBlock::Tick(double dt_s) {
  thermal_.Step(MakeDrive(), dt_s);
  if (lid_move_left_s_ > 0.0) {
    lid_move_left_s_ -= dt_s;
    if (lid_move_left_s_ <= 0.0) {
      lid_state_ = lid_state_ == "OPENING" ? "OPEN" : "CLOSED";
      if (mode_ == Mode::kProgram && !paused_ &&
          program_->Steps()[step_].kind == StepKind::kLidStep) {
        EnterStep(step_ + 1);
      }
    }
  }
  if (mode_ == Mode::kIdle || paused_) {
    return;
  }
  if (mode_ == Mode::kIncubate) {
    return;
  }
  const SimStep& step = program_->Steps()[step_];
  if (step.kind == StepKind::kLidStep) {
    return;
  }
  MoveSetpoint(dt_s);
  if (phase_ == Phase::kApproach) {
    if (!TargetReached()) {
      return;
    }
    if (step.beep) {
      // std::max keeps a larger pending beep, such as the 3 of a finished run, from being lowered.
      beep_ = std::max(beep_, 1);
    }
    // A ramp has no hold, so reaching its target ends the step.
    if (step.kind == StepKind::kRamp) {
      EnterStep(step_ + 1);
      return;
    }
    phase_ = Phase::kHold;
    return;
  }
  hold_done_s_ += dt_s;
  if (hold_total_s_ > 0.0 && hold_done_s_ >= hold_total_s_ - 1e-9) {
    EnterStep(step_ + 1);
  }
}

// A rate of zero or less jumps straight to the target. Otherwise the setpoint moves rate × dt
// toward the target and lands exactly on it once the gap is no larger than that move. Example:
// setpoint 20, target 95, rate 2, dt 0.5 gives 21.
void SimBlock::MoveSetpoint(double dt_s) {
  if (ramp_rate_ <= 0.0) {
    setpoint_ = target_;
    return;
  }
  const double gap = target_ - setpoint_;
  const double move = ramp_rate_ * dt_s;
  setpoint_ = std::fabs(gap) <= move ? target_ : setpoint_ + std::copysign(move, gap);
}

bool SimBlock::TargetReached() const {
  // The setpoint must equal the target exactly before temperatures are compared with kReachedBand;
  // MoveSetpoint makes them equal on arrival.
  if (setpoint_ != target_) {
    return false;
  }
  const SimStep& step = program_->Steps()[step_];
  if (step.kind == StepKind::kGradient) {
    return std::fabs(thermal_.Column(0) - step.temp - miss_) <= kReachedBand &&
           std::fabs(thermal_.Column(ThermalBlock::kColumns - 1) - step.temp_high - miss_) <=
               kReachedBand;
  }
  // A block that misses its setpoint believes it is there: its own sensor
  // is off by as much as the block.
  return std::fabs(Controlled() - target_ - miss_) <= kReachedBand;
}

// Refused unless idle. The lid heats only if it was asked for and a lid is fitted. The setpoint
// starts from the block temperature, so the first ramp begins where the block is. The whole-run
// estimate is taken before the first step is entered.
bool SimBlock::StartProgram(const SimProgram& program, HeatedLid heated_lid, const LidSettings& lid,
                            double now_s) {
  AdvanceTo(now_s);
  if (mode_ != Mode::kIdle) {
    return false;
  }
  program_ = program;
  mode_ = Mode::kProgram;
  paused_ = false;
  lid_on_ = heated_lid == HeatedLid::kOn && lid_state_ != "NONE";
  lid_ = lid;
  run_start_s_ = now_s_;
  codes_.clear();
  beep_ = 0;
  ++tallies_.runs;
  loops_ = SimLoops(program_->Steps());
  loop_left_ = loops_.AllPasses();
  program_estimate_s_ = TimeLeft().From(0, loop_left_, thermal_.BlockTemp());
  setpoint_ = thermal_.BlockTemp();
  EnterStep(0);
  return true;
}

bool SimBlock::StartIncubate(double temp, HeatedLid heated_lid, const LidSettings& lid,
                             double now_s) {
  AdvanceTo(now_s);
  if (mode_ != Mode::kIdle) {
    return false;
  }
  program_.reset();
  mode_ = Mode::kIncubate;
  paused_ = false;
  lid_on_ = heated_lid == HeatedLid::kOn && lid_state_ != "NONE";
  lid_ = lid;
  run_start_s_ = now_s_;
  step_start_s_ = now_s_;
  codes_.clear();
  beep_ = 0;
  // The target is held within -5 to 105. There is no ramp, so the setpoint equals the target at
  // once.
  target_ = std::clamp(temp, -5.0, 105.0);
  setpoint_ = target_;
  ramp_rate_ = 0.0;
  program_estimate_s_ = 0.0;
  ++tallies_.runs;
  return true;
}

// Goto steps take no time and are resolved here. loop_left_ holds the jumps still due at each
// goto. Above zero, one jump is used and control goes to goto_step, counted from 1. At zero, the
// count is reloaded with passes for the next time the loop is entered, and the step after the goto
// follows. Example: with 2 due, the goto jumps twice, then falls through.
void SimBlock::EnterStep(std::size_t index) {
  const std::vector<SimStep>& steps = program_->Steps();
  int jumps = 0;
  while (index < steps.size() && steps[index].kind == StepKind::kGoto) {
    // A program that keeps jumping without reaching a step that takes time is ended with code
    // kProgramFaultCode.
    if (++jumps > kMaxJumps) {
      LogCode(kProgramFaultCode);
      EndRun();
      return;
    }
    int& left = loop_left_[index];
    if (left > 0) {
      --left;
      ++tallies_.loops;
      index = static_cast<std::size_t>(steps[index].goto_step - 1);
    } else {
      left = steps[index].passes;
      ++index;
    }
  }
  // Running past the last step ends the run normally.
  if (index >= steps.size()) {
    EndRun();
    return;
  }
  step_ = index;
  step_start_s_ = ModelSeconds();
  phase_ = Phase::kApproach;
  hold_done_s_ = 0.0;
  const SimStep& step = steps[index];
  // The pass of the step's loop selects the per-pass temperature and hold time.
  const int pass = loops_.PassOf(index, loop_left_);
  switch (step.kind) {
    case StepKind::kHold:
      target_ = SimProgram::PassTemp(step, pass);
      hold_total_s_ = SimProgram::PassHold(step, pass);
      ramp_rate_ = step.rate;
      break;
    case StepKind::kGradient:
      target_ = step.temp;
      hold_total_s_ = SimProgram::PassHold(step, pass);
      ramp_rate_ = 0.0;
      break;
    case StepKind::kRamp:
      target_ = step.temp;
      hold_total_s_ = 0.0;
      ramp_rate_ = step.rate;
      break;
    case StepKind::kLidStep:
    // These kinds keep the previous target and ramp rate.
    case StepKind::kGoto:
      hold_total_s_ = 0.0;
      break;
  }
  if (step.kind == StepKind::kGradient) {
    setpoint_ = target_;
  }
  if (step.kind == StepKind::kLidStep) {
    // With a power lid, the move starts here, and Tick enters the next step once kLidMove_s has
    // passed.
    if (power_lid_) {
      lid_state_ = step.lid_open ? "OPENING" : "CLOSING";
      lid_move_left_s_ = kLidMove_s;
      ++tallies_.lid_moves;
    } else {
      // Without a power bonnet there is nothing to move; the step is done.
      EnterStep(index + 1);
      return;
    }
  }
  // The temperature the block is taken to have when this step ends, used to estimate the rest of
  // the run: a gradient's mean, a lid step's present setpoint, otherwise the target.
  const double after_temp = step.kind == StepKind::kGradient
                                ? (step.temp + step.temp_high) / 2.0
                                : (step.kind == StepKind::kLidStep ? setpoint_ : target_);
  // A step that holds without end gives no estimate for the rest of the run.
  rest_estimate_s_ =
      SimProgram::HoldsWithoutEnd(step) ? 0.0 : TimeLeft().From(index + 1, loop_left_, after_temp);
}

void SimBlock::EndRun() {
  // Only a program logs its end codes, counts as completed and sets beep 3; an ended incubation
  // just goes idle.
  if (mode_ == Mode::kProgram) {
    // The codes are logged while the run's step and time still stand.
    for (const int code : end_codes_) {
      LogCode(code);
    }
    ++tallies_.completed;
    beep_ = 3;
  }
  mode_ = Mode::kIdle;
  paused_ = false;
  lid_on_ = false;
  end_codes_.clear();
}

void SimBlock::Pause() {
  // Only a program can pause; Resume clears the flag in any mode.
  if (mode_ == Mode::kProgram) {
    paused_ = true;
  }
}

void SimBlock::Resume() {
  paused_ = false;
}

// Skips the rest of the present step, and a lid move in progress finishes at once. An incubation
// ends here directly, without EndRun, so it is not counted as completed.
void SimBlock::Proceed() {
  if (mode_ == Mode::kProgram) {
    if (program_->Steps()[step_].kind == StepKind::kLidStep) {
      lid_move_left_s_ = 0.0;
      lid_state_ = lid_state_ == "OPENING" ? "OPEN" : "CLOSED";
    }
    EnterStep(step_ + 1);
  } else if (mode_ == Mode::kIncubate) {
    mode_ = Mode::kIdle;
  }
}

void SimBlock::Cancel() {
  // A fault stops the run; the front end cancels until bits 16, 64 and 128
  // are all clear, so cancelling acknowledges the fault, idle or not.
  fault_bit_ = false;
  if (mode_ == Mode::kIdle) {
    return;
  }
  // Unlike EndRun, cancelling logs no end codes and sets no beep.
  ++tallies_.canceled;
  mode_ = Mode::kIdle;
  paused_ = false;
  lid_on_ = false;
  end_codes_.clear();
}

// Ignored without a power lid. A call during a move restarts the move's full duration.
void SimBlock::MoveLid(bool open) {
  if (!power_lid_) {
    return;
  }
  lid_state_ = open ? "OPENING" : "CLOSING";
  lid_move_left_s_ = kLidMove_s;
  ++tallies_.lid_moves;
}

// A code already raised in this run is not logged again; LogCode itself appends a log entry on
// every call.
void SimBlock::RaiseCode(int code) {
  if (std::find(codes_.begin(), codes_.end(), code) == codes_.end()) {
    LogCode(code);
  }
}

void SimBlock::LogCode(int code) {
  if (std::find(codes_.begin(), codes_.end(), code) == codes_.end()) {
    codes_.push_back(code);
  }
  // Seconds into the run, 0 when idle, stored as whole seconds.
  const double into_run_s = mode_ == Mode::kIdle ? 0.0 : ModelSeconds() - run_start_s_;
  error_log_.push_back(LogEntry{code, tallies_.runs, StepNumber(), static_cast<long>(into_run_s)});
  while (error_log_.size() > kErrorLogEntries) {
    error_log_.pop_front();
  }
}

int SimBlock::Register() const {
  int bits = 0;
  if (mode_ == Mode::kProgram) {
    bits = kActive | kProgramRunning;
    if (paused_) {
      bits |= kPaused;
    }
    // A program step that holds without end also reports kIncubating, which makes RunSecondsLeft
    // return 0.
    if (SimProgram::HoldsWithoutEnd(program_->Steps()[step_])) {
      bits |= kIncubating;
    }
  } else if (mode_ == Mode::kIncubate) {
    bits = kActive | kIncubating;
  }
  if (fault_bit_) {
    bits |= kFault;
  }
  return bits;
}

double SimBlock::ProbeTemp() const {
  // Returns -99.9 when no probe is fitted.
  return probe_ ? thermal_.SampleTemp() : -99.9;
}

double SimBlock::Sensor(int index) const {
  // Sensor 1 is the first column, 3 is the last column, and any other index is the middle.
  switch (index) {
    case 1:
      return thermal_.Column(0);
    case 3:
      return thermal_.Column(ThermalBlock::kColumns - 1);
    default:
      return thermal_.MiddleTemp();
  }
}

double SimBlock::Setpoint() const {
  // Idle reports the ambient temperature, not the last setpoint.
  if (mode_ == Mode::kIdle) {
    return ThermalBlock::kAmbient;
  }
  return setpoint_;
}

const SimStep* SimBlock::CurrentStep() const {
  // The pointer points into program_, so it stays valid only while that program stays loaded.
  return mode_ == Mode::kProgram ? &program_->Steps()[step_] : nullptr;
}

int SimBlock::StepNumber() const {
  return mode_ == Mode::kProgram ? static_cast<int>(step_) + 1 : 0;
}

int SimBlock::TotalCycles() const {
  if (mode_ != Mode::kProgram) {
    return 0;
  }
  return loops_.Cycles(step_);
}

int SimBlock::Cycle() const {
  if (mode_ != Mode::kProgram) {
    return 0;
  }
  // Counted from 1; 0 outside a program.
  return loops_.PassOf(step_, loop_left_) + 1;
}

double SimBlock::ElapsedSeconds() const {
  return mode_ == Mode::kIdle ? 0.0 : now_s_ - run_start_s_;
}

double SimBlock::StepSecondsDone() const {
  return mode_ == Mode::kIdle ? 0.0 : now_s_ - step_start_s_;
}

int SimBlock::StepSecondsLeft() const {
  if (mode_ != Mode::kProgram) {
    return 0;
  }
  return TimeLeft().StepSeconds(step_, Progress());
}

int SimBlock::RunSecondsLeft() const {
  if (mode_ != Mode::kProgram || (Register() & kIncubating) != 0) {
    return 0;
  }
  return TimeLeft().RunSeconds(step_, Progress());
}

SimTimeLeft SimBlock::TimeLeft() const {
  // Built on each call from the loaded program, so a program must be loaded. Without a power lid,
  // lid steps count no time, since EnterStep passes over them at once.
  return SimTimeLeft(program_->Steps(), loops_,
                     BlockTiming{kReachedBand, power_lid_ ? kLidMove_s : 0.0});
}

StepProgress SimBlock::Progress() const {
  StepProgress at;
  at.holding = phase_ == Phase::kHold;
  at.target = target_;
  at.setpoint = setpoint_;
  at.ramp_rate = ramp_rate_;
  at.hold_total_s = hold_total_s_;
  at.hold_done_s = hold_done_s_;
  at.lid_move_left_s = lid_move_left_s_;
  at.block_temp = thermal_.BlockTemp();
  at.controlled_temp = Controlled();
  at.rest_s = rest_estimate_s_;
  return at;
}

std::string SimBlock::ProgramName() const {
  return mode_ == Mode::kProgram ? program_->Name() : std::string();
}

// Returns the pending beep and clears it, so each beep is reported once: 1 for a reached step, 3
// for a finished run.
int SimBlock::TakeBeep() {
  const int beep = beep_;
  beep_ = 0;
  return beep;
}
