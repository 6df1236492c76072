/*
 * Simulates one instrument unit that answers the instrument's command language. Execute first
 * moves every block on to the given time, which never goes back. While a program is being captured
 * it stores program words in it. Otherwise it dispatches the word through the Commands table to a
 * member handler, answers a fixed query from FixedAnswers, or ignores the word. Handlers return
 * true only when they leave a reply. Block commands act on Current(), the block chosen by BLOCK.
 * Vessel and volume set the sample lag pushed to every block, and refusals and control words go
 * into bounded logs.
 */
#include "simulator/SimEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "simulator/SimBlockReplies.h"

namespace {

// Compares without regard to case, so "plate" matches a vessel named "Plate".
bool SameName(const std::string& a, const std::string& b) {
  return UpperCase(a) == UpperCase(b);
}

// The sample's time constant for a vessel kind, before its volume adds to it.
double VesselLag(const std::string& vessel) {
  if (vessel == "Thick") {
    return 6.0;
  }
  if (vessel == "Tubes") {
    return 5.0;
  }
  if (vessel == "Mass") {
    return 20.0;
  }
  if (vessel == "384-A") {
    return 1.5;
  }
  if (vessel == "Singl") {
    return 2.0;
  }
  return 3.0;  // Plate, Thin, Doubl
}

// Queries of the instrument's language that this engine answers with a fixed
// value: it has no such hardware to report on, or nothing changes it.
const std::map<std::string, std::string>& FixedAnswers() {
  // Built once on first use. A word found here gets its fixed reply, but only after Commands() has
  // missed it.
  static const std::map<std::string, std::string> answers = {
      {"ERRORS?", "0"},    {"BESR?", "0"},         {"FLASH?", "0"},         {"FORMAT?", "0"},
      {"LIDSTRAIN?", "0"}, {"LIDVERSION?", "1.0"}, {"ASN?", "0"},           {"BSO?", "0"},
      {"UEE?", "0"},       {"USAGE?", "0"},        {"BOOTVERSION?", "1.0"}, {"BESE?", "0"},
      {"*ESE?", "0"},      {"*ESR?", "0"},         {"*SRE?", "0"},          {"*STB?", "0"},
      {"*PRE?", "0"},      {"*IST?", "0"},         {"*OPC?", "1"},          {"*TST?", "0"},
      {"*DDT?", "0"},      {"SINKTEMP?", "25.0"},  {"SUPPLYTEMP?", "24.0"}, {"POWER?", "0"},
      {"BYTE?", "0"},      {"WORD?", "0"},         {"REMOTE?", "0"},        {"ZRV?", "0"},
      {"SERIALEE?", "0"},  {"PMODE?", "NORMAL"},   {"SCREEN?", "0"},        {"PARAMID?", "0"},
      {"MFGDATA?", "0"},   {"RAWSENSOR?", "0"},    {"HEATRANGE?", "3.0"},   {"COOLRANGE?", "2.0"},
      {"DELTA?", "0"},     {"EPSILON?", "0"},      {"LIDRANGE?", "110"},    {"TEFRACT?", "0"},
      {"HEATFRACT?", "0"}, {"HEATRAMP?", "3.0"},   {"COOLRAMP?", "2.0"},    {"FCOLLOW?", "0"},
      {"FCOOLHIGH?", "0"}, {"FHEATLOW?", "0"},     {"FHEATHIGH?", "0"},     {"KCOOLLOW?", "0"},
      {"KCOOLHIGH?", "0"}, {"KHEATLOW?", "0"},     {"KHEATHIGH?", "0"},     {"KERROR?", "0"},
      {"KDERIV?", "0"},    {"KINTEG?", "0"},       {"FOLDERS?", "0"}};
  return answers;
}

}  // namespace

SimEngine::SimEngine(const EngineConfig& config) : config_(config) {
  // An empty serial is made from the unit, e.g. unit 3 gives "10003".
  if (config_.serial.empty()) {
    config_.serial = std::to_string(10000 + config_.unit);
  }
  // Every block gets the same probe and lid options; any nonzero lid_type means a power lid is
  // fitted.
  for (int i = 0; i < config_.blocks; ++i) {
    blocks_.push_back(std::make_unique<SimBlock>(
        config_.probe ? Probe::kFitted : Probe::kNone,
        config_.lid_type != 0 ? PowerLid::kFitted : PowerLid::kNone, config_.lid));
  }
  // volume_ must be set before the lags below, since SampleLag reads it. It and lid_type_ are kept
  // apart from config_ so commands can change them.
  volume_ = config_.volume;
  lid_type_ = config_.lid_type;
  for (auto& block : blocks_) {
    block->SetSampleLag(SampleLag());
  }
}

