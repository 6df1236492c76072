// The frame window and its menu, run as the program runs it (the entry
// procedure's frame on a GUI thread of the test driver, under its clock),
// with the recorder standing in for the link: the menu state at creation,
// every kind of menu command, the endings of the main status window, the
// About box and the service password.

#include "frontend/app/FrameWindow.h"

#include <gtest/gtest.h>

#include <ctime>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontend/app/FrameServices.h"
#include "frontend/app/Startup.h"
#include "frontend/link/CommRequest.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/link/LinkServices.h"
#include "frontend/link/WireRecorder.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/EditKeypad.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/status/PollServices.h"
#include "frontend/status/StatusEngine.h"
#include "frontend/status/StatusPoll.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

constexpr char kProgram[] = "METHOD BLOCK\nLID OFF;\nTEMP 95.0, 30;\nEND\n";
// Long enough for every pause and exchange a command makes (a cancel waits
// 500 ms a round, a run some hundreds of milliseconds).
constexpr std::uint64_t kSettleMs = 4000;

int ReadOnlyFails(int read_result) {
  return read_result == 0 ? 0 : 10;
}

std::int32_t Entry(std::int32_t first, int block) {
  return first + block - 1;
}

class FrameTest : public testing::FreshStateTest<ResetProgramState> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    TheSettings().FlashDelay = {0, 0, 0};
    ChooseFolders(TheSettings());
    ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));
    WriteDriveFile("C:\\MAIN\\A.PRG", kProgram);
    // Downloads check the frame's "Lid On" entries, as the start-up has them.
    TheLinkServices().LidMenuWindow = FrameWindow;
  }
  void TearDown() override {
    if (frame_ && !driver_.Finished()) {
      driver_.Input().Close(frame_);
      EXPECT_TRUE(driver_.WaitFinished());
    }
  }

  // Block n present on unit u, with the last status register value.
  static void AddBlock(int n, int unit, int status_register = 0) {
    BlockInfo& info = Block(n);
    info.Present = 1;
    info.Unit = static_cast<std::uint8_t>(unit);
    CopyToField(StatusTexts(n).StatusRegisterText, std::to_string(status_register));
  }

  // The frame as the entry procedure makes it after discovery, on the GUI
  // thread; returns once its creation (with the test mode sent to each
  // present block) is over.
  void StartFrame() {
    driver_.Start([] {
      TheSettings().NoCycler = 1;  // no communications thread, no discovery
      StartLinkAndDiscover();
      TheSettings().NoCycler = 0;
      RunFrameWindow();
    });
    frame_ = driver_.WaitForWindow(kFrameTitle);
    ASSERT_TRUE(frame_);
    ASSERT_TRUE(driver_.Advance(200));  // the pauses of the block selections
    ASSERT_TRUE(driver_.WaitIdle());
  }

  // Chooses a menu entry and lets what it starts run to its end (or to a
  // dialog that waits for the user).
  void Choose(std::int32_t id) {
    ASSERT_TRUE(driver_.Input().ChooseMenuItem(frame_, id)) << id;
    ASSERT_TRUE(driver_.WaitSettled());
    ASSERT_TRUE(driver_.Advance(kSettleMs));
    ASSERT_TRUE(driver_.WaitSettled());
  }

  ui::MenuItem Item(std::int32_t id) {
    const std::optional<ui::MenuItem> item = driver_.System().MenuItemState(frame_, id);
    EXPECT_TRUE(item.has_value()) << id;
    return item.value_or(ui::MenuItem{});
  }
  std::string ProgramText() {
    return driver_.System().Caption(driver_.ControlOf(frame_, kProgramWindowId));
  }
  // The ports a text was sent to, in order.
  std::vector<int> PortsOf(const std::string& text) const {
    std::vector<int> ports;
    for (const testing::WireEvent& event : wire_.Events()) {
      if (event.text == text) {
        ports.push_back(event.port);
      }
    }
    return ports;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const ShownMessage& shown : capture_.Messages()) {
      texts.push_back(shown.text);
    }
    return texts;
  }

  platform::paths::ScopedTempDrive drive_{"frame", {"C:\\MAIN", "C:\\DATFILES"}};
  ui::TestDriver driver_;
  testing::WireRecorder wire_;
  // The poll's reads all fail on the recorder; here they only fail, and
  // never count towards taking a block away.
  ScopedLinkRequests reads_only_fail_{{.AccountCountedRead = ReadOnlyFails}};
  ScopedMessageCapture capture_;
  ui::WindowHandle frame_;
};

// ---- Creation ----

