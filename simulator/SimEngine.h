#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simulator/SimBlock.h"
#include "simulator/SimCommand.h"
#include "simulator/SimConfig.h"
#include "simulator/SimProgram.h"

// Faults injected through the control socket. The link reads them when it
// passes a command to the engine and when it writes the answer.
struct EngineFaults {
  bool removed = false;  // neither hears nor answers, as a bay taken out
  bool silent = false;   // carries out commands but never answers
  bool garbage = false;  // answers with the right length of wrong bytes
  int slow_ms = 0;       // answers this long after the question
  int cut_bytes = 0;     // sends only this many bytes of an answer, no line end
};

// One engine (bay): its identity, its one or two blocks, the programs stored
// in it, and the command language it speaks. The link decides whether the
// engine is addressed; the engine then carries out every command of a line
// and answers the queries.
class SimEngine {
 public:
  static constexpr std::size_t kMaxPrograms = 50;

  explicit SimEngine(const EngineConfig& config);

  int Unit() const { return config_.unit; }
  const EngineConfig& Config() const { return config_; }

  // Carries out one command at simulated time now_s. Returns true when the
  // command is a query the engine answers; reply then holds the answer
  // without its line end (possibly empty).
  bool Execute(const SimCommand& command, double now_s, std::string* reply);

  // Brings both blocks up to now_s.
  void AdvanceTo(double now_s);

  int BlockCount() const { return static_cast<int>(blocks_.size()); }
  SimBlock& Block(int index) { return *blocks_[static_cast<std::size_t>(index)]; }
  int SelectedBlock() const { return selected_; }

  std::vector<std::string> ProgramNames() const;
  const SimProgram* FindProgram(const std::string& name) const;
  int LedFlashes() const { return led_flashes_; }
  int TestMode() const { return test_mode_; }
  const LidSettings& HotLid() const { return hot_lid_; }
  // Program downloads and runs the engine refused, with the reason, newest
  // last (at most kMaxRefused).
  const std::vector<std::string>& RefusedPrograms() const { return refused_; }
  static constexpr std::size_t kMaxRefused = 16;
  // The commands that start, change or end a block's work (RUN, INCUBATE,
  // PAUSE, RESUME, PROCEED, CANCEL and their like) as the engine carried
  // them out, "CANCEL" or "CANCEL B" on a two-block engine, oldest first (at
  // most kMaxControls): tests see from them which engine a command reached.
  const std::vector<std::string>& ControlCommands() const { return controls_; }
  static constexpr std::size_t kMaxControls = 64;

  EngineFaults& Faults() { return faults_; }

  // When the last "STATUS?" answer about a block (0 A, 1 B) started to
  // leave, in process-clock milliseconds (the steady clock, the same for
  // every process on the machine); 0 before the first. The link notes it,
  // so that a test can time what the far side does with the answer.
  void NoteStatusAnswer(std::uint64_t start_ms) {
    status_ms_[static_cast<std::size_t>(selected_)] = start_ms;
  }
  std::uint64_t StatusAnswerMs(int block) const {
    return status_ms_[static_cast<std::size_t>(block)];
  }

  // Takes the bay out (its runs end, as when it loses power) or puts it back.
  void Remove();
  void Restore() { faults_.removed = false; }

 private:
  using Handler = bool (SimEngine::*)(const SimCommand&, std::string*);
  static const std::map<std::string, Handler>& Commands();

  SimBlock& Current() { return *blocks_[static_cast<std::size_t>(selected_)]; }
  std::string UnitLabel(int block) const;
  double SampleLag() const;
  bool IsMass() const;

