// The program editor's "Save+Run" against engine-sim on a pty: a program is
// changed in the editor, saved, handed to the run dialog on the free block,
// started there over the real link, and followed by the status poll to its
// end. The editor and the dialogs run on a GUI thread of their own; the
// test works them through the window system's input face as a user would.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/app/Startup.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/status/ProgramEditor.h"
#include "frontend/status/StatusPoll.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/InputFace.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "tests/e2e/EngineSimProcess.h"
#include "tests/e2e/GuiInstallationTest.h"

namespace calvex {
namespace {

namespace ui = platform::ui;
using std::chrono::seconds;

class ProgramEditorE2E : public e2e::GuiInstallationTest {
 protected:
  // The editor has no caption on the instrument: it is the shown dialog
  // that holds the line list.
  ui::WindowHandle WaitForEditor() {
    ui::WindowHandle found;
    e2e::Eventually(
        [&] {
          const ui::Snapshot s = system_.TakeSnapshot();
          for (const ui::WindowSnapshot& w : s.windows) {
            const ui::WindowSnapshot* parent = s.Find(w.parent);
            if (w.control_id == IDC_PROGRAM_LINE_LIST && parent != nullptr && parent->shown) {
              found = w.parent;
            }
          }
          return bool(found);
        },
        seconds(20));
    Idle();
    return found;
  }

  std::atomic<bool> editor_done_ = false;
  std::vector<int> phases_;
};

TEST_F(ProgramEditorE2E, SaveAndRunStartsTheSavedProgramAndThePollFollowsIt) {
  ASSERT_NO_FATAL_FAILURE(StartOneEngine(CALVEX_ENGINE_SIM, 50, e2e::Wire::kNoTime));
  std::ofstream(drive_ + "/calvex.ini") << "UseDebugPaths 1\nBlock 1 1\n";
  std::ofstream(drive_ + "/DATFILES/Users.txt") << "GUEST\r\n";
  std::ofstream(drive_ + "/MAIN/SHORT.PRG")
      << "METHOD BLOCK\r\nLID OFF;\r\nTEMP 30.0, 30;\r\nEND\r\n";
  std::atomic<bool> started = false;
  std::atomic<bool> present = false;
  EditorExit exit = EditorExit::kClosed;

  gui_ = std::thread([&] {
    const bool up = StartUpOnGuiThread();
    present = up && Block(1).Present == 1;
    started = true;
    if (!present) {
      return;
    }
    const ui::WindowHandle owner = OpenTestMainWindow("Owner");
    exit = RunProgramEditor(owner, ProgramChoice{"C:\\MAIN", "SHORT.PRG"});
    editor_done_ = true;
    // The poll follows the run the dialog started.
    phases_ = PollUntilTheRunEnds(1, 2000);
  });
  ASSERT_TRUE(e2e::Eventually([&] { return started.load(); }, seconds(30)));
  ASSERT_TRUE(present);

  // The hold of step 1 goes from 30.0 to 35.0.
  const ui::WindowHandle program = WaitForEditor();
  ASSERT_TRUE(program);
  const ui::WindowHandle lines = system_.DialogItem(program, IDC_PROGRAM_LINE_LIST);
  ASSERT_TRUE(input_.SelectItem(system_.DialogItem(program, IDC_PROGRAM_DISPLAY),
                                static_cast<std::int32_t>(system_.ItemData(lines, 2)), true));
  const ui::WindowHandle temp = WaitForWindow("Temperature Step");
  ASSERT_TRUE(temp);
  ASSERT_TRUE(system_.SetDialogItemText(temp, IDC_EDITTEMP_TEMP, "35.0"));
  Click(temp, IDOK);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(system_.ItemText(lines, 2), "1. TEMP 35.0, 30;");

  Click(program, IDC_PROGRAM_SAVE_RUN);
  ASSERT_TRUE(WaitForWindow("Run Program"));
  EXPECT_EQ(e2e::FileText(drive_ + "/MAIN/SHORT.PRG"),
            "METHOD BLOCK\r\nLID OFF;\r\nTEMP 35.0, 30;\r\nEND\r\n");
  ASSERT_NO_FATAL_FAILURE(RunOnBlock1());
  ASSERT_TRUE(e2e::Eventually([&] { return editor_done_.load(); }, seconds(30)));
  gui_.join();

  EXPECT_EQ(exit, EditorExit::kSavedAndRun);
  EXPECT_EQ(FieldView(Block(1).ProgramName), "SHORT.PRG");
  EXPECT_EQ(phases_, (std::vector<int>{kRunStarted, kRunReported, kRunNotWatched}));
  EXPECT_EQ(Block(1).EndState, kEndCompleted);
  EXPECT_TRUE(MessageTexts().empty()) << ::testing::PrintToString(MessageTexts());
}

}  // namespace
}  // namespace calvex
