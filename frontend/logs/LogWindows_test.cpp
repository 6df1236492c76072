/*
 * Checks the three log windows, the debug log and the block error log dialog through a test window
 * driver. The fixture's SetUp starts the GUI thread, which opens a main window, a runner window
 * and the log windows and then runs the main message loop. The test thread posts block events,
 * clicks controls and reads list items, waiting for the GUI thread to go idle after each step so
 * that checks see finished work. Code that must run on the GUI thread is put in g_job and handed
 * to the runner window as a kRunJob message. The block error log tests put FakeEngineLog in place
 * of the reader, and it records every call in g_reader_calls.
 */
#include "frontend/logs/LogWindows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frontend/link/CommandFunctions.h"
#include "frontend/logs/BlockErrorLog.h"
#include "frontend/logs/DebugLog.h"
#include "frontend/logs/EventLog.h"
#include "frontend/logs/LogFile.h"
#include "frontend/logs/LogsReset.h"
#include "frontend/logs/TimeStamp.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

// The text of every time stamp line for the moment StampTime returns; stamp lines put the run
// number first, as "007  " in the block event test.
constexpr char kStamp[] = "Sun Dec 06 2026  12:00:01 PM";
constexpr char kTable[] =
    "Run Completed\r\nText\r\nText\r\nText\r\nText\r\nText\r\nText\r\nText\r\n"
    "Text\r\nText\r\nText\r\nText\r\nOver Temp\r\nLid Fault\r\n";

// A fixed local time, so every stamp line reads as kStamp; std::tm counts tm_year from 1900 and
// tm_mon from 0.
std::tm StampTime() {
  std::tm local{};
  local.tm_year = 126;
  local.tm_mon = 11;
  local.tm_mday = 6;
  local.tm_hour = 12;
  local.tm_sec = 1;
  return local;
}

// Runs jobs on the GUI thread: a window of its own takes them as messages.
constexpr ui::MessageId kRunJob = 1990;
// Guards g_job, which the test thread fills and the runner window empties on the GUI thread.
std::mutex g_job_mutex;
// Holds at most one job, and OnGui overwrites it, so jobs go one at a time and each is waited on
// before the next.
std::function<void()> g_job;
// The runner window, created on the GUI thread in SetUp before the log windows.
ui::WindowHandle g_runner;

// Takes the job out under the lock and runs it after the lock is released, so the job's own window
// calls are made without the mutex held. The swap leaves g_job empty, so a second kRunJob runs
// nothing.
std::int64_t RunnerProc(const ui::Message& m) {
  if (m.id == kRunJob) {
    std::function<void()> job;
    {
      std::lock_guard lock(g_job_mutex);
      job.swap(g_job);
    }
    if (job) {
      job();
    }
    return 0;
  }
  return ui::System().DefaultProc(m);
}

// kDone sends kRunJob and returns once the job has run; kIdle posts it and returns at once, for a
// job such as RunBlockErrorLog that keeps running while the test works its dialog.
enum class Wait : std::uint8_t { kDone, kIdle };

// The three log windows made as the first poll tick makes them, over a
// plain main window, with the main program's message loop. Drive C: holds
// the message table and the descriptions of codes 12 and 90 (no
// corrective action for 90).
class LogWindowsTest : public testing::FreshStateTest<ResetLogsFloor> {
 protected:
  // The whole setup runs before the GUI thread starts, so windows made there read these settings
  // and files.
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    TheSettings().FlashDelay = {0, 0, 0};
    ChooseFolders(TheSettings());
    SetLocalTimeSource(StampTime);
    WriteDriveFile("C:\\DATFILES\\ErrLog.txt", kTable);
    WriteDriveFile("C:\\DATFILES\\Errors\\ERR012.txt", "The block went over\r\nits set point.");
    WriteDriveFile("C:\\DATFILES\\Errors\\ACT012.txt", "Call service.");
    WriteDriveFile("C:\\DATFILES\\Errors\\ERR090.txt", "The program was aborted.");
    // Block 3 gives its lines run "007" and label "1A". Block 5 has no run number set, so its
    // lines start "000 2".
    BlockInfo& three = Block(3);
    three.Present = 1;
    three.RunNumber = 7;
    CopyToField(three.Label, "1A");
    CopyToField(three.ProgramName, "PCR1.PRG");
    CopyToField(three.UserName, "JOHN");
    Block(5).Present = 1;
    CopyToField(Block(5).Label, "2");

