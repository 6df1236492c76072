// The loop, lid and gradient step dialogs shown by the Qt presenter
// offscreen: every control lies inside its dialog, and each is saved as a
// picture under the build tree.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "frontend/programs/EditGotoStep.h"
#include "frontend/programs/EditGradientStep.h"
#include "frontend/programs/EditLidStep.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/ScreenTesting.h"
#include "frontend/shell/Settings.h"
#include "platform/qt/OffscreenHarness.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

using testing::ExpectControlsInside;
using testing::WaitShown;

// Shows the dialog that run opens (captioned caption) and, when opener is
// given, the sub-dialog captioned sub_caption that its button opener
// opens; checks that each control of the dialog looked at lies within it,
// saves its picture and cancels every dialog through Qt.
void ShowAndCheck(const std::function<std::string(ui::WindowHandle)>& run, const char* caption,
                  const char* picture, std::int32_t opener = 0, const char* sub_caption = nullptr) {
  ResetSettings();
  TheSettings().FlashDelay = {0, 0, 0};
  std::mutex mutex;
  bool finished = false;
  ui::TestDriver driver;
  platform::qt::OffscreenHarness screen(driver.System());
  driver.Start([&] {
    const ui::WindowHandle main = OpenTestMainWindow("Calvex");
    run(main);
    std::lock_guard lock(mutex);
    finished = true;
  });
  const ui::WindowHandle dialog = WaitShown(screen, caption);
  ASSERT_TRUE(dialog) << caption;
  ASSERT_TRUE(driver.WaitIdle());
  ui::WindowHandle looked_at = dialog;
  if (opener != 0) {
    ASSERT_TRUE(screen.Click(driver.ControlOf(dialog, opener)));
    looked_at = WaitShown(screen, sub_caption);
    ASSERT_TRUE(looked_at) << sub_caption;
    ASSERT_TRUE(driver.WaitIdle());
  }
  ASSERT_TRUE(screen.PumpUntil([] { return true; }));
  ExpectControlsInside(screen.Shown(), looked_at, opener != 0 ? sub_caption : caption);
  const platform::qt::ScreenshotResult saved =
      screen.Screenshot(looked_at, std::string(CALVEX_GUI_SCREENSHOTS) + "/" + picture);
  EXPECT_TRUE(saved.saved);
  EXPECT_FALSE(saved.blank);
  if (opener != 0) {
    ASSERT_TRUE(screen.Click(driver.ControlOf(looked_at, IDCANCEL)));
    ASSERT_TRUE(screen.PumpUntil([&] { return !screen.IsShown(looked_at); }));
    ASSERT_TRUE(driver.WaitIdle());
  }
  ASSERT_TRUE(screen.Click(driver.ControlOf(dialog, IDCANCEL)));
  ASSERT_TRUE(screen.PumpUntil([&] {
    std::lock_guard lock(mutex);
    return finished;
  }));
  ASSERT_TRUE(driver.WaitFinished());
}

TEST(StepDialogsGuiTest, GotoStepOnTheScreen) {
  ShowAndCheck([](ui::WindowHandle owner) { return EditGotoStep(owner, 5, "GOTO 2, 29;", 3); },
               "GoTo Step", "edit_goto.png");
}

TEST(StepDialogsGuiTest, LidStepOnTheScreen) {
  ShowAndCheck(
      [](ui::WindowHandle owner) { return EditLidStep(owner, 3, "LIDSTEP CLOSE;FORCE 2;", 2); },
      "Lid Control", "edit_lid_control.png");
}

TEST(StepDialogsGuiTest, GradientStepOnTheScreen) {
  ShowAndCheck(
      [](ui::WindowHandle owner) { return EditGradientStep(owner, 4, "GRAD 55, 65, 90;EXT 2;"); },
      "Gradient Step", "edit_gradient.png");
}

TEST(StepDialogsGuiTest, GradientExtendTimeOnTheScreen) {
  ShowAndCheck(
      [](ui::WindowHandle owner) { return EditGradientStep(owner, 4, "GRAD 55, 65, 90;EXT -2;"); },
      "Gradient Step", "edit_gradient_extend.png", IDC_EDITGRADIENT_EXTEND_SET, "Extend Time");
}

}  // namespace
}  // namespace calvex
