// The main status window driven as a user would, on a GUI thread under the
// test clock, against the recorder that stands in for the link: the display
// of the selected block tick by tick, the hold after Stop, the menu states,
// Exit, the housekeeping of the 61st tick, the restart after a link
// time-out, and the bay dialogs.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frontend/library/ProgramLibrary.h"
#include "frontend/link/Discovery.h"
#include "frontend/link/WireRecorder.h"
#include "frontend/logs/AliveStamp.h"
#include "frontend/logs/DiagnosticsFile.h"
#include "frontend/logs/EventLog.h"
#include "frontend/logs/LogFile.h"
#include "frontend/logs/TimeStamp.h"
#include "frontend/programs/BasicLayout.h"
#include "frontend/programs/BasicMode.h"
#include "frontend/shell/Configuration.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/DialogTest.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockFile.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/GraphStore.h"
#include "frontend/state/PollState.h"
#include "frontend/status/GraphWindow.h"
#include "frontend/status/MainStatusAutoRun.h"
#include "frontend/status/MainStatusServices.h"
#include "frontend/status/MainStatusText.h"
#include "frontend/status/MainStatusWindow.h"
#include "frontend/status/ProgramEditor.h"
#include "frontend/status/StatusPoll.h"
#include "frontend/status/StatusReset.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

constexpr ui::MessageId kRunOnGui = ui::msg::kFirstUserMessage + 300;
// Posted: the exit waits on the test clock, which a send would hold still.
constexpr ui::MessageId kTerminateOnGui = ui::msg::kFirstUserMessage + 301;
constexpr std::int32_t kCommandTimeout = 1714;

// Runs a function on the GUI thread (the block table belongs to it).
std::int64_t RunnerProc(const ui::Message& m) {
  if (m.id == kRunOnGui) {
    (*reinterpret_cast<std::function<void()>*>(m.lparam))();
    return 0;
  }
  if (m.id == kTerminateOnGui) {
    ExitMainStatusToTerminate();
    return 0;
  }
  return ui::System().DefaultProc(m);
}

// Blocks 1 and 2 on bays 1 and 2 (labels "1-96" and "2-96"), free; a
// desktop PC, so the window is "MAINWIN1", captioned "Status".
class MainStatusWindowTest : public testing::FreshStateTest<ResetStatusFloor> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    Settings& settings = TheSettings();
    settings.FlashDelay = {0, 0, 0};
    settings.UsingDeskTopPC = 1;
    settings.NoAboutStartUp = 1;
    settings.SaveLogs = 0;
    settings.BlockFitted[1] = 1;
    settings.BlockFitted[2] = 1;
    ChooseFolders(settings);
    std::filesystem::create_directories(HostOf(DataFolder()));
    std::filesystem::create_directories(HostOf(ProgramRootFolder()));
    for (int n = 1; n <= 2; ++n) {
      BlockInfo& info = Block(n);
      info.Present = 1;
      info.Unit = static_cast<std::uint8_t>(n);
      info.LidPresent = 1;
      CopyToField(info.Label, std::to_string(n) + "-96");
      CopyToField(info.UserName, "ANNA");
    }
    TheDiscoveryState().BlocksFound = 2;
    wire_.Reply("BSR?\n", {"0"});
  }
  // The GUI thread ends before anything else of the test goes.
  void TearDown() override { driver_.reset(); }

  // Opens the main status window over a frame on the GUI thread, and waits
  // until the window of that caption is shown.
  void Open(const char* shown = "Status") {
    driver_->Start([this] {
      const ui::WindowHandle frame = OpenTestMainWindow("Frame");
      ui::WindowSystem& ws = ui::System();
      ws.RegisterClass("MAINSTATUSTESTRUN", &RunnerProc);
      ui::WindowParams params;
      params.class_name = "MAINSTATUSTESTRUN";
      params.caption = "runner";
      runner_ = ws.CreateWindow(params);
      RunMainStatusWindow(frame);
      closed_ = true;
      // The thread stays, as the frame's would, until the driver ends it.
      ws.RunMessageLoop();
    });
    ASSERT_TRUE(Pump([this, shown] {
      window_ = driver_->System().FindWindow("", shown);
      return window_ && driver_->System().IsVisible(window_);
    }));
    ASSERT_TRUE(Settle());
  }
  // Lets the GUI thread's clock waits (the pauses of the link) run out until
  // it waits for its next message.
  bool Settle() {
    for (int round = 0; round < 10000; ++round) {
      if (closed_) {
        return true;
      }
      if (!driver_->WaitSettled()) {
        return closed_;  // a thread that has ended never settles
      }
      if (driver_->System().WaitUntilThreadIdle(driver_->GuiThreadId(),
                                                std::chrono::milliseconds(0))) {
        return true;
      }
      driver_->Clock().AdvanceToNextDeadline();
    }
    return false;
  }
  ui::WindowHandle WaitForDialog(const char* caption) {
    ui::WindowHandle dialog;
    EXPECT_TRUE(Pump([&] {
      dialog = driver_->System().FindWindow("", caption);
      return dialog && driver_->System().IsVisible(dialog);
    })) << caption;
    EXPECT_TRUE(Settle());
    return dialog;
  }
  void ClickIn(ui::WindowHandle dialog, std::int32_t id) {
    ASSERT_TRUE(driver_->Input().Click(driver_->ControlOf(dialog, id))) << id;
    ASSERT_TRUE(Settle());
  }
  void OnGui(std::function<void()> work) {
    driver_->System().Send(runner_, kRunOnGui, 0, reinterpret_cast<std::int64_t>(&work));
  }
  void Tick(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
      ASSERT_TRUE(driver_->Advance(kMainStatusPeriodMs));
      ASSERT_TRUE(Settle());
    }
  }
  // The block's status as the poll would leave it.
  void SetStatus(int block, int bits, const char* time_left = "600", const char* cycle = "1") {
    OnGui([=] {
      StatusText& text = StatusTexts(block);
      CopyToField(text.StatusRegisterText, std::to_string(bits));
      CopyToField(text.TimeLeftText, time_left);
      CopyToField(text.CycleText, cycle);
      CopyToField(text.TotalCyclesText, "30");
      CopyToField(text.BlockTempText, "95.03");
      CopyToField(text.LidTempText, "104.96");
    });
  }
  void Run(int block, const char* program) {
    OnGui([=] {
      CopyToField(Block(block).ProgramName, program);
      Block(block).ProgramRun = 1;
    });
  }
  // Lets the command debounce that starts with the window run out (four
  // ticks of the window's timer).
  void PassCommandDebounce() { Tick(4); }
  ui::WindowHandle Control(std::int32_t id) const { return driver_->ControlOf(window_, id); }
  std::string Text(std::int32_t id) const { return driver_->System().Caption(Control(id)); }
  bool Enabled(std::int32_t id) const { return driver_->System().IsEnabled(Control(id)); }
  std::optional<ui::MenuItem> MenuItem(std::int32_t id) const {
    return driver_->System().MenuItemState(window_, id);
  }
  ui::Colour StatusColour() const {
    for (const ui::WindowSnapshot& w : driver_->Observe().Take().windows) {
      if (w.handle == Control(IDC_MAINWIN_STATUS_LINE)) {
        return w.text_colour.value_or(ui::Colour{1, 2, 3});
      }
    }
    return ui::Colour{1, 2, 3};
  }
  void Click(std::int32_t id) {
    ASSERT_TRUE(driver_->Input().Click(Control(id))) << id;
    ASSERT_TRUE(Settle());
  }
  void Choose(std::int32_t item) {
    ASSERT_TRUE(driver_->Input().ChooseMenuItem(window_, item)) << item;
    ASSERT_TRUE(Settle());
  }
  void Post(std::int32_t command) {
    driver_->System().Post(window_, ui::msg::kCommand, ui::MakeCommand(command), 0);
  }
  // Lets the GUI thread's clock waits run out until done() holds.
  bool Pump(const std::function<bool()>& done) { return testing::RunClockUntil(*driver_, done); }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const ShownMessage& shown : capture_.Messages()) {
      texts.push_back(shown.text);
    }
    return texts;
  }

  platform::paths::ScopedTempDrive drive_{"mainstatus"};
  std::unique_ptr<ui::TestDriver> driver_ = std::make_unique<ui::TestDriver>();
  ScopedMessageCapture capture_;
  testing::WireRecorder wire_;
  ui::WindowHandle runner_;
  ui::WindowHandle window_;
  std::atomic<bool> closed_{false};
};

