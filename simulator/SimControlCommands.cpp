/*
 * Parses and carries out control-socket command lines against the engines listed by a
 * SimEngineDirectory. Execute splits the line, answers LIST directly, and resolves the second word
 * to an engine and block with Find. It then looks the verb up in the static Commands table and
 * calls the handler whose word count fits. Handlers validate their arguments and set engine or
 * block state, returning "OK" or an "ERROR" text, while State and List build multi-line reports.
 */
#include "simulator/SimControlCommands.h"

#include <cstdio>
#include <optional>
#include <sstream>

#include "simulator/SimBlockReplies.h"
#include "simulator/SimCommand.h"
#include "simulator/SimEngine.h"

namespace {

// Link numbers in engine names go up to this; units are those of a link.
constexpr int kMaxLinkNumber = 64;
constexpr int kMaxUnit = 8;

// Splits on whitespace runs; a blank line yields no words.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) {
    words.push_back(word);
  }
  return words;
}

// Inclusive range check. Any text with a dot is refused, so "7.0" fails even if it parses.
std::optional<int> WholeNumber(const std::string& text, int low, int high) {
  const auto value = ParseDecimal(text);
  if (!value || text.find('.') != std::string::npos || *value < low || *value > high) {
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

// Case-insensitive on or off; anything else gives no value.
std::optional<bool> OnOff(const std::string& text) {
  const std::string word = UpperCase(text);
  if (word == "ON") {
    return true;
  }
  if (word == "OFF") {
    return false;
  }
  return std::nullopt;
}

// Answer for an empty line, a missing engine name, an unknown verb or a wrong word count.
const char* const kUsage =
    "ERROR commands: list | state E | silent E on|off | garbage E on|off | slow E MS | "
    "cut E BYTES | fault E on|off | alarm E CODE | endcodes E [CODE...] | miss E DEG | "
    "remove E | "
    "restore E | clear E   (E: unit, link/unit, with block letter: 3B, 1/3B)";

}  // namespace

// Built once on first use. A match needs the verb and, unless the entry's count is 0, the exact
// number of words, so each handler that reads words[2] is reached only with three words; ENDCODES
// takes any count.
const std::vector<SimControlCommands::Command>& SimControlCommands::Commands() {
  static const std::vector<Command> commands = {
      {"STATE", 2, &SimControlCommands::State},     {"SILENT", 3, &SimControlCommands::Silent},
      {"GARBAGE", 3, &SimControlCommands::Garbage}, {"SLOW", 3, &SimControlCommands::Slow},
      {"CUT", 3, &SimControlCommands::Cut},         {"FAULT", 3, &SimControlCommands::Fault},
      {"ALARM", 3, &SimControlCommands::Alarm},     {"ENDCODES", 0, &SimControlCommands::EndCodes},
      {"REMOVE", 2, &SimControlCommands::Remove},   {"RESTORE", 2, &SimControlCommands::Restore},
      {"CLEAR", 2, &SimControlCommands::Clear},     {"MISS", 3, &SimControlCommands::Miss},
  };
  return commands;
}

std::string SimControlCommands::Execute(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  if (words.empty()) {
    return kUsage;
  }
  const std::string verb = UpperCase(words[0]);
  // "list" is the one command that names no engine; every other one names
  // it second, and a name that finds no engine is the answer even when the
  // rest of the line is wrong as well.
  if (verb == "LIST") {
    return List();
  }
  if (words.size() < 2) {
    return kUsage;
  }
  // Defaults are link 0 and block 0, which Find keeps when the name has no slash or no letter.
  Named named;
  std::string error;
  if (!Find(words[1], &named, &error)) {
    return error;
  }
  for (const Command& command : Commands()) {
    // A known verb with the wrong word count matches nothing and falls through to usage, for
    // example "state 3 now".
    if (verb == command.verb && (command.words == 0 || command.words == words.size())) {
      return (this->*command.handler)(named, words);
    }
  }
  return kUsage;
}

// Example: "2/1b" is upper-cased to "2/1B", giving link 1 (zero-based), block 1 and unit 1. A link
// outside 1..kMaxLinkNumber or a unit outside 1..kMaxUnit fails, and a bare letter leaves no unit
// and fails as no engine.
bool SimControlCommands::Find(const std::string& name, Named* named, std::string* error) {
  std::string rest = UpperCase(name);
  const std::size_t slash = rest.find('/');
  if (slash != std::string::npos) {
    const auto number = WholeNumber(rest.substr(0, slash), 1, kMaxLinkNumber);
    if (!number) {
      *error = "ERROR bad link number in " + name;
      return false;
    }
    named->link = static_cast<std::size_t>(*number - 1);
    rest = rest.substr(slash + 1);
  }
  if (!rest.empty() && (rest.back() == 'A' || rest.back() == 'B')) {
    named->block = rest.back() == 'B' ? 1 : 0;
    rest.pop_back();
  }
  const auto unit = WholeNumber(rest, 1, kMaxUnit);
  named->engine = unit ? engines_.Engine(named->link, *unit) : nullptr;
  if (named->engine == nullptr) {
    *error = "ERROR no engine " + name;
    return false;
  }
  // Refusing block B of a one-block engine here lets handlers index Block(named.block) unchecked.
  if (named->block >= named->engine->BlockCount()) {
    *error = "ERROR engine " + name + " has no block B";
    return false;
  }
  return true;
}

// Gives one line per present engine, with link numbers shown one-based as Find takes them. Removed
// engines are still listed, marked removed.
std::string SimControlCommands::List() {
  std::ostringstream out;
  out << "OK";
  for (std::size_t link = 0; link < engines_.LinkCount(); ++link) {
    for (int unit = 1; unit <= kMaxUnit; ++unit) {
      SimEngine* engine = engines_.Engine(link, unit);
      if (engine != nullptr) {
        out << "\n"
            << link + 1 << "/" << unit << " " << engines_.LinkPath(link)
            << " blocks=" << engine->BlockCount() << " register=" << engine->Block(0).Register()
            << (engine->Faults().removed ? " removed" : "");
      }
    }
  }
  return out.str();
}

// Key=value lines, engine-wide first and then per block with an A. or B. prefix. Each block also
// reports its miss and the engine's status answer time for that block.
std::string SimControlCommands::State(const Named& named, const std::vector<std::string>&) {
  SimEngine& engine = *named.engine;
  std::ostringstream out;
  const EngineFaults& faults = engine.Faults();
  out << "OK\n";
  out << "link=" << engines_.LinkPath(named.link) << "\n";
  out << "unit=" << engine.Unit() << "\n";
  out << "blocks=" << engine.BlockCount() << "\n";
  out << "selected=" << (engine.SelectedBlock() == 0 ? "A" : "B") << "\n";
  out << "removed=" << faults.removed << "\nsilent=" << faults.silent
      << "\ngarbage=" << faults.garbage << "\nslow_ms=" << faults.slow_ms
      << "\ncut_bytes=" << faults.cut_bytes << "\n";
  out << "programs=";
  const std::vector<std::string> names = engine.ProgramNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    out << (i > 0 ? "," : "") << names[i];
  }
  out << "\nled_flashes=" << engine.LedFlashes() << "\n";
  out << "testmode=" << engine.TestMode() << "\n";
  const auto& refused = engine.RefusedPrograms();
  out << "refused=" << (refused.empty() ? std::string() : refused.back()) << "\n";
  out << "controls=";
  const std::vector<std::string>& controls = engine.ControlCommands();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    out << (i > 0 ? "," : "") << controls[i];
  }
  out << "\n";
  for (int i = 0; i < engine.BlockCount(); ++i) {
    SimBlock& block = engine.Block(i);
    const char letter = i == 0 ? 'A' : 'B';
    out << letter << ".register=" << block.Register() << "\n";
    out << letter << ".program=" << block.ProgramName() << "\n";
    out << letter << ".step=" << block.StepNumber() << "\n";
    out << letter << ".step_text=" << StepText(block) << "\n";
    out << letter << ".cycle=" << block.Cycle() << "\n";
    out << letter << ".cycles=" << block.TotalCycles() << "\n";
    // One snprintf writes three lines: the block temperature, then the sample and lid lines, whose
    // prefixes are embedded in the format.
    char temps[96];
    std::snprintf(temps, sizeof(temps), "%.1f\n%c.sample=%.1f\n%c.lid=%.1f", block.BlockTemp(),
                  letter, block.SampleTemp(), letter, block.LidTemp());
    out << letter << ".block=" << temps << "\n";
    out << letter << ".lid_state=" << block.LidState() << "\n";
    out << letter << ".codes=" << ConditionCodes(block) << "\n";
    out << letter << ".miss=" << block.Miss() << "\n";
    out << letter << ".status_ms=" << engine.StatusAnswerMs(i) << "\n";
  }
  std::string text = out.str();
  // Removes the final line end; the transport adds its own.
  text.pop_back();
  return text;
}