const std::map<std::string, SimEngine::Handler>& SimEngine::Commands() {
  // Words ending in "?" are queries and the others set or act. Several queries share one handler,
  // which tells them apart by command.word.
  static const std::map<std::string, Handler> commands = {
      {"*IDN?", &SimEngine::Idn},
      {"BLOCKCOUNT?", &SimEngine::BlockCountQuery},
      {"BLOCKCOUNTOLD?", &SimEngine::BlockCountQuery},
      {"ALPHAID?", &SimEngine::AlphaId},
      {"SOFTWARE?", &SimEngine::Software},
      {"SERNUM?", &SimEngine::SerialNumber},
      {"SERIALNUM?", &SimEngine::SerialNumber},
      {"LID?", &SimEngine::LidQuery},
      {"LIDTYPE?", &SimEngine::LidTypeQuery},
      {"LIDTYPE", &SimEngine::LidTypeSet},
      {"VESSELS?", &SimEngine::Vessels},
      {"VESSEL?", &SimEngine::VesselQuery},
      {"VOLUME?", &SimEngine::VolumeQuery},
      {"MINVOL?", &SimEngine::MinVolume},
      {"MAXVOL?", &SimEngine::MaxVolume},
      {"BSR?", &SimEngine::StatusRegister},
      {"STATUS?", &SimEngine::Status},
      {"BLOCKTEMP?", &SimEngine::Temperature},
      {"PROBETEMP?", &SimEngine::Temperature},
      {"CALCTEMP?", &SimEngine::Temperature},
      {"LIDTEMP?", &SimEngine::Temperature},
      {"RUN?", &SimEngine::RunQuery},
      {"STEP?", &SimEngine::StepQuery},
      {"SSTEP?", &SimEngine::StepQuery},
      {"CYCLES?", &SimEngine::StepQuery},
      {"SNUMBER?", &SimEngine::StepQuery},
      {"CNUMBER?", &SimEngine::StepQuery},
      {"PTIME?", &SimEngine::TimeQuery},
      {"STIME?", &SimEngine::TimeQuery},
      {"ETIME?", &SimEngine::TimeQuery},
      {"RTIME?", &SimEngine::TimeQuery},
      {"HTIME?", &SimEngine::TimeQuery},
      {"BLOCK?", &SimEngine::BlockQuery},
      {"BLOCKDESC?", &SimEngine::BlockDescription},
      {"INCUBATE?", &SimEngine::IncubateQuery},
      {"INCUBATEHOT?", &SimEngine::IncubateQuery},
      {"PAUSE?", &SimEngine::PauseQuery},
      {"TESTMODE?", &SimEngine::TestModeQuery},
      {"HOTLID?", &SimEngine::HotLidQuery},
      {"LIDFORCE?", &SimEngine::LidForceQuery},
      {"LIDANGLE?", &SimEngine::LidAngleQuery},
      {"SENSOR?", &SimEngine::SensorQuery},
      {"SENSORS?", &SimEngine::SensorsQuery},
      {"GRADIENT?", &SimEngine::GradientQuery},
      {"GRADCALC?", &SimEngine::GradCalc},
      {"ERRORLOG?", &SimEngine::ErrorLog},
      {"TALLY?", &SimEngine::Tally},
      {"PROGRAM?", &SimEngine::ProgramQuery},
      {"PROGRAMS?", &SimEngine::ProgramsQuery},
      {"PMODE", &SimEngine::PmodeSet},
      {"RESET", &SimEngine::ResetQuery},
      {"BLOCK", &SimEngine::SelectBlock},
      {"PROGRAM", &SimEngine::ProgramStart},
      {"RUN", &SimEngine::Run},
      {"INCUBATE", &SimEngine::Incubate},
      {"INCUBATEHOT", &SimEngine::Incubate},
      {"PAUSE", &SimEngine::Pause},
      {"RESUME", &SimEngine::Resume},
      {"PROCEED", &SimEngine::Proceed},
      {"CANCEL", &SimEngine::Cancel},
      {"HOTLID", &SimEngine::HotLid},
      {"LIDFORCE", &SimEngine::LidForce},
      {"LIDANGLE", &SimEngine::LidAngle},
      {"LID", &SimEngine::Lid},
      {"VESSEL", &SimEngine::Vessel},
      {"VOLUME", &SimEngine::Volume},
      {"TESTMODE", &SimEngine::TestModeSet},
      {"BLOCKID", &SimEngine::BlockId},
      {"*RST", &SimEngine::Reset},
  };
  return commands;
}

