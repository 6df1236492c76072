// The loop, lid and gradient step dialogs shown by the Qt presenter
// offscreen: every control lies inside its dialog, and each is saved as a
// picture under the build tree.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>

#include "frontend/programs/EditGotoStep.h"
#include "frontend/programs/EditLidStep.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "platform/qt/OffscreenHarness.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

// Shows the dialog that run opens, checks that each of its controls lies
// within it, saves its picture and cancels it through Qt.
void ShowAndCheck(const std::function<std::string(ui::WindowHandle)>& run, const char* caption,
                  const char* picture) {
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
  ui::WindowHandle dialog;
  ASSERT_TRUE(screen.PumpUntil([&] {
    const ui::WindowSnapshot* shown = screen.Shown().FindTopLevel(caption);
    dialog = shown != nullptr && screen.IsShown(shown->handle) ? shown->handle : ui::WindowHandle();
    return static_cast<bool>(dialog);
  }));
  ASSERT_TRUE(driver.WaitIdle());
  ASSERT_TRUE(screen.PumpUntil([] { return true; }));
  const ui::Snapshot& shown = screen.Shown();
  const ui::WindowSnapshot* frame = shown.Find(dialog);
  ASSERT_NE(frame, nullptr);
  int controls = 0;
  for (const ui::WindowSnapshot& window : shown.windows) {
    if (window.parent != dialog) {
      continue;
    }
    ++controls;
    EXPECT_GE(window.rect.left, 0) << caption << " " << window.control_id;
    EXPECT_GE(window.rect.top, 0) << caption << " " << window.control_id;
    EXPECT_LE(window.rect.right, frame->rect.Width()) << caption << " " << window.control_id;
    EXPECT_LE(window.rect.bottom, frame->rect.Height()) << caption << " " << window.control_id;
  }
  EXPECT_GT(controls, 0);
  const platform::qt::ScreenshotResult saved =
      screen.Screenshot(dialog, std::string(CALVEX_GUI_SCREENSHOTS) + "/" + picture);
  EXPECT_TRUE(saved.saved);
  EXPECT_FALSE(saved.blank);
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

}  // namespace
}  // namespace calvex
