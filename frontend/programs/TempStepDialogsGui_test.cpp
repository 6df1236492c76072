// The hold and ramp step dialogs and the hold's option dialogs shown by the
// Qt presenter offscreen and saved as pictures under the build tree; every
// control of each lies inside its dialog. Each is cancelled through Qt.

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "frontend/programs/RampStepDialog.h"
#include "frontend/programs/TempStepDialog.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/Settings.h"
#include "platform/qt/OffscreenHarness.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

// Start runs the dialog call inside driver_.Start, while the test thread pumps the offscreen
// screen and clicks its controls. done_, guarded by mutex_, tells the test thread that the dialog
// call has returned.
class StepDialogsGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings are reset first, so every test starts from the same settings.
    ResetSettings();
    TheSettings().FlashDelay = {0, 0, 0};
  }

  void Start(std::function<std::string(ui::WindowHandle)> dialog) {
    driver_.Start([this, dialog] {
      const ui::WindowHandle main = OpenTestMainWindow("Calvex");
      // The returned line is not checked here, only that the call returns after Cancel.
      std::string line = dialog(main);
      std::lock_guard lock(mutex_);
      done_ = true;
    });
  }
  ui::WindowHandle WaitShown(const char* caption) {
    ui::WindowHandle dialog;
    // If the window is never shown, PumpUntil fails and dialog stays a null handle. The caller's
    // ASSERT_TRUE then stops the test.
    EXPECT_TRUE(screen_.PumpUntil([&] {
      const ui::WindowSnapshot* shown = screen_.Shown().FindTopLevel(caption);
      dialog =
          shown != nullptr && screen_.IsShown(shown->handle) ? shown->handle : ui::WindowHandle();
      return static_cast<bool>(dialog);
    }));
    // The test waits until the driver is idle, so the picture and the snapshot see the dialog
    // fully laid out.
    EXPECT_TRUE(driver_.WaitIdle());
    return dialog;
  }
  // Saves the picture and checks that every control lies inside the dialog.
  void Picture(ui::WindowHandle dialog, const std::string& name) {
    const ui::Snapshot snapshot = driver_.Observe().Take();
    const ui::WindowSnapshot* frame = snapshot.Find(dialog);
    ASSERT_NE(frame, nullptr);
    // Each control's rectangle is compared with 0 and with the frame's width and height, so it is
    // taken in the dialog's own coordinates.
    for (const ui::WindowSnapshot* control : snapshot.ChildrenOf(dialog)) {
      SCOPED_TRACE(control->caption + " " + std::to_string(control->control_id));
      EXPECT_GE(control->rect.left, 0);
      EXPECT_GE(control->rect.top, 0);
      EXPECT_LE(control->rect.right, frame->rect.Width());
      EXPECT_LE(control->rect.bottom, frame->rect.Height());
    }
    const platform::qt::ScreenshotResult picture =
        screen_.Screenshot(dialog, std::string(CALVEX_GUI_SCREENSHOTS) + "/" + name + ".png");
    EXPECT_TRUE(picture.saved);
    EXPECT_FALSE(picture.blank);
  }
  void Cancel(ui::WindowHandle dialog) {
    // Cancel is clicked on the screen through Qt, not sent through the driver.
    ASSERT_TRUE(screen_.Click(driver_.ControlOf(dialog, IDCANCEL)));
  }
  void WaitDone() {
    ASSERT_TRUE(screen_.PumpUntil([&] {
      std::lock_guard lock(mutex_);
      return done_;
    }));
    // After done_ is seen, the driver's thread must also finish before the test ends.
    ASSERT_TRUE(driver_.WaitFinished());
  }
  // The temperature step open on a line with every option, then the option
  // dialog behind set_id shown and pictured.
  void OptionPicture(std::int32_t set_id, const char* caption, const std::string& name) {
    Start([](ui::WindowHandle owner) {
      // The line carries every option, so all three Set buttons are enabled and can be clicked.
      return EditTempStep(owner, 2, "TEMP 72.0, 45;INC -0.5;RATE 1.0;EXT 2;BEEP;");
    });
    const ui::WindowHandle step = WaitShown("Temperature Step");
    ASSERT_TRUE(step);
    ASSERT_TRUE(screen_.Click(driver_.ControlOf(step, set_id)));
    const ui::WindowHandle option = WaitShown(caption);
    ASSERT_TRUE(option);
    Picture(option, name);
    Cancel(option);
    // The option dialog's close must be handled before the step dialog underneath it is cancelled.
    ASSERT_TRUE(driver_.WaitIdle());
    Cancel(step);
    WaitDone();
  }

  ui::TestDriver driver_;
  // screen_ is built from driver_.System(). Members are initialized in the order they are
  // declared, so driver_ must stay declared before screen_.
  platform::qt::OffscreenHarness screen_{driver_.System()};
  std::mutex mutex_;
  bool done_ = false;
};

TEST_F(StepDialogsGuiTest, TemperatureStep) {
  Start([](ui::WindowHandle owner) {
    return EditTempStep(owner, 2, "TEMP 72.0, 3725;INC -0.5;EXT 2;BEEP;");
  });
  const ui::WindowHandle dialog = WaitShown("Temperature Step");
  ASSERT_TRUE(dialog);
  Picture(dialog, "edit_temp");
  Cancel(dialog);
  WaitDone();
}

TEST_F(StepDialogsGuiTest, IncrementTemperature) {
  OptionPicture(IDC_EDITTEMP_INCREMENT_SET, "Increment Temperature", "edit_temp_inc");
}

TEST_F(StepDialogsGuiTest, ExtendTime) {
  OptionPicture(IDC_EDITTEMP_EXTEND_SET, "Extend Time", "edit_temp_extend");
}

TEST_F(StepDialogsGuiTest, SlowRampOption) {
  OptionPicture(IDC_EDITTEMP_SLOW_RAMP_SET, "Slow Ramp Option", "edit_temp_rate");
}

TEST_F(StepDialogsGuiTest, RampStep) {
  // The ramp step dialog is opened on step 5 with a line that ends in BEEP.
  Start([](ui::WindowHandle owner) { return EditRampStep(owner, 5, "RAMP 1.5, 60.0;BEEP"); });
  const ui::WindowHandle dialog = WaitShown("Ramp Step");
  ASSERT_TRUE(dialog);
  Picture(dialog, "edit_ramp");
  Cancel(dialog);
  WaitDone();
}

}  // namespace
}  // namespace calvex
