// The status poll over the real link against engine-sim on a pty: a
// program is started on a block as the run dialog does it, and the poll
// alone follows the run to its end. engine-sim runs its simulated time
// faster so that the run ends within seconds; every wait is bounded by the
// link's own time-outs and by a fixed number of poll steps.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/app/Startup.h"
#include "frontend/link/ProgramDownload.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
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
  ui::WindowSystem system_;
  ui::ScopedWindowSystem system_scope_{system_};
  ScopedMessageCapture messages_;
};

TEST_F(StatusPollE2E, PollFollowsARunFromStartToCompletion) {
  const std::string config = "[simulator]\nspeed = 50\ncontrol = " + dir_ +
                             "/control.sock\n[link]\nkind = multidrop\npath = " + dir_ +
                             "/COM1\n[engine]\nunit = 1\n";
  ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg", config, 1, dir_ + "/control.sock"))
      << sim_.Error();
  std::ofstream(drive_ + "/calvex.ini") << "UseDebugPaths 1\nBlock 1 1\n";
  platform::paths::SetCurrentDirectory("C:\\");
  bool failed = false;
  PrepareStartUp(kShowHidden, failed);
  ASSERT_FALSE(failed);
  StartLinkAndDiscover();
  ASSERT_EQ(Block(1).Present, 1);

  std::ofstream(drive_ + "/MAIN/SHORT.PRG")
      << "METHOD BLOCK\r\nLID OFF;\r\nTEMP 30.0, 30;\r\nEND\r\n";
  ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));
  ASSERT_EQ(StartProgramRun("SHORT.PRG", 1), 0);
  BlockInfo& info = Block(1);
  info.EndState = kEndNone;
  info.RunPhase = kRunStarted;
  ClearAlerts(1);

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

}  // namespace
}  // namespace calvex
