/*
 * Builds a program from downloaded lines one command at a time and checks each against its allowed
 * ranges. Add turns step words into SimStep entries and attaches INC, RATE, EXT, BEEP and a lid
 * force to the step just before them. Any rule broken is passed to SetFault, and Finish checks the
 * program as a whole and reports whether no fault was recorded. PassTemp, PassHold and StepText
 * give a step's values on a given loop pass.
 */
#include "simulator/SimProgram.h"

#include <cmath>
#include <cstdio>

namespace {

// An absent value, such as an argument that is not a number, is out of range; both bounds are
// inclusive.
bool InRange(const std::optional<double>& value, double low, double high) {
  return value && *value >= low && *value <= high;
}

bool IsWhole(double value) {
  return std::floor(value) == value;
}

}  // namespace

bool SimProgram::IsProgramWord(const std::string& word) {
  return word == "METHOD" || word == "TEMP" || word == "GRAD" || word == "GOTO" || word == "RAMP" ||
         word == "LIDSTEP" || word == "INC" || word == "RATE" || word == "EXT" || word == "BEEP" ||
         word == "END";
}

const char* SimProgram::MethodWord() const {
  switch (method_) {
    case ControlMethod::kCalc:
      return "CALC";
    case ControlMethod::kProbe:
      return "PROBE";
    case ControlMethod::kBlock:
      break;
  }
  return "BLOCK";
}

// Gives the final step only when it has this kind, so elements attach only to the step directly
// before them.
SimStep* SimProgram::LastStep(StepKind kind) {
  if (steps_.empty() || steps_.back().kind != kind) {
    return nullptr;
  }
  return &steps_.back();
}

void SimProgram::Add(const SimCommand& command) {
  const std::string& word = command.word;
  // A lid force is accepted only on the command right after LIDSTEP CLOSE; the flag is cleared on
  // every call, so any command between them ends the chance.
  const bool lid_force_allowed = last_was_lid_close_;
  last_was_lid_close_ = false;
  const bool new_step =
      word == "TEMP" || word == "GRAD" || word == "GOTO" || word == "RAMP" || word == "LIDSTEP";
  if (new_step && steps_.size() >= kMaxSteps) {
    SetFault("more than 99 steps");
    return;
  }
  if (word == "METHOD") {
    const std::string mode = command.Word(0);
    if (mode == "CALC") {
      method_ = ControlMethod::kCalc;
    } else if (mode == "BLOCK") {
      method_ = ControlMethod::kBlock;
    } else if (mode == "PROBE") {
      method_ = ControlMethod::kProbe;
    } else {
      SetFault("unknown method " + mode);
      return;
    }
    // The method is still set, but the fault makes Finish fail.
    if (!steps_.empty()) {
      SetFault("METHOD after the first step");
    }
    method_given_ = true;
    return;
  }
  if (word == "TEMP") {
    const auto temp = command.Number(0);
    const auto time = command.Number(1);
    // Exactly two arguments, a temperature from -5 to 105 and whole seconds from 0 to 64800; a
    // time of 0 is a hold without end.
    if (command.args.size() != 2 || !InRange(temp, -5.0, 105.0) || !InRange(time, 0, 64800) ||
        !IsWhole(*time)) {
      SetFault("bad TEMP step");
      return;
    }
    SimStep step;
    step.kind = StepKind::kHold;
    step.temp = *temp;
    step.hold_s = static_cast<int>(*time);
    steps_.push_back(step);
    return;
  }
  if (word == "GRAD") {
    const auto low = command.Number(0);
    const auto high = command.Number(1);
    const auto time = command.Number(2);
    // High must not be below low and may exceed it by at most 24: 50 and 74 pass, 50 and 75 fail.
    if (command.args.size() != 3 || !InRange(low, 30.0, 105.0) || !InRange(high, 30.0, 105.0) ||
        *high < *low || *high - *low > 24.0 || !InRange(time, 0, 64800) || !IsWhole(*time)) {
      SetFault("bad GRAD step");
      return;
    }
    SimStep step;
    step.kind = StepKind::kGradient;
    step.temp = *low;
    step.temp_high = *high;
    step.hold_s = static_cast<int>(*time);
    steps_.push_back(step);
    return;
  }
  if (word == "GOTO") {
    const auto target = command.Number(0);
    const auto passes = command.Number(1);
    // The target is a 1-based step number; whether it lies before the GOTO is checked only in
    // Finish, once all steps are known.
    if (command.args.size() != 2 || !InRange(target, 1, 99) || !IsWhole(*target) ||
        !InRange(passes, 1, 9999) || !IsWhole(*passes)) {
      SetFault("bad GOTO step");
      return;
    }
    SimStep step;
    step.kind = StepKind::kGoto;
    step.goto_step = static_cast<int>(*target);
    step.passes = static_cast<int>(*passes);
    steps_.push_back(step);
    return;
  }
  if (word == "RAMP") {
    const auto rate = command.Number(0);
    const auto temp = command.Number(1);
    if (command.args.size() != 2 || !InRange(rate, 0.1, 2.5) || !InRange(temp, -5.0, 105.0)) {
      SetFault("bad RAMP step");
      return;
    }
    SimStep step;
    step.kind = StepKind::kRamp;
    step.rate = *rate;
    step.temp = *temp;
    steps_.push_back(step);
    return;
  }
  if (word == "LIDSTEP") {
    const std::string move = command.Word(0);
    if (command.args.size() != 1 || (move != "OPEN" && move != "CLOSE")) {
      SetFault("bad LIDSTEP step");
      return;
    }
    SimStep step;
    step.kind = StepKind::kLidStep;
    step.lid_open = move == "OPEN";
    steps_.push_back(step);
    last_was_lid_close_ = !step.lid_open;
    return;
  }
  if (word == "INC" || word == "RATE" || word == "EXT") {
    SimStep* hold = LastStep(StepKind::kHold);
    SimStep* gradient = LastStep(StepKind::kGradient);
    const auto value = command.Number(0);
    // EXT may follow a hold or a gradient, and must be a whole number from -60 to 60 other than 0.
    if (word == "EXT" && (hold != nullptr || gradient != nullptr)) {
      if (command.args.size() != 1 || !InRange(value, -60, 60) || !IsWhole(*value) ||
          std::fabs(*value) < 1.0) {
        SetFault("bad EXT element");
        return;
      }
      (hold != nullptr ? hold : gradient)->ext = static_cast<int>(*value);
      return;
    }
    // INC and RATE, and an EXT after any other step, need a hold just before them.
    if (hold == nullptr) {
      SetFault(word + " without a TEMP step before it");
      return;
    }
    if (word == "INC") {
      if (command.args.size() != 1 || !InRange(value, -10.0, 10.0) || std::fabs(*value) < 0.1) {
        SetFault("bad INC element");
        return;
      }
      hold->inc = *value;
    } else {
      if (command.args.size() != 1 || !InRange(value, 0.1, 2.5)) {
        SetFault("bad RATE element");
        return;
      }
      hold->rate = *value;
    }
    return;
  }
  if (word == "BEEP") {
    if (steps_.empty() ||
        (steps_.back().kind != StepKind::kHold && steps_.back().kind != StepKind::kRamp)) {
      SetFault("BEEP without a TEMP or RAMP step before it");
      return;
    }
    steps_.back().beep = true;
    return;
  }
  // Any other word with one whole argument from 1 to 7 sets the force of the LIDSTEP CLOSE just
  // added.
  if (lid_force_allowed && command.args.size() == 1) {
    const auto force = command.Number(0);
    if (InRange(force, 1, 7) && IsWhole(*force)) {
      steps_.back().lid_force = static_cast<int>(*force);
      return;
    }
  }
  SetFault("unexpected " + word + " in a program");
}