void SimEngine::AdvanceTo(double now_s) {
  // std::max keeps time from going back: AdvanceTo(5) after AdvanceTo(10) leaves every block at
  // 10.
  now_s_ = std::max(now_s_, now_s);
  for (auto& block : blocks_) {
    block->AdvanceTo(now_s_);
  }
}

bool SimEngine::Execute(const SimCommand& command, double now_s, std::string* reply) {
  // Time moves before the command is handled, so queries report the state at now_s and runs start
  // at it.
  AdvanceTo(now_s);
  // Cleared first so a command that returns false leaves no stale reply.
  reply->clear();
  // Right after "LIDSTEP CLOSE" a word the engine does not know, with one
  // argument, is the lid step's force element.
  const bool lid_force = capture_ && capture_->WantsLidForce() && !command.IsQuery() &&
                         command.args.size() == 1 && Commands().count(command.word) == 0;
  // During a capture only program words and the lid-force word are stored; any other command, such
  // as BLOCK or a query, still runs as usual. Stored words get no reply.
  if (capture_ && (SimProgram::IsProgramWord(command.word) || lid_force)) {
    if (command.word == "END") {
      // The capture ends before the program is checked, so a refused program is thrown away
      // instead of staying open.
      SimProgram program = std::move(*capture_);
      capture_.reset();
      // Programs are keyed by upper-case name, so names that differ only in case replace each
      // other, while Name() keeps the spelling given.
      const std::string key = UpperCase(program.Name());
      if (!program.Finish()) {
        Refuse(program.Name() + ": " + program.Fault());
      } else if (programs_.count(key) == 0 && programs_.size() >= kMaxPrograms) {
        Refuse(program.Name() + ": program memory full");
      } else {
        programs_.insert_or_assign(key, std::move(program));
      }
    } else {
      capture_->Add(command);
    }
    return false;
  }
  const auto& commands = Commands();
  const auto found = commands.find(command.word);
  if (found != commands.end()) {
    // The control word is logged before its handler runs, so it is logged even when the handler
    // then does nothing, as in a RUN of an unknown program.
    NoteControl(command.word);
    return (this->*(found->second))(command, reply);
  }
  const auto fixed = FixedAnswers().find(command.word);
  if (fixed != FixedAnswers().end()) {
    *reply = fixed->second;
    return true;
  }
  // Unknown words, and known commands this engine has nothing to do for,
  // are ignored as the instrument ignores them.
  return false;
}

// Keeps at most kMaxRefused reasons and drops the oldest first.
void SimEngine::Refuse(const std::string& why) {
  refused_.push_back(why);
  if (refused_.size() > kMaxRefused) {
    refused_.erase(refused_.begin());
  }
}

// Logs only the run-control words. On a two-block engine the letter of the block selected at that
// moment is added, e.g. "PAUSE B".
void SimEngine::NoteControl(const std::string& word) {
  static const char* const kControlWords[] = {"RUN",    "INCUBATE", "INCUBATEHOT", "PAUSE",
                                              "RESUME", "PROCEED",  "CANCEL"};
  if (std::find(std::begin(kControlWords), std::end(kControlWords), word) ==
      std::end(kControlWords)) {
    return;
  }
  std::string entry = word;
  if (blocks_.size() > 1) {
    entry += selected_ == 0 ? " A" : " B";
  }
  controls_.push_back(entry);
  if (controls_.size() > kMaxControls) {
    controls_.erase(controls_.begin());
  }
}

// Drops any capture in progress and cancels every block, but stored programs stay, so a restored
// engine is idle with its programs.
void SimEngine::Remove() {
  faults_.removed = true;
  capture_.reset();
  for (auto& block : blocks_) {
    block->Cancel();
  }
}