    // The main window is opened first so that CreateLogWindows can make it the owner of the logs.
    // RunMainMessageLoop then keeps the GUI thread busy until the driver stops it.
    driver_ = std::make_unique<ui::TestDriver>();
    driver_->Start([] {
      ui::WindowSystem& ws = ui::System();
      OpenTestMainWindow("Main");
      ws.RegisterClass("LOGTESTRUNNER", RunnerProc);
      ui::WindowParams params;
      params.class_name = "LOGTESTRUNNER";
      params.style = 0;
      g_runner = ws.CreateWindow(params);
      CreateLogWindows();
      RunMainMessageLoop();
    });
    // Waits for the cycler log's handle and then for idle, so the three handles below are read
    // only after CreateLogWindows has finished.
    ASSERT_TRUE(driver_->WaitFor([](const ui::Snapshot&) {
      return static_cast<bool>(ModelessWindowHandle(ModelessWindow::kCyclerLog));
    }));
    ASSERT_TRUE(driver_->WaitIdle());
    error_ = ModelessWindowHandle(ModelessWindow::kErrorLog);
    alert_ = ModelessWindowHandle(ModelessWindow::kAlertLog);
    cycler_ = ModelessWindowHandle(ModelessWindow::kCyclerLog);
  }

  ui::WindowSystem& System() { return driver_->System(); }

  // The WaitIdle afterwards also covers messages the job posted, so effects such as a window being
  // shown are in place on return.
  void OnGui(std::function<void()> job, Wait wait = Wait::kDone) {
    {
      std::lock_guard lock(g_job_mutex);
      g_job = std::move(job);
    }
    if (wait == Wait::kDone) {
      System().Send(g_runner, kRunJob);
    } else {
      System().Post(g_runner, kRunJob);
    }
    ASSERT_TRUE(driver_->WaitIdle());
  }
  // The block number goes as the message's first parameter and the event code as the second.
  // Waiting for idle lets the window write its lines before anything is checked.
  void Event(ui::WindowHandle log, int block, std::int64_t code) {
    ASSERT_TRUE(System().Post(log, kBlockEventMessage, static_cast<std::uint64_t>(block), code));
    ASSERT_TRUE(driver_->WaitIdle());
  }
  void Show(LogKind kind) {
    OnGui([kind] { ShowLogWindow(kind); });
  }
  ui::WindowHandle Control(ui::WindowHandle window, std::int32_t id) {
    return driver_->ControlOf(window, id);
  }
  void Click(ui::WindowHandle window, std::int32_t id) {
    ASSERT_TRUE(driver_->Input().Click(Control(window, id))) << id;
    ASSERT_TRUE(driver_->WaitIdle());
  }
  // Each item's data holds the code of its line, so comparisons check the text and the code
  // together.
  std::vector<ui::ListItem> Items(ui::WindowHandle window, std::int32_t id) {
    std::vector<ui::ListItem> items;
    const ui::WindowHandle list = Control(window, id);
    for (std::int32_t i = 0; i < System().ItemCount(list); ++i) {
      items.push_back({System().ItemText(list, i), System().ItemData(list, i)});
    }
    return items;
  }
  // -1 when no line is selected.
  std::int32_t Selected(ui::WindowHandle window, std::int32_t id) {
    return System().SelectedIndex(Control(window, id));
  }

  // Built before SetUp runs, with C:\DATFILES\Errors already made so the description files can be
  // written there.
  platform::paths::ScopedTempDrive drive_{"logwindows", {"C:\\DATFILES\\Errors"}};
  std::unique_ptr<ui::TestDriver> driver_;
  ui::WindowHandle error_;
  ui::WindowHandle alert_;
  ui::WindowHandle cycler_;
};

