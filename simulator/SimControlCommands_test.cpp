/*
 * Tests SimControlCommands, the text commands that put faults on simulated engines, through a fake
 * directory of three engines on two links. Each case builds fresh engines and a fresh command
 * object, runs its lines through Execute and checks the answers. It then reads the faults straight
 * from every engine, so a command that reached the wrong engine shows up as unexpected words on
 * another one. Some tests first start a stored program on block B of engine 1/3 by sending
 * instrument lines to the engine itself, then move its time on to see what the run leaves behind.
 */
#include "simulator/SimControlCommands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "simulator/SimBlockReplies.h"
#include "simulator/SimCommand.h"
#include "simulator/SimEngine.h"

namespace {

// The engines of two links, as a simulator would hold them but without
// terminals or threads: a shared line with a single-block engine 1 and a
// two-block engine 3, and a port with engine 2. Time stands still unless a
// test moves the engines on itself.
class FakeDirectory : public SimEngineDirectory {
 public:
  // Link index 0 holds units 1 and 3, and only unit 3 has two blocks; link index 1 holds unit 2.
  // All names them one-based as 1/1, 1/3 and 2/2, and the test cases use those names.
  FakeDirectory() {
    Add(0, 1, 1);
    Add(0, 3, 2);
    Add(1, 2, 1);
  }

  // paths_ and links_ both have two entries, so this count also bounds the link indexes Engine
  // accepts.
  std::size_t LinkCount() const override { return paths_.size(); }
  std::string LinkPath(std::size_t link_index) const override {
    // An index past the end gives an empty path rather than failing.
    return link_index < paths_.size() ? paths_[link_index] : std::string();
  }
  // Searches one link's engines by unit and gives nullptr for an unknown link or unit. The
  // commands answer that with "ERROR no engine …", as in "fault 2/3 on".
  SimEngine* Engine(std::size_t link_index, int unit) override {
    if (link_index >= links_.size()) {
      return nullptr;
    }
    for (const auto& engine : links_[link_index]) {
      if (engine->Unit() == unit) {
        return engine.get();
      }
    }
    return nullptr;
  }

  // Every engine with its name in link/unit form.
  std::vector<std::pair<std::string, SimEngine*>> All() {
    std::vector<std::pair<std::string, SimEngine*>> all;
    for (std::size_t link = 0; link < links_.size(); ++link) {
      for (const auto& engine : links_[link]) {
        // The link number is one-based, so index 1 with unit 2 is "2/2".
        all.emplace_back(std::to_string(link + 1) + "/" + std::to_string(engine->Unit()),
                         engine.get());
      }
    }
    return all;
  }

 private:
  // Only unit and blocks are set; every other EngineConfig field keeps its default.
  void Add(std::size_t link_index, int unit, int blocks) {
    EngineConfig config;
    config.unit = unit;
    config.blocks = blocks;
    links_[link_index].push_back(std::make_unique<SimEngine>(config));
  }

