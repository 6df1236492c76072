// The status poll under every fault a line can have, against engine-sim's
// demonstration bays (four engines on one shared line, five blocks) with
// runs going on three blocks, each on its own engine. For each fault on
// engine 1 it checks what a lab relies on: which blocks are polled
// afterwards, that every status a block shows came from its own engine
// (engine-sim names the unit in the reply's first field; the front end
// itself never reads it), that no run-control command reached another
// engine (engine-sim lists the ones each engine carried out), and what the
// logs were told. The start-up is calvex's own, on this thread as the GUI
// thread; everything runs in real time and every wait is bounded.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/app/Startup.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/link/ProgramDownload.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/status/RunCommands.h"
#include "frontend/status/StatusPoll.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "tests/e2e/EngineSimProcess.h"
#include "tests/e2e/InstallationTest.h"

namespace calvex {
namespace {

using e2e::FileText;

namespace ui = platform::ui;

// What one status read of the poll gave.
struct StatusRead {
  int block = 0;
  int result = 0;
  std::string reply;
};
std::vector<StatusRead> g_reads;

int RecordingStatusRead(std::string& reply, int max_length) {
  const int block = ThePollState().NextBlock + 1;
  const int result = PausedRead(reply, max_length);
  g_reads.push_back({block, result, reply});
  return result;
}

// A block event as a log window received it.
struct LoggedEvent {
  std::string log;
  int block = 0;
  std::int64_t code = 0;
};
std::vector<LoggedEvent> g_events;

// The stand-ins of the log windows and of the main status window, which
// carries out the Stop the poll asks for as the real one does.
std::int64_t StandInProc(const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  if (m.id == kBlockEventMessage) {
    g_events.push_back({ws.Caption(m.window), static_cast<int>(m.wparam), m.lparam});
    return 0;
  }
  if (m.id == ui::msg::kCommand && m.lparam == kStopConfirmedByPoll) {
    StopBlockCommand(ui::CommandId(m.wparam) - kStopBlockCommandBase, StopSource::kStatusPoll);
    return 0;
  }
  return ws.DefaultProc(m);
}

constexpr char kLongProgram[] = "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 3000;\r\nEND\r\n";

class FaultMatrixE2E : public e2e::InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    g_reads.clear();
    g_events.clear();
  }

