// The status poll over the real link against engine-sim on a pty: a
// program is started on a block as the run dialog does it, and the poll
// alone follows the run to its end. engine-sim runs its simulated time
// faster so that the run ends within seconds; every wait is bounded by the
// link's own time-outs and by a fixed number of poll steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/app/Startup.h"
#include "frontend/link/ProgramDownload.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/GraphStore.h"
#include "frontend/state/PollState.h"
#include "frontend/status/MainStatusServices.h"
#include "frontend/status/StatusPoll.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/WindowSystem.h"
#include "tests/e2e/EngineSimProcess.h"
#include "tests/e2e/InstallationTest.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

class StatusPollE2E : public e2e::InstallationTest {
 protected:
  // engine-sim at this speed with one engine, unit 1, and calvex started
  // up to discovery with these configuration lines besides block 1.
  void StartUp(int speed, const std::string& more_config, e2e::Wire wire) {
    const std::string config =
        "[simulator]\nspeed = " + std::to_string(speed) + "\ncontrol = " + dir_ +
        "/control.sock\n[link]\nkind = multidrop\npath = " + dir_ + "/COM1\n" +
        (wire == e2e::Wire::kNoTime ? e2e::kNoWireTime : "") + "[engine]\nunit = 1\n";
    ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg", config, 1, dir_ + "/control.sock"))
        << sim_.Error();
    std::ofstream(drive_ + "/calvex.ini") << "UseDebugPaths 1\nBlock 1 1\n" << more_config;
    platform::paths::SetCurrentDirectory("C:\\");
    bool failed = false;
    PrepareStartUp(kShowHidden, failed);
    ASSERT_FALSE(failed);
    StartLinkAndDiscover();
    ASSERT_EQ(Block(1).Present, 1);
  }
  // A 30-second hold at 30 degrees started on block 1 as the run dialog
  // starts it.
  void StartShortRun() {
    std::ofstream(drive_ + "/MAIN/SHORT.PRG")
        << "METHOD BLOCK\r\nLID OFF;\r\nTEMP 30.0, 30;\r\nEND\r\n";
    ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));
    ASSERT_EQ(StartProgramRun("SHORT.PRG", 1), 0);
    BlockInfo& info = Block(1);
    info.EndState = kEndNone;
    info.RunPhase = kRunStarted;
    ClearAlerts(1);
  }

  ui::WindowSystem system_;
  ui::ScopedWindowSystem system_scope_{system_};
  ScopedMessageCapture messages_;
};

TEST_F(StatusPollE2E, PollFollowsARunFromStartToCompletion) {
  // The poll on the wire's real time.
  ASSERT_NO_FATAL_FAILURE(StartUp(50, "", e2e::Wire::kPaced));
  ASSERT_NO_FATAL_FAILURE(StartShortRun());
  BlockInfo& info = Block(1);

  PollState& poll = ThePollState();
  poll.PollingEnabled = true;
  std::vector<int> phases = {info.RunPhase};
  // Each step is one half of an exchange paced by the link; 2000 steps are
  // far more than a run of a few simulated minutes at this speed needs.
  for (int step = 0; step < 2000; ++step) {
    PollStep();
    if (info.RunPhase != phases.back()) {
      phases.push_back(info.RunPhase);
    }
    if (info.RunPhase == kRunNotWatched) {
      break;
    }
  }
  EXPECT_EQ(phases, (std::vector<int>{kRunStarted, kRunReported, kRunNotWatched}));
  EXPECT_EQ(info.EndState, kEndCompleted);
  EXPECT_EQ(info.StatusErrors, 0U);
  EXPECT_GT(poll.StatusReplies, 0U);
  EXPECT_EQ(poll.LinkOwner, kLinkFree);
}

// The graph of a block follows a run on engine-sim: the start-up sets up
// the sample store, the run start empties the block's graph, and every
// sample the dashboard's timer takes is the temperature the engine last
// reported to the poll.
TEST_F(StatusPollE2E, GraphSamplesFollowARun) {
  ASSERT_NO_FATAL_FAILURE(StartUp(20, "Graph 1\n", e2e::Wire::kNoTime));
  const MainStatusServices& services = TheMainStatusServices();
  ASSERT_NE(services.TakeGraphSample, nullptr);
  ASSERT_NE(services.RestartGraph, nullptr);
  PollState& poll = ThePollState();
  poll.PollingEnabled = true;
  const GraphTrace& block_trace = GraphOf(1)->Traces[kTraceBlock];
  // Samples before the run, which its start clears away.
  for (int step = 0; step < 4; ++step) {
    PollStep();
    services.TakeGraphSample();
  }
  ASSERT_EQ(block_trace.Position, 4);

  ASSERT_NO_FATAL_FAILURE(StartShortRun());
  const BlockInfo& info = Block(1);
  services.RestartGraph(1);
  EXPECT_EQ(block_trace.Position, 0);
  EXPECT_EQ(block_trace.Samples[0], kGraphNoSample);

  // A sample after every exchange (two poll steps), as the dashboard's
  // timer takes them between the poll's ticks, until the run has ended.
  std::vector<std::int32_t> reported;
  for (int step = 0; step < 2000 && info.RunPhase != kRunNotWatched; ++step) {
    PollStep();
    if (step % 2 == 1) {
      reported.push_back(GraphTemperature(FieldView(StatusTexts(1).BlockTempText)));
      services.TakeGraphSample();
    }
  }
  EXPECT_EQ(info.RunPhase, kRunNotWatched);
  ASSERT_GT(reported.size(), 2U);
  ASSERT_EQ(block_trace.Position, static_cast<std::int32_t>(reported.size()));
  EXPECT_EQ(GraphOf(1)->Header.Latest, block_trace.Position - 1);
  const std::vector<std::int32_t> stored(block_trace.Samples,
                                         block_trace.Samples + reported.size());
  EXPECT_EQ(stored, reported);
  // The block reached the program's 30 degrees.
  EXPECT_NE(std::find_if(stored.begin(), stored.end(),
                         [](std::int32_t degrees) { return degrees >= 29 && degrees <= 31; }),
            stored.end());
}

}  // namespace
}  // namespace calvex