TEST_F(LogWindowsTest, CreatedHiddenAndKept) {
  for (const ui::WindowHandle window : {error_, alert_, cycler_}) {
    ASSERT_TRUE(window);
    EXPECT_FALSE(System().IsVisible(window));
  }
  EXPECT_EQ(System().Caption(error_), "Error Log");
  EXPECT_EQ(System().Caption(alert_), "Alert Log");
  EXPECT_EQ(System().Caption(cycler_), "Cycler Log");
  // A second creation keeps them.
  OnGui([] { CreateLogWindows(); });
  EXPECT_EQ(ModelessWindowHandle(ModelessWindow::kErrorLog), error_);

  // Destroyed, they are forgotten; made again, they show what was logged.
  Event(error_, 3, 12);
  // The lines belong to the log rather than to its window, so a window made after destruction
  // shows the earlier event.
  OnGui([] { DestroyLogWindows(); });
  EXPECT_FALSE(System().IsWindow(error_));
  EXPECT_FALSE(ModelessWindowHandle(ModelessWindow::kErrorLog));
  OnGui([] { CreateLogWindows(); });
  const ui::WindowHandle again = ModelessWindowHandle(ModelessWindow::kErrorLog);
  ASSERT_TRUE(again);
  EXPECT_NE(again, error_);
  // A 12 without a -1 before it leaves a single line and no time stamp line.
  EXPECT_EQ(Items(again, IDC_ERROR_LOG_LIST),
            (std::vector<ui::ListItem>{{"007 1A    012 Over Temp   ", 12}}));
}

// In the error log the -1 and the 12 together leave two lines: the entry on top and, under it, a
// stamp line carrying the same code 12. In the cycler log, 0 and -5 each leave a line naming the
// program or "Paused" above its own stamp line.
TEST_F(LogWindowsTest, BlockEventsWriteTheirLinesNewestOnTop) {
  Event(error_, 3, -1);
  Event(error_, 3, 12);
  Event(alert_, 3, 13);
  Event(alert_, 5, 30);
  Event(cycler_, 3, 0);
  Event(cycler_, 3, -5);
  const std::string stamp = std::string("007  ") + kStamp;
  EXPECT_EQ(Items(error_, IDC_ERROR_LOG_LIST),
            (std::vector<ui::ListItem>{{"007 1A    012 Over Temp   ", 12}, {stamp, 12}}));
  EXPECT_EQ(Items(alert_, IDC_ERROR_ALLERT_LIST),
            (std::vector<ui::ListItem>{{"000 2     030 Unknown Error Code 30   ", 30},
                                       {"007 1A    013 Lid Fault   ", 13}}));
  EXPECT_EQ(Items(cycler_, IDC_CYCLER_LOG_LIST),
            (std::vector<ui::ListItem>{{"007 1A     Paused     JOHN     ", 0},
                                       {stamp, 0},
                                       {"007 1A     PCR1     JOHN     ", 0},
                                       {stamp, 0}}));
}

// Sixty-one events alternate 12 and 13, starting with 12. The 60 lines kept are those of events 1
// to 60: event 60 (even, a 12) is on top and event 1 (a 13) is at the bottom.
TEST_F(LogWindowsTest, TheSixtyFirstLinePushesTheOldestOut) {
  for (int i = 0; i < 61; ++i) {
    Event(error_, 3, i % 2 == 0 ? 12 : 13);
  }
  const std::vector<ui::ListItem> items = Items(error_, IDC_ERROR_LOG_LIST);
  ASSERT_EQ(items.size(), 60U);
  EXPECT_EQ(items.front().data, 12);
  EXPECT_EQ(items.back().data, 13);  // the first line, a 12, is gone
}

TEST_F(LogWindowsTest, DoubleClickOpensTheDescriptionOfTheLinesCode) {
  Event(error_, 3, -1);
  Event(error_, 3, 12);
  Show(LogKind::kError);
  // The time stamp line opens its entry's description.
  ASSERT_TRUE(driver_->Input().SelectItem(Control(error_, IDC_ERROR_LOG_LIST), 1, true));
  const ui::WindowHandle description = driver_->WaitForWindow("Error Message 12");
  ASSERT_TRUE(description);
  ASSERT_TRUE(driver_->WaitIdle());
  EXPECT_EQ(System().DialogItemText(description, IDC_ERRORMESSAGE_TEXT),
            "The block went over\r\nits set point.");

  // The corrective action button opens ACT012's text in a second dialog over the first.
  ASSERT_TRUE(driver_->Input().Click(Control(description, IDC_ERRORMESSAGE_CORRECTIVE_ACTION)));
  const ui::WindowHandle action = driver_->WaitForWindow("Corrective Action");
  ASSERT_TRUE(action);
  ASSERT_TRUE(driver_->WaitIdle());
  EXPECT_EQ(System().DialogItemText(action, IDC_CORRECTIVE_ACTION_TEXT), "Call service.");
  Click(action, IDOK);
  EXPECT_FALSE(System().IsWindow(action));
  Click(description, IDOK);
  EXPECT_FALSE(System().IsWindow(description));
}