  // engine-sim on the demonstration bays, calvex's start-up to the end of
  // discovery, the stand-in windows, and a long run on the blocks of engine
  // 1, of block A of engine 3 and of engine 4.
  void StartWithRuns() {
    const std::string config = DemoConfig(CALVEX_DEMO_CFG, e2e::Wire::kNoTime);
    ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg", config, 1, dir_ + "/control.sock"))
        << sim_.Error();
    std::ofstream(drive_ + "/calvex.ini")
        << "UseDebugPaths 1\nBlock 1 1\nBlock 2 1\nBlock 3 1\nBlock 4 1\n";
    platform::paths::SetCurrentDirectory("C:\\");
    bool failed = false;
    PrepareStartUp(kShowHidden, failed);
    ASSERT_FALSE(failed);
    StartLinkAndDiscover();
    ASSERT_EQ(CountPresentBlocks(), 5);

    ui::WindowSystem& ws = ui::System();
    ws.RegisterClass("FAULTMATRIX", &StandInProc);
    SetMainStatusWindow(MakeWindow("Main Status"));
    SetModelessWindow(ModelessWindow::kErrorLog, MakeWindow("Error Log"));
    SetModelessWindow(ModelessWindow::kAlertLog, MakeWindow("Alert Log"));
    SetModelessWindow(ModelessWindow::kCyclerLog, MakeWindow("Cycler Log"));

    std::ofstream(drive_ + "/MAIN/LONG.PRG") << kLongProgram;
    ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));
    faulty_ = BlockOf(1, kSingleBlock);
    running_ = {faulty_, BlockOf(3, kBlockA), BlockOf(4, kSingleBlock)};
    for (const int block : running_) {
      ASSERT_NE(block, 0);
      ASSERT_EQ(StartProgramRun("LONG.PRG", block), 0) << block;
      // What the run dialog records of the start.
      BlockInfo& info = Block(block);
      CopyToField(info.ProgramName, "LONG.PRG");
      info.EndState = kEndNone;
      info.RunPhase = kRunStarted;
      ClearAlerts(block);
    }
    SetStatusReader(RecordingStatusRead);
    ThePollState().PollingEnabled = true;
  }

  static ui::WindowHandle MakeWindow(const std::string& caption) {
    ui::WindowParams params;
    params.class_name = "FAULTMATRIX";
    params.caption = caption;
    params.rect = {0, 0, 200, 100};
    return ui::System().CreateWindow(params);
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

  // How engine-sim names the block's engine in a status reply.
  static std::string EngineLabel(int block) {
    const BlockInfo& info = Block(block);
    std::string label = std::to_string(info.Unit);
    if (info.Position == kBlockA) {
      label += 'A';
    } else if (info.Position == kBlockB) {
      label += 'B';
    }
    return label;
  }

  // Polls until until() holds after a status read, handing what the poll
  // posted to the windows whenever it does not hold the link (as the
  // message loop would between ticks). False after max_reads reads.
  bool PollUntil(const std::function<bool()>& until, std::size_t max_reads) {
    const std::size_t limit = g_reads.size() + max_reads;
    while (g_reads.size() < limit) {
      const std::size_t before = g_reads.size();
      PollStep();
      if (!ThePollState().ReplyAwaited) {
        ui::Message m;
        while (ui::System().Peek(m)) {
          ui::System().Dispatch(m);
        }
      }
      if (ThePollState().LinkTimeout != 0 || ThePollState().ReconfigRequest) {
        return until();
      }
      if (g_reads.size() != before && until()) {
        return true;
      }
    }
    return false;
  }
  bool PollReads(std::size_t reads) {
    const std::size_t until = g_reads.size() + reads;
    return PollUntil([until] { return g_reads.size() >= until; }, reads);
  }
  bool PollUntilBlockRead(int block) {
    return PollUntil([block] { return !g_reads.empty() && g_reads.back().block == block; }, 12);
  }

  // Every status a block was given came from its own engine; the reads of
  // the faulty block while its replies are garbage are left out.
  static void ExpectEveryStatusFromItsOwnEngine(std::size_t from, int garbled_block = 0,
                                                std::size_t garbled_until = 0) {
    for (std::size_t i = from; i < g_reads.size(); ++i) {
      const StatusRead& read = g_reads[i];
      if (read.result != 0 || read.reply.empty() ||
          (read.block == garbled_block && i < garbled_until)) {
        continue;
      }
      EXPECT_EQ(read.reply.substr(0, read.reply.find(';')), EngineLabel(read.block))
          << "block " << read.block << " was given: " << read.reply;
    }
  }

  // The blocks the last reads went to.
  static std::set<int> BlocksRead(std::size_t last) {
    std::set<int> blocks;
    for (std::size_t i = g_reads.size() > last ? g_reads.size() - last : 0; i < g_reads.size();
         ++i) {
      blocks.insert(g_reads[i].block);
    }
    return blocks;
  }

  std::string Controls(const std::string& engine) { return sim_.State(engine)["controls"]; }

  // The healthy engines carried out nothing but the runs the test started.
  void ExpectHealthyEnginesUntouched() {
    EXPECT_EQ(Controls("2"), "");
    EXPECT_EQ(Controls("3"), "RUN A");
    EXPECT_EQ(Controls("4"), "RUN");
    EXPECT_EQ(sim_.State("3")["A.register"], "96");
    EXPECT_EQ(sim_.State("4")["A.register"], "96");
  }

  void Control(const std::string& command) {
    const std::string answer = sim_.Control(command);
    ASSERT_EQ(answer.rfind("OK", 0), 0u) << command << ": " << answer;
  }

  std::vector<LoggedEvent> EventsOfOtherBlocks() const {
    std::vector<LoggedEvent> others;
    for (const LoggedEvent& e : g_events) {
      if (e.block != faulty_) {
        others.push_back(e);
      }
    }
    return others;
  }

  int faulty_ = 0;
  std::vector<int> running_;
  ui::WindowSystem system_;
  ui::ScopedWindowSystem system_scope_{system_};
  ScopedMessageCapture messages_;
};

