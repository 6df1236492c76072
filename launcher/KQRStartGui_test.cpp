// The launcher shown by the Qt presenter, offscreen on a screen larger
// than 800 by 600: the logo centred on that screen and the frame not on
// it, and Escape through Qt dismissing it.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

// Before the first QApplication of the process: Qt's offscreen screen has
// the size its configuration file gives (800 by 600 without one).
void UseALargeOffscreenScreen() {
  std::filesystem::create_directories(CALVEX_GUI_SCREENSHOTS);
  const std::string config = std::string(CALVEX_GUI_SCREENSHOTS) + "/launcher-screen.json";
  std::ofstream(config) << "{\"screens\": [{\"name\": \"large\", \"x\": 0, \"y\": 0, "
                        << "\"width\": " << kScreenWidth << ", \"height\": " << kScreenHeight
                        << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
}

TEST(LauncherGuiTest, TheLogoIsCentredOnTheScreenAndEscapeDismissesIt) {
  UseALargeOffscreenScreen();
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
  // Centred on the screen it is shown on, as the desktop rounds the halves.
  const ui::Rect placed = screen.Shown().Find(logo)->rect;
  EXPECT_EQ(placed.left, (kScreenWidth - placed.Width()) / 2);
  EXPECT_EQ(placed.top, (kScreenHeight - placed.Height()) / 2);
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