// Code 13 has neither file; code 90 has ERR090 but no ACT090, and in both cases the dialog still
// opens with its text empty.
TEST_F(LogWindowsTest, AMissingFileLeavesTheTextEmpty) {
  Event(alert_, 3, 13);  // no description at all
  Event(alert_, 3, 12);
  Show(LogKind::kAlert);
  // After 13 and then 12, the 12 line is on top, so index 1 is the 13 line.
  ASSERT_TRUE(driver_->Input().SelectItem(Control(alert_, IDC_ERROR_ALLERT_LIST), 1, true));
  const ui::WindowHandle description = driver_->WaitForWindow("Error Message 13");
  ASSERT_TRUE(description);
  ASSERT_TRUE(driver_->WaitIdle());
  EXPECT_EQ(System().DialogItemText(description, IDC_ERRORMESSAGE_TEXT), "");
  Click(description, IDOK);

  Event(error_, 3, -3);  // code 90: a description, no corrective action
  Show(LogKind::kError);
  ASSERT_TRUE(driver_->Input().SelectItem(Control(error_, IDC_ERROR_LOG_LIST), 0, true));
  const ui::WindowHandle aborted = driver_->WaitForWindow("Error Message 90");
  ASSERT_TRUE(aborted);
  ASSERT_TRUE(driver_->WaitIdle());
  EXPECT_EQ(System().DialogItemText(aborted, IDC_ERRORMESSAGE_TEXT), "The program was aborted.");
  ASSERT_TRUE(driver_->Input().Click(Control(aborted, IDC_ERRORMESSAGE_CORRECTIVE_ACTION)));
  const ui::WindowHandle action = driver_->WaitForWindow("Corrective Action");
  ASSERT_TRUE(action);
  ASSERT_TRUE(driver_->WaitIdle());
  EXPECT_EQ(System().DialogItemText(action, IDC_CORRECTIVE_ACTION_TEXT), "");
  Click(action, IDOK);
  Click(aborted, IDOK);
}

// A double click in the cycler log must open no description window, here that of code 0.
TEST_F(LogWindowsTest, TheCyclerLogOpensNoDescription) {
  Event(cycler_, 3, 0);
  Show(LogKind::kCycler);
  ASSERT_TRUE(driver_->Input().SelectItem(Control(cycler_, IDC_CYCLER_LOG_LIST), 0, true));
  ASSERT_TRUE(driver_->WaitIdle());
  EXPECT_EQ(System().FindWindow("", "Error Message 0"), ui::WindowHandle{});
}

// Each alert and error event leaves one line and each cycler -5 leaves two. With three events,
// last is 2 for those logs and 5 for the cycler log.
TEST_F(LogWindowsTest, UpAndDnMoveTheSelection) {
  struct Case {
    LogKind kind;
    ui::WindowHandle window;
    std::int32_t list;
    std::int32_t up;
    std::int32_t down;
    std::int64_t event;
    std::int32_t lines_per_event;
  };
  const std::vector<Case> cases = {
      {LogKind::kError, error_, IDC_ERROR_LOG_LIST, IDC_ERROR_LOG_UP, IDC_ERROR_LOG_DN, 12, 1},
      {LogKind::kAlert, alert_, IDC_ERROR_ALLERT_LIST, IDC_ERROR_ALLERT_UP, IDC_ERROR_ALLERT_DN, 12,
       1},
      {LogKind::kCycler, cycler_, IDC_CYCLER_LOG_LIST, IDC_CYCLER_LOG_UP, IDC_CYCLER_LOG_DN, -5, 2},
  };
  for (const Case& c : cases) {
    const ui::WindowHandle window = c.window;
    Show(c.kind);
    Click(window, c.down);  // an empty list: nothing to select
    EXPECT_EQ(Selected(window, c.list), -1);
    for (int i = 0; i < 3; ++i) {
      Event(window, 3, c.event);
    }
    const std::int32_t last = 3 * c.lines_per_event - 1;
    struct Step {
      std::int32_t button;
      std::int32_t selected;
    };
    // Dn with nothing selected selects the top line. Up on the top line stays there.
    const std::vector<Step> steps = {{c.down, 0}, {c.down, 1}, {c.up, 0}, {c.up, 0}};
    for (const Step& step : steps) {
      Click(window, step.button);
      EXPECT_EQ(Selected(window, c.list), step.selected);
    }
    // Two clicks more than needed check that Dn stops at the bottom line.
    for (int i = 0; i < last + 2; ++i) {
      Click(window, c.down);
    }
    EXPECT_EQ(Selected(window, c.list), last);  // stays on the bottom line
    // A new event on top keeps the selection on its line.
    Event(window, 3, c.event);
    // The new lines go on top, so the selected line moves down by their count: from 2 to 3, or
    // from 5 to 7 in the cycler log.
    EXPECT_EQ(Selected(window, c.list), last + c.lines_per_event);
  }
}

