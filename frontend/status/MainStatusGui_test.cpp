// The main status window with a block running, shown by the Qt presenter
// offscreen and saved as a picture under the build tree.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "frontend/link/WireRecorder.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/shell/ScreenTesting.h"
#include "frontend/status/MainStatusParts.h"
#include "frontend/status/MainStatusWindow.h"
#include "frontend/status/StatusPoll.h"
#include "frontend/status/StatusReset.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/qt/OffscreenHarness.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {

namespace {
namespace ui = platform::ui;

// Writes a block's table entry and status texts directly, as a poll would leave them. The register
// text passed in decides how the display treats the block.
void RunningBlock(int block, const char* label, const char* program, const char* register_text) {
  BlockInfo& info = Block(block);
  info.Present = 1;
  info.Unit = static_cast<std::uint8_t>(block);
  info.LidPresent = 1;
  CopyToField(info.Label, label);
  CopyToField(info.ProgramName, program);
  CopyToField(info.FolderPath, "C:\\MAIN");
  CopyToField(info.UserName, "ANNA");
  StatusText& text = StatusTexts(block);
  CopyToField(text.StatusRegisterText, register_text);
  CopyToField(text.BlockTempText, "94.97");
  CopyToField(text.LidTempText, "105.02");
  CopyToField(text.StepNumberText, "2");
  CopyToField(text.CycleText, "12");
  CopyToField(text.TotalCyclesText, "30");
  CopyToField(text.TimeLeftText, "2712");
  CopyToField(text.StepTimeText, "11");
  CopyToField(text.ElapsedText, "1530.4");
}

using MainStatusGuiTest = testing::FreshStateTest<ResetStatusFloor>;

TEST_F(MainStatusGuiTest, RunningBlockOnTheScreen) {
  // Files written by the test go to a temporary drive, which must be valid before anything else
  // runs.
  platform::paths::ScopedTempDrive drive("mainstatus-gui");
  ASSERT_TRUE(drive.Valid());
  // The settings are made before the window opens. No About box is shown, since it would wait for
  // a user, logs are not saved, and only blocks 1 and 2 are fitted.
  TheSettings().FlashDelay = {0, 0, 0};
  TheSettings().NoAboutStartUp = 1;
  TheSettings().SaveLogs = 0;
  TheSettings().BlockFitted[1] = 1;
  TheSettings().BlockFitted[2] = 1;
  ChooseFolders(TheSettings());
  // The program sits under the folder and name that block 1 carries, so the quiet listing load at
  // opening finds it.
  WriteDriveFile("C:\\MAIN\\PCR30.PRG",
                 "METHOD BLOCK\r\nLID CONSTANT;TEMP 105.0;MIN 30.0;\r\nTEMP 95.0, 120;\r\n"
                 "TEMP 94.0, 15;\r\nTEMP 55.0, 30;\r\nTEMP 72.0, 45;\r\nGOTO 2, 29;\r\n"
                 "TEMP 4.0, 0;\r\nEND\r\n");
  RunningBlock(1, "1-96", "PCR30.PRG", "96");
  // Block 2 has no program name, so opening loads no listing for it.
  RunningBlock(2, "2-384", "", "0");
  ScopedMessageCapture capture;
  testing::WireRecorder wire;
  // The poll's status request is answered with the same register text that block 1 was given.
  wire.Reply("BSR?\n", {"96"});

  ui::TestDriver driver;
  platform::qt::OffscreenHarness screen(driver.System());
  std::atomic<bool> done{false};
  // The window runs on the driver's thread while this thread pumps the offscreen presenter.
  driver.Start([&done] {
    RunMainStatusWindow(OpenTestMainWindow("DI Zidozeri"));
    done = true;
  });
  ui::WindowHandle window;
  // The window that holds the block selector, once the presenter shows it.
  ASSERT_TRUE(screen.PumpUntil([&] {
    // Each pump moves the test clock to its next deadline, so timers fire without real waiting.
    driver.Clock().AdvanceToNextDeadline();
    for (const ui::WindowSnapshot& w : screen.Shown().windows) {
      // The main status window is the shown top-level window that holds the block selector.
      if (!w.parent && screen.Shown().FindControl(w.handle, IDC_MAINWIN_BLOCK) != nullptr &&
          screen.IsShown(w.handle)) {
        window = w.handle;
        return true;
      }
    }
    return false;
  }));
  // A tick of the window's timer fills in the run.
  ASSERT_TRUE(driver.Advance(kMainStatusPeriodMs));
  ASSERT_TRUE(screen.PumpUntil([&] {
    const ui::WindowSnapshot* line = screen.Shown().FindControl(window, IDC_MAINWIN_STATUS_LINE);
    // The caption starts with a space. Waiting for it shows that a refresh has written block 1's
    // status line.
    return line != nullptr && line->caption == " PCR30 - Active";
  }));
  const std::string directory = std::string(CALVEX_GUI_SCREENSHOTS);
  std::filesystem::create_directories(directory);
  const platform::qt::ScreenshotResult picture =
      screen.Screenshot(window, directory + "/main_status.png");
  // The picture must be written and must not be blank.
  EXPECT_TRUE(picture.saved);
  EXPECT_FALSE(picture.blank);
}

// "Status All Blocks" draws its table into a static area: the user must see
// the heading, a row per block and the legend there, not an empty panel.
TEST_F(MainStatusGuiTest, StatusAllBlocksShowsItsTable) {
  RunningBlock(1, "1-96", "PCR30.PRG", "96");
  RunningBlock(2, "2-384", "", "0");
  // Blocks 3 and 4 share LONG.PRG but have different register texts, so the table has rows that
  // differ.
  RunningBlock(3, "3A-48", "LONG.PRG", "98");
  RunningBlock(4, "3B-48", "LONG.PRG", "96");
  RunningBlock(5, "4-96", "PCR30.PRG", "96");
  ui::TestDriver driver;
  platform::qt::OffscreenHarness screen(driver.System());
  driver.Start([] { RunStatusAllBlocks(OpenTestMainWindow("DI Zidozeri")); });
  const ui::WindowHandle all = testing::WaitShown(screen, "Status All Blocks");
  ASSERT_TRUE(all);
  const ui::WindowHandle area = driver.ControlOf(all, IDC_STATUSALL_AREA);
  ASSERT_TRUE(screen.PumpUntil([&] {
    const ui::WindowSnapshot* shown = screen.Shown().Find(area);
    // Waits until the area's snapshot has drawn content, not just an empty panel.
    return shown != nullptr && shown->display != nullptr && !shown->display->empty();
  }));
  const std::string directory = std::string(CALVEX_GUI_SCREENSHOTS);
  // Both the whole dialog and its area alone are saved as pictures.
  testing::SaveScreenshot(screen, all, directory + "/status_all.png");
  testing::SaveScreenshot(screen, area, directory + "/status_all_area.png");
}

}  // namespace
}  // namespace calvex