std::string SimControlCommands::Silent(const Named& named, const std::vector<std::string>& words) {
  const auto on = OnOff(words[2]);
  if (!on) {
    return "ERROR SILENT needs on or off";
  }
  named.engine->Faults().silent = *on;
  return "OK";
}

std::string SimControlCommands::Garbage(const Named& named, const std::vector<std::string>& words) {
  const auto on = OnOff(words[2]);
  if (!on) {
    return "ERROR GARBAGE needs on or off";
  }
  named.engine->Faults().garbage = *on;
  return "OK";
}

// Accepts 0..60000 ms, zero included.
std::string SimControlCommands::Slow(const Named& named, const std::vector<std::string>& words) {
  const auto ms = WholeNumber(words[2], 0, 60000);
  if (!ms) {
    return "ERROR SLOW needs 0 to 60000 ms";
  }
  named.engine->Faults().slow_ms = *ms;
  return "OK";
}

// Accepts 0..240 bytes, zero included.
std::string SimControlCommands::Cut(const Named& named, const std::vector<std::string>& words) {
  const auto bytes = WholeNumber(words[2], 0, 240);
  if (!bytes) {
    return "ERROR CUT needs 0 to 240 bytes";
  }
  named.engine->Faults().cut_bytes = *bytes;
  return "OK";
}