  // Queries (answer) and commands (no answer), one per word.
  bool Idn(const SimCommand&, std::string* reply);
  bool BlockCountQuery(const SimCommand&, std::string* reply);
  bool AlphaId(const SimCommand&, std::string* reply);
  bool Software(const SimCommand&, std::string* reply);
  bool SerialNumber(const SimCommand&, std::string* reply);
  bool LidQuery(const SimCommand&, std::string* reply);
  bool LidTypeQuery(const SimCommand&, std::string* reply);
  bool LidTypeSet(const SimCommand&, std::string* reply);
  bool Vessels(const SimCommand&, std::string* reply);
  bool VesselQuery(const SimCommand&, std::string* reply);
  bool VolumeQuery(const SimCommand&, std::string* reply);
  bool MinVolume(const SimCommand&, std::string* reply);
  bool MaxVolume(const SimCommand&, std::string* reply);
  bool StatusRegister(const SimCommand&, std::string* reply);
  bool Status(const SimCommand&, std::string* reply);
  bool Temperature(const SimCommand&, std::string* reply);
  bool RunQuery(const SimCommand&, std::string* reply);
  bool StepQuery(const SimCommand&, std::string* reply);
  bool TimeQuery(const SimCommand&, std::string* reply);
  bool BlockQuery(const SimCommand&, std::string* reply);
  bool BlockDescription(const SimCommand&, std::string* reply);
  bool IncubateQuery(const SimCommand&, std::string* reply);
  bool PauseQuery(const SimCommand&, std::string* reply);
  bool TestModeQuery(const SimCommand&, std::string* reply);
  bool HotLidQuery(const SimCommand&, std::string* reply);
  bool LidForceQuery(const SimCommand&, std::string* reply);
  bool LidAngleQuery(const SimCommand&, std::string* reply);
  bool SensorQuery(const SimCommand&, std::string* reply);
  bool SensorsQuery(const SimCommand&, std::string* reply);
  bool GradientQuery(const SimCommand&, std::string* reply);
  bool GradCalc(const SimCommand&, std::string* reply);
  bool ErrorLog(const SimCommand&, std::string* reply);
  bool Tally(const SimCommand&, std::string* reply);
  bool ProgramQuery(const SimCommand&, std::string* reply);
  bool ProgramsQuery(const SimCommand&, std::string* reply);
  bool PmodeSet(const SimCommand&, std::string* reply);
  bool ResetQuery(const SimCommand&, std::string* reply);

  bool SelectBlock(const SimCommand&, std::string* reply);
  bool ProgramStart(const SimCommand&, std::string* reply);
  bool Run(const SimCommand&, std::string* reply);
  bool Incubate(const SimCommand&, std::string* reply);
  bool Pause(const SimCommand&, std::string* reply);
  bool Resume(const SimCommand&, std::string* reply);
  bool Proceed(const SimCommand&, std::string* reply);
  bool Cancel(const SimCommand&, std::string* reply);
  bool HotLid(const SimCommand&, std::string* reply);
  bool LidForce(const SimCommand&, std::string* reply);
  bool LidAngle(const SimCommand&, std::string* reply);
  bool Lid(const SimCommand&, std::string* reply);
  bool Vessel(const SimCommand&, std::string* reply);
  bool Volume(const SimCommand&, std::string* reply);
  bool TestModeSet(const SimCommand&, std::string* reply);
  bool BlockId(const SimCommand&, std::string* reply);
  bool Reset(const SimCommand&, std::string* reply);

  EngineConfig config_;
  std::vector<std::unique_ptr<SimBlock>> blocks_;
  int selected_ = 0;
  double now_s_ = 0.0;
  std::map<std::string, SimProgram> programs_;  // by upper-case name
  std::optional<SimProgram> capture_;           // a download in progress
  std::vector<std::string> refused_;
  std::vector<std::string> controls_;
  std::array<std::uint64_t, 2> status_ms_{};
  std::size_t vessel_ = 0;
  double volume_ = 0.0;
  int lid_type_ = 0;
  LidSettings hot_lid_;
  double lid_force_ = 0.0;
  int lid_angle_ = 100;
  int test_mode_ = 0;
  int led_flashes_ = 0;
  std::string pmode_ = "NORMAL";
  EngineFaults faults_;

  void Refuse(const std::string& why);
  void NoteControl(const std::string& word);
};
