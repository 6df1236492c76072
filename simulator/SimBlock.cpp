#include "simulator/SimBlock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// How long the block takes to settle after a full-speed ramp, and how much
// longer a sample-controlled step takes, as the time-left estimate assumes.
constexpr double kSettle_s = 3.0;
// At most this many step visits are walked to estimate the time left; a
// program with more (loops of thousands inside loops) gets an estimate that
// grows as the run goes on.
constexpr int kEstimateVisits = 100000;
// At most this many loop jumps are taken in a row without reaching a step
// that takes time; a program that needs more is ended as faulty.
constexpr int kMaxJumps = 1000000;
// Sample-controlled steps drive the block past the target by this share of
// the gap between target and sample, at most kMaxBoost degrees.
constexpr double kBoostGain = 0.5;
constexpr double kMaxBoost = 3.0;
// Condition code of a run the engine had to end because its program loops
// without doing anything.
constexpr int kProgramFaultCode = 26;
constexpr std::size_t kErrorLogEntries = 8;

std::string OneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f", value);
  return text;
}

std::string Temp(double value) {
  // "-0.0" would be read as a number all the same, but looks wrong on screen.
  if (std::fabs(value) < 0.05) {
    value = 0.0;
  }
  return OneDecimal(value);
}

}  // namespace

SimBlock::SimBlock(Probe probe, PowerLid power_lid, const std::string& lid_state)
    : probe_(probe == Probe::Fitted),
      power_lid_(power_lid == PowerLid::Fitted),
      lid_state_(lid_state) {}