// StoreLogsAtExit writes both files first. Each Clear then deletes only its own log's file.
TEST_F(LogWindowsTest, ClearEmptiesTheLogAndDeletesItsFile) {
  Event(error_, 3, 12);
  Event(cycler_, 3, 0);
  OnGui([] { StoreLogsAtExit(); });
  ASSERT_TRUE(DriveFileExists("C:\\DATFILES\\ErrorLog.txt"));
  ASSERT_TRUE(DriveFileExists("C:\\DATFILES\\CycLog.txt"));
  Show(LogKind::kError);
  Click(error_, IDC_ERROR_LOG_CLEAR);
  EXPECT_TRUE(Items(error_, IDC_ERROR_LOG_LIST).empty());
  EXPECT_FALSE(DriveFileExists("C:\\DATFILES\\ErrorLog.txt"));
  EXPECT_TRUE(DriveFileExists("C:\\DATFILES\\CycLog.txt"));
  Show(LogKind::kCycler);
  Click(cycler_, IDC_CYCLER_LOG_CLEAR);
  EXPECT_TRUE(Items(cycler_, IDC_CYCLER_LOG_LIST).empty());
  EXPECT_FALSE(DriveFileExists("C:\\DATFILES\\CycLog.txt"));
}

// With SaveLogs off, Clear empties the list but leaves the file stored earlier on the drive.
TEST_F(LogWindowsTest, ClearWithoutSavingLeavesTheFilesAlone) {
  Event(error_, 3, 12);
  OnGui([] { StoreLogsAtExit(); });
  TheSettings().SaveLogs = 0;
  Show(LogKind::kError);
  Click(error_, IDC_ERROR_LOG_CLEAR);
  EXPECT_TRUE(Items(error_, IDC_ERROR_LOG_LIST).empty());
  EXPECT_TRUE(DriveFileExists("C:\\DATFILES\\ErrorLog.txt"));
}

// Two serial numbers are taken first so that the reset to 0 can be seen. The alert log is not
// touched by ClearLogs and keeps its line.
TEST_F(LogWindowsTest, ClearLogsClearsBothAndTheRunSerialNumber) {
  OnGui([] {
    TakeRunSerialNumber();
    TakeRunSerialNumber();
  });
  Event(error_, 3, 12);
  Event(alert_, 3, 12);
  Event(cycler_, 3, 0);
  OnGui([] { ClearLogs(); });
  EXPECT_TRUE(Items(error_, IDC_ERROR_LOG_LIST).empty());
  EXPECT_TRUE(Items(cycler_, IDC_CYCLER_LOG_LIST).empty());
  EXPECT_EQ(Items(alert_, IDC_ERROR_ALLERT_LIST).size(), 1U);
  EXPECT_EQ(RunSerialNumber(), 0);
}

TEST_F(LogWindowsTest, ExitHidesAndTheAlertLogEmptiesFirst) {
  Event(error_, 3, 12);
  Event(alert_, 3, 12);
  Show(LogKind::kError);
  Show(LogKind::kAlert);
  EXPECT_TRUE(System().IsVisible(alert_));
  Click(alert_, IDC_ERROR_ALLERT_EXIT);
  EXPECT_FALSE(System().IsVisible(alert_));
  EXPECT_TRUE(Items(alert_, IDC_ERROR_ALLERT_LIST).empty());
  Click(error_, IDC_ERROR_LOG_EXIT);
  EXPECT_FALSE(System().IsVisible(error_));
  EXPECT_EQ(Items(error_, IDC_ERROR_LOG_LIST).size(), 1U);

  // The link's loss closes the alert log the same way.
  Event(alert_, 3, 13);
  Show(LogKind::kAlert);
  // The command arrives as a posted command message, as the link's loss would send it.
  ASSERT_TRUE(System().Post(alert_, ui::msg::kCommand, ui::MakeCommand(kCloseAlertLogCommand)));
  ASSERT_TRUE(driver_->WaitIdle());
  EXPECT_FALSE(System().IsVisible(alert_));
  EXPECT_TRUE(Items(alert_, IDC_ERROR_ALLERT_LIST).empty());
}