bool SimProgram::Finish() {
  if (!method_given_) {
    SetFault("no METHOD line");
  }
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    const SimStep& step = steps_[i];
    // goto_step is 1-based and i 0-based, so the target must lie strictly before the GOTO: a GOTO
    // at index 3 may name steps 1 to 3.
    if (step.kind == StepKind::kGoto && static_cast<std::size_t>(step.goto_step) > i) {
      SetFault("GOTO " + std::to_string(step.goto_step) + " is not an earlier step");
    }
  }
  return fault_.empty();
}

// Each pass adds inc and the result is clamped: 60 with inc -0.5 on pass 4 gives 58; 104 with inc
// 2 on pass 1 gives 105.
double SimProgram::PassTemp(const SimStep& step, int pass) {
  const double temp = step.temp + step.inc * pass;
  return std::fmin(105.0, std::fmax(-5.0, temp));
}

int SimProgram::PassHold(const SimStep& step, int pass) {
  if (step.hold_s == 0) {
    return 0;  // a hold without end stays one
  }
  // A hold shortened by a negative ext never drops below 1 second: 30 with ext -10 on pass 3 gives
  // 1.
  const int hold = step.hold_s + step.ext * pass;
  return hold < 1 ? 1 : hold;
}

std::string SimProgram::StepText(const SimStep& step, int pass) {
  char text[48];
  switch (step.kind) {
    case StepKind::kHold:
      std::snprintf(text, sizeof(text), "TEMP %.1f, %d", PassTemp(step, pass),
                    PassHold(step, pass));
      break;
    // A gradient shows its fixed temperatures and only its hold changes with the pass.
    case StepKind::kGradient:
      std::snprintf(text, sizeof(text), "GRAD %.0f, %.0f, %d", step.temp, step.temp_high,
                    PassHold(step, pass));
      break;
    case StepKind::kGoto:
      std::snprintf(text, sizeof(text), "GOTO %d, %d", step.goto_step, step.passes);
      break;
    case StepKind::kRamp:
      std::snprintf(text, sizeof(text), "RAMP %.1f, %.1f", step.rate, step.temp);
      break;
    case StepKind::kLidStep:
      std::snprintf(text, sizeof(text), "LIDSTEP %s", step.lid_open ? "OPEN" : "CLOSE");
      break;
  }
  return text;
}
