// The remote window with a log of exchanges, shown by the Qt presenter
// offscreen in both layouts: every control inside the window and the
// window on the screen; saved as pictures under the build tree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/link/Discovery.h"
#include "frontend/link/WireRecorder.h"
#include "frontend/shell/DialogTest.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/ScreenTesting.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/RemoteWindow.h"
#include "frontend/status/StatusReset.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/qt/OffscreenHarness.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

using RemoteWindowGuiTest = testing::FreshStateTest<ResetStatusFloor>;

// Runs the remote window once in each layout, instrument first and then desktop. Each pass uses
// the same two present blocks, the same scripted engine replies and the same host lines, then
// checks and saves the picture of the filled log.
TEST_F(RemoteWindowGuiTest, TheLogInBothLayouts) {
  platform::paths::ScopedTempDrive drive("remote-gui");
  ASSERT_TRUE(drive.Valid());
  for (const int desktop : {0, 1}) {
    SCOPED_TRACE(desktop != 0 ? "desktop" : "instrument");
    TheSettings().FlashDelay = {0, 0, 0};
    TheSettings().UsingDeskTopPC = desktop;
    // Folders are chosen from the layout just set and then created; a nonzero result from
    // MakeFolders ends the test.
    ChooseFolders(TheSettings());
    ASSERT_EQ(MakeFolders(), 0);
    // Blocks 1 and 2 are present, each on a unit of its own number, and BlocksFound agrees with
    // that count of two.
    for (int block = 1; block <= 2; ++block) {
      Block(block).Present = 1;
      Block(block).Unit = static_cast<std::uint8_t>(block);
    }
    TheDiscoveryState().BlocksFound = 2;
    testing::WireRecorder wire;
    // The engine answers the register, status and identity queries that the window and its closing
    // send.
    wire.Reply("BSR?\n", {"0"});
    wire.Reply("STATUS?\n",
               {"1;94.90;-99.90;93.20;105.00;95.0;TEMP 95.0, 600;1;1;1;28.6;17;52;96;0;0;"
                "95.00;95.00;95.00;0;0;0;0;0;0:"});
    wire.Reply("*IDN?\n", {"ZRV-200,20101,1.0"});

    ui::TestDriver driver;
    platform::qt::PresenterOptions options;
    options.layout = platform::qt::LayoutFor(desktop);
    platform::qt::OffscreenHarness screen(driver.System(), options);
    // The window runs on the driver's side, owned by a test main window, so the test can drive the
    // clock and watch it.
    driver.Start([] { RunRemoteWindow(OpenTestMainWindow("Calvex")); });
    // The window waits out the poll's exchange on the test's clock first.
    ASSERT_TRUE(testing::RunClockUntil(driver, [&] {
      const ui::WindowHandle found = driver.System().FindWindow("", "Remote Mode");
      return found && driver.System().IsVisible(found);
    }));
    const ui::WindowHandle window = testing::WaitShown(screen, "Remote Mode");
    ASSERT_TRUE(window);
    // The host lines mix ones that get replies with ones that are refused or have no reply.
    wire.HostSends({"DISPLAY 9", "BLOCKCOUNT?", "SETBLOCK 1", "*IDN?", "STATUS?", "RUN NOSUCH",
                    "NOSUCHWORD 1", "FOLDERS?"});
    // Each logged exchange adds two lines, a "Msg#" line and a "Resp" line, so 14 lines means
    // seven exchanges have been logged.
    ASSERT_TRUE(testing::RunClockUntil(driver, [&] { return wire.HostWrites().size() >= 5; }));
    ASSERT_TRUE(testing::RunClockUntil(driver, [&] {
      return driver.System().ItemCount(driver.ControlOf(window, IDC_REMOTE_LOG)) >= 14;
    }));
    // The driver going idle is not enough for the picture: the presenter is pumped until it shows
    // the same 14 log lines.
    ASSERT_TRUE(driver.WaitIdle());
    ASSERT_TRUE(screen.PumpUntil([&] {
      const ui::WindowSnapshot* log = screen.Shown().FindControl(window, IDC_REMOTE_LOG);
      return log != nullptr && log->items && log->items->size() >= 14;
    }));
    testing::ExpectControlsInside(screen.Shown(), window, "remote window");
    testing::ExpectOnScreen(screen.Shown(), window, driver.System().Screen(), "remote window");
    // Each layout's picture gets its own file name, so the second pass does not overwrite the
    // first.
    testing::SaveScreenshot(screen, window,
                            std::string(CALVEX_GUI_SCREENSHOTS) +
                                (desktop != 0 ? "/remote_window_desktop.png" : "/remote_window.png"));
    ASSERT_TRUE(screen.Click(driver.ControlOf(window, IDC_REMOTE_EXIT)));
    // Closing asks each block for its status register on the test's clock.
    ASSERT_TRUE(
        testing::RunClockUntil(driver, [&] { return !driver.System().IsWindow(window); }));
    ASSERT_TRUE(driver.WaitFinished());
    // The status state is reset between the passes so the desktop pass starts from the same state
    // as the instrument pass.
    ResetStatusFloor();
  }
}

}  // namespace
}  // namespace calvex