TEST_F(FrameTest, MenuStateFollowsTheBlockTableAtCreation) {
  AddBlock(1, 1);
  AddBlock(3, 2);
  Block(3).LidOn = 1;
  TheSettings().CheckSyntax = 0;
  StartFrame();
  struct Expected {
    std::int32_t id;
    bool checked;
    bool enabled;
  };
  const Expected table[] = {
      {Entry(IDM_FRAME_CONFIGURATION1, 1), true, true},
      {Entry(IDM_FRAME_CONFIGURATION1, 2), false, true},
      {Entry(IDM_FRAME_CONFIGURATION1, 3), true, true},
      {Entry(IDM_FRAME_DISPLAY_RUN1, 1), false, true},
      {Entry(IDM_FRAME_DISPLAY_RUN1, 2), false, false},
      {Entry(IDM_FRAME_REPEAT1, 2), false, false},
      {Entry(IDM_FRAME_BLOCK_STATUS1, 2), false, false},
      {Entry(IDM_FRAME_BLOCK_STATUS1, 8), false, false},
      {Entry(IDM_FRAME_LID_ON1, 1), false, true},
      {Entry(IDM_FRAME_LID_ON1, 3), true, true},
      {IDM_FRAME_CHECK_SYNTAX, false, true},
      {IDM_FRAME_SET_UNIT_NUMBER, true, true},
  };
  for (const Expected& e : table) {
    const ui::MenuItem item = Item(e.id);
    EXPECT_EQ(item.checked, e.checked) << e.id;
    EXPECT_EQ(item.enabled, e.enabled) << e.id;
  }
  // The test mode goes to each present block, on its own unit.
  EXPECT_EQ(PortsOf("TESTMODE 8001\n"), (std::vector<int>{1, 2}));
}

TEST_F(FrameTest, OutOfSpaceNoticeOfTheProgramWindow) {
  StartFrame();
  driver_.System().Post(frame_, ui::msg::kCommand,
                        ui::MakeCommand(kProgramWindowId, kEditOutOfSpace), 0);
  ASSERT_TRUE(driver_.WaitIdle());
  ASSERT_EQ(capture_.Messages().size(), 1u);
  EXPECT_EQ(capture_.Messages()[0].text, "Out of memory.");
  EXPECT_EQ(capture_.Messages()[0].caption, "DIZidozeri");
  EXPECT_EQ(capture_.Messages()[0].flags & ui::box::kIconMask, ui::box::kIconStop);
}

// ---- Status > Block ----

TEST_F(FrameTest, BlockMadeAbsentLeavesThePollAndItsEntries) {
  AddBlock(1, 1);
  AddBlock(2, 2);
  StartFrame();
  ThePollState().PollingEnabled = true;
  ASSERT_TRUE(driver_.Advance(8 * kPollPeriodMs));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_FALSE(PortsOf("STATUS?\n").empty());
  ASSERT_EQ(PortsOf("STATUS?\n").front(), 2);  // the poll starts from the highest block

  Choose(Entry(IDM_FRAME_CONFIGURATION1, 2));
  EXPECT_EQ(Block(2).Present, 0);
  EXPECT_EQ(Block(2).ProgramRun, 0);
  EXPECT_FALSE(Item(Entry(IDM_FRAME_CONFIGURATION1, 2)).checked);
  EXPECT_EQ(PortsOf("TESTMODE 8001\n").back(), 2);  // the engine is told all the same
  for (const std::int32_t first :
       {IDM_FRAME_DISPLAY_RUN1, IDM_FRAME_REPEAT1, IDM_FRAME_BLOCK_STATUS1}) {
    EXPECT_FALSE(Item(Entry(first, 2)).enabled) << first;
  }
  EXPECT_FALSE(driver_.Input().ChooseMenuItem(frame_, Entry(IDM_FRAME_DISPLAY_RUN1, 2)));

  wire_.Clear();
  ASSERT_TRUE(driver_.Advance(8 * kPollPeriodMs));
  ASSERT_TRUE(driver_.WaitIdle());
  const std::vector<int> polled = PortsOf("STATUS?\n");
  EXPECT_FALSE(polled.empty());
  EXPECT_EQ(std::count(polled.begin(), polled.end(), 2), 0);

  // Present again: its entries come back.
  ThePollState().PollingEnabled = false;
  Choose(Entry(IDM_FRAME_CONFIGURATION1, 2));
  EXPECT_EQ(Block(2).Present, 1);
  EXPECT_TRUE(Item(Entry(IDM_FRAME_CONFIGURATION1, 2)).checked);
  EXPECT_TRUE(Item(Entry(IDM_FRAME_DISPLAY_RUN1, 2)).enabled);
}

TEST_F(FrameTest, DisplayRunLoadsOrTakesTheProgramAndNew) {
  AddBlock(1, 1);
  AddBlock(2, 2);
  CopyToField(Block(2).ProgramName, "A.PRG");
  static std::atomic<int> editor_opened{0};
  editor_opened = 0;
  TheFrameServices().OpenStepEditor = [](ui::WindowHandle) { ++editor_opened; };
  StartFrame();

  Choose(Entry(IDM_FRAME_DISPLAY_RUN1, 2));
  EXPECT_EQ(TheBlockSelection().SelectedBlock, 2);
  EXPECT_EQ(CurrentProgramFile(), "A.PRG");
  EXPECT_EQ(ProgramText(), kProgram);
  EXPECT_EQ(driver_.System().Caption(frame_), "Block  - 2 : A.PRG");
  EXPECT_TRUE(Item(Entry(IDM_FRAME_DISPLAY_RUN1, 2)).checked);
  EXPECT_EQ(PortsOf("UNIT2\r").size(), 1u);

  // A block without a program takes the current one.
  Choose(Entry(IDM_FRAME_DISPLAY_RUN1, 1));
  EXPECT_EQ(FieldView(Block(1).ProgramName), "A.PRG");
  EXPECT_TRUE(Item(Entry(IDM_FRAME_DISPLAY_RUN1, 1)).checked);
  EXPECT_FALSE(Item(Entry(IDM_FRAME_DISPLAY_RUN1, 2)).checked);
  EXPECT_EQ(driver_.System().Caption(frame_), "Block  - 1 : A.PRG");
  EXPECT_EQ(ProgramText(), "");  // emptied; this block's program is not loaded

  // Making the selected block absent empties the program window.
  Choose(Entry(IDM_FRAME_DISPLAY_RUN1, 2));
  ASSERT_EQ(ProgramText(), kProgram);
  Choose(Entry(IDM_FRAME_CONFIGURATION1, 2));
  EXPECT_EQ(ProgramText(), "");

  // New: an empty window without a name, and the step editor.
  Choose(Entry(IDM_FRAME_DISPLAY_RUN1, 1));
  driver_.System().SetCaption(driver_.ControlOf(frame_, kProgramWindowId), "TEMP 50.0, 10;\n");
  Choose(IDM_FRAME_NEW);
  EXPECT_EQ(ProgramText(), "");
  EXPECT_EQ(CurrentProgramFile(), "");
  EXPECT_EQ(driver_.System().Caption(frame_), "");
  EXPECT_EQ(editor_opened.load(), 1);
}