TEST_F(MainStatusWindowTest, OpensOnTheRememberedBlockWithTheMenu) {
  Open();
  ui::WindowSystem& ws = driver_->System();
  const ui::WindowHandle selector = Control(IDC_MAINWIN_BLOCK);
  ASSERT_EQ(ws.ItemCount(selector), 2);
  EXPECT_EQ(ws.ItemText(selector, 1), " Block 2-96");
  EXPECT_EQ(ws.ItemData(selector, 1), 2);
  EXPECT_EQ(ws.SelectedIndex(selector), 0);
  EXPECT_TRUE(ThePollState().PollingEnabled);
  // Blocks present take their labels; absent blocks read "---", disabled.
  EXPECT_EQ(MenuItem(IDM_STOP_BLOCK2)->text, "2-96");
  EXPECT_EQ(MenuItem(IDM_PAUSE_BLOCK1)->text, "1-96");
  EXPECT_EQ(MenuItem(IDM_STOP_BLOCK3)->text, "---");
  EXPECT_FALSE(MenuItem(IDM_STOP_BLOCK3)->enabled);
  // Service entries wait for the service menus; on a desktop PC the block
  // log is closed and the communications configuration open.
  EXPECT_FALSE(MenuItem(IDM_CLEAR_LOGS)->enabled);
  EXPECT_FALSE(MenuItem(IDM_BLOCK_LOG)->enabled);
  EXPECT_TRUE(MenuItem(IDM_COMM_CONFIGURATION)->enabled);
  EXPECT_FALSE(MenuItem(IDM_GRAPH)->enabled);
  EXPECT_EQ(Text(IDC_MAINWIN_STATUS_LINE), " Block is Inactive");
  EXPECT_EQ(Text(IDC_MAINWIN_USER), "ANNA");
}

TEST_F(MainStatusWindowTest, ActiveBlockShowsItsRunTickByTick) {
  Open();
  Run(1, "PCR30.PRG");
  SetStatus(1, 64, "0", "1");
  Tick();
  EXPECT_EQ(Text(IDC_MAINWIN_STATUS_LINE), " PCR30 - Active");
  EXPECT_EQ(StatusColour(), kStatusGreen);
  EXPECT_EQ(Text(IDC_MAINWIN_REMAINING), " Forever");
  EXPECT_EQ(Text(IDC_MAINWIN_CYCLE), "1");
  EXPECT_EQ(Text(IDC_MAINWIN_BLOCK_TEMP),
            "95.0 \xB0"
            "C");
  EXPECT_EQ(Text(IDC_MAINWIN_LID_TEMP),
            "104.9 \xB0"
            "C");
  EXPECT_TRUE(Enabled(IDC_MAINWIN_STOP));
  EXPECT_TRUE(Enabled(IDC_MAINWIN_SKIP));
  EXPECT_TRUE(MenuItem(IDM_STOP_ALL)->enabled);
  EXPECT_TRUE(MenuItem(IDM_STOP_BLOCK1)->enabled);
  EXPECT_FALSE(MenuItem(IDM_STOP_BLOCK2)->enabled);

  SetStatus(1, 64, "3725", "2");
  Tick();
  EXPECT_EQ(Text(IDC_MAINWIN_REMAINING), "01:02:05");
  EXPECT_EQ(Text(IDC_MAINWIN_CYCLE), "2 of 30");

  SetStatus(1, 66, "3725", "2");
  Tick();
  EXPECT_EQ(Text(IDC_MAINWIN_STATUS_LINE), " PCR30 - Paused");
  EXPECT_EQ(Text(IDC_MAINWIN_PAUSE), "Resume");
  EXPECT_TRUE(Enabled(IDC_MAINWIN_PAUSE));
  EXPECT_FALSE(Enabled(IDC_MAINWIN_SKIP));
  EXPECT_FALSE(MenuItem(IDM_SKIP)->enabled);
  EXPECT_TRUE(MenuItem(IDM_PAUSE_BLOCK1)->checked);

  SetStatus(1, 0);
  OnGui([] { Block(1).EndState = kEndWithErrors; });
  Tick();
  EXPECT_EQ(Text(IDC_MAINWIN_STATUS_LINE), "Completed- With Errors");
  EXPECT_EQ(StatusColour(), kStatusRed);
  EXPECT_EQ(Text(IDC_MAINWIN_REMAINING), "00:00:00");
  EXPECT_FALSE(Enabled(IDC_MAINWIN_STOP));
  EXPECT_EQ(Text(IDC_MAINWIN_PAUSE), "Pause");
  EXPECT_FALSE(MenuItem(IDM_STOP_ALL)->enabled);
  EXPECT_FALSE(MenuItem(IDM_PAUSE_BLOCK1)->checked);
}

TEST_F(MainStatusWindowTest, AfterStopTheStatusLineWaitsThreeTicks) {
  Open();
  Run(1, "PCR30.PRG");
  SetStatus(1, 64);
  Tick();
  ASSERT_EQ(Text(IDC_MAINWIN_STATUS_LINE), " PCR30 - Active");
  // A press as the window opens is not taken as a command: the debounce
  // starts with the window.
  Click(IDC_MAINWIN_STOP);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Enabled(IDC_MAINWIN_STOP));
  PassCommandDebounce();
  Click(IDC_MAINWIN_STOP);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Are you sure you want to STOP this Program?"});
  EXPECT_EQ(wire_.Texts().back(), "BSR?\n");
  EXPECT_FALSE(Enabled(IDC_MAINWIN_STOP));
  EXPECT_FALSE(Enabled(IDC_MAINWIN_PAUSE));
  EXPECT_FALSE(Enabled(IDC_MAINWIN_SKIP));
  // The poll sees the run gone at once; the display holds for three ticks.
  SetStatus(1, 0);
  for (int tick = 1; tick <= 3; ++tick) {
    Tick();
    EXPECT_EQ(Text(IDC_MAINWIN_STATUS_LINE), " PCR30 - Active") << tick;
  }
  Tick();
  EXPECT_EQ(Text(IDC_MAINWIN_STATUS_LINE), "Program Canceled");
  EXPECT_EQ(StatusColour(), kStatusBlue);
}

