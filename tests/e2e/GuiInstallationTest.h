#pragma once
// The fixture of the end-to-end tests that drive windows: the installation
// and engine-sim of InstallationTest, and a window system that the test's
// GUI thread (gui_, which the test starts and which records its id in
// gui_id_) runs its dialogs on, worked through the input face as a user
// would; every message is recorded and answered with OK.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frontend/app/Startup.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/status/StatusPoll.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/InputFace.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "tests/e2e/InstallationTest.h"

namespace calvex::e2e {

class GuiInstallationTest : public InstallationTest {
 protected:
  void TearDown() override {
    if (gui_.joinable()) {
      gui_.join();
    }
    InstallationTest::TearDown();
  }

  // On the test's GUI thread: records the thread, starts in the drive's
  // root as the program does, and runs calvex's start-up with the link and
  // discovery. Whether it went through.
  bool StartUpOnGuiThread() {
    gui_id_ = std::this_thread::get_id();
    platform::paths::SetCurrentDirectory("C:\\");
    bool failed = false;
    PrepareStartUp(kShowHidden, failed);
    if (!failed) {
      StartLinkAndDiscover();
    }
    return !failed;
  }

  // On the GUI thread: with polling on, the poll follows the block's run,
  // step (by default one half exchange) at a time, until it has seen the
  // run end or max_steps went by. The run phases it went through.
  static std::vector<int> PollUntilTheRunEnds(int block, int max_steps,
                                              const std::function<void()>& step = PollStep) {
    const BlockInfo& info = Block(block);
    ThePollState().PollingEnabled = true;
    std::vector<int> phases = {info.RunPhase};
    for (int done = 0; done < max_steps && info.RunPhase != kRunNotWatched; ++done) {
      step();
      if (info.RunPhase != phases.back()) {
        phases.push_back(info.RunPhase);
      }
    }
    return phases;
  }

  // The "Run Program" dialog, once shown, started with block 1 among its
  // blocks.
  void RunOnBlock1() {
    const platform::ui::WindowHandle run = WaitForWindow("Run Program");
    ASSERT_TRUE(run);
    if (system_.Check(system_.DialogItem(run, IDC_RUN_MULTIPLE_BLOCK1)) !=
        platform::ui::kChecked) {
      Click(run, IDC_RUN_MULTIPLE_BLOCK1);
      ASSERT_TRUE(Idle());
    }
    Click(run, IDOK);
  }

  // The texts of the messages shown so far.
  std::vector<std::string> MessageTexts() {
    std::vector<std::string> texts;
    for (const ShownMessage& shown : messages_.Messages()) {
      texts.push_back(shown.text);
    }
    return texts;
  }

  // Waits until the GUI thread waits for its next message.
  bool Idle() { return system_.WaitUntilThreadIdle(gui_id_, std::chrono::seconds(20)); }

  // A shown top-level window with this caption (other than not_this, for
  // two windows of one caption), once the GUI thread has settled.
  platform::ui::WindowHandle WaitForWindow(const char* caption,
                                           platform::ui::WindowHandle not_this = {}) {
    platform::ui::WindowHandle found;
    Eventually(
        [&] {
          const platform::ui::Snapshot s = system_.TakeSnapshot();
          for (const platform::ui::WindowSnapshot& w : s.windows) {
            if (!w.parent && w.shown && w.caption == caption && w.handle != not_this) {
              found = w.handle;
            }
          }
          return static_cast<bool>(found);
        },
        std::chrono::seconds(20));
    Idle();
    return found;
  }

  void Click(platform::ui::WindowHandle dialog, std::int32_t id) {
    ASSERT_TRUE(input_.Click(system_.DialogItem(dialog, id))) << id;
  }

  platform::ui::WindowSystem system_;
  platform::ui::ScopedWindowSystem system_scope_{system_};
  platform::ui::InputFace input_{system_};
  ScopedMessageCapture messages_;
  std::thread gui_;
  std::atomic<std::thread::id> gui_id_;
};

}  // namespace calvex::e2e
