// The entry procedure without an instrument: the start-up's own failures,
// the frame window it makes and the end of the program that the process is
// asked for, run on a GUI thread of the test driver.

#include "frontend/app/Startup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/app/FrameServices.h"
#include "frontend/link/CommRequest.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/link/Discovery.h"
#include "frontend/link/LinkServices.h"
#include "frontend/logs/EventLog.h"
#include "frontend/logs/LogFile.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockFile.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/GraphStore.h"
#include "frontend/state/PollState.h"
#include "frontend/status/MainStatusServices.h"
#include "frontend/status/MainStatusWindow.h"
#include "frontend/status/PollServices.h"
#include "frontend/status/StatusPoll.h"
#include "frontend/status/UserNames.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

// The program's state as a new process has it (what a window of an
// earlier test left is forgotten too: each test has a window system of its
// own, whose handles may come again), on a drive of the test's own.
class StartupTest : public testing::FreshStateTest<ResetProgramState> {
 protected:
  void SetUp() override { ASSERT_TRUE(drive_.Valid()); }
  void WriteConfig(const std::string& text) { std::ofstream(dir_ + "/calvex.ini") << text; }

  // Runs the whole entry procedure on the driver's GUI thread until the
  // frame window is there; returns it.
  ui::WindowHandle StartEntry() {
    driver_.Start([this] { exit_code_ = CalvexEntry(kShowNormal); });
    const ui::WindowHandle frame = driver_.WaitForWindow("DI Zidozeri");
    EXPECT_TRUE(driver_.WaitIdle());  // the frame has been created whole
    return frame;
  }

  // Moves the test clock from deadline to deadline (timers, the exit's
  // waits) until done() holds; false after 20 s of real time.
  bool RunClockUntil(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) {
        return false;
      }
      if (!driver_.Clock().AdvanceToNextDeadline()) {
        std::this_thread::yield();
      }
    }
    return true;
  }

  platform::paths::ScopedTempDrive drive_{"startup"};
  const std::string dir_{drive_.Root()};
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

// Without the drive's folder the configuration cannot be read either: the
// folder is named before the file is reported missing.
TEST_F(StartupTest, MissingDriveIsToldAsSuch) {
  std::ofstream(dir_ + "/file") << "not a folder\n";
  for (const std::string& drive : {dir_ + "/absent", dir_ + "/file"}) {
    SCOPED_TRACE(drive);
    setenv("CALVEX_DRIVE", drive.c_str(), 1);
    ScopedMessageCapture capture;
    EXPECT_EQ(CalvexEntry(kShowNormal), 0);
    ASSERT_EQ(capture.Messages().size(), 2u);
    EXPECT_EQ(capture.Messages()[0].text, "The folder for drive C: (" + drive +
                                              ") does not exist. Check the CALVEX_DRIVE setting.");
    EXPECT_EQ(capture.Messages()[0].caption, "  ");
    EXPECT_EQ(capture.Messages()[1].text, ".ini file not found");
    EXPECT_EQ(TheCommRequest(), nullptr);
    EXPECT_FALSE(std::filesystem::is_directory(drive));  // never made
  }
}