TEST_F(MainStatusWindowTest, StopAllNeedsABlockThatCanBeStopped) {
  struct Case {
    const char* what;
    int present;  // blocks 1 to present are present
    int bits;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {"no block present", 0, 64, false},
      {"idle blocks", 2, 0, false},
      {"a running block", 2, 64, true},
      {"a faulted block", 2, 128, true},
  };
  for (const Case& c : cases) {
    driver_.reset();
    driver_ = std::make_unique<ui::TestDriver>();
    ResetMainStatus();
    closed_ = false;
    for (int n = 1; n <= 2; ++n) {
      Block(n).Present = n <= c.present ? 1 : 0;
      CopyToField(StatusTexts(n).StatusRegisterText, std::to_string(c.bits));
    }
    Open();
    Tick();
    EXPECT_EQ(MenuItem(IDM_STOP_ALL)->enabled, c.enabled) << c.what;
    OnGui([] {
      Block(1).Present = 0;
      Block(2).Present = 0;
    });
    Post(kCommandTimeout);  // closes without asking: nothing is at work now
    ASSERT_TRUE(Pump([this] { return closed_.load(); })) << c.what;
  }
}

TEST_F(MainStatusWindowTest, ExitAsksWhileBlocksAreActive) {
  TheSettings().ServiceMenus = 1;
  Open();
  Run(1, "PCR30.PRG");
  SetStatus(1, 64);
  Tick();
  capture_.Answer(ui::id::kNo);
  Choose(IDM_SERVICE_EXIT);
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"There are still Active Blocks! Do you still want to exit?"});
  EXPECT_TRUE(driver_->System().IsWindow(window_));
  EXPECT_TRUE(ThePollState().PollingEnabled);
  EXPECT_FALSE(QuitFlag());
  // Still refreshing.
  SetStatus(1, 64, "60");
  Tick();
  EXPECT_EQ(Text(IDC_MAINWIN_REMAINING), "00:01:00");

  capture_.Clear();
  capture_.Answer(ui::id::kYes);
  ASSERT_TRUE(driver_->Input().PressKey(Control(IDC_MAINWIN_RUN), ui::key::kEscape));
  ASSERT_TRUE(Pump([this] { return closed_.load(); }));
  EXPECT_EQ(Messages().size(), 1U);
  EXPECT_FALSE(ThePollState().PollingEnabled);
  // With the service menus on, the engineer stays on the frame's menu: the
  // program does not end.
  EXPECT_FALSE(QuitFlag());
  EXPECT_FALSE(MainStatusWindow());
}

TEST_F(MainStatusWindowTest, ExitWithoutServiceMenusEndsTheProgram) {
  TheSettings().ServiceMenus = 0;
  Open();
  ASSERT_TRUE(driver_->Input().PressKey(Control(IDC_MAINWIN_RUN), ui::key::kEscape));
  ASSERT_TRUE(Pump([this] { return closed_.load(); }));
  EXPECT_TRUE(Messages().empty());  // nothing at work: nothing to ask
  EXPECT_FALSE(ThePollState().PollingEnabled);
  EXPECT_TRUE(QuitFlag());
  EXPECT_FALSE(MainStatusWindow());
}

TEST_F(MainStatusWindowTest, HousekeepingOnTheSixtyFirstTick) {
  TheSettings().SaveLogs = 1;
  Open();
  OnGui([] { TheLog(LogKind::kError).Add("   Program Aborted", 3); });
  const std::string stamp = HostOf(DataFolder() + "\\TimDat.txt");
  const std::string error_log = HostOf(LogFilePath(LogKind::kError));
  Tick(60);
  EXPECT_FALSE(std::filesystem::exists(stamp));
  EXPECT_FALSE(std::filesystem::exists(error_log));
  Tick();
  EXPECT_TRUE(std::filesystem::exists(stamp));
  EXPECT_TRUE(std::filesystem::exists(error_log));
  // And again 61 ticks later, not before.
  std::filesystem::remove(stamp);
  Tick(60);
  EXPECT_FALSE(std::filesystem::exists(stamp));
  Tick();
  EXPECT_TRUE(std::filesystem::exists(stamp));
}

// An About box that nobody closes, as on an instrument without a screen.
void ShowUnansweredAbout(ui::WindowHandle owner) {
  RunNamedDialog(owner, "ABOUTBOX", {1, kNoNavigation}, [](const ui::Message&) { return false; });
}

std::string LogFileBytes(const std::vector<LogLine>& lines) {
  LogRecord record{};
  EXPECT_EQ(EncodeLogRecord(lines, record), kLogStored);
  return {reinterpret_cast<const char*>(record.data()), record.size()};
}

TEST_F(MainStatusWindowTest, FilesAreReadBeforeTheAboutBox) {
  Settings& settings = TheSettings();
  settings.SaveLogs = 1;
  settings.SaveDiagnostics = 1;
  settings.NoAboutStartUp = 0;
  TheMainStatusServices().ShowAbout = ShowUnansweredAbout;
  // What earlier runs left.
  const std::vector<LogLine> earlier = {{"003  Sat Dec 05 2026  09:14:02 AM", 12},
                                        {"003 1-96  012 Over Temp   ", 12}};
  const std::string error_log = LogFilePath(LogKind::kError);
  WriteDriveFile(error_log, LogFileBytes(earlier));
  Block(1).ErrorCount = 7;
  ASSERT_EQ(SaveDiagnostics(1), 0);
  Block(1).ErrorCount = 0;

  Open("About");
  EXPECT_EQ(TheLog(LogKind::kError).Lines(), earlier);
  EXPECT_EQ(Block(1).ErrorCount, 7U);
  // The housekeeping behind the box stores the new line over the history.
  OnGui([] { TheLog(LogKind::kError).Add("004 1-96   Program Aborted       ", 90); });
  Tick(kHousekeepingTicks);
  EXPECT_EQ(ReadDriveFile(error_log),
            LogFileBytes({{"004 1-96   Program Aborted       ", 90}, earlier[0], earlier[1]}));
}

TEST_F(MainStatusWindowTest, TerminationExitsWithoutAskingAndStoresTheFiles) {
  TheSettings().SaveLogs = 1;
  TheSettings().SaveDiagnostics = 1;
  Open();
  Run(1, "PCR30.PRG");
  SetStatus(1, 64);
  Tick();
  OnGui([] { TheLog(LogKind::kError).Add("004 1-96   Program Aborted       ", 90); });
  driver_->System().Post(runner_, kTerminateOnGui);
  ASSERT_TRUE(Pump([this] { return closed_.load(); }));
  EXPECT_TRUE(Messages().empty());  // no question about the active block
  EXPECT_TRUE(QuitFlag());
  EXPECT_FALSE(ThePollState().PollingEnabled);
  EXPECT_FALSE(MainStatusWindow());
  EXPECT_EQ(ReadDriveFile(LogFilePath(LogKind::kError)),
            LogFileBytes({{"004 1-96   Program Aborted       ", 90}}));
  for (const int block : {1, 2}) {
    EXPECT_TRUE(DriveFileExists(DiagnosticsFilePath(DataFolder(), block))) << block;
  }
  // With the window gone there is nothing to exit.
  bool exited = true;
  OnGui([&exited] { exited = ExitMainStatusToTerminate(); });
  EXPECT_FALSE(exited);
}

