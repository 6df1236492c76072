// The gradient calculator and its result shown by the Qt presenter
// offscreen, against a scripted wire: every control lies inside its
// dialog, and both are saved as pictures under the build tree.

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "frontend/link/WireRecorder.h"
#include "frontend/programs/GradientCalculator.h"
#include "frontend/programs/ProgramsReset.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/ProgramPictures.h"
#include "frontend/shell/ScreenTesting.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "platform/qt/OffscreenHarness.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;
using testing::ExpectControlsInside;
using testing::WaitShown;

// Every picture goes into the directory that CALVEX_GUI_SCREENSHOTS names.
void Save(platform::qt::OffscreenHarness& screen, ui::WindowHandle window, const char* picture) {
  testing::SaveScreenshot(screen, window, std::string(CALVEX_GUI_SCREENSHOTS) + "/" + picture);
}

// Blocks 1 and 2 are present and block 1 is selected, so the calculator opens on a gradient block.
TEST(GradientCalculatorGuiTest, CalculatorAndResultOnTheScreen) {
  ResetProgramsFloor();
  ResetSettings();
  for (int n = 1; n <= 2; ++n) {
    Block(n).Present = 1;
    Block(n).Unit = static_cast<std::uint8_t>(n);
    CopyToField(Block(n).Label, std::to_string(n) + "-96");
  }
  TheBlockSelection().SelectedBlock = 1;
  testing::WireRecorder wire;
  wire.Reply("ALPHAID?\n", {"27"});
  // The preset 55 and 65 goes into the request after the block type 27, and the scripted reply
  // gives 55.0 to 65.0 across the twelve columns.
  wire.Reply("GRADCALC? 27,55,65\n",
             {"27,7500,7591,7682,7773,7864,7955,8045,8136,8227,8318,8409,8500"});
  // The flag is set on the driver's thread once RunGradientCalculator returns, and read on the
  // test thread while it pumps, so the mutex guards both.
  std::mutex mutex;
  bool finished = false;
  {
    ui::TestDriver driver;
    platform::qt::OffscreenHarness screen(driver.System(), WithProgramPictures());
    // The calculator runs on the driver's thread, while this thread drives and watches the screen.
    driver.Start([&] {
      const ui::WindowHandle main = OpenTestMainWindow("Calvex");
      RunGradientCalculator(main, GradientTemperatures{55, 65});
      std::lock_guard lock(mutex);
      finished = true;
    });
    const ui::WindowHandle calculator = WaitShown(screen, "Gradient Calculator");
    ASSERT_TRUE(calculator);
    ASSERT_TRUE(driver.WaitIdle());
    // The condition holds at once, so the pump only handles the screen work still pending before
    // the controls are checked.
    ASSERT_TRUE(screen.PumpUntil([] { return true; }));
    ExpectControlsInside(screen.Shown(), calculator, "calculator");
    Save(screen, calculator, "gradient_calculator.png");

    ASSERT_TRUE(screen.Click(driver.ControlOf(calculator, IDC_GRADCALC_CALCULATE)));
    // The link's waits run on the test clock: let them run out.
    ASSERT_TRUE(screen.PumpUntil([&] {
      // Each pass moves the test clock to its next deadline, and the loop ends once the focus's
      // top-level window is no longer the calculator.
      driver.Clock().AdvanceToNextDeadline();
      return driver.System().TopLevel(driver.System().FocusOfThreadOf(calculator)) != calculator;
    }));
    // The result has the calculator's caption, so the calculator is passed to tell the two apart.
    const ui::WindowHandle result = WaitShown(screen, "Gradient Calculator", calculator);
    ASSERT_TRUE(result);
    ASSERT_TRUE(driver.WaitIdle());
    ASSERT_TRUE(screen.PumpUntil([] { return true; }));
    ExpectControlsInside(screen.Shown(), result, "result");
    Save(screen, result, "gradient_result.png");

    // The result is closed first, and the calculator's Exit is pressed only after the driver is
    // idle again.
    ASSERT_TRUE(screen.Click(driver.ControlOf(result, IDOK)));
    ASSERT_TRUE(screen.PumpUntil([&] { return !screen.IsShown(result); }));
    ASSERT_TRUE(driver.WaitIdle());
    ASSERT_TRUE(screen.Click(driver.ControlOf(calculator, IDC_GRADCALC_EXIT)));
    ASSERT_TRUE(screen.PumpUntil([&] {
      std::lock_guard lock(mutex);
      return finished;
    }));
    // The driver's thread must finish before the harness and driver leave this scope.
    ASSERT_TRUE(driver.WaitFinished());
  }
  // The blocks set up here are cleared again for the tests that follow.
  ResetProgramsFloor();
}

}  // namespace
}  // namespace calvex