// A new installation has only its configuration: the start-up makes the
// folders it chose, so that user names, logs and block files can be kept.
TEST_F(StartupTest, NewInstallationGetsTheFoldersItChose) {
  struct Case {
    const char* config;
    std::vector<std::string> folders;
  } cases[] = {
      {"NoCycler 1\n", {"MAIN", "DATFILES", "DATFILES/Errors"}},
      {"NoCycler 1\nUsingDeskTopPC 1\n", {"KQR/MAIN", "KQR/DATFILES", "KQR/DATFILES/Errors"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    WriteConfig(c.config);
    ScopedMessageCapture capture;
    bool failed = true;
    PrepareStartUp(kShowHidden, failed);
    EXPECT_FALSE(failed);
    for (const std::string& folder : c.folders) {
      EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/" + folder)) << folder;
    }
    EXPECT_EQ(WriteUsersFile({"GUEST", "ANNA"}), kUsersOk);
    EXPECT_EQ(SaveBlockFile(1), 0);
    EXPECT_TRUE(capture.Messages().empty()) << capture.LastText();
    FreeCommRequest();
  }
}

TEST_F(StartupTest, FolderThatCannotBeMadeIsToldAndTheStartUpGoesOn) {
  WriteConfig("NoCycler 1\n");
  std::ofstream(dir_ + "/DATFILES") << "in the way\n";
  ScopedMessageCapture capture;
  bool failed = true;
  PrepareStartUp(kShowHidden, failed);
  EXPECT_FALSE(failed);
  // One message for the data folder; its error text folder inside it is
  // not told again.
  ASSERT_EQ(capture.Messages().size(), 1u);
  EXPECT_EQ(capture.Messages()[0].text, "Cannot make the folder C:\\DATFILES (" + dir_ +
                                            "/DATFILES): a file of that name is in the way.");
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/MAIN"));
  EXPECT_NE(TheCommRequest(), nullptr);
  FreeCommRequest();
}

// The start-up fills the services records; the program's reset takes out
// whatever the start-up, a tool or a test put in them, so that a stand-in
// never outlives its test and a new start-up begins from empty records.
TEST_F(StartupTest, ResetEmptiesTheServicesRecords) {
  WriteConfig("NoCycler 1\n");
  bool failed = true;
  PrepareStartUp(kShowHidden, failed);
  ASSERT_FALSE(failed);
  FreeCommRequest();
  TheFrameServices().OpenStepEditor = [](ui::WindowHandle) {};
  TheLinkServices().ObserveDiscovery = [](const DiscoveryStep&) {};
  ThePollServices().GraphWindow = [] { return ui::WindowHandle{}; };
  struct Entry {
    const char* name;
    bool (*filled)();
  };
  const Entry entries[] = {
      {"main status window", [] { return TheFrameServices().RunMainStatusWindow != nullptr; }},
      {"step editor", [] { return TheFrameServices().OpenStepEditor != nullptr; }},
      {"refresh mark", [] { return TheLinkServices().MarkBlockForRefresh != nullptr; }},
      {"lid menu window", [] { return TheLinkServices().LidMenuWindow != nullptr; }},
      {"discovery observer", [] { return static_cast<bool>(TheLinkServices().ObserveDiscovery); }},
      {"log windows", [] { return ThePollServices().CreateLogWindows != nullptr; }},
      {"graph window", [] { return ThePollServices().GraphWindow != nullptr; }},
      {"About box", [] { return TheMainStatusServices().ShowAbout != nullptr; }},
      {"frame's command window", [] { return TheFrameServices().OpenCommandWindow != nullptr; }},
      {"communications test", [] { return TheFrameServices().RunCommunicationsTest != nullptr; }},
      {"per-block status window", [] { return TheFrameServices().OpenStatusEngine != nullptr; }},
      {"command window", [] { return TheMainStatusServices().OpenCommandWindow != nullptr; }},
  };
  for (const Entry& entry : entries) {
    EXPECT_TRUE(entry.filled()) << entry.name;
  }
  ResetProgramState();
  for (const Entry& entry : entries) {
    EXPECT_FALSE(entry.filled()) << entry.name;
  }
}

// The graphs' buffers come with the start-up, and the main status window
// samples into them and starts a block's graph again through its services.
TEST_F(StartupTest, StartUpSetsUpTheGraphsForTheMainStatusWindow) {
  WriteConfig("NoCycler 1\n");
  bool failed = true;
  PrepareStartUp(kShowHidden, failed);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(GraphStoreReady());
  EXPECT_EQ(GraphOf(1)->Traces[kTraceBlockSecond].Samples[0], kGraphNoSampleAtStartUp);
  Block(1).Present = 1;
  CopyToField(StatusTexts(1).BlockTempText, "94.6");
  ASSERT_NE(TheMainStatusServices().TakeGraphSample, nullptr);
  TheMainStatusServices().TakeGraphSample();
  EXPECT_EQ(GraphOf(1)->Traces[kTraceBlock].Samples[0], 95);
  EXPECT_EQ(GraphOf(1)->Traces[kTraceBlock].Position, 1);
  ASSERT_NE(TheMainStatusServices().RestartGraph, nullptr);
  TheMainStatusServices().RestartGraph(1);
  EXPECT_EQ(GraphOf(1)->Traces[kTraceBlock].Samples[0], kGraphNoSample);
  EXPECT_EQ(GraphOf(1)->Traces[kTraceBlock].Position, 0);
  FreeCommRequest();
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
  // and a user list that offers GUEST.
  std::vector<std::string> users;
  EXPECT_EQ(ReadUsersFile(users), kUsersOk);
  EXPECT_EQ(users, std::vector<std::string>{kGuestUser});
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

  // Closing the frame ends the loop, and the record and the graphs'
  // buffers are freed.
  EXPECT_TRUE(GraphStoreReady());
  driver_.Input().Close(frame);
  ASSERT_TRUE(driver_.WaitFinished());
  EXPECT_EQ(exit_code_, 0);
  EXPECT_FALSE(FrameWindow());
  EXPECT_EQ(TheCommRequest(), nullptr);
  EXPECT_FALSE(GraphStoreReady());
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

  // The main status window, opened by the first tick, is modal over the
  // frame, which takes no input now: the program is told to end instead.
  EXPECT_FALSE(driver_.Input().Close(frame));
  driver_.System().Post(frame, kEndProgramMessage);
  ASSERT_TRUE(RunClockUntil([this] { return driver_.Finished(); }));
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

TEST_F(StartupTest, AnEndRequestEndsTheProgramThroughTheMainWindowsExit) {
  // No screen, so the About box stays open; an earlier run left an error log.
  WriteConfig("NoCycler 1\n");
  const std::vector<LogLine> earlier = {{"003 1     Program Aborted       ", 90}};
  LogRecord record{};
  ASSERT_EQ(EncodeLogRecord(earlier, record), kLogStored);
  std::filesystem::create_directories(dir_ + "/DATFILES");
  const std::string error_log = dir_ + "/DATFILES/ErrorLog.txt";
  std::ofstream(error_log, std::ios::binary)
      .write(reinterpret_cast<const char*>(record.data()), record.size());
  const ui::WindowHandle frame = StartEntry();
  ASSERT_TRUE(frame);
  // The first poll tick makes the log windows and opens the main status
  // window, which shows the About box.
  ASSERT_TRUE(RunClockUntil([this] {
    for (const ui::WindowSnapshot& window : driver_.System().TakeSnapshot().windows) {
      if (window.control_id == IDC_ABOUTBOX_TEXT && window.shown) {
        return true;
      }
    }
    return false;
  }));
  ASSERT_TRUE(driver_.WaitIdle());

  // An event behind the box goes into the file over the earlier run's lines.
  driver_.System().Post(ModelessWindowHandle(ModelessWindow::kErrorLog), kBlockEventMessage, 1, -3);
  ASSERT_TRUE(driver_.WaitIdle());
  std::stringstream read;
  read << std::ifstream(error_log, std::ios::binary).rdbuf();
  const std::string bytes = read.str();
  std::vector<LogLine> stored;
  ASSERT_TRUE(
      DecodeLogRecord({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, stored));
  ASSERT_EQ(stored.size(), 2U);
  EXPECT_EQ(stored[1], earlier[0]);

  // The request ends the program by the main status window's exit, though
  // the box is still open.
  driver_.System().Post(frame, kEndProgramMessage);
  ASSERT_TRUE(RunClockUntil([this] { return driver_.Finished(); }));
  ASSERT_TRUE(driver_.WaitFinished());
  EXPECT_EQ(exit_code_, 0);
  EXPECT_TRUE(QuitFlag());
  EXPECT_FALSE(MainStatusWindow());
  EXPECT_FALSE(FrameWindow());
  EXPECT_EQ(TheCommRequest(), nullptr);
}

}  // namespace
}  // namespace calvex