// After a lost link the window closes without asking and the restart goes
// through the launcher; where there is none to start (debug paths, or no
// launcher installed) the program is to start itself again rather than end
// and leave the other bays unwatched.
struct TimeoutExitCase {
  const char* what;
  bool launcher_installed;
  int use_debug_paths;
  bool launched;
  bool restart_self;
};

class MainStatusTimeoutExitTest : public MainStatusWindowTest,
                                  public ::testing::WithParamInterface<TimeoutExitCase> {};

TEST_P(MainStatusTimeoutExitTest, ClosesWithoutAskingAndRestartsOneWayOrTheOther) {
  const TimeoutExitCase& c = GetParam();
  TheSettings().UseDebugPaths = c.use_debug_paths;
  // A launcher that leaves a mark.
  const std::string launcher = HostOf(kLauncherPath);
  const std::string mark = drive_.Root() + "/launched";
  if (c.launcher_installed) {
    std::filesystem::create_directories(std::filesystem::path(launcher).parent_path());
    {
      std::ofstream script(launcher);
      script << "#!/bin/sh\ntouch '" << mark << "'\n";
    }
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
  }
  Open();
  Run(1, "PCR30.PRG");
  SetStatus(1, 64);
  Tick();
  OnGui([] { ThePollState().LinkTimeout = 1; });
  Post(kCommandTimeout);
  ASSERT_TRUE(Pump([this] { return closed_.load(); }));
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(RestartSelfRequested(), c.restart_self);
  if (c.launched) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(mark) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  EXPECT_EQ(std::filesystem::exists(mark), c.launched);
}

INSTANTIATE_TEST_SUITE_P(
    LinkTimeOut, MainStatusTimeoutExitTest,
    ::testing::Values(TimeoutExitCase{"Launcher", true, 0, true, false},
                      TimeoutExitCase{"NoLauncher", false, 0, false, true},
                      TimeoutExitCase{"DebugPaths", true, 1, false, true}),
    [](const ::testing::TestParamInfo<TimeoutExitCase>& param) { return param.param.what; });

// An exit that is no lost link never restarts.
TEST_F(MainStatusWindowTest, TerminationNeverRestarts) {
  Open();
  OnGui([] { ThePollState().LinkTimeout = 1; });
  driver_->System().Post(runner_, kTerminateOnGui);
  ASSERT_TRUE(Pump([this] { return closed_.load(); }));
  EXPECT_FALSE(RestartSelfRequested());
}

TEST_F(MainStatusWindowTest, StatusAllBlocksShowsEveryPresentBlock) {
  Open();
  Run(2, "PCR30.PRG");
  SetStatus(2, 64, "60");
  Choose(IDM_STATUS_ALL);
  const ui::WindowHandle all = driver_->WaitForWindow("Status All Blocks");
  ASSERT_TRUE(all);
  ASSERT_TRUE(Settle());
  auto texts = [&] {
    std::vector<std::string> found;
    const ui::SharedDisplayList list =
        driver_->System().DisplayListOf(driver_->ControlOf(all, IDC_STATUSALL_AREA));
    for (const ui::DrawCommand& command : *list) {
      if (command.kind == ui::DrawKind::kText) {
        found.push_back(command.text);
      }
    }
    return found;
  };
  std::vector<std::string> shown = texts();
  for (const char* text : {"1-96", "2-96", "Active  ", "PCR30", "00:01:00", "Inactive"}) {
    EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << text;
  }
  EXPECT_EQ(TheBlockSelection().ViewCode, kViewStatusAll);
  // The rows follow the blocks every 2 seconds.
  SetStatus(2, 64, "30");
  ASSERT_TRUE(driver_->Advance(2000));
  shown = texts();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "00:00:30"), shown.end());
  ASSERT_TRUE(driver_->Input().Click(driver_->ControlOf(all, IDC_STATUSALL_EXIT)));
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(driver_->System().IsWindow(all));
  EXPECT_EQ(TheBlockSelection().ViewCode, kViewMain);
}

TEST_F(MainStatusWindowTest, CommConfigurationIsRefusedWhileBlocksRun) {
  Open();
  SetStatus(2, 64);
  Choose(IDM_COMM_CONFIGURATION);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Entering Communications Config is not "
                                                 "allowed when blocks are active!!!!"});
}

TEST_F(MainStatusWindowTest, BayConfigWithoutChangeAsksAndCloses) {
  Open();
  Choose(IDM_BAY_CONFIG);
  const ui::WindowHandle dialog = driver_->WaitForWindow("Bay Configuration");
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(Settle());
  ui::WindowSystem& ws = driver_->System();
  EXPECT_EQ(ws.Check(driver_->ControlOf(dialog, IDC_BLOCK_CONFIG_BAY1)), ui::kChecked);
  EXPECT_EQ(ws.Check(driver_->ControlOf(dialog, IDC_BLOCK_CONFIG_BAY3)), ui::kUnchecked);
  EXPECT_FALSE(ws.IsVisible(driver_->ControlOf(dialog, IDC_BLOCK_CONFIG_BAY5)));
  capture_.Answer(ui::id::kYes);
  ASSERT_TRUE(driver_->Input().Click(driver_->ControlOf(dialog, ui::id::kOk)));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Messages(), std::vector<std::string>{"No Changes in Configuration Detected! Exit?"});
  EXPECT_FALSE(ws.IsWindow(dialog));
  EXPECT_FALSE(ThePollState().ReconfigRequest);
  EXPECT_TRUE(ws.IsWindow(window_));
}