// The log in front is the view that a restart after a lost link opens
// again.
TEST_F(LogWindowsTest, TheLogInFrontIsTheSavedView) {
  // Showing a log records it as the view in the block selection.
  struct Case {
    LogKind kind;
    int view;
  };
  for (const Case& c :
       {Case{LogKind::kError, kViewErrorLog}, Case{LogKind::kCycler, kViewCyclerLog},
        Case{LogKind::kAlert, kViewAlertLog}}) {
    Show(c.kind);
    EXPECT_EQ(TheBlockSelection().ViewCode, c.view);
  }
}

TEST_F(LogWindowsTest, LogsLoadedWhenTheMainWindowOpens) {
  // A sound error log file, and a cycler log file with a wrong check byte.
  std::vector<LogLine> lines = {{"007 1A    012 Over Temp   ", 12}, {"older", 13}};
  LogRecord record{};
  // kLogStored reports that the lines fitted into one record.
  ASSERT_EQ(EncodeLogRecord(lines, record), kLogStored);
  WriteDriveFile("C:\\DATFILES\\ErrorLog.txt",
                 std::string(reinterpret_cast<const char*>(record.data()), record.size()));
  // Flipping the first byte makes the cycler record fail its check, so nothing is loaded from it.
  record[0] ^= 0xFF;
  WriteDriveFile("C:\\DATFILES\\CycLog.txt",
                 std::string(reinterpret_cast<const char*>(record.data()), record.size()));
  OnGui([] { LoadLogsAtOpen(); });
  EXPECT_EQ(Items(error_, IDC_ERROR_LOG_LIST),
            (std::vector<ui::ListItem>{{"007 1A    012 Over Temp   ", 12}, {"older", 13}}));
  EXPECT_TRUE(Items(cycler_, IDC_CYCLER_LOG_LIST).empty());

  // Stored again, the loaded lines come back as they were, the new one on top.
  Event(error_, 5, 0);
  OnGui([] { StoreChangedLogs(); });
  OnGui([] {
    ResetLogs();
    LoadLogsAtOpen();
  });
  EXPECT_EQ(Items(error_, IDC_ERROR_LOG_LIST),
            (std::vector<ui::ListItem>{{"000 2     000 Run Completed   ", 0},
                                       {"007 1A    012 Over Temp   ", 12},
                                       {"older", 13}}));
}