// Unit 3 with two blocks gives "3A" or "3B"; a single-block engine gives just "3".
std::string SimEngine::UnitLabel(int block) const {
  std::string label = std::to_string(config_.unit);
  if (blocks_.size() > 1) {
    label += block == 0 ? 'A' : 'B';
  }
  return label;
}

bool SimEngine::IsMass() const {
  // vessel_ must be a valid index into config_.vessels; IsMass, SampleLag and VesselQuery all
  // index with it unchecked.
  return config_.vessels[vessel_] == "Mass";
}

// Both sums add to the vessel's base lag: Plate with 50 µL gives 3.0 + 0.04 × 50 = 5.0, and Mass
// with 10 g gives 20 + 2 × 10 = 40.
double SimEngine::SampleLag() const {
  const double base = VesselLag(config_.vessels[vessel_]);
  // A mass sample is given in grams; a volume in microlitres.
  return IsMass() ? base + 2.0 * volume_ : base + 0.04 * volume_;
}

std::vector<std::string> SimEngine::ProgramNames() const {
  std::vector<std::string> names;
  for (const auto& entry : programs_) {
    names.push_back(entry.second.Name());
  }
  return names;
}

const SimProgram* SimEngine::FindProgram(const std::string& name) const {
  const auto found = programs_.find(UpperCase(name));
  return found == programs_.end() ? nullptr : &found->second;
}

bool SimEngine::Idn(const SimCommand&, std::string* reply) {
  *reply = IdentificationReply(config_);
  return true;
}

bool SimEngine::BlockCountQuery(const SimCommand&, std::string* reply) {
  *reply = std::to_string(blocks_.size());
  return true;
}

bool SimEngine::AlphaId(const SimCommand&, std::string* reply) {
  *reply = std::to_string(config_.type);
  return true;
}

bool SimEngine::Software(const SimCommand&, std::string* reply) {
  *reply = config_.software;
  return true;
}

bool SimEngine::SerialNumber(const SimCommand&, std::string* reply) {
  *reply = config_.serial;
  return true;
}

bool SimEngine::LidQuery(const SimCommand&, std::string* reply) {
  *reply = Current().LidState();
  return true;
}

bool SimEngine::LidTypeQuery(const SimCommand&, std::string* reply) {
  *reply = std::to_string(lid_type_);
  return true;
}

// Only the whole numbers 0, 1 and 2 are taken; 1.5 or 3 leave the type as it was. The reply is
// always the current type.
bool SimEngine::LidTypeSet(const SimCommand& command, std::string* reply) {
  const auto type = command.Number(0);
  if (type && *type >= 0 && *type <= 2 && std::floor(*type) == *type) {
    lid_type_ = static_cast<int>(*type);
  }
  *reply = std::to_string(lid_type_);
  return true;
}

bool SimEngine::Vessels(const SimCommand&, std::string* reply) {
  *reply = VesselsReply(config_);
  return true;
}

bool SimEngine::VesselQuery(const SimCommand&, std::string* reply) {
  *reply = "\"" + config_.vessels[vessel_] + "\"";
  return true;
}

bool SimEngine::VolumeQuery(const SimCommand&, std::string* reply) {
  char text[32];
  // A mass is shown with two decimals and a volume as a whole number, e.g. 10.00 and 50.
  if (IsMass()) {
    std::snprintf(text, sizeof(text), "%.2f", volume_);
  } else {
    std::snprintf(text, sizeof(text), "%.0f", volume_);
  }
  *reply = text;
  return true;
}

bool SimEngine::MinVolume(const SimCommand&, std::string* reply) {
  *reply = std::to_string(config_.min_volume);
  return true;
}

bool SimEngine::MaxVolume(const SimCommand&, std::string* reply) {
  *reply = std::to_string(config_.max_volume);
  return true;
}

bool SimEngine::StatusRegister(const SimCommand&, std::string* reply) {
  *reply = std::to_string(Current().Register());
  return true;
}

bool SimEngine::Status(const SimCommand&, std::string* reply) {
  *reply = StatusReply(Current(), UnitLabel(selected_));
  return true;
}