TEST_F(MainStatusWindowTest, BayConfigChangeRewritesTheBayAndCloses) {
  const std::string config = "C:\\calvex.ini";
  WriteDriveFile(config, "Block 1 1\nBlock 2 1\nBlock 3 0\n");
  SetConfigFilePath(config);
  // Block 1 runs: its bay cannot be changed.
  CopyToField(StatusTexts(1).StatusRegisterText, "64");
  Open();
  Choose(IDM_BAY_CONFIG);
  const ui::WindowHandle dialog = driver_->WaitForWindow("Bay Configuration");
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(Settle());
  ui::WindowSystem& ws = driver_->System();
  EXPECT_FALSE(ws.IsEnabled(driver_->ControlOf(dialog, IDC_BLOCK_CONFIG_BAY1)));
  ASSERT_TRUE(driver_->Input().Click(driver_->ControlOf(dialog, IDC_BLOCK_CONFIG_CLEAR)));
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(driver_->Input().Click(driver_->ControlOf(dialog, IDC_BLOCK_CONFIG_BAY3)));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(ws.Check(driver_->ControlOf(dialog, IDC_BLOCK_CONFIG_BAY1)), ui::kChecked);
  ASSERT_TRUE(driver_->Input().Click(driver_->ControlOf(dialog, ui::id::kOk)));
  ASSERT_TRUE(Pump([this] { return closed_.load(); }));
  EXPECT_TRUE(ThePollState().ReconfigRequest);
  EXPECT_EQ(ReadDriveFile(config).value_or(""), "Block 1 1\nBlock 2 0\nBlock 3 1\n");
  EXPECT_EQ(TheSettings().BlockFitted[1], 1);
  EXPECT_EQ(TheSettings().BlockFitted[2], 0);
  EXPECT_EQ(TheSettings().BlockFitted[3], 1);
  // The window closed for the frame to open it again: the loop goes on.
  EXPECT_FALSE(QuitFlag());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(MainStatusWindowTest, BayIdentificationFlashesTheChosenEngine) {
  // Bays 1 and 3: the second box stands for bay 3.
  Block(2).Unit = 3;
  CopyToField(Block(2).Label, "3-96");
  TheSettings().BlockFitted[2] = 0;
  TheSettings().BlockFitted[3] = 1;
  Open();
  Choose(IDM_BAY_IDENTIFICATION);
  const ui::WindowHandle dialog = driver_->WaitForWindow("Bay Identification");
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(Settle());
  ui::WindowSystem& ws = driver_->System();
  auto control = [&](std::int32_t id) { return driver_->ControlOf(dialog, id); };
  EXPECT_EQ(ws.Caption(control(IDC_BAY_ID_BAY2)), "Bay 3");
  EXPECT_TRUE(ws.IsEnabled(control(IDC_BAY_ID_BAY2)));
  EXPECT_FALSE(ws.IsEnabled(control(IDC_BAY_ID_BAY3)));
  EXPECT_EQ(ws.Caption(control(IDC_BAY_ID_BAY_NUMBER)), "5");

  ASSERT_TRUE(driver_->Input().Click(control(IDC_BAY_ID_FLASH_LED)));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Messages(), std::vector<std::string>{"No Bay Selected!!"});

  // Choosing one box unchecks the other.
  ASSERT_TRUE(driver_->Input().Click(control(IDC_BAY_ID_BAY1)));
  ASSERT_TRUE(driver_->Input().Click(control(IDC_BAY_ID_BAY2)));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(ws.Check(control(IDC_BAY_ID_BAY1)), ui::kUnchecked);
  EXPECT_EQ(ws.Check(control(IDC_BAY_ID_BAY2)), ui::kChecked);

  capture_.Clear();
  ws.SetDialogItemText(dialog, IDC_BAY_ID_BAY_NUMBER, "31");
  ASSERT_TRUE(driver_->Input().Click(control(IDC_BAY_ID_FLASH_LED)));
  ASSERT_TRUE(Settle());
  ASSERT_EQ(Messages().size(), 1U);
  EXPECT_NE(Messages()[0].find("Number of Times"), std::string::npos) << Messages()[0];

  capture_.Clear();
  wire_.Clear();
  ws.SetDialogItemText(dialog, IDC_BAY_ID_BAY_NUMBER, "3");
  ASSERT_TRUE(driver_->Input().Click(control(IDC_BAY_ID_FLASH_LED)));
  ASSERT_TRUE(Pump([this] {
    const std::vector<std::string> sent = wire_.Texts();
    return !sent.empty() && sent.back().rfind("BLOCKID", 0) == 0;
  }));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Messages().empty()) << Messages()[0];
  // The engine of bay 3 is addressed, not unit 2.
  EXPECT_EQ(wire_.Texts(), (std::vector<std::string>{"UNIT3\r", "BLOCKID 3\n"}));
}

std::atomic<int> g_samples{0};
std::atomic<int> g_remote_entered{0};
std::atomic<int> g_graphs_opened{0};

class MainStatusServicesTest : public MainStatusWindowTest {
 protected:
  void SetUp() override {
    MainStatusWindowTest::SetUp();
    g_samples = 0;
    g_remote_entered = 0;
    g_graphs_opened = 0;
    MainStatusServices& services = TheMainStatusServices();
    services.TakeGraphSample = [] { ++g_samples; };
    services.EnterRemote = [](ui::WindowHandle) { ++g_remote_entered; };
    services.OpenGraph = [](ui::WindowHandle) { ++g_graphs_opened; };
  }
};

TEST_F(MainStatusServicesTest, GraphSamplesEverySecondTickWhileGraphsAreOn) {
  struct Case {
    int graph;
    int ticks;
    int samples;
  };
  for (const Case& c : {Case{1, 4, 2}, Case{1, 5, 2}, Case{0, 4, 0}}) {
    driver_.reset();
    driver_ = std::make_unique<ui::TestDriver>();
    ResetMainStatus();
    g_samples = 0;
    TheSettings().Graph = c.graph;
    Open();
    Tick(c.ticks);
    EXPECT_EQ(g_samples, c.samples) << c.graph << " " << c.ticks;
  }
}

std::tm AtTwentyPastTwo() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 13;
  t.tm_wday = 0;
  t.tm_hour = 14;
  t.tm_min = 20;
  t.tm_sec = 5;
  return t;
}

// A start-up that found runs going on is reported once, on the window's
// first tick: the warning with the last alive time and the time now when
// the logs are saved, the short warning when they are not or the stamp
// cannot be read, the remote window instead of a warning when it was in
// front; and the error log's line for block 1 in every case.
TEST_F(MainStatusServicesTest, PowerFailureIsReportedOnceWithWhatIsKnown) {
  const std::string full =
      "Warning!!! A power failure has occurred!!! \n\nFailed at  11:02:03 AM Sat Dec 12 "
      "2026\n\nRestored at  02:20:05 PM Sun Dec 13 2026";
  const std::string short_text = "Warning!!! A power failure has occurred";
  struct Case {
    int save_logs;
    bool stamp;
    int view;
    const char* message;  // nullptr: none
    int remote;
  };
  for (const Case& c :
       {Case{1, true, kViewMain, full.c_str(), 0}, Case{1, false, kViewMain, short_text.c_str(), 0},
        Case{0, true, kViewMain, short_text.c_str(), 0}, Case{1, true, kViewRemote, nullptr, 1}}) {
    SCOPED_TRACE(std::to_string(c.save_logs) + " " + std::to_string(c.stamp) + " " +
                 std::to_string(c.view));
    driver_.reset();
    driver_ = std::make_unique<ui::TestDriver>();
    ResetMainStatus();
    ResetLogs();
    capture_.Clear();
    g_remote_entered = 0;
    std::filesystem::remove(HostOf(DataFolder() + kAliveStampName));
    if (c.stamp) {
      SetLocalTimeSource([] {
        std::tm t = AtTwentyPastTwo();
        t.tm_mday = 12;
        t.tm_wday = 6;
        t.tm_hour = 11;
        t.tm_min = 2;
        t.tm_sec = 3;
        return t;
      });
      ASSERT_EQ(WriteAliveStamp(), 0);
    }
    SetLocalTimeSource(AtTwentyPastTwo);
    TheBlockSelection() = {2, c.view};
    ASSERT_EQ(SaveBlockFile(0), 0);
    TheBlockSelection() = {2, kViewMain};
    TheSettings().SaveLogs = c.save_logs;
    TheDiscoveryState().PowerFailure = true;
    Open();
    Tick(3);
    EXPECT_FALSE(TheDiscoveryState().PowerFailure);
    EXPECT_EQ(TheBlockSelection().SelectedBlock, 1);
    EXPECT_EQ(Messages(), c.message != nullptr ? std::vector<std::string>{c.message}
                                               : std::vector<std::string>{});
    EXPECT_EQ(g_remote_entered, c.remote);
    int lines = 0;
    for (const LogLine& line : TheLog(LogKind::kError).Lines()) {
      lines += line.text == "   Power Failure Occurred" && line.code == 92 ? 1 : 0;
    }
    EXPECT_EQ(lines, 1);
  }
  SetLocalTimeSource(nullptr);
}