TEST_F(FrameTest, SaveWritesTheProgramWindowToTheCurrentFile) {
  AddBlock(1, 1);
  CopyToField(Block(1).ProgramName, "A.PRG");
  StartFrame();
  Choose(IDM_FRAME_SAVE);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"FileName = Null"}));

  Choose(Entry(IDM_FRAME_DISPLAY_RUN1, 1));
  const std::string changed = "METHOD BLOCK\nLID OFF;\nTEMP 60.0, 30;\nEND\n";
  driver_.System().SetCaption(driver_.ControlOf(frame_, kProgramWindowId), changed);
  Choose(IDM_FRAME_SAVE);
  EXPECT_EQ(ReadDriveFile("C:\\MAIN\\A.PRG").value_or(""), changed);
  EXPECT_EQ(Messages().size(), 1u);

  // A file that cannot be written says so.
  std::filesystem::create_directories(HostOf("C:\\MAIN\\B.PRG"));
  CopyToField(Block(1).ProgramName, "B.PRG");
  Choose(Entry(IDM_FRAME_DISPLAY_RUN1, 1));
  capture_.Clear();
  Choose(IDM_FRAME_SAVE);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Unable to Write B.PRG File."}));
}

TEST_F(FrameTest, RunAllStartsEveryFreeBlockAndNamesTheBusyOnes) {
  AddBlock(1, 1, 64);  // running
  AddBlock(2, 2);
  AddBlock(3, 3);
  StartFrame();
  Choose(IDM_FRAME_RUN_ALL);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"No Program in Window"}));
  EXPECT_TRUE(PortsOf("RUN \"A\", TEST, OFF\n").empty());

  CopyToField(Block(2).ProgramName, "A.PRG");
  Choose(Entry(IDM_FRAME_DISPLAY_RUN1, 2));
  capture_.Clear();
  wire_.Clear();
  Block(2).EndState = kEndCompleted;
  Block(3).EndState = kEndCanceled;
  // The start times of the blocks' previous runs give way to this one's.
  Block(2).StartTime = 1000;
  Block(3).StartTime = 1000;
  wire_.Reply("LID?\n", {"NONE"});
  const std::time_t before = std::time(nullptr);
  Choose(IDM_FRAME_RUN_ALL);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Program Number 1 In Progress"}));
  EXPECT_EQ(PortsOf("RUN \"A\", TEST, OFF\n"), (std::vector<int>{2, 3}));
  for (const int block : {2, 3}) {
    EXPECT_EQ(Block(block).EndState, kEndNone) << block;
    EXPECT_EQ(Block(block).RunPhase, kRunStarted) << block;
    EXPECT_EQ(FieldView(Block(block).ProgramName), "A.PRG") << block;
    EXPECT_GE(Block(block).StartTime, before) << block;
  }
  EXPECT_EQ(Block(1).RunPhase, kRunNotWatched);

  // A start the engine refuses (its lid state is unknown) is not watched.
  wire_.Reply("LID?\n", {});
  Block(2).RunPhase = kRunNotWatched;
  Block(2).EndState = kEndCompleted;
  Choose(IDM_FRAME_RUN_ALL);
  EXPECT_EQ(Block(2).RunPhase, kRunNotWatched);
  EXPECT_EQ(Block(2).EndState, kEndCompleted);
}

// A program's LID line decides the block's heated lid when it is sent, and
// the frame's "Lid On" entry shows it.
TEST_F(FrameTest, DownloadsKeepTheLidEntriesInStep) {
  WriteDriveFile("C:\\MAIN\\HOT.PRG",
                 "METHOD BLOCK\nLID CONSTANT;TEMP 100.0;MIN 30.0;\nTEMP 95.0, 30;\nEND\n");
  AddBlock(2, 2);
  CopyToField(Block(2).ProgramName, "HOT.PRG");
  wire_.Reply("LID?\n", {"NONE"});
  wire_.Reply("HOTLID \"CONSTANT\", 100.0, 30.0;\n", {"OK"});
  StartFrame();
  ASSERT_FALSE(Item(Entry(IDM_FRAME_LID_ON1, 2)).checked);
  Choose(Entry(IDM_FRAME_DISPLAY_RUN1, 2));
  Choose(IDM_FRAME_RUN_ALL);
  EXPECT_EQ(PortsOf("RUN \"HOT\", TEST, ON\n"), (std::vector<int>{2}));
  EXPECT_EQ(Block(2).LidOn, 1);
  EXPECT_TRUE(Item(Entry(IDM_FRAME_LID_ON1, 2)).checked);
}

