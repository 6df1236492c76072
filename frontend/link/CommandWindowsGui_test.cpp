// The command window and the communications test shown by the Qt
// presenter offscreen, against a scripted wire: every control lies inside
// its window, and both are saved as pictures under the build tree.

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "frontend/link/CommandWindow.h"
#include "frontend/link/CommunicationsTest.h"
#include "frontend/link/LinkReset.h"
#include "frontend/link/WireRecorder.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/ProgramPictures.h"
#include "frontend/shell/ScreenTesting.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/qt/OffscreenHarness.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;
using testing::ExpectControlsInside;
using testing::WaitShown;

// Writes the picture into the build tree's screenshot folder named by CALVEX_GUI_SCREENSHOTS,
// under the given file name.
void Save(platform::qt::OffscreenHarness& screen, ui::WindowHandle window, const char* picture) {
  testing::SaveScreenshot(screen, window, std::string(CALVEX_GUI_SCREENSHOTS) + "/" + picture);
}

using CommandWindowsGuiTest = testing::FreshStateTest<ResetLinkFloor>;

// Blocks 1 to 3 are present, with block 1 alone on unit 1 and blocks 2 and 3 on unit 2, and there
// is a three-line history. STATUS? is sent and the window is captured with its reply.
TEST_F(CommandWindowsGuiTest, CommandWindowWithAReplyOnTheScreen) {
  platform::paths::ScopedTempDrive drive("cmdwin-gui", {"C:\\DATFILES"});
  ASSERT_TRUE(drive.Valid());
  TheSettings().FlashDelay = {0, 0, 0};
  ChooseFolders(TheSettings());
  WriteDriveFile("C:\\DATFILES\\CmdWin.txt", "BLOCKTEMP?\r\nSTATUS?\r\n*IDN?\r\n");
  for (const auto& [block, label] : {std::pair{1, "1"}, std::pair{2, "2A"}, std::pair{3, "2B"}}) {
    Block(block).Present = 1;
    Block(block).Unit = static_cast<std::uint8_t>(block == 1 ? 1 : 2);
    CopyToField(Block(block).Label, label);
  }
  testing::WireRecorder wire;
  // The recorder answers STATUS? with this line, so the exchange succeeds and the response field
  // fills.
  wire.Reply("STATUS?\n", {"1;64;0;95.0;94.8;105.0;2;1;30;PCR35"});
  {
    ui::TestDriver driver;
    platform::qt::OffscreenHarness screen(driver.System(), WithProgramPictures());
    // The window and the main message loop run on the driver's thread; this thread only acts
    // through the screen and the driver.
    driver.Start([] {
      OpenCommandWindow(OpenTestMainWindow("Calvex"));
      RunMainMessageLoop();
    });
    // An empty handle here means the window with the port-1 caption never showed.
    const ui::WindowHandle window = WaitShown(screen, CommandWindowCaption(1));
    ASSERT_TRUE(window);
    ASSERT_TRUE(driver.WaitIdle());
    // The text is put straight into the field, then Send is clicked on the screen as a user would.
    ASSERT_TRUE(driver.System().SetDialogItemText(window, IDC_COMMAND_COMMAND, "STATUS?"));
    ASSERT_TRUE(screen.Click(driver.ControlOf(window, IDC_COMMAND_SEND)));
    // The link's pauses run on the test clock: let them run out.
    ASSERT_TRUE(screen.PumpUntil([&] {
      // Each pump step moves the test clock to its next deadline so the selection and reply pauses
      // end. The loop stops once the error field says No Errors and a response is shown.
      driver.Clock().AdvanceToNextDeadline();
      return driver.System().DialogItemText(window, IDC_COMMAND_ERROR) == "No Errors" &&
             !driver.System().DialogItemText(window, IDC_COMMAND_RESPONSE).empty();
    }));
    ASSERT_TRUE(driver.WaitIdle());
    ASSERT_TRUE(screen.PumpUntil([] { return true; }));
    ExpectControlsInside(screen.Shown(), window, "command window");
    Save(screen, window, "command_window.png");
  }
}

TEST_F(CommandWindowsGuiTest, CommunicationsTestOnTheScreen) {
  TheSettings().FlashDelay = {0, 0, 0};
  TheCommunicationsTestRun().text = "BLOCKTEMP?";
  TheCommunicationsTestRun().cr = true;
  testing::WireRecorder wire;
  // finished is written on the driver's thread when RunCommunicationsTest returns and read here,
  // so both sides take the mutex.
  std::mutex mutex;
  bool finished = false;
  {
    ui::TestDriver driver;
    platform::qt::OffscreenHarness screen(driver.System(), WithProgramPictures());
    driver.Start([&] {
      RunCommunicationsTest(OpenTestMainWindow("Calvex"));
      std::lock_guard lock(mutex);
      finished = true;
    });
    const ui::WindowHandle dialog = WaitShown(screen, "Communications");
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(driver.WaitIdle());
    // Opens the send port chosen at start, COM1; success shows No Errors in the error field.
    ASSERT_TRUE(screen.Click(driver.ControlOf(dialog, IDC_COMMUNICATIONS_SEND_OPEN)));
    ASSERT_TRUE(driver.WaitIdle());
    ASSERT_TRUE(screen.PumpUntil([&] {
      return driver.System().DialogItemText(dialog, IDC_COMMUNICATIONS_ERROR) == "No Errors";
    }));
    ExpectControlsInside(screen.Shown(), dialog, "communications test");
    Save(screen, dialog, "communications_test.png");
    // Close ends the dialog, so RunCommunicationsTest returns and sets finished before
    // WaitFinished.
    ASSERT_TRUE(screen.Click(driver.ControlOf(dialog, IDC_COMMUNICATIONS_CLOSE)));
    ASSERT_TRUE(screen.PumpUntil([&] {
      std::lock_guard lock(mutex);
      return finished;
    }));
    ASSERT_TRUE(driver.WaitFinished());
  }
}

}  // namespace
}  // namespace calvex
