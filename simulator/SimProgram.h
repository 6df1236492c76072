#pragma once

#include <string>
#include <vector>

#include "simulator/SimCommand.h"

// How a run decides that a temperature is reached: by the block itself, by
// the sample temperature calculated from vessel and volume, or by the
// in-sample probe.
enum class ControlMethod { kCalc, kBlock, kProbe };

enum class StepKind { kHold, kGradient, kGoto, kRamp, kLidStep };

// One step of a stored program, as its line and option elements gave it.
struct SimStep {
  StepKind kind = StepKind::kHold;
  double temp = 0.0;       // hold temperature, lower gradient temperature, ramp target
  double temp_high = 0.0;  // upper gradient temperature
  int hold_s = 0;          // hold or gradient time; 0 holds without end
  double inc = 0.0;        // INC: change of the hold temperature per loop pass
  double rate = 0.0;       // RATE of a hold, or the rate of a ramp; 0 = full speed
  int ext = 0;             // EXT: change of the hold time per loop pass
  bool beep = false;       // beep when the target is reached
  int goto_step = 0;       // GOTO: 1-based number of the first step of the loop
  int passes = 0;          // GOTO: additional passes
  bool lid_open = false;   // LIDSTEP OPEN (else CLOSE)
  int lid_force = 0;       // LIDSTEP CLOSE: force setting 1 to 7, 0 when not given
};

// A program as the engine stores it: the name it was downloaded under, the
// control method and the steps. The reader takes the commands of the
// download one by one, so that the option elements of a step line ("INC",
// "RATE", "EXT", "BEEP") attach to the step before them.
class SimProgram {
 public:
  static constexpr std::size_t kMaxSteps = 99;

  explicit SimProgram(std::string name) : name_(std::move(name)) {}

  // Whether a command word belongs to a program download.
  static bool IsProgramWord(const std::string& word);

  // Takes one command of the download. A command that does not fit (bad
  // arguments, an option without a step, too many steps) marks the program
  // as faulty; the reason is kept for the engine's error log.
  void Add(const SimCommand& command);

  // Whether the next command may be the force element of a "LIDSTEP CLOSE"
  // line (a word and a number, the word itself not examined).
  bool WantsLidForce() const { return last_was_lid_close_; }

  // Checks what only the whole program shows (the loops' targets) after
  // "END". Returns whether the program can be stored.
  bool Finish();

  const std::string& Name() const { return name_; }
  ControlMethod Method() const { return method_; }
  const char* MethodWord() const;
  const std::vector<SimStep>& Steps() const { return steps_; }
  const std::string& Fault() const { return fault_; }

  // The step line as the engine shows it in its status ("TEMP 95.0, 120"),
  // for pass number pass (0 for the first pass) of the step's loop.
  static std::string StepText(const SimStep& step, int pass);

  // The hold temperature and time of a hold or gradient on a given pass.
  static double PassTemp(const SimStep& step, int pass);
  static int PassHold(const SimStep& step, int pass);

  // Whether the step is a hold or gradient without end (time 0), where a
  // run stays until it is skipped or cancelled.
  static bool HoldsWithoutEnd(const SimStep& step) {
    return (step.kind == StepKind::kHold || step.kind == StepKind::kGradient) && step.hold_s == 0;
  }

 private:
  void SetFault(const std::string& why) {
    if (fault_.empty()) {
      fault_ = why;
    }
  }
  SimStep* LastStep(StepKind kind);

  std::string name_;
  ControlMethod method_ = ControlMethod::kBlock;
  bool method_given_ = false;
  std::vector<SimStep> steps_;
  std::string fault_;
  bool last_was_lid_close_ = false;
};