TEST_F(MainStatusServicesTest, RestartAfterTimeOutSaysWhyAndReopensTheViewInFront) {
  struct Case {
    int view;
    int graphs;
    const char* window;
  };
  for (const Case& c : {Case{kViewGraph, 1, nullptr}, Case{kViewStatusAll, 0, "Status All Blocks"},
                        Case{kViewMain, 0, nullptr}}) {
    driver_.reset();
    driver_ = std::make_unique<ui::TestDriver>();
    ResetMainStatus();
    g_graphs_opened = 0;
    TheBlockSelection().ViewCode = c.view;
    ASSERT_EQ(SaveBlockFile(0), 0);
    TheBlockSelection().ViewCode = kViewMain;
    TheDiscoveryState().RestartAfterTimeout = true;
    capture_.Clear();
    Open();
    Tick();
    EXPECT_EQ(g_graphs_opened, c.graphs) << c.view;
    EXPECT_FALSE(TheDiscoveryState().RestartAfterTimeout);
    // The user learns why the program started again, once.
    EXPECT_EQ(Messages(), std::vector<std::string>{kRestartedAfterTimeoutText}) << c.view;
    if (c.window != nullptr) {
      const ui::WindowHandle shown = driver_->System().FindWindow("", c.window);
      EXPECT_TRUE(shown && driver_->System().IsVisible(shown)) << c.view;
      ASSERT_TRUE(driver_->Input().Click(driver_->ControlOf(shown, IDC_STATUSALL_EXIT)));
      ASSERT_TRUE(Settle());
    }
  }
}

TEST_F(MainStatusWindowTest, ChoosingABlockLoadsItsListingWhichFollowsTheStep) {
  WriteDriveFile(ProgramRootFolder() + "\\PCR30.PRG",
                 "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 120;\r\nTEMP 55.0, 30;\r\n"
                 "TEMP 72.0, 45;\r\nEND\r\n");
  const std::string folder = ProgramRootFolder();
  Open();
  OnGui([folder] {
    CopyToField(Block(2).ProgramName, "PCR30.PRG");
    CopyToField(Block(2).FolderPath, folder);
  });
  SetStatus(2, 64);
  OnGui([] { CopyToField(StatusTexts(2).StepNumberText, "2"); });
  ui::WindowSystem& ws = driver_->System();
  const ui::WindowHandle lines = Control(IDC_MAINWIN_LINE_LIST);
  const ui::WindowHandle listing = Control(IDC_MAINWIN_LISTING);
  EXPECT_EQ(ws.ItemCount(lines), 0);
  ASSERT_TRUE(driver_->Input().SelectItem(Control(IDC_MAINWIN_BLOCK), 1));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(TheBlockSelection().SelectedBlock, 2);
  EXPECT_EQ(RememberedSelectorIndex(), 1);
  ASSERT_EQ(ws.ItemCount(lines), 6);
  EXPECT_GT(ws.ItemCount(listing), 0);
  // Step 2 is line 3 of the program; the listing shows its first line.
  EXPECT_EQ(ws.SelectedIndex(lines), 3);
  EXPECT_EQ(ws.SelectedIndex(listing), ws.ItemData(lines, 3));
  EXPECT_EQ(Text(IDC_MAINWIN_STATUS_LINE), " PCR30 - Active");
  // The run ends: the last line.
  SetStatus(2, 0);
  Tick();
  EXPECT_EQ(ws.SelectedIndex(lines), 5);
  // Back to block 1, which has no program: no listing.
  ASSERT_TRUE(driver_->Input().SelectItem(Control(IDC_MAINWIN_BLOCK), 0));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(TheBlockSelection().SelectedBlock, 1);
  EXPECT_EQ(ws.ItemCount(lines), 0);
  EXPECT_EQ(ws.ItemCount(listing), 0);
}

// Run gives the program chosen in the file dialog to the first free block
// and runs exactly that, however many ticks the dialogs stay open: the
// dashboard's timer makes the selected block follow the selector, which
// showed another block with another program.
// Programs > New (Basic Mode) opens the graphical editor on the template;
// Open (Basic Mode) first asks for the program.
TEST_F(MainStatusWindowTest, BasicModeEntriesOpenTheGraphicalEditor) {
  TheMainStatusServices().OpenEditor = OpenProgramEditor;
  ASSERT_EQ(InstallTemplate(), 0);
  Open();
  Choose(IDM_NEW_BASIC);
  const ui::WindowHandle editor = WaitForDialog("Graphical Programming");
  ASSERT_TRUE(editor);
  ASSERT_TRUE(Pump([&] {
    return driver_->System().DialogItemText(editor, IDC_GRAPH_PROGRAMMING_NAME) == "TEMPLATE" &&
           driver_->ControlOf(editor, kBasicTempFieldBase);
  }));
  ASSERT_TRUE(Settle());
  ClickIn(editor, IDCANCEL);
  EXPECT_FALSE(driver_->System().IsWindow(editor));
  Choose(IDM_OPEN_BASIC);
  const ui::WindowHandle files = WaitForDialog("Open Program");
  ASSERT_TRUE(files);
  ClickIn(files, IDCANCEL);
  EXPECT_FALSE(driver_->System().FindWindow("", "Graphical Programming"));
  EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
}

TEST_F(MainStatusWindowTest, RunStartsTheChosenProgramWhateverTheSelectorShowed) {
  const char* program = "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 30;\r\nEND\r\n";
  WriteDriveFile(ProgramRootFolder() + "\\GRADTEST.PRG", program);
  WriteDriveFile(ProgramRootFolder() + "\\PROBE.PRG", program);
  const std::string folder = ProgramRootFolder();
  wire_.Reply("LID?\n", {"NONE"});
  Open();
  PassCommandDebounce();
  // Block 2 ran GRADTEST, which has ended; the selector shows it.
  OnGui([folder] {
    CopyToField(Block(2).ProgramName, "GRADTEST.PRG");
    CopyToField(Block(2).FolderPath, folder);
    Block(2).EndState = kEndCompleted;
  });
  ASSERT_TRUE(driver_->Input().SelectItem(Control(IDC_MAINWIN_BLOCK), 1));
  ASSERT_TRUE(Settle());
  ASSERT_EQ(TheBlockSelection().SelectedBlock, 2);

  Click(IDC_MAINWIN_RUN);
  const ui::WindowHandle files = WaitForDialog("Select Program");
  ASSERT_TRUE(files);
  Tick(3);
  ui::WindowSystem& ws = driver_->System();
  const ui::WindowHandle file_list = driver_->ControlOf(files, IDC_OPENFILE_FILE_LIST);
  std::int32_t probe = -1;
  for (std::int32_t i = 0; i < ws.ItemCount(file_list); ++i) {
    if (ws.ItemText(file_list, i).find("PROBE") != std::string::npos) {
      probe = i;
    }
  }
  ASSERT_GE(probe, 0);
  ASSERT_TRUE(driver_->Input().SelectItem(file_list, probe));
  ASSERT_TRUE(Settle());
  ClickIn(files, IDOK);
  const ui::WindowHandle run = WaitForDialog("Run Program");
  ASSERT_TRUE(run);
  EXPECT_EQ(ws.Caption(driver_->ControlOf(run, IDC_RUN_MULTIPLE_PROGRAM)), "PROBE");
  Tick(3);
  EXPECT_EQ(ws.Caption(driver_->ControlOf(run, IDC_RUN_MULTIPLE_PROGRAM)), "PROBE");
  ClickIn(run, IDC_RUN_MULTIPLE_BLOCK1);
  wire_.Clear();
  ClickIn(run, IDOK);
  ASSERT_TRUE(Pump([&] { return !ws.IsWindow(run); }));
  ASSERT_TRUE(Settle());
  bool ran_probe = false;
  for (const std::string& text : wire_.Texts()) {
    EXPECT_EQ(text.find("GRADTEST"), std::string::npos) << text;
    ran_probe = ran_probe || text.rfind("RUN \"PROBE\"", 0) == 0;
  }
  EXPECT_TRUE(ran_probe);
  EXPECT_EQ(FieldView(Block(1).ProgramName), "PROBE.PRG");
  EXPECT_EQ(FieldView(Block(2).ProgramName), "GRADTEST.PRG");
  // The dashboard stays on the block just started.
  Tick();
  EXPECT_EQ(TheBlockSelection().SelectedBlock, 1);
}

