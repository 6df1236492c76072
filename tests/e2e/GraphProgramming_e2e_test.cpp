// The graphical editor's "Save+Run" against engine-sim on a pty: a new
// program drawn from the template (steps deleted, a temperature typed on the
// drawing), saved under a name with "Save As", handed to the run dialog on
// the free block, started there over the real link and followed by the
// status poll to its end.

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
#include "frontend/programs/BasicLayout.h"
#include "frontend/programs/BasicMode.h"
#include "frontend/status/GraphProgramming.h"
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

using GraphProgrammingE2E = e2e::GuiInstallationTest;

TEST_F(GraphProgrammingE2E, SaveAndRunStartsTheDrawnProgram) {
  ASSERT_NO_FATAL_FAILURE(StartOneEngine(CALVEX_ENGINE_SIM, 50, e2e::Wire::kPaced));
  std::ofstream(drive_ + "/calvex.ini") << "UseDebugPaths 1\nBlock 1 1\n";
  std::ofstream(drive_ + "/DATFILES/Users.txt") << "GUEST\r\n";
  std::atomic<bool> started = false;
  std::atomic<bool> present = false;
  std::atomic<bool> done = false;
  EditorExit exit = EditorExit::kClosed;
  std::vector<int> phases;

  gui_ = std::thread([&] {
    const bool up = StartUpOnGuiThread();
    present = up && Block(1).Present == 1 && InstallTemplate() == 0;
    started = true;
    if (!present) {
      return;
    }
    const ui::WindowHandle owner = OpenTestMainWindow("Owner");
    exit = RunGraphicalEditor(owner, ProgramChoice{});
    phases = PollUntilTheRunEnds(1, 2000);
    done = true;
  });
  ASSERT_TRUE(e2e::Eventually([&] { return started.load(); }, seconds(30)));
  ASSERT_TRUE(present);

  // The instrument's layout has no caption: the editor is the dialog that
  // shows the program's name.
  ui::WindowHandle editor;
  ASSERT_TRUE(e2e::Eventually(
      [&] {
        const ui::Snapshot s = system_.TakeSnapshot();
        for (const ui::WindowSnapshot& w : s.windows) {
          if (w.control_id == kBasicTempFieldBase && w.visible) {
            editor = w.parent;
          }
        }
        return bool(editor);
      },
      seconds(20)));
  ASSERT_TRUE(Idle());
  // The template's six steps down to one short hold at 30.0.
  for (int i = 0; i < 5; ++i) {
    Click(editor, IDC_GRAPH_PROGRAMMING_DELETE_STEP);
    ASSERT_TRUE(Idle());
  }
  ASSERT_TRUE(system_.SetDialogItemText(editor, kBasicTempFieldBase, "30.0"));
  ASSERT_TRUE(system_.SetDialogItemText(editor, kBasicSecondsFieldBase, "20"));
  Click(editor, IDC_GRAPH_PROGRAMMING_SAVE_AS);
  const ui::WindowHandle save = WaitForWindow("File Save As");
  ASSERT_TRUE(save);
  ASSERT_TRUE(system_.SetDialogItemText(save, IDC_FILESAVEAS_NAME, "DRAWN"));
  Click(save, IDOK);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(system_.DialogItemText(editor, IDC_GRAPH_PROGRAMMING_NAME), "DRAWN");
  Click(editor, IDC_GRAPH_PROGRAMMING_SAVE_RUN);
  ASSERT_TRUE(WaitForWindow("Run Program"));
  EXPECT_EQ(e2e::FileText(drive_ + "/MAIN/DRAWN.PRG"),
            "METHOD BLOCK\r\nLID CONSTANT;TEMP 100.0;MIN 30.0;\r\nTEMP 30.0, 20;\r\nEND\r\n");
  ASSERT_NO_FATAL_FAILURE(RunOnBlock1());
  ASSERT_TRUE(e2e::Eventually([&] { return done.load(); }, seconds(60)));
  gui_.join();

  EXPECT_EQ(exit, EditorExit::kSavedAndRun);
  EXPECT_EQ(FieldView(Block(1).ProgramName), "DRAWN.PRG");
  EXPECT_EQ(phases, (std::vector<int>{kRunStarted, kRunReported, kRunNotWatched}));
  EXPECT_EQ(Block(1).EndState, kEndCompleted);
  EXPECT_TRUE(MessageTexts().empty()) << ::testing::PrintToString(MessageTexts());
}

}  // namespace
}  // namespace calvex
