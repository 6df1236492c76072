// calvex killed at random moments while engines run: during discovery,
// while it polls, while it writes its logs. An earlier session started runs
// on three blocks and left their block files and a history in the error and
// cycler logs; engine 2 sits idle with its fault bit on, so that every
// session of calvex stops it and logs the abort. After every SIGKILL the logs
// still hold every line they held before, once, in order, with at most one
// session's new lines on top; the block files still name the runs; and no
// engine running a program was ever told to cancel or run again. Last, the
// start-up itself (in this process, as calvex does it) finds every run again
// from its engine and its block file. The moments come from a fixed seed, so
// a failure can be replayed.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/app/Startup.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/link/ProgramDownload.h"
#include "frontend/logs/AliveStamp.h"
#include "frontend/logs/EventLog.h"
#include "frontend/logs/LogFile.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/state/BlockFile.h"
#include "frontend/state/BlockTable.h"
#include "platform/paths/DrivePaths.h"
#include "platform/process/Process.h"
#include "platform/ui/WindowSystem.h"
#include "tests/e2e/InstallationTest.h"

namespace calvex {
namespace {

using e2e::Eventually;
using e2e::FileText;

namespace ui = platform::ui;

// The lines of a log file; none when the file is missing or is no log.
std::optional<std::vector<LogLine>> LogFileLines(const std::string& path) {
  if (!std::filesystem::exists(path)) {
    return std::vector<LogLine>{};
  }
  const std::string bytes = FileText(path);
  std::vector<LogLine> lines;
  if (!DecodeLogRecord({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                       lines)) {
    return std::nullopt;
  }
  return lines;
}

void WriteLogFile(const std::string& path, const std::vector<LogLine>& lines) {
  LogRecord record{};
  ASSERT_EQ(EncodeLogRecord(lines, record), kLogStored);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(record.data()),
             static_cast<std::streamsize>(record.size()));
}

constexpr char kLongProgram[] = "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 3000;\r\nEND\r\n";

class KillE2E : public e2e::InstallationTest {
 protected:
  void TearDown() override {
    e2e::EndProcess(calvex_);
    InstallationTest::TearDown();
  }

  std::string DataFile(const char* name) const { return drive_ + "/DATFILES/" + name; }

  // With the wire's time: a kill or a close leaves bytes on their way, as
  // a real power cut does.
  void StartSimulator() {
    const std::string config = DemoConfig(CALVEX_DEMO_CFG, e2e::Wire::kPaced);
    ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg", config, 1, dir_ + "/control.sock"))
        << sim_.Error();
    std::ofstream(drive_ + "/calvex.ini")
        << "UseDebugPaths 1\nNoAboutStartUp 1\nSaveLogs 1\nPowerRecovery 2\n"
           "Block 1 1\nBlock 2 1\nBlock 3 1\nBlock 4 1\n";
  }

  // The earlier session, in this process: runs on the blocks of engine 1, of
  // block A of engine 3 and of engine 4, each with its block file.
  void StartRunsAsAnEarlierSession() {
    ScopedMessageCapture messages;
    ASSERT_NO_FATAL_FAILURE(StartUpInThisProcess());
    ASSERT_EQ(CountPresentBlocks(), 5);
    std::ofstream(drive_ + "/MAIN/LONG.PRG") << kLongProgram;
    ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));
    for (const auto& [unit, position] :
         {std::pair{1, kSingleBlock}, std::pair{3, kBlockA}, std::pair{4, kSingleBlock}}) {
      const int block = BlockOf(unit, position);
      ASSERT_NE(block, 0);
      ASSERT_EQ(StartProgramRun("LONG.PRG", block), 0);
      CopyToField(Block(block).ProgramName, "LONG.PRG");
      CopyToField(Block(block).UserName, "ANNA");
      ASSERT_EQ(SaveBlockFile(block), 0);
      running_[block] = unit;
    }
    ShutDown();
  }

  // calvex's start-up and discovery, in this process, from a fresh block
  // table (the messages go to the caller's capture).
  static void StartUpInThisProcess() {
    ASSERT_TRUE(e2e::StartUpAndDiscover());
  }

  static int BlockOf(int unit, int position) {
    for (int block = 1; block <= kMaxBlocks; ++block) {
      if (Block(block).Present != 0 && Block(block).Unit == unit &&
          Block(block).Position == position) {
        return block;
      }
    }
    return 0;
  }

  // calvex --headless in the installation; its standard error, where the
  // headless messages go, to errors_path when one is given.
  void StartCalvex(const std::string& errors_path = "") {
    calvex_ = e2e::StartHeadlessCalvex(CALVEX_PROGRAM, drive_, errors_path);
    ASSERT_GT(calvex_, 0);
  }

  void Kill() {
    ASSERT_EQ(platform::process::Kill(calvex_, SIGKILL), 0);
    ASSERT_TRUE(platform::process::WaitForExit(calvex_, std::chrono::seconds(10)).has_value());
    calvex_ = 0;
  }