bool SimEngine::Temperature(const SimCommand& command, std::string* reply) {
  const SimBlock& block = Current();
  // Any word other than the first three falls to the lid temperature, which here means LIDTEMP?.
  if (command.word == "BLOCKTEMP?") {
    *reply = ReadingText(block.BlockTemp());
  } else if (command.word == "PROBETEMP?") {
    *reply = ReadingText(block.ProbeTemp());
  } else if (command.word == "CALCTEMP?") {
    *reply = ReadingText(block.SampleTemp());
  } else {
    *reply = ReadingText(block.LidTemp());
  }
  return true;
}

bool SimEngine::RunQuery(const SimCommand&, std::string* reply) {
  *reply = "\"" + Current().ProgramName() + "\"";
  return true;
}

bool SimEngine::StepQuery(const SimCommand& command, std::string* reply) {
  const SimBlock& block = Current();
  // CNUMBER? falls to the last branch and reports the current cycle.
  if (command.word == "STEP?" || command.word == "SSTEP?") {
    *reply = StepText(block);
  } else if (command.word == "CYCLES?") {
    *reply = std::to_string(block.TotalCycles());
  } else if (command.word == "SNUMBER?") {
    *reply = std::to_string(block.StepNumber());
  } else {
    *reply = std::to_string(block.Cycle());
  }
  return true;
}

bool SimEngine::TimeQuery(const SimCommand& command, std::string* reply) {
  const SimBlock& block = Current();
  char text[32];
  double value = 0.0;
  // STIME? falls to the last branch, seconds done in the step; every value has one decimal.
  if (command.word == "PTIME?") {
    value = block.ProgramSeconds();
  } else if (command.word == "ETIME?") {
    value = block.ElapsedSeconds();
  } else if (command.word == "HTIME?") {
    value = block.StepSecondsLeft();
  } else if (command.word == "RTIME?") {
    value = block.RunSecondsLeft();
  } else {
    value = block.StepSecondsDone();
  }
  std::snprintf(text, sizeof(text), "%.1f", value);
  *reply = text;
  return true;
}

bool SimEngine::BlockQuery(const SimCommand&, std::string* reply) {
  *reply = selected_ == 0 ? "A" : "B";
  return true;
}

bool SimEngine::BlockDescription(const SimCommand&, std::string* reply) {
  *reply = config_.model + " type " + std::to_string(config_.type);
  return true;
}

bool SimEngine::IncubateQuery(const SimCommand& command, std::string* reply) {
  const SimBlock& block = Current();
  if (command.word == "INCUBATEHOT?") {
    *reply = block.IncubateHot() ? "1" : "0";
  } else {
    *reply =
        block.CurrentMode() == SimBlock::Mode::kIncubate ? TempText(block.IncubateTemp()) : "0";
  }
  return true;
}

bool SimEngine::PauseQuery(const SimCommand&, std::string* reply) {
  *reply = Current().Paused() ? "1" : "0";
  return true;
}

bool SimEngine::TestModeQuery(const SimCommand&, std::string* reply) {
  *reply = std::to_string(test_mode_);
  return true;
}

bool SimEngine::HotLidQuery(const SimCommand&, std::string* reply) {
  *reply = hot_lid_.mode + "," + TempText(hot_lid_.temp) + "," + TempText(hot_lid_.min);
  return true;
}

bool SimEngine::LidForceQuery(const SimCommand&, std::string* reply) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", lid_force_);
  *reply = text;
  return true;
}

bool SimEngine::LidAngleQuery(const SimCommand&, std::string* reply) {
  *reply = std::to_string(lid_angle_);
  return true;
}

bool SimEngine::SensorQuery(const SimCommand& command, std::string* reply) {
  const auto index = command.Number(0);
  // Only exactly 1, 2 or 3 selects a sensor; anything else, missing included, reads "0.00".
  if (!index || (*index != 1.0 && *index != 2.0 && *index != 3.0)) {
    *reply = "0.00";
    return true;
  }
  *reply = ReadingText(Current().Sensor(static_cast<int>(*index)));
  return true;
}

bool SimEngine::SensorsQuery(const SimCommand&, std::string* reply) {
  const SimBlock& block = Current();
  *reply = ReadingText(block.Sensor(1)) + "," + ReadingText(block.Sensor(2)) + "," +
           ReadingText(block.Sensor(3));
  return true;
}

bool SimEngine::GradientQuery(const SimCommand&, std::string* reply) {
  *reply = config_.gradient ? "1" : "0";
  return true;
}