// Empty when the file is missing or its bytes do not decode as a log record.
std::optional<std::vector<LogLine>> FileLines(const char* drive_path) {
  const std::optional<std::string> bytes = ReadDriveFile(drive_path);
  std::vector<LogLine> lines;
  if (!bytes || !DecodeLogRecord(
                    {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, lines)) {
    return std::nullopt;
  }
  return lines;
}

// The pass with SaveLogs off runs first, while no file has been written yet, so it can check that
// events store nothing. With SaveLogs on, each event's lines are in the file at once and the log
// is no longer marked changed. The alert log never gets a file, and no ".new" file is left behind.
TEST_F(LogWindowsTest, EachEventsLinesAreInTheFileAsSoonAsTheyAreMade) {
  struct Case {
    LogKind kind;
    ui::WindowHandle window;
    std::int64_t event;
    const char* file;
    bool kept;  // the alert log has no file
  };
  const std::vector<Case> cases = {
      {LogKind::kError, error_, -1, "C:\\DATFILES\\ErrorLog.txt", true},
      {LogKind::kError, error_, 12, "C:\\DATFILES\\ErrorLog.txt", true},
      {LogKind::kCycler, cycler_, -5, "C:\\DATFILES\\CycLog.txt", true},
      {LogKind::kAlert, alert_, 13, "C:\\DATFILES\\AlertLog.txt", false},
  };
  for (const int save_logs : {0, 1}) {
    TheSettings().SaveLogs = save_logs;
    for (const Case& c : cases) {
      Event(c.window, 3, c.event);
      const std::optional<std::vector<LogLine>> stored = FileLines(c.file);
      if (save_logs != 0 && c.kept) {
        ASSERT_TRUE(stored) << c.file << " " << c.event;
        EXPECT_EQ(*stored, TheLog(c.kind).Lines()) << c.file << " " << c.event;
        EXPECT_FALSE(TheLog(c.kind).Changed());
      } else {
        EXPECT_FALSE(stored) << save_logs << " " << c.file;
      }
      EXPECT_FALSE(DriveFileExists(std::string(c.file) + ".new"));
    }
  }
}

// An event before loading must leave the earlier file byte for byte as it was. Loading then puts
// the event's line above the earlier lines and stores them all.
TEST_F(LogWindowsTest, AnEventBeforeTheLogsAreLoadedKeepsTheHistory) {
  // What an earlier run left.
  const std::vector<LogLine> earlier = {{"002 1A    012 Over Temp   ", 12}, {"older", 13}};
  LogRecord record{};
  ASSERT_EQ(EncodeLogRecord(earlier, record), kLogStored);
  const std::string file(reinterpret_cast<const char*>(record.data()), record.size());
  WriteDriveFile("C:\\DATFILES\\ErrorLog.txt", file);

  Event(error_, 3, -3);
  EXPECT_EQ(ReadDriveFile("C:\\DATFILES\\ErrorLog.txt"), file);
  OnGui([] { LoadLogsAtOpen(); });
  const std::vector<LogLine> expected = {
      {"007 1A     Program Aborted       ", 90}, earlier[0], earlier[1]};
  EXPECT_EQ(FileLines("C:\\DATFILES\\ErrorLog.txt"), expected);
  EXPECT_EQ(Items(error_, IDC_ERROR_LOG_LIST),
            (std::vector<ui::ListItem>{
                {expected[0].text, 90}, {earlier[0].text, 12}, {earlier[1].text, 13}}));
}

TEST_F(LogWindowsTest, DebugLogKeepsTwentyFiveLinesWhileOpen) {
  EXPECT_FALSE(SendDebugLogLine("before"));
  OnGui([] { OpenDebugLog(); });
  const ui::WindowHandle debug = driver_->WaitForWindow("Debug Log ");
  ASSERT_TRUE(debug);
  EXPECT_TRUE(DebugLogOpen());
  EXPECT_EQ(ModelessWindowHandle(ModelessWindow::kDebugLog), debug);
  for (int i = 1; i <= 30; ++i) {
    EXPECT_TRUE(SendDebugLogLine("line " + std::to_string(i)));
  }
  ASSERT_TRUE(driver_->WaitIdle());
  const std::vector<ui::ListItem> items = Items(debug, IDC_DEBUG_LOG_LIST);
  ASSERT_EQ(items.size(), kDebugLogLinesMax);
  EXPECT_EQ(items.front().text, "line 30");
  EXPECT_EQ(items.back().text, "line 6");

  // Exit destroys the debug log rather than hiding it, so it opens again empty.
  Click(debug, IDC_DEBUG_LOG_EXIT);
  EXPECT_FALSE(System().IsWindow(debug));
  EXPECT_FALSE(DebugLogOpen());
  EXPECT_FALSE(SendDebugLogLine("after"));
  // Opened again, it starts empty.
  OnGui([] { OpenDebugLog(); });
  const ui::WindowHandle again = driver_->WaitForWindow("Debug Log ");
  ASSERT_TRUE(again);
  EXPECT_TRUE(Items(again, IDC_DEBUG_LOG_LIST).empty());
}

// Error replies are cut at ";", "," and ":", and each piece keeps what follows its first "=".
// Empty pieces are dropped, so "A=1=2,,;B" gives "1=2" and "B". Tallies are cut only at ";" and
// ":". A trailing CRLF is dropped, and an empty reply gives no lines.
TEST(EngineLogLinesTest, SplitsTheReply) {
  struct Case {
    const char* reply;
    EngineLogKind kind;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"No error log", EngineLogKind::kErrors, {"No error log"}},
      {"No tallies", EngineLogKind::kTallies, {"No tallies"}},
      {"No error log\r\n", EngineLogKind::kErrors, {"No error log"}},
      {"CODE=26,RUN=1,STEP=1,TIME=14;CODE=12,RUN=1,STEP=1,TIME=0",
       EngineLogKind::kErrors,
       {"26", "1", "1", "14", "12", "1", "1", "0"}},
      {"E:12;9", EngineLogKind::kErrors, {"E", "12", "9"}},
      {"A=1=2,,;B", EngineLogKind::kErrors, {"1=2", "B"}},
      {"Runs 3;Completed 1;Canceled 2;Loops 58;Lid moves 0",
       EngineLogKind::kTallies,
       {"Runs 3", "Completed 1", "Canceled 2", "Loops 58", "Lid moves 0"}},
      // Tallies are not cut at commas, nor their items at "=".
      {"Runs=3,4:x", EngineLogKind::kTallies, {"Runs=3,4", "x"}},
      {"", EngineLogKind::kTallies, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EngineLogLines(c.reply, c.kind), c.lines) << c.reply;
  }
}