// The listing of a run picked up at start-up is loaded as the window opens.
// When its program file is gone, the window opens and polling starts without
// waiting on anyone; the missing file is shown after that, and the listing
// stays empty.
TEST_F(MainStatusWindowTest, ProgramOfAPickedUpRunIsListedOrItsLossShownOncePollingRuns) {
  WriteDriveFile(ProgramRootFolder() + "\\PCR30.PRG",
                 "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 120;\r\nEND\r\n");
  struct Case {
    const char* program;
    int lines;  // in the listing once the window is up
    bool shown;
  } cases[] = {{"PCR30.PRG", 4, false}, {"GONE.PRG", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // A fresh GUI thread, and the window opened anew on it.
    driver_.reset();
    driver_ = std::make_unique<ui::TestDriver>();
    closed_ = false;
    ResetMainStatus();
    ResetPollState();
    CopyToField(Block(1).ProgramName, c.program);
    CopyToField(Block(1).FolderPath, ProgramRootFolder());
    std::atomic<int> shown_while_polling{0};
    std::atomic<int> shown_before_polling{0};
    capture_.Clear();
    capture_.WhenShown([&](const ShownMessage&) {
      ++(ThePollState().PollingEnabled ? shown_while_polling : shown_before_polling);
    });
    Open();
    EXPECT_EQ(driver_->System().ItemCount(Control(IDC_MAINWIN_LINE_LIST)), c.lines);
    EXPECT_EQ(shown_before_polling.load(), 0);
    const std::vector<ShownMessage> shown = capture_.Messages();
    if (!c.shown) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    EXPECT_EQ(shown_while_polling.load(), 1);
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].caption, "File Open Error");
    EXPECT_EQ(shown[0].text, LibraryFilePath(ProgramRootFolder(), "GONE.PRG"));
  }
  capture_.WhenShown(nullptr);
}

TEST_F(MainStatusWindowTest, GraphsNeedEnginesUnlessAllowed) {
  struct Case {
    int blocks_found;
    int allow;
    bool refused;
  };
  for (const Case& c : {Case{0, 0, true}, Case{0, 1, false}, Case{2, 0, false}}) {
    driver_.reset();
    driver_ = std::make_unique<ui::TestDriver>();
    ResetMainStatus();
    capture_.Clear();
    TheDiscoveryState().BlocksFound = c.blocks_found;
    TheSettings().AllowEntryToGraphs = c.allow;
    Open();
    Click(IDC_MAINWIN_GRAPHS);
    EXPECT_EQ(Messages() == std::vector<std::string>{"No Blocks Available"}, c.refused)
        << c.blocks_found << " " << c.allow;
  }
}

TEST_F(MainStatusWindowTest, LinkTimeOutEndsTheDialogsAboveTheWindow) {
  Open();
  Choose(IDM_STATUS_ALL);
  const ui::WindowHandle all = WaitForDialog("Status All Blocks");
  ASSERT_TRUE(all);
  OnGui([] { ThePollState().LinkTimeout = 2; });
  Post(kCommandTimeout);
  ASSERT_TRUE(Pump([this] { return closed_.load(); }));
  EXPECT_FALSE(driver_->System().IsWindow(all));
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(QuitFlag());
}

// The frame window as far as AutoRun needs it: timer 8 steps the sequence.
std::int64_t AutoRunFrameProc(const ui::Message& m) {
  if (m.id == ui::msg::kTimer && m.wparam == kAutoRunTimer) {
    AutoRunStep();
    return 0;
  }
  return ui::System().DefaultProc(m);
}

class MainStatusAutoRunTest : public MainStatusWindowTest {
 protected:
  void OpenWithFrame() {
    driver_->Start([this] {
      ui::WindowSystem& ws = ui::System();
      ws.RegisterClass("AUTORUNFRAME", &AutoRunFrameProc);
      ui::WindowParams params;
      params.class_name = "AUTORUNFRAME";
      params.caption = "Frame";
      params.rect = ui::Rect{0, 0, 640, 480};
      const ui::WindowHandle frame = ws.CreateWindow(params);
      SetMainWindow(frame);
      SetUpNavigationRecords();
      InstallMessageFilter();
      ws.RegisterClass("MAINSTATUSTESTRUN", &RunnerProc);
      ui::WindowParams runner;
      runner.class_name = "MAINSTATUSTESTRUN";
      runner_ = ws.CreateWindow(runner);
      RunMainStatusWindow(frame);
      closed_ = true;
      // The thread stays, as the frame's would, until the driver ends it.
      ws.RunMessageLoop();
    });
    ASSERT_TRUE(Pump([this] {
      window_ = driver_->System().FindWindow("", "Status");
      return window_ && driver_->System().IsVisible(window_);
    }));
    ASSERT_TRUE(Settle());
  }
  // Moves the clock to the next AutoRun tick (timer 8 starts with the
  // choice, 1000 ms a tick).
  void Second() {
    ASSERT_TRUE(driver_->Advance(kAutoRunPeriodMs));
    ASSERT_TRUE(Settle());
  }
};

TEST_F(MainStatusAutoRunTest, BayConfigSequenceTogglesBayOneAndReconfigures) {
  const std::string config = "C:\\calvex.ini";
  WriteDriveFile(config, "Block 1 1\nBlock 2 1\n");
  SetConfigFilePath(config);
  TheSettings().ServiceMenus = 1;
  OpenWithFrame();
  Choose(IDM_AUTORUN_BAY_CONFIG);
  EXPECT_EQ(CurrentAutoRunMode(), AutoRunMode::kBayConfig);
  EXPECT_TRUE(AutoRunActive());
  // Three idle seconds, then the bay configuration opens.
  Second();
  Second();
  Second();
  EXPECT_FALSE(driver_->System().FindWindow("", "Bay Configuration"));
  Second();
  const ui::WindowHandle dialog = driver_->System().FindWindow("", "Bay Configuration");
  ASSERT_TRUE(dialog);
  const ui::WindowHandle bay1 = driver_->ControlOf(dialog, IDC_BLOCK_CONFIG_BAY1);
  EXPECT_EQ(driver_->System().Check(bay1), ui::kChecked);
  Second();
  Second();
  EXPECT_EQ(driver_->System().Check(bay1), ui::kUnchecked);
  Second();
  Second();
  ASSERT_TRUE(Pump([this] { return closed_.load(); }));
  EXPECT_TRUE(ThePollState().ReconfigRequest);
  EXPECT_EQ(ReadDriveFile(config).value_or(""), "Block 1 0\nBlock 2 1\n");
  EXPECT_TRUE(Messages().empty());
}