// The configuration's heated-lid flags hold from start-up, before any
// program is sent: the "Lid On" entries show them and a repeat run goes out
// with them.
TEST_F(FrameTest, ConfiguredLidsHoldFromStartUp) {
  WriteDriveFile("C:\\MAIN\\calvex.ini", "FlashDelay 0 0 0\nSetLid 2 1\nSetLid 3 1\nSetLid 3 0\n");
  bool failed = true;
  PrepareStartUp(kShowNormal, failed);
  ASSERT_FALSE(failed);
  // The frame and its poll alone, as the other tests here have them.
  TheFrameServices().RunMainStatusWindow = nullptr;
  ThePollServices().CreateLogWindows = nullptr;
  for (int n = 1; n <= 3; ++n) {
    AddBlock(n, n);
    BlockInfo& info = Block(n);
    CopyToField(info.ProgramName, "A.PRG");
    info.ProgramRun = 1;
    info.RepeatMode = 1;
  }
  StartFrame();
  EXPECT_FALSE(Item(Entry(IDM_FRAME_LID_ON1, 1)).checked);
  EXPECT_TRUE(Item(Entry(IDM_FRAME_LID_ON1, 2)).checked);
  EXPECT_FALSE(Item(Entry(IDM_FRAME_LID_ON1, 3)).checked);
  ASSERT_TRUE(driver_.Advance((kRepeatCheckTicks + 2) * kPollPeriodMs + kSettleMs));
  ASSERT_TRUE(driver_.WaitSettled());
  EXPECT_EQ(PortsOf("RUN \"A\", TEST, ON\n"), (std::vector<int>{2}));
  EXPECT_EQ(PortsOf("RUN \"A\", TEST, OFF\n"), (std::vector<int>{1, 3}));
  driver_.Input().Close(frame_);
  EXPECT_TRUE(driver_.WaitFinished());
  FreeCommRequest();
}

