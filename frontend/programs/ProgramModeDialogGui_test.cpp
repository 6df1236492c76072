// The mode dialog and each lid dialog it opens, shown by the Qt presenter
// offscreen and saved as pictures under the build tree: every control lies
// within its dialog, and the dialogs close through Qt as a user closes them.

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "frontend/programs/LidParameterDialogs.h"
#include "frontend/programs/ProgramModeDialog.h"
#include "frontend/shell/DialogTesting.h"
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

// Opens the mode dialog for a tracking program on an instrument with power
// lids, and from it the dialog captioned sub_caption by pressing
// sub_button (none for the mode dialog itself); saves a picture of the
// dialog on top, checks its controls, and cancels everything through Qt.
void ShowDialog(const char* sub_caption, std::int32_t sub_button, const char* picture_name,
                const char* method_and_lid) {
  ResetSettings();
  TheSettings().FlashDelay = {0, 0, 0};
  TheSettings().PellamMenus = 1;
  ResetLastPowerLidSettings();

  std::mutex mutex;
  std::optional<std::string> result;
  ui::TestDriver driver;
  platform::qt::OffscreenHarness screen(driver.System());
  driver.Start([&] {
    const ui::WindowHandle main = OpenTestMainWindow("Calvex");
    std::string text = EditProgramMode(main, method_and_lid);
    std::lock_guard lock(mutex);
    result = std::move(text);
  });
  const ui::WindowHandle mode = WaitShown(screen, "Mode Selection");
  ASSERT_TRUE(mode);
  ASSERT_TRUE(driver.WaitIdle());
  ui::WindowHandle top = mode;
  if (sub_caption != nullptr) {
    ASSERT_TRUE(screen.Click(driver.ControlOf(mode, sub_button)));
    top = WaitShown(screen, sub_caption);
    ASSERT_TRUE(top);
    ASSERT_TRUE(driver.WaitIdle());
    ASSERT_TRUE(screen.PumpUntil([] { return true; }));
  }
  const platform::qt::ScreenshotResult picture =
      screen.Screenshot(top, std::string(CALVEX_GUI_SCREENSHOTS) + "/" + picture_name);
  EXPECT_TRUE(picture.saved);
  EXPECT_FALSE(picture.blank);
  ExpectControlsInside(screen.Shown(), top);

  if (top != mode) {
    ASSERT_TRUE(screen.Click(driver.ControlOf(top, IDCANCEL)));
    ASSERT_TRUE(screen.PumpUntil([&] { return !driver.System().IsVisible(top); }));
    ASSERT_TRUE(driver.WaitIdle());
    ASSERT_TRUE(screen.PumpUntil([&] { return screen.IsShown(mode); }));
  }
  ASSERT_TRUE(screen.Click(driver.ControlOf(mode, IDCANCEL)));
  ASSERT_TRUE(screen.PumpUntil([&] {
    std::lock_guard lock(mutex);
    return result.has_value();
  }));
  EXPECT_EQ(result, "");
  ASSERT_TRUE(driver.WaitFinished());
  ResetSettings();
}

constexpr char kTracking[] = "METHOD BLOCK;LID TRACKING;TEMP 10.0;MIN 40.0;LIDFORCE 3;LIDANGLE 90;";
constexpr char kConstant[] =
    "METHOD BLOCK;LID CONSTANT;TEMP 105.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;";

TEST(ProgramModeDialogGuiTest, ModeSelectionOnTheScreen) {
  ShowDialog(nullptr, 0, "mode_selection.png", kTracking);
}

TEST(ProgramModeDialogGuiTest, LidConstantOnTheScreen) {
  ShowDialog("Lid Constant", IDC_MODE_SELECT_CONTROL_PARAMETERS, "lid_constant.png", kConstant);
}

TEST(ProgramModeDialogGuiTest, LidTrackingOnTheScreen) {
  ShowDialog("Lid Tracking", IDC_MODE_SELECT_CONTROL_PARAMETERS, "lid_tracking.png", kTracking);
}

TEST(ProgramModeDialogGuiTest, SetPowerLidOptionsOnTheScreen) {
  ShowDialog("Set Power Lid Options", IDC_MODE_SELECT_LID_PARAMETERS, "set_force.png", kTracking);
}

}  // namespace
}  // namespace calvex