// A message the sequence does not answer itself ends it and stays up for
// whoever comes back; the Stop All question it asks and answers does not.
TEST_F(MainStatusAutoRunTest, AMessageEndsTheSequenceButItsOwnStopAllQuestionDoesNot) {
  TheSettings().ServiceMenus = 1;
  WriteDriveFile(DataFolder() + "\\Users.txt", "GUEST\r\n");
  OpenWithFrame();
  SetStatus(1, 64);
  SetStatus(2, 64);
  Choose(IDM_AUTORUN_INC_ALL);
  for (int second = 0; second < 4; ++second) {
    Second();  // three idle seconds, then Instant: every block is busy
  }
  EXPECT_EQ(Messages(), std::vector<std::string>{"No Blocks Available"});
  Second();
  EXPECT_EQ(CurrentAutoRunMode(), AutoRunMode::kOff);
  EXPECT_FALSE(AutoRunActive());

  // With free blocks the sequence starts incubations; at step 7 Stop All
  // asks its question, which the sequence takes as its own.
  capture_.Clear();
  capture_.Answer(ui::id::kNo);
  SetStatus(1, 0);
  SetStatus(2, 0);
  Choose(IDM_AUTORUN_INC_ALL);
  for (int second = 0; second < 3 + 5; ++second) {
    Second();
  }
  SetStatus(1, 16 + 64);
  SetStatus(2, 16 + 64);
  for (int second = 0; second < 4; ++second) {
    Second();
  }
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Are you sure you want to STOP all of the Programs?"});
  EXPECT_EQ(CurrentAutoRunMode(), AutoRunMode::kIncubateAllBlocks);
  EXPECT_TRUE(AutoRunActive());
}

TEST_F(MainStatusAutoRunTest, OffAndLinkTimeOutEndTheSequence) {
  TheSettings().ServiceMenus = 1;
  OpenWithFrame();
  Choose(IDM_AUTORUN_INC_ALL);
  Second();
  EXPECT_EQ(AutoRunStepCounter(), kAutoRunFirstStep + 1);
  Choose(IDM_AUTORUN_OFF);
  EXPECT_EQ(CurrentAutoRunMode(), AutoRunMode::kOff);
  EXPECT_FALSE(AutoRunActive());

  Choose(IDM_AUTORUN_PROG_ALL);
  Second();
  OnGui([] { ThePollState().LinkTimeout = 2; });
  Second();
  EXPECT_EQ(CurrentAutoRunMode(), AutoRunMode::kOff);
  EXPECT_FALSE(driver_->System().FindWindow("", "Select Program"));
}

// "Graphs" opens the graph window (GRAPH1 on this desktop PC) over the
// window, whose timer goes on sampling under it, and the graph's menu
// commands are the window's own.
TEST_F(MainStatusWindowTest, GraphsOpenTheGraphWindowOverTheWindow) {
  ASSERT_TRUE(SetUpGraphStore());
  TheSettings().Graph = 1;
  TheMainStatusServices().OpenGraph = RunGraphWindow;
  TheMainStatusServices().TakeGraphSample = TakeGraphSample;
  Open();
  SetStatus(1, 64);
  ASSERT_TRUE(driver_->Input().Click(Control(IDC_MAINWIN_GRAPHS)));
  const ui::WindowHandle graph = WaitForDialog("Graph");
  ASSERT_TRUE(graph);
  Tick(2);
  EXPECT_EQ(GraphOf(1)->Traces[kTraceBlock].Position, 1);
  EXPECT_EQ(GraphOf(1)->Traces[kTraceBlock].Samples[0], 95);
  ASSERT_TRUE(driver_->Input().ChooseMenuItem(graph, IDM_STATUS_ALL));
  const ui::WindowHandle all = WaitForDialog("Status All Blocks");
  ASSERT_TRUE(all);
  ClickIn(all, IDC_STATUSALL_EXIT);
  ClickIn(graph, IDC_GRAPH_STATUS);
  EXPECT_FALSE(driver_->System().IsWindow(graph));
  EXPECT_TRUE(driver_->System().IsVisible(window_));
}

// A round of File Save and Run: the program opened in the advanced editor,
// a hold added and deleted again, saved, and handed to the run dialog.
TEST_F(MainStatusAutoRunTest, FileSaveAndRunEditsSavesAndOpensTheRunDialog) {
  TheSettings().ServiceMenus = 1;
  WriteDriveFile(ProgramRootFolder() + "\\A.PRG",
                 "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 30;\r\nEND\r\n");
  ASSERT_TRUE(platform::paths::SetCurrentDirectory(ProgramRootFolder()));
  WriteDriveFile(DataFolder() + "\\Users.txt", "GUEST\r\n");
  TheMainStatusServices().OpenEditor = OpenProgramEditor;
  OpenWithFrame();
  Choose(IDM_AUTORUN_FILE_SAVE_RUN);
  // Step s is taken on second s + 4, after three idle seconds.
  int second = 0;
  const auto until_step = [&](int s) {
    while (second < s + 4) {
      Second();
      ++second;
    }
  };
  const auto lines = [this] {
    std::vector<std::string> items;
    const ui::WindowHandle editor = driver_->System().FindWindow("", "Edit Program");
    const ui::WindowHandle list = driver_->ControlOf(editor, IDC_PROGRAM_LINE_LIST);
    for (std::int32_t i = 0; i < driver_->System().ItemCount(list); ++i) {
      items.push_back(driver_->System().ItemText(list, i));
    }
    return items;
  };
  until_step(0);
  EXPECT_TRUE(driver_->System().FindWindow("", "Open Program"));
  until_step(8);
  ASSERT_TRUE(driver_->System().FindWindow("", "Edit Program"));
  const std::vector<std::string> opened = {"METHOD BLOCK", "LID OFF;", "1. TEMP 95.0, 30;",
                                           "2. END"};
  EXPECT_EQ(lines(), opened);
  until_step(18);
  EXPECT_EQ(lines()[2], "1. TEMP 50.0, 30;");
  until_step(22);
  EXPECT_EQ(lines(), opened);
  until_step(26);
  EXPECT_FALSE(driver_->System().FindWindow("", "Edit Program"));
  const ui::WindowHandle run = driver_->System().FindWindow("", "Run Program");
  ASSERT_TRUE(run);
  EXPECT_EQ(FieldView(Block(1).ProgramName), "A.PRG");
  OnGui([] { SetAutoRunMode(AutoRunMode::kOff); });
  ASSERT_TRUE(driver_->Input().Click(driver_->ControlOf(run, IDCANCEL)));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace calvex
