// The per-block status window during a run, shown by the Qt presenter
// offscreen: every control lies inside the window, and it is saved as a
// picture under the build tree.

#include <gtest/gtest.h>

#include <string>

#include "frontend/link/WireRecorder.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/ProgramPictures.h"
#include "frontend/shell/ScreenTesting.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/StatusEngine.h"
#include "frontend/status/StatusReset.h"
#include "platform/qt/OffscreenHarness.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;
using testing::ExpectControlsInside;
using testing::WaitShown;

using StatusEngineGuiTest = testing::FreshStateTest<ResetStatusFloor>;

// Block 2's reply has 30 in field 8 and 12 in field 9, so the cycle line must read "12 of 30". The
// test pumps the offscreen presenter until it does, then checks the layout and saves a picture.
TEST_F(StatusEngineGuiTest, BlockStatusDuringARunOnTheScreen) {
  TheSettings().FlashDelay = {0, 0, 0};
  Block(2).Present = 1;
  CutStatusReply(
      "S;94.9;24.6;93.2;105.0;x;RAMP 95.0;30;12;1;1934;0;2875;64;x;x;x;x;x;x;x;x;x;0;8:12:",
      StatusTexts(2));
  // The recorder stands in for the link and outlives the driver and screen, which end at the
  // closing brace of the block below.
  testing::WireRecorder wire;
  {
    ui::TestDriver driver;
    platform::qt::OffscreenHarness screen(driver.System(), WithProgramPictures());
    // The GUI thread opens the window over a test main window and then serves it from the main
    // message loop.
    driver.Start([] {
      OpenStatusEngine(OpenTestMainWindow("Calvex"), 2);
      RunMainMessageLoop();
    });
    const ui::WindowHandle window = WaitShown(screen, "Block Status - 2");
    ASSERT_TRUE(window);
    ASSERT_TRUE(driver.WaitIdle());
    ASSERT_TRUE(screen.PumpUntil([&] {
      const ui::WindowSnapshot* cycle = screen.Shown().FindControl(window, IDC_STATUSENGINE_CYCLE);
      return cycle != nullptr && cycle->caption == "12 of 30";
    }));
    ExpectControlsInside(screen.Shown(), window, "block status");
    // CALVEX_GUI_SCREENSHOTS is the folder the picture goes to; the picture must be written and
    // must not be blank.
    const platform::qt::ScreenshotResult saved =
        screen.Screenshot(window, std::string(CALVEX_GUI_SCREENSHOTS) + "/block_status.png");
    EXPECT_TRUE(saved.saved);
    EXPECT_FALSE(saved.blank);
  }
}

}  // namespace
}  // namespace calvex