// Faults that pass: one reply of engine 1 is late, very late, garbage or
// cut short, or it raises an alarm. Afterwards every block is polled again,
// each from its own engine; nothing is taken out and no other engine is
// touched.
TEST_F(FaultMatrixE2E, PassingFaultsOfOneEngineTouchNoOtherBlock) {
  StartWithRuns();
  ASSERT_TRUE(PollReads(10));
  const struct {
    const char* fault;
    const char* on;
    const char* off;
    bool garbled;
  } cases[] = {
      {"slowed past the wait", "slow 1 800", "slow 1 0", false},
      {"a stall of the line", "slow 1 1800", "slow 1 0", false},
      {"garbage", "garbage 1 on", "garbage 1 off", true},
      {"cut short", "cut 1 10", "cut 1 0", false},
      {"alarm", "alarm 1 12", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::size_t from = g_reads.size();
    g_events.clear();
    Control(c.on);
    ASSERT_TRUE(PollUntilBlockRead(faulty_));
    if (c.off != nullptr) {
      Control(c.off);
    }
    const std::size_t fault_ended = g_reads.size();
    ASSERT_TRUE(PollReads(15));
    EXPECT_EQ(ThePollState().LinkTimeout, 0);
    EXPECT_EQ(CountPresentBlocks(), 5);
    EXPECT_EQ(BlocksRead(5).size(), 5u);
    ExpectEveryStatusFromItsOwnEngine(from, c.garbled ? faulty_ : 0, fault_ended);
    bool faulty_answered_again = false;
    for (std::size_t i = fault_ended; i < g_reads.size(); ++i) {
      faulty_answered_again =
          faulty_answered_again || (g_reads[i].block == faulty_ && g_reads[i].result == 0 &&
                                    g_reads[i].reply.rfind("1;", 0) == 0);
    }
    EXPECT_TRUE(faulty_answered_again);
    ExpectHealthyEnginesUntouched();
    EXPECT_EQ(Controls("1"), "RUN");
    EXPECT_TRUE(EventsOfOtherBlocks().empty());
  }
  // The alarm went to the alert log once, for its own block.
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].log, "Alert Log");
  EXPECT_EQ(g_events[0].block, faulty_);
  EXPECT_EQ(g_events[0].code, 12);
}

// The fault bit: in the first replies of a run the start is taken as failed
// and made again once; later the run is stopped and logged. Either way only
// engine 1 hears of it.
TEST_F(FaultMatrixE2E, FaultBitActsOnItsOwnEngineOnly) {
  StartWithRuns();
  Control("fault 1 on");
  ASSERT_TRUE(PollUntilBlockRead(faulty_));
  Control("fault 1 off");
  const std::string early = Controls("1");
  EXPECT_EQ(early.rfind("RUN,CANCEL", 0), 0u) << early;
  EXPECT_EQ(early.substr(early.rfind(',') + 1), "RUN") << early;
  EXPECT_EQ(sim_.State("1")["A.register"], "96");
  EXPECT_EQ(Block(faulty_).AbortCount, 1u);

  // Long enough for every run to be past its first replies.
  ASSERT_TRUE(PollReads(30));
  g_events.clear();
  const std::size_t from = g_reads.size();
  Control("fault 1 on");
  ASSERT_TRUE(PollUntilBlockRead(faulty_));
  ASSERT_TRUE(PollReads(10));
  Control("fault 1 off");
  ExpectEveryStatusFromItsOwnEngine(from);
  ExpectHealthyEnginesUntouched();
  const std::string late = Controls("1");
  EXPECT_EQ(late.substr(early.size(), 7), ",CANCEL") << late;
  EXPECT_EQ(late.find("RUN", early.size()), std::string::npos) << late;
  EXPECT_EQ(Block(faulty_).Aborted, 1);
  for (const int block : running_) {
    if (block != faulty_) {
      EXPECT_EQ(Block(block).Aborted, 0) << block;
    }
  }
  EXPECT_TRUE(EventsOfOtherBlocks().empty());
  bool aborted_logged = false;
  for (const LoggedEvent& e : g_events) {
    aborted_logged =
        aborted_logged || (e.log == "Error Log" && e.code == kEventAborted && e.block == faulty_);
  }
  EXPECT_TRUE(aborted_logged);
}

// An engine that falls silent or is taken out: after two failed reads its
// block goes, the link is marked for the restart and "RECONFIG" is noted;
// every other block kept its own status and its run.
class LostEngineE2E : public FaultMatrixE2E, public ::testing::WithParamInterface<const char*> {};

TEST_P(LostEngineE2E, GoesAloneAndTheRestartIsMarked) {
  StartWithRuns();
  ASSERT_TRUE(PollReads(10));
  const std::size_t from = g_reads.size();
  g_events.clear();
  Control(GetParam());
  EXPECT_TRUE(PollUntil([] { return ThePollState().LinkTimeout != 0; }, 20));
  EXPECT_EQ(Block(faulty_).Present, 0);
  EXPECT_EQ(CountPresentBlocks(), 4);
  EXPECT_EQ(FileText(drive_ + "/DATFILES/RECONFIG.TXT").rfind("RECONFIG", 0), 0u);
  ExpectEveryStatusFromItsOwnEngine(from);
  ExpectHealthyEnginesUntouched();
  EXPECT_EQ(Controls("1"), "RUN");
  EXPECT_TRUE(g_events.empty());
}

INSTANTIATE_TEST_SUITE_P(SilentOrRemoved, LostEngineE2E,
                         ::testing::Values("silent 1 on", "remove 1"));

}  // namespace
}  // namespace calvex
