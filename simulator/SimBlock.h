#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "simulator/SimLoops.h"
#include "simulator/SimProgram.h"
#include "simulator/SimTimeLeft.h"
#include "simulator/ThermalBlock.h"

// The heated-lid settings of the "HOTLID" command: the mode ("OFF",
// "CONSTANT" or "TRACKING"), the lid temperature (CONSTANT) or the degrees
// above the block (TRACKING), and the block temperature below which the lid
// is switched off.
struct LidSettings {
  std::string mode = "TRACKING";
  double temp = 10.0;
  double min = 30.0;
};

// Whether a run heats the lid ("RUN ..., ON" or "INCUBATEHOT").
enum class HeatedLid { kOff, kOn };
// What a block has fitted besides its heater.
enum class Probe { kNone, kFitted };
enum class PowerLid { kNone, kFitted };

// One sample block of an engine: its thermal model and whatever runs on it
// (a program, an instant incubation, or nothing), with the pause, skip and
// cancel of a run and the records the engine keeps. Time is simulated
// seconds passed in by the engine; AdvanceTo brings everything up to a time.
// The time-left estimate is SimTimeLeft's, the reply texts SimBlockReplies'.
class SimBlock {
 public:
  // Status register bits.
  static constexpr int kPaused = 2;
  static constexpr int kIncubating = 16;
  static constexpr int kProgramRunning = 32;
  static constexpr int kActive = 64;
  static constexpr int kFault = 128;

  // A controlled temperature counts as reached within this many degrees.
  static constexpr double kReachedBand = 0.5;
  // A lid move of a power bonnet takes this long.
  static constexpr double kLidMove_s = 5.0;
  // The model's integration step.
  static constexpr double kStep_s = 0.1;

  enum class Mode { kIdle, kProgram, kIncubate };

  SimBlock(Probe probe, PowerLid power_lid, const std::string& lid_state);

  void SetSampleLag(double seconds) { thermal_.SetSampleLag(seconds); }

  // Moves the model and the run forward to now_s (never backwards).
  void AdvanceTo(double now_s);

  // Start a run. Refused (false) while the block is busy.
  bool StartProgram(const SimProgram& program, HeatedLid heated_lid, const LidSettings& lid,
                    double now_s);
  bool StartIncubate(double temp, HeatedLid heated_lid, const LidSettings& lid, double now_s);

  void Pause();
  void Resume();
  void Proceed();  // skips the current step
  void Cancel();

  // "LID OPEN" / "LID CLOSE" of a power bonnet outside a program.
  void MoveLid(bool open);

  Mode CurrentMode() const { return mode_; }
  int Register() const;
  const std::string& LidState() const { return lid_state_; }

  // Pieces of the status that single queries ask for; SimBlockReplies
  // turns them into text.
  double BlockTemp() const { return thermal_.BlockTemp(); }
  double SampleTemp() const { return thermal_.SampleTemp(); }
  double ProbeTemp() const;  // -99.9 without a probe
  double LidTemp() const { return thermal_.LidTemp(); }
  double Sensor(int index) const;  // 1: column 1, 2: middle, 3: column 12
  double Setpoint() const;
  // The step the program is in, or none when no program runs.
  const SimStep* CurrentStep() const;
  int StepNumber() const;
  int TotalCycles() const;
  int Cycle() const;
  double ElapsedSeconds() const;
  double StepSecondsDone() const;
  std::string ProgramName() const;
  bool Paused() const { return paused_; }
  double IncubateTemp() const { return mode_ == Mode::kIncubate ? target_ : 0.0; }
  bool IncubateHot() const { return mode_ == Mode::kIncubate && lid_on_; }

  // The time-left estimate (see SimTimeLeft): of the current step, of the
  // run, and of the whole program as worked out when it started.
  int StepSecondsLeft() const;
  int RunSecondsLeft() const;
  double ProgramSeconds() const { return program_estimate_s_; }

  // The engine's own records, which the replies report: the condition codes
  // raised during the current (or last) run, the error log, the tallies, and
  // the beep request, which reading takes so that one request gives one
  // beep (1 when a step asked for one, 3 at the end of a run).
  struct LogEntry {
    int code;
    int run;
    int step;
    long seconds;
  };
  struct Tallies {
    int runs = 0;
    int completed = 0;
    int canceled = 0;
    long loops = 0;
    int lid_moves = 0;
  };
  const std::vector<int>& Codes() const { return codes_; }
  const std::deque<LogEntry>& ErrorLog() const { return error_log_; }
  const Tallies& Tally() const { return tallies_; }
  int TakeBeep();

  // Fault injection: the fault bit (until "CANCEL" or "fault E off"), and
  // condition codes raised now (alarm) or reported at the end of the run.
  void SetFaultBit(bool on) { fault_bit_ = on; }
  void RaiseCode(int code);
  void AddEndCodes(const std::vector<int>& codes) { end_codes_ = codes; }
  // The block settles this many degrees off every target (0: on target),
  // while the engine takes the step as reached and holds it: a controller
  // out of calibration.
  void SetMiss(double degrees) { miss_ = degrees; }
  double Miss() const { return miss_; }

 private:
  enum class Phase { kApproach, kHold };

  // The time the model has reached: now_s_ less what is not yet integrated
  // (the step being integrated counts as done).
  double ModelSeconds() const { return now_s_ - pending_s_; }
  void Tick(double dt_s);
  void Skip(double dt_s);
  ThermalBlock::Drive MakeDrive() const;
  double Controlled() const;
  void EnterStep(std::size_t index);
  void EndRun();
  void MoveSetpoint(double dt_s);
  bool TargetReached() const;
  SimTimeLeft TimeLeft() const;
  StepProgress Progress() const;
  void LogCode(int code);

  ThermalBlock thermal_;
  bool probe_;
  bool power_lid_;
  std::string lid_state_;
  double now_s_ = 0.0;
  double pending_s_ = 0.0;  // simulated time not yet integrated

  Mode mode_ = Mode::kIdle;
  std::optional<SimProgram> program_;
  SimLoops loops_;
  std::size_t step_ = 0;
  std::vector<int> loop_left_;  // passes left of every GOTO step
  Phase phase_ = Phase::kApproach;
  bool paused_ = false;
  double run_start_s_ = 0.0;
  double step_start_s_ = 0.0;
  double target_ = 0.0;     // the current step's temperature (gradient: lower)
  double setpoint_ = 0.0;   // where the controller is now, moving to target_ at ramp_rate_
  double ramp_rate_ = 0.0;  // 0: the setpoint jumps to the target
  double hold_total_s_ = 0.0;
  double hold_done_s_ = 0.0;
  double lid_move_left_s_ = 0.0;
  double rest_estimate_s_ = 0.0;  // after the current step
  double program_estimate_s_ = 0.0;
  bool lid_on_ = false;
  LidSettings lid_;

  int beep_ = 0;
  bool fault_bit_ = false;
  double miss_ = 0.0;
  std::vector<int> codes_;      // raised during the current (or last) run
  std::vector<int> end_codes_;  // injected, reported at the end of the run
  std::deque<LogEntry> error_log_;
  Tallies tallies_;
};