  // The log holds what it held before, in order, with at most one session's
  // lines above it; the lines it holds now become the next reference.
  static void ExpectLogKept(const std::string& path, std::vector<LogLine>& before,
                            std::size_t most_new) {
    const std::optional<std::vector<LogLine>> now = LogFileLines(path);
    ASSERT_TRUE(now.has_value()) << path << " is no log";
    ASSERT_GE(now->size(), before.size()) << path;
    const std::size_t added = now->size() - before.size();
    EXPECT_LE(added, most_new) << path;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), now->begin() + static_cast<long>(added)))
        << path << ": an earlier line was lost, moved or doubled";
    before = *now;
  }

  // No engine running a program was told to stop or start, and every block
  // file still names its run.
  void ExpectRunsUntouched() {
    for (const auto& [block, unit] : running_) {
      const std::map<std::string, std::string> state = sim_.State(std::to_string(unit));
      EXPECT_EQ(state.at("controls"), unit == 3 ? "RUN A" : "RUN") << "engine " << unit;
      EXPECT_EQ(state.at("A.register"), "96") << "engine " << unit;
      ResetBlockTable();
      EXPECT_EQ(LoadBlockFile(block, "C:\\DATFILES"), 0) << block;
      EXPECT_EQ(FieldView(Block(block).ProgramName), "LONG.PRG") << block;
    }
  }

  std::map<int, int> running_;  // block, its engine's unit
  pid_t calvex_ = 0;
  ui::WindowSystem system_;
  ui::ScopedWindowSystem system_scope_{system_};
};

TEST_F(KillE2E, RunsAndLogLinesSurviveKillsAtRandomMoments) {
  ASSERT_NO_FATAL_FAILURE(StartSimulator());
  ASSERT_NO_FATAL_FAILURE(StartRunsAsAnEarlierSession());
  std::vector<LogLine> errors = {{"003  Sat Dec 05 2026  09:14:02 AM", 12},
                                 {"   Over Temperature", 12}};
  std::vector<LogLine> cycles = {{"002  Sat Dec 05 2026  08:00:00 AM", 0}};
  ASSERT_NO_FATAL_FAILURE(WriteLogFile(DataFile("ErrorLog.txt"), errors));
  ASSERT_NO_FATAL_FAILURE(WriteLogFile(DataFile("CycLog.txt"), cycles));
  ASSERT_EQ(sim_.Control("fault 2 on").rfind("OK", 0), 0u);

  // One session stops engine 2 once: a few lines in each log.
  constexpr std::size_t kSessionLines = 4;
  const std::uint32_t seed = 20261213;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment_ms(300, 9000);
  for (int round = 0; round < 5; ++round) {
    const int after_ms = moment_ms(random);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) +
                 ", killed after " + std::to_string(after_ms) + " ms");
    ASSERT_NO_FATAL_FAILURE(StartCalvex());
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    ASSERT_NO_FATAL_FAILURE(Kill());
    ExpectLogKept(DataFile("ErrorLog.txt"), errors, kSessionLines);
    ExpectLogKept(DataFile("CycLog.txt"), cycles, kSessionLines);
    ExpectRunsUntouched();
  }

  // A session left alone logs engine 2's abort, and its lines reach the
  // files while it runs.
  ASSERT_NO_FATAL_FAILURE(StartCalvex());
  const std::size_t errors_before = errors.size();
  EXPECT_TRUE(Eventually(
      [&] {
        const std::optional<std::vector<LogLine>> now = LogFileLines(DataFile("ErrorLog.txt"));
        return now && now->size() > errors_before;
      },
      std::chrono::seconds(40)));
  ASSERT_NO_FATAL_FAILURE(Kill());
  ExpectLogKept(DataFile("ErrorLog.txt"), errors, kSessionLines);
  bool aborted = false;
  for (std::size_t i = 0; i < errors.size() - errors_before; ++i) {
    aborted = aborted || errors[i].text.find("Program Aborted") != std::string::npos;
  }
  EXPECT_TRUE(aborted);
  ExpectRunsUntouched();

  // The start-up finds every run again, from its engine and its block file.
  ScopedMessageCapture messages;
  ASSERT_NO_FATAL_FAILURE(StartUpInThisProcess());
  for (const auto& [block, unit] : running_) {
    EXPECT_EQ(Block(block).Unit, unit);
    EXPECT_EQ(FieldView(Block(block).ProgramName), "LONG.PRG") << block;
    EXPECT_EQ(FieldView(Block(block).UserName), "ANNA") << block;
  }
  ShutDown();
  ExpectRunsUntouched();
}