bool SimEngine::GradCalc(const SimCommand& command, std::string* reply) {
  // An engine without a gradient block does not know the query.
  if (!config_.gradient) {
    return false;
  }
  const auto type = command.Number(0);
  const auto low = command.Number(1);
  const auto high = command.Number(2);
  // Needs exactly three numbers, with both ends from -5 to 105; otherwise there is no reply, as
  // for an unknown query.
  if (command.args.size() != 3 || !type || !low || !high || *low < -5.0 || *low > 105.0 ||
      *high < -5.0 || *high > 105.0) {
    return false;
  }
  char text[24];
  std::snprintf(text, sizeof(text), "%.0f", *type);
  *reply = text;
  for (int i = 0; i < ThermalBlock::kColumns; ++i) {
    // Temperatures are spread evenly from low to high across the columns, and each is sent as
    // round(100 × temp + 2000). For example 25.0 becomes 4500 and -5.0 becomes 1500.
    const double temp = *low + (*high - *low) * i / (ThermalBlock::kColumns - 1);
    std::snprintf(text, sizeof(text), ",%ld", std::lround(100.0 * temp + 2000.0));
    *reply += text;
  }
  return true;
}

bool SimEngine::ErrorLog(const SimCommand&, std::string* reply) {
  *reply = ErrorLogReply(Current());
  return true;
}

bool SimEngine::Tally(const SimCommand&, std::string* reply) {
  *reply = TallyReply(Current());
  return true;
}

bool SimEngine::ProgramQuery(const SimCommand& command, std::string* reply) {
  // The name is looked up without regard to case.
  const SimProgram* program = command.args.empty() ? nullptr : FindProgram(command.args[0]);
  if (program != nullptr) {
    *reply = "\"" + program->Name() + "\"," + program->MethodWord() + "," +
             std::to_string(program->Steps().size());
  }
  return true;  // an unknown program gets an empty line
}

bool SimEngine::ProgramsQuery(const SimCommand&, std::string* reply) {
  *reply = std::to_string(programs_.size());
  for (const auto& entry : programs_) {
    const std::string item = ",\"" + entry.second.Name() + "\"";
    // Stops before any name that would take the reply past 238 characters, so later names are left
    // out.
    if (reply->size() + item.size() > 238) {
      break;
    }
    *reply += item;
  }
  return true;
}

bool SimEngine::PmodeSet(const SimCommand& command, std::string* reply) {
  // A name of 1 to 20 characters is stored; otherwise the mode stays. Either way the reply is the
  // current mode.
  if (!command.args.empty() && !command.args[0].empty() && command.args[0].size() <= 20) {
    pmode_ = command.Word(0);
  }
  *reply = pmode_;
  return true;
}

bool SimEngine::ResetQuery(const SimCommand&, std::string* reply) {
  *reply = "0";
  return true;
}

bool SimEngine::SelectBlock(const SimCommand& command, std::string*) {
  const std::string letter = command.Word(0);
  // B on a single-block engine and any other letter leave the selection unchanged.
  if (letter == "A") {
    selected_ = 0;
  } else if (letter == "B" && blocks_.size() > 1) {
    selected_ = 1;
  }
  return false;
}

bool SimEngine::ProgramStart(const SimCommand& command, std::string*) {
  // Names must have 1 to 20 characters. A new PROGRAM replaces any capture in progress and
  // discards what it had taken.
  if (command.args.empty() || command.args[0].empty() || command.args[0].size() > 20) {
    return false;
  }
  capture_.emplace(command.args[0]);
  return false;
}

bool SimEngine::Run(const SimCommand& command, std::string*) {
  if (command.args.empty()) {
    return false;
  }
  const SimProgram* program = FindProgram(command.args[0]);
  if (program == nullptr) {
    Refuse(command.args[0] + ": RUN of a program that is not stored");
    return false;
  }
  // Only a third argument of ON turns the heated lid on; any other word or none leaves it off.
  const bool lid_on = command.Word(2) == "ON";
  Current().StartProgram(*program, lid_on ? HeatedLid::kOn : HeatedLid::kOff, hot_lid_, now_s_);
  return false;
}