// Only the named block's fault bit changes, unlike silent and garbage, which are engine-wide.
std::string SimControlCommands::Fault(const Named& named, const std::vector<std::string>& words) {
  const auto on = OnOff(words[2]);
  if (!on) {
    return "ERROR FAULT needs on or off";
  }
  named.engine->Block(named.block).SetFaultBit(*on);
  return "OK";
}

std::string SimControlCommands::Alarm(const Named& named, const std::vector<std::string>& words) {
  const auto code = WholeNumber(words[2], 1, 255);
  if (!code) {
    return "ERROR alarm needs a code from 1 to 255";
  }
  named.engine->Block(named.block).RaiseCode(*code);
  return "OK";
}

// Zero codes are allowed. One invalid code rejects the command before the block is touched.
std::string SimControlCommands::EndCodes(const Named& named,
                                         const std::vector<std::string>& words) {
  std::vector<int> codes;
  for (std::size_t i = 2; i < words.size(); ++i) {
    const auto code = WholeNumber(words[i], 1, 255);
    if (!code) {
      return "ERROR endcodes needs codes from 1 to 255";
    }
    codes.push_back(*code);
  }
  named.engine->Block(named.block).AddEndCodes(codes);
  return "OK";
}

std::string SimControlCommands::Miss(const Named& named, const std::vector<std::string>& words) {
  // Within what a block can be driven off its target and still run.
  constexpr double kMostMiss = 20.0;
  // There is no dot check here, so a fractional value such as 2.5 is passed on if it parses. The
  // bounds -20 and 20 themselves are accepted.
  const auto degrees = ParseDecimal(words[2]);
  if (!degrees || *degrees < -kMostMiss || *degrees > kMostMiss) {
    return "ERROR miss needs degrees from -20 to 20";
  }
  named.engine->Block(named.block).SetMiss(*degrees);
  return "OK";
}

std::string SimControlCommands::Remove(const Named& named, const std::vector<std::string>&) {
  named.engine->Remove();
  return "OK";
}

std::string SimControlCommands::Restore(const Named& named, const std::vector<std::string>&) {
  named.engine->Restore();
  return "OK";
}

// Every block loses its fault bit, gets an empty end-code list and has its miss set back to 0.0.
std::string SimControlCommands::Clear(const Named& named, const std::vector<std::string>&) {
  SimEngine& engine = *named.engine;
  // A removed engine stays removed: putting it back is restore's.
  const bool removed = engine.Faults().removed;
  // Resets every engine fault setting to the EngineFaults defaults, then puts the saved removed
  // flag back.
  engine.Faults() = EngineFaults();
  engine.Faults().removed = removed;
  for (int i = 0; i < engine.BlockCount(); ++i) {
    engine.Block(i).SetFaultBit(false);
    engine.Block(i).AddEndCodes({});
    engine.Block(i).SetMiss(0.0);
  }
  return "OK";
}
