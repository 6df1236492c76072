// The entry procedure without an instrument: the start-up's own failures
// and the frame window it makes, run on a GUI thread of the test driver.

#include "frontend/shell/Startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/link/CommRequest.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/Settings.h"
#include "frontend/status/PollState.h"
#include "frontend/status/StatusPoll.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TestDriver.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/calvex-startup-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("CALVEX_DRIVE", dir_.c_str(), 1);
    ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\"));
  }
  void TearDown() override {
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }
  void WriteConfig(const std::string& text) { std::ofstream(dir_ + "/calvex.ini") << text; }

  // Runs the whole entry procedure on the driver's GUI thread until the
  // frame window is there; returns it.
  ui::WindowHandle StartEntry() {
    driver_.Start([this] { exit_code_ = CalvexEntry(kShowNormal); });
    const ui::WindowHandle frame = driver_.WaitForWindow("DI Zidozeri");
    EXPECT_TRUE(driver_.WaitIdle());  // the frame has been created whole
    return frame;
  }

  std::string dir_;
  ui::TestDriver driver_;
  std::int64_t exit_code_ = -1;
};

TEST_F(StartupTest, MissingConfigurationEndsWithZero) {
  ScopedMessageCapture capture;
  EXPECT_EQ(CalvexEntry(kShowNormal), 0);
  ASSERT_EQ(capture.Messages().size(), 1u);
  EXPECT_EQ(capture.Messages()[0].text, ".ini file not found");
  EXPECT_EQ(capture.Messages()[0].caption, "  ");
  EXPECT_EQ(TheCommRequest(), nullptr);
}

TEST_F(StartupTest, FrameWindowWithoutInstrumentAndItsEnd) {
  WriteConfig("NoCycler 1\nBlock 1 1\n");
  const ui::WindowHandle frame = StartEntry();
  ASSERT_TRUE(frame);
  ui::WindowSystem& ws = driver_.System();
  EXPECT_EQ(ws.ClassName(frame), kFrameClassName);
  EXPECT_EQ(ws.ScreenRect(frame).left, 0);
  EXPECT_EQ(ws.ScreenRect(frame).Width(), kFrameWidth);
  EXPECT_EQ(ws.ScreenRect(frame).Height(), kFrameHeight);
  EXPECT_EQ(FrameMenuName(), "CalvexMenu1");
  EXPECT_EQ(StartFolder(), "C:\\");
  // A new installation gets the shipped template for the graphical editor.
  EXPECT_TRUE(std::filesystem::exists(platform::paths::HostPath("C:\\main\\TEMPLATE.TXT")));
  ASSERT_NE(TheCommRequest(), nullptr);
  EXPECT_EQ(NotifyWindowOf(*TheCommRequest()), frame);

  // The program window fills the frame, disabled, and follows its size.
  const ui::WindowHandle program = driver_.ControlOf(frame, kProgramWindowId);
  ASSERT_TRUE(program);
  EXPECT_FALSE(ws.IsEnabled(program));
  EXPECT_EQ(ws.WindowRect(program).Width(), kFrameWidth);
  ws.MoveWindow(frame, ui::Rect{0, 0, 300, 200});
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(ws.WindowRect(program).Width(), 300);
  EXPECT_EQ(ws.WindowRect(program).Height(), 200);

  // Closing the frame ends the loop, and the record is freed.
  driver_.Input().Close(frame);
  ASSERT_TRUE(driver_.WaitFinished());
  EXPECT_EQ(exit_code_, 0);
  EXPECT_FALSE(FrameWindow());
  EXPECT_EQ(TheCommRequest(), nullptr);
}

TEST_F(StartupTest, FrameTimerDrivesTheStatusPoll) {
  WriteConfig("NoCycler 1\nBlock 1 1\n");
  const ui::WindowHandle frame = StartEntry();
  ASSERT_TRUE(frame);
  EXPECT_FALSE(ThePollState().FirstTickDone);
  EXPECT_FALSE(ModelessWindowHandle(ModelessWindow::kErrorLog));
  // Each 300 ms tick runs the poll and sets the timer again; the first
  // makes the three log windows, hidden.
  ASSERT_TRUE(driver_.Advance(kPollPeriodMs));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_TRUE(ThePollState().FirstTickDone);
  EXPECT_EQ(ThePollState().RepeatTicks, 1);
  std::vector<ui::WindowHandle> logs;
  for (const ModelessWindow log :
       {ModelessWindow::kErrorLog, ModelessWindow::kAlertLog, ModelessWindow::kCyclerLog}) {
    logs.push_back(ModelessWindowHandle(log));
    ASSERT_TRUE(logs.back());
    EXPECT_FALSE(driver_.System().IsVisible(logs.back()));
  }
  ASSERT_TRUE(driver_.Advance(2 * kPollPeriodMs));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(ThePollState().RepeatTicks, 3);
  EXPECT_EQ(ModelessWindowHandle(ModelessWindow::kErrorLog), logs[0]);  // made once

  // A bay-change notice with no block present is ignored.
  driver_.System().Post(frame, kBlockEventMessage, 0, 1);
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(ThePollState().BayChangeCount, 0);

  driver_.Input().Close(frame);
  ASSERT_TRUE(driver_.WaitFinished());
}

TEST_F(StartupTest, DesktopFrameStandsAside) {
  WriteConfig("NoCycler 1\nUsingDeskTopPC 1\n");
  const ui::WindowHandle frame = StartEntry();
  ASSERT_TRUE(frame);
  EXPECT_EQ(driver_.System().ScreenRect(frame).left, kFrameDesktopOrigin);
  EXPECT_EQ(driver_.System().ScreenRect(frame).top, kFrameDesktopOrigin);
  driver_.Input().Close(frame);
  ASSERT_TRUE(driver_.WaitFinished());
}

}  // namespace
}  // namespace calvex