bool SimEngine::Incubate(const SimCommand& command, std::string*) {
  const auto temp = command.Number(0);
  // The target must be from -5 to 105, else the command is ignored.
  if (!temp || *temp < -5.0 || *temp > 105.0) {
    return false;
  }
  const HeatedLid heated_lid = command.word == "INCUBATEHOT" ? HeatedLid::kOn : HeatedLid::kOff;
  Current().StartIncubate(*temp, heated_lid, hot_lid_, now_s_);
  return false;
}

bool SimEngine::Pause(const SimCommand&, std::string*) {
  Current().Pause();
  return false;
}

bool SimEngine::Resume(const SimCommand&, std::string*) {
  Current().Resume();
  return false;
}

bool SimEngine::Proceed(const SimCommand&, std::string*) {
  Current().Proceed();
  return false;
}

bool SimEngine::Cancel(const SimCommand&, std::string*) {
  Current().Cancel();
  return false;
}

bool SimEngine::HotLid(const SimCommand& command, std::string* reply) {
  const std::string mode = command.Word(0);
  const auto temp = command.Number(1);
  const auto min = command.Number(2);
  // Mode, temperature and minimum must all be valid, or nothing changes. The reply always gives
  // the current settings, so this setter answers like the query.
  if ((mode == "OFF" || mode == "CONSTANT" || mode == "TRACKING") && temp && min && *temp >= 0.0 &&
      *temp <= 120.0 && *min >= 0.0 && *min <= 110.0) {
    hot_lid_.mode = mode;
    hot_lid_.temp = *temp;
    hot_lid_.min = *min;
  }
  return HotLidQuery(command, reply);
}

bool SimEngine::LidForce(const SimCommand& command, std::string*) {
  const auto force = command.Number(0);
  if (force && *force >= 0.0 && *force <= 3.0) {
    lid_force_ = *force;
  }
  return false;
}

bool SimEngine::LidAngle(const SimCommand& command, std::string*) {
  const auto angle = command.Number(0);
  if (angle && *angle >= 0.0 && *angle <= 180.0) {
    // The angle is cut to a whole number: 45.7 is kept as 45.
    lid_angle_ = static_cast<int>(*angle);
  }
  return false;
}

bool SimEngine::Lid(const SimCommand& command, std::string*) {
  const std::string move = command.Word(0);
  if (move == "OPEN" || move == "CLOSE") {
    Current().MoveLid(move == "OPEN");
  }
  return false;
}

bool SimEngine::Vessel(const SimCommand& command, std::string*) {
  if (command.args.empty()) {
    return false;
  }
  // Vessel names match without regard to case. An unknown name leaves the vessel as it was, and
  // the lag is recomputed since it depends on the vessel.
  for (std::size_t i = 0; i < config_.vessels.size(); ++i) {
    if (SameName(config_.vessels[i], command.args[0])) {
      vessel_ = i;
      for (auto& block : blocks_) {
        block->SetSampleLag(SampleLag());
      }
    }
  }
  return false;
}

bool SimEngine::Volume(const SimCommand& command, std::string*) {
  const auto volume = command.Number(0);
  if (!volume) {
    return false;
  }
  // A mass must be 5 to 13 g; a volume must lie in the configured range. The test uses the vessel
  // already set, so VESSEL must come before VOLUME. A later vessel change does not check the
  // volume again.
  const bool in_range = IsMass() ? (*volume >= 5.0 && *volume <= 13.0)
                                 : (*volume >= config_.min_volume && *volume <= config_.max_volume);
  if (in_range) {
    volume_ = *volume;
    for (auto& block : blocks_) {
      block->SetSampleLag(SampleLag());
    }
  }
  return false;
}

bool SimEngine::TestModeSet(const SimCommand& command, std::string*) {
  const auto mode = command.Number(0);
  if (mode && *mode >= 0.0 && *mode <= 99999.0) {
    test_mode_ = static_cast<int>(*mode);
  }
  return false;
}

bool SimEngine::BlockId(const SimCommand& command, std::string*) {
  const auto count = command.Number(0);
  if (count && *count >= 1.0 && *count <= 99.0) {
    // Flashes add up over calls: two BLOCKID 3 commands give 6 more.
    led_flashes_ += static_cast<int>(*count);
  }
  return false;
}

bool SimEngine::Reset(const SimCommand&, std::string*) {
  // Cancels every block and selects block A; stored programs, vessel, volume and lid settings are
  // left as they were.
  for (auto& block : blocks_) {
    block->Cancel();
  }
  selected_ = 0;
  return false;
}