  std::vector<std::string> paths_ = {"/sim/COM1", "/sim/COM2"};
  // Two empty links are made up front so Add can index links_[0] and links_[1].
  std::vector<std::vector<std::unique_ptr<SimEngine>>> links_ =
      std::vector<std::vector<std::unique_ptr<SimEngine>>>(2);
};

// The faults of an engine as the engine itself holds them, read without the
// commands: the words for everything that differs from a healthy engine,
// "" for a healthy one.
std::string Faults(SimEngine& engine) {
  const EngineFaults& faults = engine.Faults();
  std::string text;
  // Joins words with one space and adds none before the first, so expected strings such as
  // "removed codes:B=12:" compare exactly.
  const auto add = [&text](const std::string& word) { text += (text.empty() ? "" : " ") + word; };
  if (faults.removed) {
    add("removed");
  }
  if (faults.silent) {
    add("silent");
  }
  if (faults.garbage) {
    add("garbage");
  }
  if (faults.slow_ms != 0) {
    add("slow=" + std::to_string(faults.slow_ms));
  }
  if (faults.cut_bytes != 0) {
    add("cut=" + std::to_string(faults.cut_bytes));
  }
  for (int i = 0; i < engine.BlockCount(); ++i) {
    // The engines here have at most two blocks, so any index other than 0 is B.
    const std::string letter = i == 0 ? "A" : "B";
    if ((engine.Block(i).Register() & SimBlock::kFault) != 0) {
      add("fault:" + letter);
    }
    if (engine.Block(i).Miss() != 0.0) {
      // One decimal place, so "miss 2/2 20" reads back as "miss:A=20.0".
      char miss[32];
      std::snprintf(miss, sizeof miss, "miss:%s=%.1f", letter.c_str(), engine.Block(i).Miss());
      add(miss);
    }
    // "0:" is what a block with no codes raised gives, as B.codes=0: in the state test shows.
    // After "alarm 3B 12" it is "12:", written here as codes:B=12:.
    if (ConditionCodes(engine.Block(i)) != "0:") {
      add("codes:" + letter + "=" + ConditionCodes(engine.Block(i)));
    }
  }
  return text;
}

// Sends a line of the instrument's language to an engine at now_s.
void Send(SimEngine& engine, const std::string& line, double now_s) {
  // The reply is dropped: these helpers only set engines up. Each command the line splits into
  // runs in order at the same time.
  std::string reply;
  for (const SimCommand& command : SimCommand::SplitLine(line)) {
    engine.Execute(command, now_s, &reply);
  }
}

// Stores a five-second program in engine 1/3 and runs it on block B.
void RunShortProgramOnBlockB(SimEngine& engine) {
  // PROGRAM opens a capture that METHOD and TEMP go into until END stores it. BLOCK B comes before
  // RUN on the same line so the run starts on block index 1, not A. The third RUN argument is OFF,
  // so the heated lid is off. Everything is sent at time 0.
  for (const char* line : {"PROGRAM \"SHORT\"", "METHOD BLOCK", "TEMP 25.0, 5;", "END",
                           "BLOCK B;RUN \"SHORT\", TEST, OFF"}) {
    Send(engine, line, 0.0);
  }
  // A fatal assertion here only returns from this helper, but it still fails the test if the run
  // never started.
  ASSERT_NE(engine.Block(1).Register() & SimBlock::kProgramRunning, 0);
}

// A usage answer lists the commands after this prefix; tests compare only the prefix.
constexpr const char* kUsagePrefix = "ERROR commands:";

// Cases where "3" alone finds 1/3, block A is the default and "3B" or "1/3b" picks block B. An
// alarm code given again is not recorded twice, so 255, 7, 255 leaves "255:7:". Restoring an
// engine that was never removed is still "OK".
TEST(SimControlCommandsTest, FaultCommandsChangeTheNamedEngineOnly) {
  struct Case {
    std::vector<std::string> lines;  // every answer is "OK"
    const char* engine;              // link/unit of the engine that changes
    const char* faults;              // its faults afterwards
  };
  const Case cases[] = {
      {{"silent 3 on"}, "1/3", "silent"},
      {{"SILENT 3 ON"}, "1/3", "silent"},
      {{"silent 2/2 on"}, "2/2", "silent"},
      {{"silent 3 on", "silent 1/3 off"}, "1/3", ""},
      {{"garbage 1/1 on"}, "1/1", "garbage"},
      {{"garbage 1 on", "garbage 1 Off"}, "1/1", ""},
      {{"slow 3 250"}, "1/3", "slow=250"},
      {{"slow 3 60000"}, "1/3", "slow=60000"},
      {{"slow 3 250", "slow 3 0"}, "1/3", ""},
      {{"cut 3 5"}, "1/3", "cut=5"},
      {{"cut 3 240"}, "1/3", "cut=240"},
      {{"cut 3 5", "cut 3 0"}, "1/3", ""},
      {{"fault 3 on"}, "1/3", "fault:A"},
      {{"fault 3a on"}, "1/3", "fault:A"},
      {{"fault 3B on"}, "1/3", "fault:B"},
      {{"fault 1/3b on"}, "1/3", "fault:B"},
      {{"fault 3B on", "fault 3 on", "fault 3B off"}, "1/3", "fault:A"},
      {{"alarm 3B 12"}, "1/3", "codes:B=12:"},
      {{"alarm 1 255", "alarm 1 7", "alarm 1 255"}, "1/1", "codes:A=255:7:"},
      {{"miss 3B 0.7"}, "1/3", "miss:B=0.7"},
      {{"miss 1 -1.5"}, "1/1", "miss:A=-1.5"},
      {{"MISS 2/2 20"}, "2/2", "miss:A=20.0"},
      {{"miss 3 2", "miss 3 0"}, "1/3", ""},
      {{"remove 2/2"}, "2/2", "removed"},
      {{"remove 2/2", "restore 2/2"}, "2/2", ""},
      {{"restore 2/2"}, "2/2", ""},
      // Clear ends every fault but leaves a removed engine out, and the
      // codes already raised stay in the status.
      {{"silent 3 on", "garbage 3 on", "slow 3 9", "cut 3 7", "fault 3 on", "fault 3B on",
        "alarm 3B 12", "miss 3B 1.5", "remove 3", "clear 3"},
       "1/3",
       "removed codes:B=12:"},
      {{"silent 2/2 on", "clear 2/2"}, "2/2", ""},
  };
  for (const Case& test : cases) {
    // The label is the last line and how many lines there were, e.g. "silent 1/3 off after 2".
    const std::string label = test.lines.back() + " after " + std::to_string(test.lines.size());
    FakeDirectory engines;
    SimControlCommands commands(engines);
    for (const std::string& line : test.lines) {
      EXPECT_EQ(commands.Execute(line), "OK") << line;
    }
    // Every engine is checked, so a fault landing on another engine fails as well.
    for (const auto& [name, engine] : engines.All()) {
      EXPECT_EQ(Faults(*engine), name == test.engine ? test.faults : "") << label << ": " << name;
    }
  }
}

// Refused lines answer with usage or an exact error and leave every engine healthy. Numbers are
// checked for form as well as range: "slow 3 1.0" and "cut 3 x" are refused like values out of
// range.
TEST(SimControlCommandsTest, WrongCommandsAreAnsweredAndChangeNothing) {
  struct Case {
    const char* line;
    const char* answer;  // exact, or kUsagePrefix for the list of commands
  };
  const Case cases[] = {
      {"", kUsagePrefix},
      {"   ", kUsagePrefix},
      {"state", kUsagePrefix},
      {"frobnicate 3", kUsagePrefix},
      {"state 3 now", kUsagePrefix},
      {"remove 3 now", kUsagePrefix},
      {"silent 3", kUsagePrefix},
      {"silent 3 on now", kUsagePrefix},
      {"alarm 3", kUsagePrefix},
      {"silent 3 maybe", "ERROR SILENT needs on or off"},
      {"garbage 3 1", "ERROR GARBAGE needs on or off"},
      {"fault 3 yes", "ERROR FAULT needs on or off"},
      {"slow 3 60001", "ERROR SLOW needs 0 to 60000 ms"},
      {"slow 3 -1", "ERROR SLOW needs 0 to 60000 ms"},
      {"slow 3 1.0", "ERROR SLOW needs 0 to 60000 ms"},
      {"cut 3 241", "ERROR CUT needs 0 to 240 bytes"},
      {"cut 3 x", "ERROR CUT needs 0 to 240 bytes"},
      {"alarm 3 0", "ERROR alarm needs a code from 1 to 255"},
      {"alarm 3 256", "ERROR alarm needs a code from 1 to 255"},
      {"endcodes 3 8 0", "ERROR endcodes needs codes from 1 to 255"},
      {"miss 3", kUsagePrefix},
      {"miss 3 1 2", kUsagePrefix},
      {"miss 3 x", "ERROR miss needs degrees from -20 to 20"},
      {"miss 3 20.5", "ERROR miss needs degrees from -20 to 20"},
      {"miss 3 -21", "ERROR miss needs degrees from -20 to 20"},
      {"miss 1B 1", "ERROR engine 1B has no block B"},
      // Engine names.
      {"fault 1B on", "ERROR engine 1B has no block B"},
      {"fault 2/2b on", "ERROR engine 2/2b has no block B"},
      {"fault 2/3 on", "ERROR no engine 2/3"},
      {"fault 3/1 on", "ERROR no engine 3/1"},
      {"fault 0 on", "ERROR no engine 0"},
      {"fault 9 on", "ERROR no engine 9"},
      {"fault 3C on", "ERROR no engine 3C"},
      {"fault B on", "ERROR no engine B"},
      {"fault 1.0 on", "ERROR no engine 1.0"},
      {"fault 2/ on", "ERROR no engine 2/"},
      {"fault x/1 on", "ERROR bad link number in x/1"},
      {"fault /1 on", "ERROR bad link number in /1"},
      {"fault 0/1 on", "ERROR bad link number in 0/1"},
      {"fault 65/1 on", "ERROR bad link number in 65/1"},
      // A name that finds no engine is the answer before anything else.
      {"silent 9 maybe", "ERROR no engine 9"},
      {"frobnicate 9", "ERROR no engine 9"},
  };
  for (const Case& test : cases) {
    FakeDirectory engines;
    SimControlCommands commands(engines);
    const std::string answer = commands.Execute(test.line);
    // rfind with position 0 only matches at the start, so this is a starts-with test.
    if (std::string(test.answer) == kUsagePrefix) {
      EXPECT_EQ(answer.rfind(kUsagePrefix, 0), 0u) << test.line << " -> " << answer;
    } else {
      EXPECT_EQ(answer, test.answer) << test.line;
    }
    // A refused line must leave no fault on any engine, the named one included.
    for (const auto& [name, engine] : engines.All()) {
      EXPECT_EQ(Faults(*engine), "") << test.line << ": " << name;
    }
  }
}

// End codes given during a run show in block B's codes only once the run ends. Codes raised by
// alarm stay, with the end codes added after them ("12:8:"). A later endcodes replaces an earlier
// one, and endcodes with no codes or clear drops them. Endcodes for block A wait for A's next run,
// and a line with one bad code sets nothing.
TEST(SimControlCommandsTest, EndCodesAreReportedWhenTheRunEnds) {
  struct Case {
    std::vector<std::string> lines;  // given while the run on 1/3 block B goes on
    const char* codes;               // block B's codes when it has ended
  };
  const Case cases[] = {
      {{"endcodes 3B 8 26"}, "8:26:"},
      {{"alarm 3B 12", "endcodes 3B 8"}, "12:8:"},
      {{"endcodes 3B 8", "endcodes 3B 9"}, "9:"},
      {{"endcodes 3B 8", "endcodes 3B"}, "0:"},
      {{"endcodes 3B 8", "clear 3"}, "0:"},
      {{"endcodes 3 8"}, "0:"},     // block A's next run, not this one
      {{"endcodes 3B 8 x"}, "0:"},  // refused as a whole
  };
  for (const Case& test : cases) {
    FakeDirectory engines;
    SimControlCommands commands(engines);
    SimEngine& engine = *engines.Engine(0, 3);
    RunShortProgramOnBlockB(engine);
    for (const std::string& line : test.lines) {
      // Answers are not checked here; the refused line in the last case must simply have no
      // effect.
      commands.Execute(line);
    }
    // 600 s is far past the program's five-second hold, so the run has ended whatever the codes
    // did.
    engine.AdvanceTo(600.0);
    // A zero register shows the block is idle, with the program-running bit cleared.
    EXPECT_EQ(engine.Block(1).Register(), 0) << test.lines.back();
    EXPECT_EQ(ConditionCodes(engine.Block(1)), test.codes) << test.lines.back();
  }
}

// Remove cancels the run on block B yet leaves the stored program. Restore only clears the removed
// flag: the block stays idle and the run does not come back.
TEST(SimControlCommandsTest, RemoveEndsRunsAndKeepsProgramsAndRestoreBringsTheEngineBackIdle) {
  FakeDirectory engines;
  SimControlCommands commands(engines);
  SimEngine& engine = *engines.Engine(0, 3);
  RunShortProgramOnBlockB(engine);
  EXPECT_EQ(commands.Execute("remove 3"), "OK");
  EXPECT_EQ(engine.Block(1).Register(), 0);
  EXPECT_EQ(engine.ProgramNames(), std::vector<std::string>{"SHORT"});
  EXPECT_EQ(commands.Execute("restore 3"), "OK");
  EXPECT_FALSE(engine.Faults().removed);
  EXPECT_EQ(engine.Block(1).Register(), 0);
}

TEST(SimControlCommandsTest, ListAndStateReportTheEngines) {
  FakeDirectory engines;
  SimControlCommands commands(engines);
  // Engines are listed in the directory's order with their link path, block count and block A's
  // register.
  EXPECT_EQ(commands.Execute("list"),
            "OK\n"
            "1/1 /sim/COM1 blocks=1 register=0\n"
            "1/3 /sim/COM1 blocks=2 register=0\n"
            "2/2 /sim/COM2 blocks=1 register=0");
  // A fault on block B, a removed engine and a miss on block B give the list and state answers
  // something to show.
  ASSERT_EQ(commands.Execute("fault 3B on"), "OK");
  ASSERT_EQ(commands.Execute("remove 2/2"), "OK");
  ASSERT_EQ(commands.Execute("miss 3B -0.5"), "OK");
  // The register listed is block A's; list takes no engine, nor minds more words.
  EXPECT_EQ(commands.Execute("LIST all"),
            "OK\n"
            "1/1 /sim/COM1 blocks=1 register=0\n"
            "1/3 /sim/COM1 blocks=2 register=0\n"
            "2/2 /sim/COM2 blocks=1 register=0 removed");

  // Every line of the answer ends with a line end here, the last one too.
  const std::string state = commands.Execute("state 3B") + "\n";
  // The state answer starts with the engine's link, unit and block count before its per-block
  // lines.
  EXPECT_EQ(state.rfind("OK\nlink=/sim/COM1\nunit=3\nblocks=2\n", 0), 0u) << state;
  // With fault 3B on, block B's register is reported as 128 while block A's stays 0.
  for (const char* line : {"A.register=0", "B.register=128", "B.step_text=IDLE", "B.codes=0:",
                           "A.miss=0", "B.miss=-0.5"}) {
    // Searching with a line end on both sides needs a whole line to match, so "A.miss=0" cannot
    // match inside a longer value.
    EXPECT_NE(state.find(std::string("\n") + line + "\n"), std::string::npos) << line << " in\n"
                                                                              << state;
  }
  // A removed engine's state carries removed=1.
  EXPECT_NE(commands.Execute("state 2/2").find("\nremoved=1\n"), std::string::npos);
}

}  // namespace