// A power cut while a program runs on engine 1, an incubation on engine 4
// and a paused program on block A of engine 3: calvex started again finds
// every run with its program and user (the paused one too), warns once with
// the time it last lived and the time it came back, logs "Power Failure
// Occurred", and touches no run. Killed and started once more, it warns
// again; the runs are still untouched.
TEST_F(KillE2E, PowerFailureIsReportedAndEveryRunIsFoundAgain) {
  ASSERT_NO_FATAL_FAILURE(StartSimulator());
  std::ofstream(drive_ + "/calvex.ini")
      << "UseDebugPaths 1\nNoAboutStartUp 1\nSaveLogs 1\nPowerRecovery 1\n"
         "Block 1 1\nBlock 2 1\nBlock 3 1\nBlock 4 1\n";
  int program_block = 0;
  int paused_block = 0;
  int incubating_block = 0;
  {
    ScopedMessageCapture messages;
    ASSERT_NO_FATAL_FAILURE(StartUpInThisProcess());
    std::ofstream(drive_ + "/MAIN/LONG.PRG") << kLongProgram;
    ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));
    program_block = BlockOf(1, kSingleBlock);
    paused_block = BlockOf(3, kBlockA);
    incubating_block = BlockOf(4, kSingleBlock);
    for (const int block : {program_block, paused_block}) {
      ASSERT_NE(block, 0);
      ASSERT_EQ(StartProgramRun("LONG.PRG", block), 0);
      CopyToField(Block(block).ProgramName, "LONG.PRG");
      CopyToField(Block(block).FolderPath, "C:\\MAIN");
      CopyToField(Block(block).UserName, "ANNA");
      ASSERT_EQ(SaveBlockFile(block), 0);
    }
    ASSERT_EQ(PauseBlock(paused_block), 0);
    ASSERT_NE(incubating_block, 0);
    ASSERT_EQ(StartIncubate(incubating_block, 37.0F, false, LinkLock::kTake), 0);
    Block(incubating_block).IsIncubate = 1;
    Block(incubating_block).IncubateTemp = 37.0F;
    CopyToField(Block(incubating_block).UserName, "BOB");
    ASSERT_EQ(SaveBlockFile(incubating_block), 0);
    ASSERT_EQ(WriteAliveStamp(), 0);
    ShutDown();
  }
  const std::map<std::string, std::string> paused = sim_.State("3");
  ASSERT_EQ(paused.at("A.register"), "98");  // active, program, paused

  const std::string errors_path = dir_ + "/calvex.err";
  // The headless report indents the lines of a message after its first.
  const auto warned = [&] {
    const std::string text = FileText(errors_path);
    return text.find("Warning!!! A power failure has occurred!!!") != std::string::npos &&
           text.find("    Failed at ") != std::string::npos &&
           text.find("    Restored at ") != std::string::npos;
  };
  // Each start adds one "Power Failure Occurred" line.
  const auto logged = [&](int starts) {
    const std::optional<std::vector<LogLine>> lines = LogFileLines(DataFile("ErrorLog.txt"));
    return lines && std::count(lines->begin(), lines->end(),
                               LogLine{"   Power Failure Occurred", 92}) == starts;
  };
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    ASSERT_NO_FATAL_FAILURE(StartCalvex(errors_path));
    EXPECT_TRUE(Eventually(warned, std::chrono::seconds(40))) << FileText(errors_path);
    // Nothing else was said: every run's program and folder were found.
    EXPECT_EQ(FileText(errors_path).find("File Open Error"), std::string::npos)
        << FileText(errors_path);
    // The error log's line reaches its file with the next store of the logs.
    EXPECT_TRUE(Eventually([&] { return logged(start); }, std::chrono::seconds(90)));
    ASSERT_NO_FATAL_FAILURE(Kill());
    for (const char* unit : {"1", "3", "4"}) {
      const std::string controls = sim_.State(unit).at("controls");
      EXPECT_EQ(controls.find("CANCEL"), std::string::npos) << unit << ": " << controls;
      EXPECT_EQ(controls.find("RESUME"), std::string::npos) << unit << ": " << controls;
    }
    EXPECT_EQ(sim_.State("3").at("A.register"), "98");
  }

  // The start-up in this process finds every run with its program and user,
  // and follows each to its end.
  ScopedMessageCapture messages;
  ASSERT_NO_FATAL_FAILURE(StartUpInThisProcess());
  for (const int block : {program_block, paused_block}) {
    EXPECT_EQ(FieldView(Block(block).ProgramName), "LONG.PRG") << block;
    EXPECT_EQ(FieldView(Block(block).UserName), "ANNA") << block;
    EXPECT_EQ(Block(block).RunPhase, kRunReported) << block;
  }
  EXPECT_EQ(FieldView(Block(incubating_block).UserName), "BOB");
  EXPECT_EQ(Block(incubating_block).IsIncubate, 1);
  EXPECT_EQ(Block(incubating_block).RunPhase, kRunReported);
  ShutDown();
}

}  // namespace
}  // namespace calvex
