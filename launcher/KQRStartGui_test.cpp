// The launcher shown by the Qt presenter, offscreen: the logo on the screen
// and the frame not, and Escape through Qt dismissing it.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>

#include "launcher/KQRStart.h"
#include "launcher/LauncherResources.h"
#include "launcher/ProgramStart.h"
#include "platform/qt/OffscreenHarness.h"
#include "platform/qt/PresenterOptions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TestDriver.h"

namespace kqrstart {
namespace {

platform::qt::PresenterOptions LauncherPresenterOptions() {
  platform::qt::PresenterOptions options;
  options.layout = platform::qt::Layout::kDesktop;
  options.bitmap_lookup = [](const std::string& name) {
    const resources::Bitmap* bitmap = LauncherResources().FindBitmap(name);
    return bitmap != nullptr
               ? platform::qt::BitmapPixels{bitmap->width, bitmap->height, bitmap->rgba.data()}
               : platform::qt::BitmapPixels{};
  };
  return options;
}

TEST(LauncherGuiTest, TheLogoIsShownAndEscapeDismissesIt) {
  std::atomic<int> starts{0};
  SetProgramStarter([&starts](std::string_view) {
    ++starts;
    return 0;
  });
  ui::TestDriver driver;
  platform::qt::OffscreenHarness screen(driver.System(), LauncherPresenterOptions());
  std::atomic<int> exit_code{-1};
  driver.Start([&exit_code] { exit_code = KQRStartMain(); });

  ui::WindowHandle logo;
  ASSERT_TRUE(screen.PumpUntil([&] {
    const ui::WindowSnapshot* shown = screen.Shown().FindTopLevel("Communications");
    logo = shown != nullptr ? shown->handle : ui::WindowHandle();
    const ui::WindowSnapshot* picture =
        logo ? screen.Shown().FindControl(logo, kLogoPictureId) : nullptr;
    return picture != nullptr && picture->display && !picture->display->empty() &&
           screen.IsShown(logo);
  }));
  for (const ui::WindowSnapshot& window : screen.Shown().windows) {
    if (window.class_name == kFrameClass) {
      EXPECT_FALSE(screen.IsShown(window.handle)) << "the frame is on the screen";
    }
  }
  const platform::qt::ScreenshotResult picture =
      screen.Screenshot(logo, std::string(CALVEX_GUI_SCREENSHOTS) + "/logo.png");
  EXPECT_TRUE(picture.saved);
  EXPECT_FALSE(picture.blank);

  ASSERT_TRUE(driver.Advance(kLaunchDelayMs));
  EXPECT_EQ(starts, 1);
  ASSERT_TRUE(screen.PressKey({}, ui::key::kEscape));
  ASSERT_TRUE(screen.PumpUntil([&driver] { return driver.Finished(); }));
  EXPECT_EQ(exit_code, kExitNormal);
  SetProgramStarter({});
}

}  // namespace
}  // namespace kqrstart