void SimBlock::AdvanceTo(double now_s) {
  if (now_s <= now_s_) {
    return;
  }
  pending_s_ += now_s - now_s_;
  now_s_ = now_s;
  while (pending_s_ >= kStep_s) {
    const ThermalBlock::Drive drive = MakeDrive();
    if (thermal_.Settled(drive) && lid_move_left_s_ <= 0.0) {
      // Nothing changes until the hold ends (or ever, when idle or holding
      // without end): jump there in one go.
      double jump_s = pending_s_;
      if (mode_ == Mode::Program && !paused_ && phase_ == Phase::Hold && hold_total_s_ > 0.0) {
        jump_s = std::min(jump_s, std::max(kStep_s, hold_total_s_ - hold_done_s_));
      }
      const bool approaching = mode_ == Mode::Program && !paused_ && phase_ == Phase::Approach;
      if (!approaching && jump_s > kStep_s) {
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
  if (mode_ == Mode::Program && !paused_ && phase_ == Phase::Hold) {
    hold_done_s_ += dt_s;
    if (hold_total_s_ > 0.0 && hold_done_s_ >= hold_total_s_ - 1e-9) {
      EnterStep(step_ + 1);
    }
  }
}

ThermalBlock::Drive SimBlock::MakeDrive() const {
  ThermalBlock::Drive drive;
  if (mode_ == Mode::Idle) {
    return drive;
  }
  drive.block_on = true;
  const bool gradient =
      mode_ == Mode::Program && program_->Steps()[step_].kind == StepKind::Gradient;
  if (gradient) {
    const SimStep& step = program_->Steps()[step_];
    for (int i = 0; i < ThermalBlock::kColumns; ++i) {
      drive.column[static_cast<std::size_t>(i)] =
          step.temp + (step.temp_high - step.temp) * i / (ThermalBlock::kColumns - 1);
    }
  } else {
    double level = setpoint_;
    if (mode_ == Mode::Program && program_->Method() != ControlMethod::Block) {
      level += std::clamp(kBoostGain * (setpoint_ - Controlled()), -kMaxBoost, kMaxBoost);
    }
    drive.column.fill(level);
  }
  const double block = thermal_.BlockTemp();
  if (lid_on_ && lid_.mode != "OFF" && block >= lid_.min) {
    drive.lid_on = true;
    drive.lid = lid_.mode == "TRACKING" ? block + lid_.temp : lid_.temp;
  }
  return drive;
}

double SimBlock::Controlled() const {
  if (mode_ != Mode::Program) {
    return thermal_.BlockTemp();
  }
  switch (program_->Method()) {
    case ControlMethod::Calc:
      return thermal_.SampleTemp();
    case ControlMethod::Probe:
      return thermal_.SampleTemp();  // the probe sits in a sample
    case ControlMethod::Block:
      break;
  }
  return thermal_.BlockTemp();
}

void SimBlock::Tick(double dt_s) {
  thermal_.Step(MakeDrive(), dt_s);
  if (lid_move_left_s_ > 0.0) {
    lid_move_left_s_ -= dt_s;
    if (lid_move_left_s_ <= 0.0) {
      lid_state_ = lid_state_ == "OPENING" ? "OPEN" : "CLOSED";
      if (mode_ == Mode::Program && !paused_ &&
          program_->Steps()[step_].kind == StepKind::LidStep) {
        EnterStep(step_ + 1);
      }
    }
  }
  if (mode_ == Mode::Idle || paused_) {
    return;
  }
  if (mode_ == Mode::Incubate) {
    return;
  }
  const SimStep& step = program_->Steps()[step_];
  if (step.kind == StepKind::LidStep) {
    return;
  }
  MoveSetpoint(dt_s);
  if (phase_ == Phase::Approach) {
    if (!TargetReached()) {
      return;
    }
    if (step.beep) {
      beep_ = std::max(beep_, 1);
    }
    if (step.kind == StepKind::Ramp) {
      EnterStep(step_ + 1);
      return;
    }
    phase_ = Phase::Hold;
    return;
  }
  hold_done_s_ += dt_s;
  if (hold_total_s_ > 0.0 && hold_done_s_ >= hold_total_s_ - 1e-9) {
    EnterStep(step_ + 1);
  }
}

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
  if (setpoint_ != target_) {
    return false;
  }
  const SimStep& step = program_->Steps()[step_];
  if (step.kind == StepKind::Gradient) {
    return std::fabs(thermal_.Column(0) - step.temp) <= kReachedBand &&
           std::fabs(thermal_.Column(ThermalBlock::kColumns - 1) - step.temp_high) <= kReachedBand;
  }
  return std::fabs(Controlled() - target_) <= kReachedBand;
}

bool SimBlock::StartProgram(const SimProgram& program, HeatedLid heated_lid, const LidSettings& lid,
                            double now_s) {
  AdvanceTo(now_s);
  if (mode_ != Mode::Idle) {
    return false;
  }
  program_ = program;
  mode_ = Mode::Program;
  paused_ = false;
  lid_on_ = heated_lid == HeatedLid::On && lid_state_ != "NONE";
  lid_ = lid;
  run_start_s_ = now_s_;
  codes_.clear();
  beep_ = 0;
  ++runs_;
  FindLoops();
  loop_left_.assign(program_->Steps().size(), 0);
  for (std::size_t i = 0; i < loop_left_.size(); ++i) {
    loop_left_[i] = program_->Steps()[i].passes;
  }
  program_estimate_s_ = EstimateFrom(0, loop_left_, thermal_.BlockTemp());
  setpoint_ = thermal_.BlockTemp();
  EnterStep(0);
  return true;
}

bool SimBlock::StartIncubate(double temp, HeatedLid heated_lid, const LidSettings& lid,
                             double now_s) {
  AdvanceTo(now_s);
  if (mode_ != Mode::Idle) {
    return false;
  }
  program_.reset();
  mode_ = Mode::Incubate;
  paused_ = false;
  lid_on_ = heated_lid == HeatedLid::On && lid_state_ != "NONE";
  lid_ = lid;
  run_start_s_ = now_s_;
  step_start_s_ = now_s_;
  codes_.clear();
  beep_ = 0;
  target_ = std::clamp(temp, -5.0, 105.0);
  setpoint_ = target_;
  ramp_rate_ = 0.0;
  program_estimate_s_ = 0.0;
  ++runs_;
  return true;
}

void SimBlock::EnterStep(std::size_t index) {
  const std::vector<SimStep>& steps = program_->Steps();
  int jumps = 0;
  while (index < steps.size() && steps[index].kind == StepKind::Goto) {
    if (++jumps > kMaxJumps) {
      LogCode(kProgramFaultCode);
      EndRun();
      return;
    }
    int& left = loop_left_[index];
    if (left > 0) {
      --left;
      ++loops_;
      index = static_cast<std::size_t>(steps[index].goto_step - 1);
    } else {
      left = steps[index].passes;
      ++index;
    }
  }
  if (index >= steps.size()) {
    EndRun();
    return;
  }
  step_ = index;
  step_start_s_ = ModelSeconds();
  phase_ = Phase::Approach;
  hold_done_s_ = 0.0;
  const SimStep& step = steps[index];
  const int pass = PassOf(index, loop_left_);
  switch (step.kind) {
    case StepKind::Hold:
      target_ = SimProgram::PassTemp(step, pass);
      hold_total_s_ = SimProgram::PassHold(step, pass);
      ramp_rate_ = step.rate;
      break;
    case StepKind::Gradient:
      target_ = step.temp;
      hold_total_s_ = SimProgram::PassHold(step, pass);
      ramp_rate_ = 0.0;
      break;
    case StepKind::Ramp:
      target_ = step.temp;
      hold_total_s_ = 0.0;
      ramp_rate_ = step.rate;
      break;
    case StepKind::LidStep:
    case StepKind::Goto:
      hold_total_s_ = 0.0;
      break;
  }
  if (step.kind == StepKind::Gradient) {
    setpoint_ = target_;
  }
  if (step.kind == StepKind::LidStep) {
    if (power_lid_) {
      lid_state_ = step.lid_open ? "OPENING" : "CLOSING";
      lid_move_left_s_ = kLidMove_s;
      ++lid_moves_;
    } else {
      // Without a power bonnet there is nothing to move; the step is done.
      EnterStep(index + 1);
      return;
    }
  }
  const double after_temp = step.kind == StepKind::Gradient
                                ? (step.temp + step.temp_high) / 2.0
                                : (step.kind == StepKind::LidStep ? setpoint_ : target_);
  const bool forever =
      (step.kind == StepKind::Hold || step.kind == StepKind::Gradient) && step.hold_s == 0;
  rest_estimate_s_ = forever ? 0.0 : EstimateFrom(index + 1, loop_left_, after_temp);
}

void SimBlock::EndRun() {
  if (mode_ == Mode::Program) {
    // The codes are logged while the run's step and time still stand.
    for (const int code : end_codes_) {
      LogCode(code);
    }
    ++completed_;
    beep_ = 3;
  }
  mode_ = Mode::Idle;
  paused_ = false;
  lid_on_ = false;
  end_codes_.clear();
}

void SimBlock::Pause() {
  if (mode_ == Mode::Program) {
    paused_ = true;
  }
}

void SimBlock::Resume() {
  paused_ = false;
}

void SimBlock::Proceed() {
  if (mode_ == Mode::Program) {
    if (program_->Steps()[step_].kind == StepKind::LidStep) {
      lid_move_left_s_ = 0.0;
      lid_state_ = lid_state_ == "OPENING" ? "OPEN" : "CLOSED";
    }
    EnterStep(step_ + 1);
  } else if (mode_ == Mode::Incubate) {
    mode_ = Mode::Idle;
  }
}

void SimBlock::Cancel() {
  if (mode_ == Mode::Idle) {
    return;
  }
  ++canceled_;
  mode_ = Mode::Idle;
  paused_ = false;
  lid_on_ = false;
  end_codes_.clear();
}

void SimBlock::MoveLid(bool open) {
  if (!power_lid_) {
    return;
  }
  lid_state_ = open ? "OPENING" : "CLOSING";
  lid_move_left_s_ = kLidMove_s;
  ++lid_moves_;
}

void SimBlock::RaiseCode(int code) {
  if (std::find(codes_.begin(), codes_.end(), code) == codes_.end()) {
    LogCode(code);
  }
}

void SimBlock::LogCode(int code) {
  if (std::find(codes_.begin(), codes_.end(), code) == codes_.end()) {
    codes_.push_back(code);
  }
  const double into_run_s = mode_ == Mode::Idle ? 0.0 : ModelSeconds() - run_start_s_;
  error_log_.push_back(LogEntry{code, runs_, StepNumber(), static_cast<long>(into_run_s)});
  while (error_log_.size() > kErrorLogEntries) {
    error_log_.pop_front();
  }
}

int SimBlock::InnermostLoop(std::size_t index) const {
  return innermost_[index];
}

void SimBlock::FindLoops() {
  // The innermost loop around a step is the GOTO after it whose target is
  // the latest at or before it. Worked out once per run, since the status
  // and the time-left estimate ask for it at every step.
  const std::vector<SimStep>& steps = program_->Steps();
  innermost_.assign(steps.size(), -1);
  for (std::size_t index = 0; index < steps.size(); ++index) {
    int best_target = -1;
    for (std::size_t g = index + 1; g < steps.size(); ++g) {
      if (steps[g].kind != StepKind::Goto) {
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

int SimBlock::PassOf(std::size_t index, const std::vector<int>& loop_left) const {
  const int loop = InnermostLoop(index);
  if (loop < 0) {
    return 0;
  }
  const auto g = static_cast<std::size_t>(loop);
  return program_->Steps()[g].passes - loop_left[g];
}

double SimBlock::StepEstimate(const SimStep& step, int pass, double from_temp) const {
  switch (step.kind) {
    case StepKind::Hold:
    case StepKind::Gradient: {
      const double temp = step.kind == StepKind::Hold ? SimProgram::PassTemp(step, pass)
                                                      : (step.temp + step.temp_high) / 2.0;
      const double gap = temp - from_temp;
      double rate = gap > 0 ? ThermalBlock::kHeatRate : ThermalBlock::kCoolRate;
      if (step.rate > 0.0) {
        rate = step.rate;
      }
      const double ramp = std::fabs(gap) / rate + (std::fabs(gap) > kReachedBand ? kSettle_s : 0);
      return ramp + SimProgram::PassHold(step, pass);
    }
    case StepKind::Ramp:
      return std::fabs(step.temp - from_temp) / step.rate;
    case StepKind::LidStep:
      return power_lid_ ? kLidMove_s : 0.0;
    case StepKind::Goto:
      break;
  }
  return 0.0;
}

double SimBlock::EstimateFrom(std::size_t index, std::vector<int> loop_left,
                              double from_temp) const {
  const std::vector<SimStep>& steps = program_->Steps();
  double total = 0.0;
  int visits = 0;
  while (index < steps.size() && visits < kEstimateVisits) {
    ++visits;
    const SimStep& step = steps[index];
    if (step.kind == StepKind::Goto) {
      int& left = loop_left[index];
      if (left > 0) {
        --left;
        index = static_cast<std::size_t>(step.goto_step - 1);
      } else {
        left = step.passes;
        ++index;
      }
      continue;
    }
    const int pass = PassOf(index, loop_left);
    total += StepEstimate(step, pass, from_temp);
    if ((step.kind == StepKind::Hold || step.kind == StepKind::Gradient) && step.hold_s == 0) {
      // The run holds without end here: the time left counts up to that hold.
      return total;
    }
    if (step.kind == StepKind::Hold) {
      from_temp = SimProgram::PassTemp(step, pass);
    } else if (step.kind == StepKind::Gradient) {
      from_temp = (step.temp + step.temp_high) / 2.0;
    } else if (step.kind == StepKind::Ramp) {
      from_temp = step.temp;
    }
    ++index;
  }
  return total;
}

double SimBlock::CurrentStepLeft() const {
  const SimStep& step = program_->Steps()[step_];
  switch (step.kind) {
    case StepKind::LidStep:
      return std::max(0.0, lid_move_left_s_);
    case StepKind::Ramp:
      return std::fabs(target_ - setpoint_) / step.rate;
    case StepKind::Hold:
    case StepKind::Gradient:
      if (phase_ == Phase::Hold) {
        return std::max(0.0, hold_total_s_ - hold_done_s_);
      } else {
        SimStep left = step;
        left.inc = 0.0;
        left.ext = 0;
        left.temp = step.kind == StepKind::Hold ? target_ : step.temp;
        left.hold_s = static_cast<int>(hold_total_s_);
        const double from = step.kind == StepKind::Gradient
                                ? thermal_.BlockTemp() - (step.temp_high - step.temp) / 2.0
                                : (ramp_rate_ > 0.0 ? setpoint_ : Controlled());
        return StepEstimate(left, 0, from);
      }
    case StepKind::Goto:
      break;
  }
  return 0.0;
}

int SimBlock::Register() const {
  int bits = 0;
  if (mode_ == Mode::Program) {
    bits = kActive | kProgramRunning;
    if (paused_) {
      bits |= kPaused;
    }
    const SimStep& step = program_->Steps()[step_];
    if ((step.kind == StepKind::Hold || step.kind == StepKind::Gradient) && step.hold_s == 0) {
      bits |= kIncubating;
    }
  } else if (mode_ == Mode::Incubate) {
    bits = kActive | kIncubating;
  }
  if (fault_bit_) {
    bits |= kFault;
  }
  return bits;
}

double SimBlock::ProbeTemp() const {
  return probe_ ? thermal_.SampleTemp() : -99.9;
}

double SimBlock::Sensor(int index) const {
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
  if (mode_ == Mode::Idle) {
    return ThermalBlock::kAmbient;
  }
  return setpoint_;
}

std::string SimBlock::StepText() const {
  if (mode_ == Mode::Incubate) {
    return "INCUBATE " + Temp(target_);
  }
  if (mode_ != Mode::Program) {
    return "IDLE";
  }
  return SimProgram::StepText(program_->Steps()[step_], PassOf(step_, loop_left_));
}

int SimBlock::StepNumber() const {
  return mode_ == Mode::Program ? static_cast<int>(step_) + 1 : 0;
}

int SimBlock::TotalCycles() const {
  if (mode_ != Mode::Program) {
    return 0;
  }
  const int loop = InnermostLoop(step_);
  return loop < 0 ? 1 : program_->Steps()[static_cast<std::size_t>(loop)].passes + 1;
}

int SimBlock::Cycle() const {
  if (mode_ != Mode::Program) {
    return 0;
  }
  return PassOf(step_, loop_left_) + 1;
}

double SimBlock::ElapsedSeconds() const {
  return mode_ == Mode::Idle ? 0.0 : now_s_ - run_start_s_;
}

double SimBlock::StepSecondsDone() const {
  return mode_ == Mode::Idle ? 0.0 : now_s_ - step_start_s_;
}

int SimBlock::StepSecondsLeft() const {
  if (mode_ != Mode::Program) {
    return 0;
  }
  const SimStep& step = program_->Steps()[step_];
  if (step.kind == StepKind::Hold || step.kind == StepKind::Gradient) {
    if (hold_total_s_ <= 0.0) {
      return 0;
    }
    return static_cast<int>(std::ceil(hold_total_s_ - hold_done_s_ - 1e-9));
  }
  return static_cast<int>(std::ceil(CurrentStepLeft() - 1e-9));
}

int SimBlock::RunSecondsLeft() const {
  if (mode_ != Mode::Program || (Register() & kIncubating) != 0) {
    return 0;
  }
  const double left = CurrentStepLeft() + rest_estimate_s_;
  return std::max(1, static_cast<int>(std::ceil(left - 1e-9)));
}

std::string SimBlock::ProgramName() const {
  return mode_ == Mode::Program ? program_->Name() : std::string();
}

std::string SimBlock::ConditionCodes() const {
  std::string text;
  for (const int code : codes_) {
    const std::string item = std::to_string(code) + ":";
    if (text.size() + item.size() > 20) {
      break;  // a status field holds at most 20 characters
    }
    text += item;
  }
  return text.empty() ? "0:" : text;
}

std::string SimBlock::StatusReply(const std::string& unit_label) {
  std::string reply;
  reply.reserve(160);
  auto field = [&reply](const std::string& value) {
    reply += value.substr(0, 20);
    reply += ';';
  };
  field(unit_label);                         // 1
  field(Temp(BlockTemp()));                  // 2
  field(Temp(ProbeTemp()));                  // 3
  field(Temp(SampleTemp()));                 // 4
  field(Temp(LidTemp()));                    // 5
  field(Temp(Setpoint()));                   // 6
  field(StepText());                         // 7
  field(std::to_string(TotalCycles()));      // 8
  field(std::to_string(Cycle()));            // 9
  field(std::to_string(StepNumber()));       // 10
  field(OneDecimal(ElapsedSeconds()));       // 11
  field(std::to_string(StepSecondsLeft()));  // 12
  field(std::to_string(RunSecondsLeft()));   // 13
  field(std::to_string(Register()));         // 14
  field("0");                                // 15
  field("0");                                // 16
  field(Temp(Sensor(1)));                    // 17
  field(Temp(Sensor(2)));                    // 18
  field(Temp(Sensor(3)));                    // 19
  for (int i = 20; i <= 23; ++i) {
    field("0");
  }
  field(std::to_string(beep_));  // 24
  reply += ConditionCodes();     // 25
  beep_ = 0;
  return reply;
}

std::string SimBlock::ErrorLogReply() const {
  if (error_log_.empty()) {
    return "No error log";
  }
  // Newest first, as many whole items as fit a reply.
  std::string reply;
  for (auto it = error_log_.rbegin(); it != error_log_.rend(); ++it) {
    const std::string item =
        "CODE=" + std::to_string(it->code) + ",RUN=" + std::to_string(it->run) +
        ",STEP=" + std::to_string(it->step) + ",TIME=" + std::to_string(it->seconds);
    if (reply.size() + item.size() + 1 > 238) {
      break;
    }
    if (!reply.empty()) {
      reply += ';';
    }
    reply += item;
  }
  return reply;
}

std::string SimBlock::TallyReply() const {
  if (runs_ == 0) {
    return "No tallies";
  }
  return "Runs " + std::to_string(runs_) + ";Completed " + std::to_string(completed_) +
         ";Canceled " + std::to_string(canceled_) + ";Loops " + std::to_string(loops_) +
         ";Lid moves " + std::to_string(lid_moves_);
}