TEST_F(FrameTest, CancelOneAndAllClearTheRepeats) {
  AddBlock(1, 1);
  AddBlock(2, 2);
  AddBlock(3, 3);
  wire_.Reply("BSR?\n", {"0"});
  StartFrame();
  Choose(IDM_FRAME_REPEAT_ALL);
  Choose(Entry(IDM_FRAME_REPEAT1, 1));
  Choose(Entry(IDM_FRAME_REPEAT1, 2));
  ASSERT_TRUE(Item(Entry(IDM_FRAME_REPEAT1, 2)).checked);
  ASSERT_TRUE(RepeatAllFlag());

  wire_.Clear();
  Choose(Entry(IDM_FRAME_CANCEL1, 2));
  EXPECT_EQ(PortsOf("CANCEL\n"), (std::vector<int>{2}));
  EXPECT_FALSE(Item(Entry(IDM_FRAME_REPEAT1, 2)).checked);
  EXPECT_TRUE(Item(Entry(IDM_FRAME_REPEAT1, 1)).checked);
  EXPECT_EQ(Block(2).RepeatMode, 0);

  wire_.Clear();
  Choose(IDM_FRAME_CANCEL_ALL);
  EXPECT_EQ(PortsOf("CANCEL\n"), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(Item(Entry(IDM_FRAME_REPEAT1, 1)).checked);
  EXPECT_FALSE(Item(IDM_FRAME_REPEAT_ALL).checked);
  EXPECT_FALSE(RepeatAllFlag());
  // Repeat All switches on again at its next choice.
  Choose(IDM_FRAME_REPEAT_ALL);
  EXPECT_TRUE(RepeatAllFlag());
  EXPECT_EQ(Block(3).RepeatMode, 1);
}

TEST_F(FrameTest, BlockStatusChecksOnlyItsEntry) {
  AddBlock(1, 1);
  AddBlock(2, 2);
  static std::atomic<int> opened_for{0};
  opened_for = 0;
  TheFrameServices().OpenStatusEngine = [](ui::WindowHandle, int block) { opened_for = block; };
  StartFrame();
  Choose(Entry(IDM_FRAME_BLOCK_STATUS1, 1));
  Choose(Entry(IDM_FRAME_BLOCK_STATUS1, 2));
  EXPECT_EQ(opened_for.load(), 2);
  EXPECT_EQ(StatusEngineBlock(), 2);
  EXPECT_FALSE(Item(Entry(IDM_FRAME_BLOCK_STATUS1, 1)).checked);
  EXPECT_TRUE(Item(Entry(IDM_FRAME_BLOCK_STATUS1, 2)).checked);
}

// The real per-block status window behind the entry: it switches the
// frame's poll on while it is open and off again when it closes.
TEST_F(FrameTest, BlockStatusWindowHoldsThePollOnWhileOpen) {
  AddBlock(1, 1);
  AddBlock(2, 2);
  CopyToField(StatusTexts(2).BlockTempText, "61.5");
  TheFrameServices().OpenStatusEngine = [](ui::WindowHandle frame, int block) {
    OpenStatusEngine(frame, block);
  };
  StartFrame();
  ASSERT_FALSE(ThePollState().PollingEnabled);
  Choose(Entry(IDM_FRAME_BLOCK_STATUS1, 2));
  const ui::WindowHandle window = driver_.WaitForWindow("Block Status - 2");
  ASSERT_TRUE(window);
  EXPECT_TRUE(ThePollState().PollingEnabled);
  EXPECT_FALSE(PortsOf("STATUS?\n").empty());
  ui::WindowSystem& ws = driver_.System();
  EXPECT_EQ(ws.DialogItemText(window, IDC_STATUSENGINE_BLOCK_TEMP), "61.5");

  ASSERT_TRUE(driver_.Input().Click(driver_.ControlOf(window, IDCANCEL)));
  ASSERT_TRUE(driver_.WaitSettled());
  ASSERT_TRUE(driver_.Advance(kSettleMs));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_FALSE(ws.IsWindow(window));
  EXPECT_FALSE(ThePollState().PollingEnabled);
  wire_.Clear();
  ASSERT_TRUE(driver_.Advance(8 * kPollPeriodMs));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_TRUE(PortsOf("STATUS?\n").empty());
}

// ---- Test ----

TEST_F(FrameTest, SwitchesToggleWithTheirCheckMarks) {
  AddBlock(1, 1);
  AddBlock(2, 2);
  StartFrame();
  struct Switch {
    std::int32_t id;
    int (*value)();
  };
  const Switch table[] = {
      {IDM_FRAME_CHECK_SYNTAX, [] { return TheSettings().CheckSyntax; }},
      {IDM_FRAME_SET_UNIT_NUMBER, [] { return TheSettings().UseSetUnit; }},
      {IDM_FRAME_STATUS_TO_FILE, [] { return ThePollState().StatusToFile ? 1 : 0; }},
      {Entry(IDM_FRAME_LID_ON1, 2), [] { return static_cast<int>(Block(2).LidOn); }},
      {Entry(IDM_FRAME_REPEAT1, 2), [] { return static_cast<int>(Block(2).RepeatMode); }},
  };
  for (const Switch& s : table) {
    const int before = s.value();
    Choose(s.id);
    EXPECT_EQ(s.value(), before == 0 ? 1 : 0) << s.id;
    EXPECT_EQ(Item(s.id).checked, s.value() != 0) << s.id;
    Choose(s.id);
    EXPECT_EQ(s.value(), before) << s.id;
    EXPECT_EQ(Item(s.id).checked, before != 0) << s.id;
  }
}

TEST_F(FrameTest, StatusToFileStartsTheFileWhereThePollWrites) {
  StartFrame();
  WriteDriveFile(DataFolder() + "\\Status.txt", "old replies\r\n");
  Choose(IDM_FRAME_STATUS_TO_FILE);
  EXPECT_EQ(ReadDriveFile(DataFolder() + "\\Status.txt"), std::optional<std::string>(""));
  EXPECT_EQ(platform::paths::CurrentDirectory(), "C:\\MAIN");
}

TEST_F(FrameTest, RepeatAllCopiesIntoPresentBlocksOnly) {
  AddBlock(1, 1);
  AddBlock(3, 3);
  StartFrame();
  Choose(Entry(IDM_FRAME_REPEAT1, 1));
  Choose(IDM_FRAME_REPEAT_ALL);
  EXPECT_TRUE(Item(IDM_FRAME_REPEAT_ALL).checked);
  EXPECT_FALSE(Item(Entry(IDM_FRAME_REPEAT1, 1)).checked);
  EXPECT_EQ(Block(1).RepeatMode, 1);
  EXPECT_EQ(Block(2).RepeatMode, 0);
  EXPECT_EQ(Block(3).RepeatMode, 1);
  Choose(IDM_FRAME_REPEAT_ALL);
  EXPECT_EQ(Block(1).RepeatMode, 0);
  EXPECT_EQ(Block(3).RepeatMode, 0);
}

TEST_F(FrameTest, RemoteModeOpensPortOneAroundTheRemoteWindow) {
  static std::atomic<bool> seen_open{false};
  static std::atomic<bool> seen_flag{false};
  static std::atomic<bool> seen_check{false};
  seen_open = seen_flag = seen_check = false;
  static testing::WireRecorder* recorder = nullptr;
  recorder = &wire_;
  StartFrame();

  // Without a remote window the port is closed again at once.
  Choose(IDM_FRAME_REMOTE_MODE);
  EXPECT_FALSE(wire_.PortOpen(1));
  EXPECT_FALSE(Item(IDM_FRAME_REMOTE_MODE).checked);

  TheFrameServices().RunRemoteWindow = [](ui::WindowHandle frame) {
    seen_open = recorder->PortOpen(1);
    seen_flag = RemoteOpenedFromFrameMenu();
    seen_check = ui::System().MenuItemState(frame, IDM_FRAME_REMOTE_MODE)->checked;
    CloseLinkOfPort(1);  // as the remote window does when it closes
  };
  Choose(IDM_FRAME_REMOTE_MODE);
  EXPECT_TRUE(seen_open.load());
  EXPECT_TRUE(seen_flag.load());
  EXPECT_TRUE(seen_check.load());
  EXPECT_FALSE(RemoteOpenedFromFrameMenu());
  EXPECT_FALSE(Item(IDM_FRAME_REMOTE_MODE).checked);
  EXPECT_TRUE(Messages().empty());

  wire_.FailOpens(true);
  seen_flag = false;
  Choose(IDM_FRAME_REMOTE_MODE);
  EXPECT_FALSE(seen_flag.load());
  ASSERT_EQ(capture_.Messages().size(), 1u);
  EXPECT_EQ(capture_.Messages()[0].text, "Open Comm Port 2 Failed");
  EXPECT_EQ(capture_.Messages()[0].caption, "  ");
  EXPECT_FALSE(Item(IDM_FRAME_REMOTE_MODE).checked);
}

TEST_F(FrameTest, TestOneMakesTheNestedFolders) {
  StartFrame();
  Choose(IDM_FRAME_TEST1);
  EXPECT_TRUE(std::filesystem::is_directory(HostOf("C:\\TESTDIR1\\TESTDIR2\\TESTDIR3\\TESTDIR4")));
  // Made again over the existing ones without complaint.
  Choose(IDM_FRAME_TEST1);
  EXPECT_TRUE(Messages().empty());
}

// Entries without an action are greyed, so that nobody expects them to do
// something; a command that reaches the frame all the same changes nothing.
TEST_F(FrameTest, EntriesWithoutActionAreGreyedAndChangeNothing) {
  AddBlock(1, 1);
  StartFrame();
  const std::string title = driver_.System().Caption(frame_);
  wire_.Clear();
  for (const std::int32_t id : {IDM_FRAME_OPEN, IDM_FRAME_SAVE_AS, IDM_FRAME_RUN, IDM_FRAME_BLANK1,
                                IDM_FRAME_BLANK2, IDM_FRAME_BLANK3, IDM_FRAME_VARIABLE_TEMPERATURES,
                                IDM_FRAME_VARIABLE_TIMES, IDM_FRAME_VARIABLE_CYCLES,
                                IDM_FRAME_UPDATE_SOFTWARE, IDM_FRAME_TEST2, IDM_FRAME_TEST3}) {
    const std::optional<ui::MenuItem> item = driver_.System().MenuItemState(frame_, id);
    ASSERT_TRUE(item.has_value()) << id;
    EXPECT_FALSE(item->enabled) << id;
    driver_.System().Post(frame_, ui::msg::kCommand, ui::MakeCommand(id, 0), 0);
    ASSERT_TRUE(driver_.WaitSettled());
    ASSERT_TRUE(driver_.Advance(kSettleMs));
    ASSERT_TRUE(driver_.WaitSettled());
  }
  EXPECT_TRUE(wire_.Texts().empty());
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(driver_.System().Caption(frame_), title);
  EXPECT_FALSE(driver_.Finished());
}

TEST_F(FrameTest, ExitEndsTheProgram) {
  StartFrame();
  ASSERT_TRUE(driver_.Input().ChooseMenuItem(frame_, IDM_FRAME_EXIT));
  ASSERT_TRUE(driver_.WaitFinished());
  EXPECT_FALSE(FrameWindow());
}

// ---- Main Win ----

// What the stand-in main status window does when it ends, per opening.
struct MainStatusEnding {
  int link_timeout = 0;
  bool reconfigure = false;
};
std::atomic<int> g_main_status_opened{0};
MainStatusEnding g_first_ending;
// Whether the About box was to be left out when the window opened again.
std::atomic<int> g_no_about_when_reopened{-1};

std::int64_t StandInMainStatus(ui::WindowHandle frame) {
  ui::WindowSystem& ws = ui::System();
  if (g_main_status_opened > 0) {
    g_no_about_when_reopened = TheSettings().NoAboutStartUp;
  }
  if (++g_main_status_opened == 1) {
    ws.Show(frame, false);  // it covers the frame while it is open
    ThePollState().LinkTimeout = g_first_ending.link_timeout;
    if (g_first_ending.reconfigure) {
      // The bay configuration has rebuilt the block table: polling stopped.
      ThePollState().ReconfigRequest = true;
      ws.KillTimer(frame, kPollTimer);
    }
  }
  return 1;
}

TEST_F(FrameTest, MainStatusWindowEndings) {
  struct Case {
    const char* name;
    MainStatusEnding ending;
    int service_menus;
    bool program_ends;
    int openings;
  };
  const Case table[] = {
      {"link time-out", {1, false}, 1, true, 1},
      {"closed, no service menus", {0, false}, 0, true, 1},
      {"closed, service menus", {0, false}, 1, false, 1},
      {"reconfiguration", {0, true}, 1, false, 2},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    ui::TestDriver driver;
    ResetPollState();
    ResetStatusPoll();
    TheSettings().ServiceMenus = c.service_menus;
    TheSettings().NoAboutStartUp = 0;
    g_no_about_when_reopened = -1;
    g_main_status_opened = 0;
    g_first_ending = c.ending;
    TheFrameServices().RunMainStatusWindow = StandInMainStatus;
    driver.Start([] {
      TheSettings().NoCycler = 1;
      StartLinkAndDiscover();
      TheSettings().NoCycler = 0;
      RunFrameWindow();
    });
    const ui::WindowHandle frame = driver.WaitForWindow(kFrameTitle);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(driver.WaitIdle());
    if (c.program_ends) {
      ASSERT_TRUE(driver.Input().ChooseMenuItem(frame, IDM_FRAME_MAIN_WIN));
      ASSERT_TRUE(driver.WaitFinished());
      EXPECT_FALSE(FrameWindow());
    } else {
      // The first poll tick asks for the main status window.
      ASSERT_TRUE(driver.Advance(kPollPeriodMs));
      ASSERT_TRUE(driver.WaitIdle());
      EXPECT_TRUE(driver.System().IsVisible(frame));
      EXPECT_FALSE(ThePollState().ReconfigRequest);
      // The poll timer runs.
      const int ticks = ThePollState().RepeatTicks;
      ASSERT_TRUE(driver.Advance(2 * kPollPeriodMs));
      ASSERT_TRUE(driver.WaitIdle());
      EXPECT_EQ(ThePollState().RepeatTicks, ticks + 2);
      driver.Input().Close(frame);
      ASSERT_TRUE(driver.WaitFinished());
    }
    EXPECT_EQ(g_main_status_opened.load(), c.openings);
    // Opened again after a reconfiguration, the window leaves the About box
    // out: the user is at work, not starting the program.
    EXPECT_EQ(g_no_about_when_reopened.load(), c.openings > 1 ? 1 : -1);
  }
}

// ---- About ----

TEST_F(FrameTest, AboutListsFittedBaysInTwoColumns) {
  Settings& settings = TheSettings();
  settings.UsingDeskTopPC = 1;
  for (const int bay : {1, 2, 3}) {
    settings.BlockFitted[static_cast<std::size_t>(bay)] = 1;
  }
  AddBlock(1, 1);
  AddBlock(2, 1);  // the second block of the same engine is not asked
  Block(1).Position = kBlockA;
  Block(2).Position = kBlockB;
  AddBlock(3, 3);
  AddBlock(4, 4);  // on a bay that is not fitted
  wire_.Reply("SOFTWARE?\n", {"1.05,ENGINE,X", "2.10"});
  wire_.Reply("SERNUM?\n", {"S12345"});
  StartFrame();
  wire_.Clear();
  Choose(IDM_FRAME_ABOUT);
  const ui::WindowHandle about = driver_.WaitForWindow(kVersionText);
  ASSERT_TRUE(about);
  EXPECT_EQ(driver_.System().DialogItemText(about, IDC_ABOUTBOX_TEXT),
            "Front End Software:\nVersion  2.00/32 June 11 2003\nEngine Software Versions:\n"
            "Bay #1 1.05     Bay #2 Not Found \nBay #3 2.10     ");
  EXPECT_EQ(driver_.System().DialogItemText(about, IDC_ABOUTBOX_SERIAL), "Serial Number: 12345");
  EXPECT_EQ(PortsOf("SOFTWARE?\n"), (std::vector<int>{1, 3}));
  const ui::SharedDisplayList logo =
      driver_.System().DisplayListOf(driver_.ControlOf(about, IDC_ABOUTBOX_LOGO));
  ASSERT_TRUE(logo);
  ASSERT_EQ(logo->size(), 1u);
  EXPECT_EQ(logo->front().kind, ui::DrawKind::kBitmap);
  EXPECT_EQ(logo->front().text, "KQLogoB");
  driver_.Input().Click(driver_.ControlOf(about, IDOK));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_FALSE(driver_.System().IsWindow(about));
}

TEST_F(FrameTest, AboutWithoutEnginesOrReplies) {
  TheSettings().BlockFitted[2] = 1;
  StartFrame();
  Choose(IDM_FRAME_ABOUT);
  const ui::WindowHandle about = driver_.WaitForWindow(kVersionText);
  ASSERT_TRUE(about);
  EXPECT_EQ(driver_.System().DialogItemText(about, IDC_ABOUTBOX_TEXT),
            "Front End Software:\nVersion  2.00/32 June 11 2003\nEngine Software Versions:\n"
            "Bay #2 Not Found      ");
  EXPECT_EQ(driver_.System().DialogItemText(about, IDC_ABOUTBOX_SERIAL), "Serial Number: ");
  driver_.Input().Click(driver_.ControlOf(about, IDCANCEL));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_FALSE(driver_.System().IsWindow(about));
}

// ---- The service password ----

// Runs the dialog on the GUI thread over a main window with a menu of
// service entries (501, 502 and the remote entry 503, all disabled), as
// often as the test answers it; the results, and then whether each entry
// is enabled, are kept in order.
class ServicePasswordTest : public testing::FreshStateTest<ResetProgramState> {
 protected:
  void SetUp() override { TheSettings().FlashDelay = {0, 0, 0}; }

  void Start(int openings) {
    driver_.Start([this, openings] {
      ui::WindowSystem& ws = ui::System();
      const ui::WindowHandle main = OpenTestMainWindow();
      ui::Menu menu;
      for (const std::int32_t id : {501, 502, 503}) {
        menu.items.push_back(ui::MenuItem{id, "Entry", false, false, {}});
      }
      ws.SetMenu(main, menu);
      const ServiceMenuEntries entries{main, {501, 502}, 503};
      for (int i = 0; i < openings; ++i) {
        results_.push_back(RunServicePassword(main, entries));
      }
      for (const std::int32_t id : {501, 502, 503}) {
        enabled_.push_back(ws.MenuItemState(main, id)->enabled);
      }
    });
  }
  ui::WindowHandle Dialog() { return driver_.WaitForWindow("Service Password"); }
  void Try(ui::WindowHandle dialog, const std::string& password) {
    driver_.System().SetDialogItemText(dialog, IDC_SERVICE_PASSWORD_PASSWORD, password);
    driver_.Input().Click(driver_.ControlOf(dialog, IDOK));
  }

  ui::TestDriver driver_;
  ScopedMessageCapture capture_;
  // Read once the GUI thread has finished.
  std::vector<int> results_;
  std::vector<bool> enabled_;
};

TEST_F(ServicePasswordTest, WrongTriesCountOverTheWholeRun) {
  TheSettings().ServiceMenus = 1;
  Start(2);
  ui::WindowHandle dialog = Dialog();
  Try(dialog, "ROSES");
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(capture_.LastText(), "Invalid Password!!!");
  EXPECT_TRUE(driver_.System().IsWindow(dialog));  // one wrong try: it stays
  driver_.Input().Click(driver_.ControlOf(dialog, IDCANCEL));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(TheSettings().ServiceMenus, 0);

  // The next opening closes at its first wrong try.
  TheSettings().ServiceMenus = 1;
  ASSERT_FALSE(driver_.System().IsWindow(dialog));
  dialog = Dialog();
  ASSERT_TRUE(dialog);
  Try(dialog, "tulips");  // the comparison is exact
  ASSERT_TRUE(driver_.WaitFinished());
  EXPECT_EQ(results_, (std::vector<int>{0, 0}));
  EXPECT_EQ(ServicePasswordFailures(), 2);
  EXPECT_EQ(TheSettings().ServiceMenus, 0);
  EXPECT_EQ(capture_.Messages().size(), 2u);
  EXPECT_EQ(enabled_, (std::vector<bool>{false, false, false}));
}

TEST_F(ServicePasswordTest, EditTypesOnTheKeypadUnlessAKeyboardIsAttached) {
  Start(2);
  // Without a keyboard "EDIT" opens the on-screen keypad.
  ui::WindowHandle dialog = Dialog();
  ASSERT_TRUE(driver_.Input().Click(driver_.ControlOf(dialog, IDC_SERVICE_PASSWORD_EDIT)));
  const ui::WindowHandle keypad = driver_.WaitForWindow("Edit KeyPad");
  ASSERT_TRUE(keypad);
  ASSERT_TRUE(driver_.WaitIdle());
  for (const char c : std::string("TULIPS")) {
    ASSERT_TRUE(driver_.Input().Click(driver_.ControlOf(keypad, KeypadKeyOfCharacter(c)))) << c;
    ASSERT_TRUE(driver_.WaitIdle());
  }
  ASSERT_TRUE(driver_.Input().Click(driver_.ControlOf(keypad, IDOK)));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(driver_.System().DialogItemText(dialog, IDC_SERVICE_PASSWORD_PASSWORD), "TULIPS");
  Try(dialog, "TULIPS");
  ASSERT_TRUE(driver_.WaitIdle());

  // With one, "EDIT" hands the field the focus to type into.
  TheSettings().KeyBoard = 1;
  dialog = Dialog();
  ASSERT_TRUE(driver_.Input().Click(driver_.ControlOf(dialog, IDC_SERVICE_PASSWORD_EDIT)));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(driver_.System().FocusOfThreadOf(dialog),
            driver_.ControlOf(dialog, IDC_SERVICE_PASSWORD_PASSWORD));
  EXPECT_FALSE(driver_.System().FindWindow("", "Edit KeyPad"));
  driver_.Input().Click(driver_.ControlOf(dialog, IDCANCEL));
  ASSERT_TRUE(driver_.WaitFinished());
  EXPECT_EQ(results_, (std::vector<int>{1, 0}));
}

struct RightPasswordCase {
  int desktop;
  bool remote_enabled;
};

class ServicePasswordEntriesTest : public ServicePasswordTest,
                                   public ::testing::WithParamInterface<RightPasswordCase> {};

TEST_P(ServicePasswordEntriesTest, RightPasswordEnablesTheServiceEntries) {
  TheSettings().UsingDeskTopPC = GetParam().desktop;
  TheSettings().SetPassword = "MY TULIPS";
  Start(1);
  Try(Dialog(), "MY TULIPS");
  ASSERT_TRUE(driver_.WaitFinished());
  EXPECT_EQ(results_, (std::vector<int>{1}));
  EXPECT_EQ(TheSettings().ServiceMenus, 1);
  EXPECT_EQ(enabled_, (std::vector<bool>{true, true, GetParam().remote_enabled}));
  EXPECT_TRUE(capture_.Messages().empty());
}

// The remote entry is left alone on a desktop PC.
INSTANTIATE_TEST_SUITE_P(Instrument, ServicePasswordEntriesTest,
                         ::testing::Values(RightPasswordCase{0, true}));
INSTANTIATE_TEST_SUITE_P(Desktop, ServicePasswordEntriesTest,
                         ::testing::Values(RightPasswordCase{1, false}));

}  // namespace
}  // namespace calvex