// One call to the reader, recorded so the test can check which block and which kind were asked
// for, and in what order.
struct ReaderCall {
  int block;
  EngineLogKind kind;
};
// The reader is called from the dialog on the GUI thread while the test thread reads the calls, so
// both sides take this lock.
std::mutex g_reader_mutex;
std::vector<ReaderCall> g_reader_calls;

// Block 5 answers "No error log" or "No tallies". Other blocks answer the error kind with two
// coded entries and fail the tally kind, and its "garbage" reply must not be shown.
int FakeEngineLog(int block, EngineLogKind kind, std::string& reply) {
  {
    std::lock_guard lock(g_reader_mutex);
    g_reader_calls.push_back({block, kind});
  }
  if (block == 5) {
    reply = kind == EngineLogKind::kErrors ? "No error log" : "No tallies";
    return 0;
  }
  if (kind == EngineLogKind::kErrors) {
    reply = "CODE=26,RUN=1,STEP=1,TIME=14;CODE=12,RUN=1,STEP=1,TIME=0";
    return 0;
  }
  reply = "garbage";
  return kExchangeFailed;  // nothing shown
}

// The dialog lists the present blocks by label, with the block number as item data, and it asks
// nothing until a kind is chosen. Choosing Tally keeps that kind when the block changes.
TEST_F(LogWindowsTest, BlockErrorLogAsksTheChosenBlock) {
  {
    std::lock_guard lock(g_reader_mutex);
    g_reader_calls.clear();
  }
  SetEngineLogReader(FakeEngineLog);
  OnGui([] { RunBlockErrorLog(MainWindow()); }, Wait::kIdle);
  const ui::WindowHandle dialog = driver_->WaitForWindow("Block Error Log");
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(driver_->WaitIdle());
  EXPECT_EQ(Items(dialog, IDC_ENGINE_LOG_BLOCK),
            (std::vector<ui::ListItem>{{" Block 1A", 3}, {" Block 2", 5}}));
  EXPECT_TRUE(Items(dialog, IDC_ENGINE_LOG_LIST).empty());

  Click(dialog, IDC_ENGINE_LOG_ERRORS);
  EXPECT_EQ(System().Check(Control(dialog, IDC_ENGINE_LOG_ERRORS)), 1);
  EXPECT_EQ(System().Check(Control(dialog, IDC_ENGINE_LOG_TALLY)), 0);
  std::vector<std::string> texts;
  for (const ui::ListItem& item : Items(dialog, IDC_ENGINE_LOG_LIST)) {
    texts.push_back(item.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"26", "1", "1", "14", "12", "1", "1", "0"}));

  Click(dialog, IDC_ENGINE_LOG_TALLY);  // the link fails: an empty list
  EXPECT_EQ(System().Check(Control(dialog, IDC_ENGINE_LOG_ERRORS)), 0);
  EXPECT_EQ(System().Check(Control(dialog, IDC_ENGINE_LOG_TALLY)), 1);
  EXPECT_TRUE(Items(dialog, IDC_ENGINE_LOG_LIST).empty());

  ASSERT_TRUE(driver_->Input().SelectItem(Control(dialog, IDC_ENGINE_LOG_BLOCK), 1));
  ASSERT_TRUE(driver_->WaitIdle());
  EXPECT_EQ(Items(dialog, IDC_ENGINE_LOG_LIST), (std::vector<ui::ListItem>{{"No tallies", 0}}));
  {
    std::lock_guard lock(g_reader_mutex);
    // Three calls in all: errors for block 3, tallies for block 3, then tallies for block 5;
    // opening the dialog made none.
    ASSERT_EQ(g_reader_calls.size(), 3U);
    EXPECT_EQ(g_reader_calls[0].block, 3);
    EXPECT_EQ(g_reader_calls[0].kind, EngineLogKind::kErrors);
    EXPECT_EQ(g_reader_calls[1].kind, EngineLogKind::kTallies);
    EXPECT_EQ(g_reader_calls[2].block, 5);
    EXPECT_EQ(g_reader_calls[2].kind, EngineLogKind::kTallies);
  }
  Click(dialog, IDC_ENGINE_LOG_EXIT);
  EXPECT_FALSE(System().IsWindow(dialog));
}

}  // namespace
}  // namespace calvex
