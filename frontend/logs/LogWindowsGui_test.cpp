// The error and the cycler log with a few runs in them, shown by the Qt
// presenter offscreen and saved as pictures under the build tree, so that
// their columns can be looked at as the user sees them.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "frontend/link/CommandFunctions.h"
#include "frontend/logs/EventLog.h"
#include "frontend/logs/LogWindows.h"
#include "frontend/logs/LogsReset.h"
#include "frontend/logs/TimeStamp.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/ScreenTesting.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/qt/OffscreenHarness.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

std::tm StampTime() {
  std::tm local{};
  local.tm_year = 126;
  local.tm_mon = 11;
  local.tm_mday = 13;
  local.tm_hour = 14;
  local.tm_min = 5;
  local.tm_sec = 9;
  return local;
}

ui::WindowHandle WaitShown(platform::qt::OffscreenHarness& screen, const char* caption) {
  ui::WindowHandle window;
  screen.PumpUntil([&] {
    const ui::WindowSnapshot* shown = screen.Shown().FindTopLevel(caption);
    window = shown != nullptr && screen.IsShown(shown->handle) ? shown->handle : ui::WindowHandle();
    return static_cast<bool>(window);
  });
  return window;
}

void Post(ModelessWindow log, int block, std::int64_t code) {
  ui::System().Post(ModelessWindowHandle(log), kBlockEventMessage,
                    static_cast<std::uint64_t>(block), code);
}

// Each log window in each layout on an 800 by 600 screen.
class LogWindowsGuiTest : public testing::FreshStateTest<ResetLogsFloor>,
                          public ::testing::WithParamInterface<ScreenLayout> {};

TEST_P(LogWindowsGuiTest, ErrorCyclerAndAlertLogOnTheScreen) {
  const ScreenLayout& layout = GetParam();
  platform::paths::ScopedTempDrive drive("logwindows-gui");
  ASSERT_TRUE(drive.Valid());
  TheSettings().FlashDelay = {0, 0, 0};
  ChooseFolders(TheSettings());
  TheSettings().UsingDeskTopPC = layout.using_desktop_pc;
  SetLocalTimeSource(StampTime);
  WriteDriveFile("C:\\DATFILES\\ErrLog.txt",
                 "Run Completed\r\nSensor Open\r\nSensor Short\r\nText\r\nText\r\nText\r\n"
                 "Text\r\nText\r\nText\r\nHigh Temp Alarm\r\nText\r\nText\r\nOver Temp\r\n");
  const struct {
    int block;
    const char* label;
    const char* program;
    const char* user;
    int run;
  } blocks[] = {{1, "1", "PCR35.PRG", "ANNA", 4}, {3, "3A", "QUICK.PRG", "GUEST", 5}};
  for (const auto& b : blocks) {
    BlockInfo& info = Block(b.block);
    info.Present = 1;
    info.RunNumber = static_cast<std::uint8_t>(b.run);
    CopyToField(info.Label, b.label);
    CopyToField(info.ProgramName, b.program);
    CopyToField(info.UserName, b.user);
  }

  ui::TestDriver driver;
  platform::qt::OffscreenHarness screen(driver.System(), testing::PresenterFor(layout));
  driver.System().SetScreen({0, 0, 800, 600});
  driver.Start([&layout] {
    PlaceTestMainWindow(OpenTestMainWindow("Calvex"), layout);
    CreateLogWindows();
    // Block 1 ran and completed; block 3 started, was paused, resumed and
    // ended with an over-temperature code.
    Post(ModelessWindow::kCyclerLog, 1, 0);
    Post(ModelessWindow::kErrorLog, 1, -1);
    Post(ModelessWindow::kErrorLog, 1, 0);
    Post(ModelessWindow::kCyclerLog, 3, 0);
    Post(ModelessWindow::kCyclerLog, 3, -5);
    Post(ModelessWindow::kCyclerLog, 3, -4);
    Post(ModelessWindow::kErrorLog, 3, -1);
    Post(ModelessWindow::kErrorLog, 3, 12);
    Post(ModelessWindow::kErrorLog, 3, -3);
    // Each log is laid over the main window, as the main status window
    // does when it shows one.
    for (const LogKind kind : {LogKind::kError, LogKind::kCycler, LogKind::kAlert}) {
      CoverMainWindow(LogWindow(kind));
      ShowLogWindow(kind);
    }
    RunMainMessageLoop();
  });
  const struct {
    const char* caption;
    std::int32_t list;
    std::size_t lines;  // the alert log's are not counted
    const char* file;
  } shown[] = {{"Error Log", IDC_ERROR_LOG_LIST, 5, "error_log"},
               {"Cycler Log", IDC_CYCLER_LOG_LIST, 8, "cycler_log"},
               {"Alert Log", IDC_ERROR_ALLERT_LIST, 0, "alert_log"}};
  for (const auto& [caption, list, lines, file] : shown) {
    const ui::WindowHandle window = WaitShown(screen, caption);
    ASSERT_TRUE(window) << caption;
    ASSERT_TRUE(screen.PumpUntil([&, list = list, lines = lines] {
      const ui::WindowSnapshot* control = screen.Shown().FindControl(window, list);
      return control != nullptr && (lines == 0 || control->Items().size() == lines);
    })) << caption;
    // UP, Dn, Clear and Exit within reach.
    testing::CheckShownWhole(screen, driver, window, layout, CALVEX_GUI_SCREENSHOTS, file);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LogWindowsGuiTest,
                         ::testing::Values(kInstrumentLayout, kDesktopLayout), testing::LayoutName);

}  // namespace
}  // namespace calvex
