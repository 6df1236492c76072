// The command window worked as a user works it, against the wire recorder:
// what is sent to which unit or block, what the window shows back, and the
// history it reads, keeps and writes.

#include "frontend/link/CommandWindow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frontend/link/CommRequest.h"
#include "frontend/link/CommandHistory.h"
#include "frontend/link/LinkReset.h"
#include "frontend/link/WireRecorder.h"
#include "frontend/shell/DialogTest.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

constexpr const char* kHistoryPath = "C:\\DATFILES\\CmdWin.txt";
// More than the selection pauses and the pause before a reply together.
constexpr std::uint64_t kSendPausesMs = 500;

// Block 1 a single-block engine on unit 1; blocks 2 and 3 the two blocks
// of engine 2; blocks 4 to 8 absent. Block 3 is the addressed one.
class CommandWindowTest : public testing::DialogTestOn<testing::FreshStateTest<ResetLinkFloor>> {
 protected:
  void SetUp() override {
    DialogTestOn::SetUp();
    ASSERT_TRUE(drive_.Valid());
    ChooseFolders(TheSettings());
    ASSERT_NE(AllocateCommRequest(), nullptr);
    struct Present {
      int block;
      const char* label;
      int unit;
      int position;
    };
    for (const Present& p :
         {Present{1, "1", 1, 0}, Present{2, "2A", 2, 1}, Present{3, "2B", 2, 2}}) {
      BlockInfo& info = Block(p.block);
      info.Present = 1;
      CopyToField(info.Label, p.label);
      info.Unit = static_cast<std::uint8_t>(p.unit);
      info.Position = static_cast<std::uint8_t>(p.position);
    }
    TheLinkAddress() = LinkAddress{2, 3, 2};
  }
  void TearDown() override {
    DialogTestOn::TearDown();
    FreeCommRequest();
  }

  // Opens the window as the menus do, with the main program's message loop.
  void OpenWindow(int port = 2) {
    Open(
        [](WindowHandle owner) {
          OpenCommandWindow(owner);
          RunMainMessageLoop();
          return std::string();
        },
        CommandWindowCaption(port));
  }

  std::vector<std::string> ListItems() {
    const WindowHandle combo = Control(IDC_COMMAND_COMMAND);
    std::vector<std::string> items;
    for (std::int32_t i = 0; i < System().ItemCount(combo); ++i) {
      items.push_back(System().ItemText(combo, i));
    }
    return items;
  }
  // The list as it should show: the entries, then blank lines up to ten.
  static std::vector<std::string> Padded(std::vector<std::string> entries) {
    while (entries.size() < kHistoryLinesShown) {
      entries.emplace_back();
    }
    return entries;
  }

  // Sends what the field holds, letting the clock run through the
  // selection and reply pauses.
  void Send() {
    Press(IDC_COMMAND_SEND);
    ASSERT_TRUE(Driver().Advance(kSendPausesMs));
    ASSERT_TRUE(Driver().WaitIdle());
  }
  void SendCommand(const std::string& text) {
    Type(IDC_COMMAND_COMMAND, text);
    Send();
  }
  // Closes the window with this button and waits for it to go.
  void CloseWith(std::int32_t id) {
    Click(id);
    ASSERT_TRUE(Pump([] { return !ModelessWindowHandle(ModelessWindow::kCommand); }));
  }
  static int Probing() { return TheCommRequest()->Probing; }

  platform::paths::ScopedTempDrive drive_{"cmdwin", {"C:\\DATFILES"}};
  testing::WireRecorder wire_;
};

TEST_F(CommandWindowTest, OpensOnTheAddressedBlockWithTheHistoryAndProbesUntilClosed) {
  WriteDriveFile(kHistoryPath, "STATUS?\r\n\r\nBLOCKTEMP?\r\nSTATUS?\r\n*IDN?\r\n");
  OpenWindow();
  EXPECT_EQ(Probing(), 1);
  EXPECT_EQ(ListItems(), Padded({"STATUS?", "BLOCKTEMP?", "*IDN?"}));
  EXPECT_EQ(Text(IDC_COMMAND_COMMAND), "BLOCKTEMP?");
  // Labels of present blocks; absent ones blank and disabled.
  EXPECT_EQ(Text(IDC_COMMAND_TARGET2), "2A");
  EXPECT_EQ(Text(IDC_COMMAND_TARGET3), "2B");
  EXPECT_TRUE(Checked(IDC_COMMAND_TARGET3));
  EXPECT_FALSE(Checked(IDC_COMMAND_TARGET1));
  EXPECT_EQ(Text(IDC_COMMAND_TARGET4), " ---- ");
  EXPECT_FALSE(Enabled(IDC_COMMAND_TARGET4));
  EXPECT_TRUE(Checked(IDC_COMMAND_CHECK_SYNTAX));
  EXPECT_FALSE(Checked(IDC_COMMAND_AUTO_GET));

  CloseWith(IDC_COMMAND_CLOSE);
  EXPECT_EQ(Probing(), 0);
  EXPECT_EQ(ReadDriveFile(kHistoryPath), "STATUS?\r\nBLOCKTEMP?\r\n*IDN?\r\n");
}

TEST_F(CommandWindowTest, OpenedWhileAUnitAloneIsAddressedTheTargetStays) {
  TheCommandWindowRun().target = 2;
  TheLinkAddress() = LinkAddress{4, 0, 0};
  OpenWindow(4);
  EXPECT_TRUE(Checked(IDC_COMMAND_TARGET2));
}

TEST_F(CommandWindowTest, AMissingHistoryShowsTenBlankLines) {
  OpenWindow();
  EXPECT_EQ(ListItems(), Padded({}));
}

TEST_F(CommandWindowTest, SendExchangesWithTheTargetAndKeepsTheCommand) {
  WriteDriveFile(kHistoryPath, "STATUS?\r\n");
  wire_.Reply("BLOCKTEMP?\n", {"25.3"});
  wire_.Reply("STATUS?\n", {"1;2;3"});
  OpenWindow();
  // The addressed block needs no selection.
  wire_.Clear();
  Send();
  EXPECT_EQ(wire_.Texts(), std::vector<std::string>{"BLOCKTEMP?\n"});
  EXPECT_EQ(Text(IDC_COMMAND_RESPONSE), "25.3");
  EXPECT_EQ(Text(IDC_COMMAND_ERROR), "No Errors");
  EXPECT_EQ(Text(IDC_COMMAND_CCODE), "");
  EXPECT_EQ(ListItems(), Padded({"BLOCKTEMP?", "STATUS?"}));
  EXPECT_TRUE(Enabled(IDC_COMMAND_SEND));
  EXPECT_EQ(wire_.LockErrors(), 0);
  EXPECT_EQ(ThePollState().LinkOwner, kLinkFree);

  // The other block of the engine, then a single-block engine. Commands
  // already in the history are not added again.
  struct Case {
    std::int32_t button;
    std::vector<std::string> sent;
  };
  for (const Case& c : {Case{IDC_COMMAND_TARGET2, {"UNIT2\r", "BLOCK A\n", "STATUS?\n"}},
                        Case{IDC_COMMAND_TARGET1, {"UNIT1\r", "STATUS?\n"}}}) {
    wire_.Clear();
    Click(c.button);
    EXPECT_TRUE(Checked(c.button));
    EXPECT_FALSE(Checked(IDC_COMMAND_TARGET3));
    SendCommand("STATUS?");
    EXPECT_EQ(wire_.Texts(), c.sent);
    EXPECT_EQ(Text(IDC_COMMAND_RESPONSE), "1;2;3");
  }
  EXPECT_EQ(ListItems(), Padded({"BLOCKTEMP?", "STATUS?"}));
  EXPECT_EQ(TheCommandWindowRun().last_command, "STATUS?");
}

TEST_F(CommandWindowTest, AFailedExchangeShowsItsCodeAndIsNotKept) {
  OpenWindow();
  SendCommand("STATUS?");  // the recorder has no reply for it
  EXPECT_EQ(Text(IDC_COMMAND_CCODE), "10");
  EXPECT_EQ(Text(IDC_COMMAND_ERROR), "comm error code = 10");
  EXPECT_EQ(ListItems(), Padded({}));

  wire_.FailLock(true);
  wire_.Clear();
  SendCommand("BLOCKTEMP?");
  EXPECT_EQ(Text(IDC_COMMAND_CCODE), "10");
  EXPECT_EQ(wire_.Texts(), std::vector<std::string>{});
  EXPECT_TRUE(DialogOpen());
}

TEST_F(CommandWindowTest, SyntaxErrorsAreShownAndNothingIsSent) {
  struct Case {
    const char* text;
    const char* code;
  };
  OpenWindow();
  wire_.Clear();
  for (const Case& c : {Case{"TEMPERATURE?", "20"}, Case{"CANCEL NOW", "21"}, Case{"", "20"}}) {
    SendCommand(c.text);
    EXPECT_EQ(Text(IDC_COMMAND_ERROR), "Command Syntax Error") << c.text;
    EXPECT_EQ(Text(IDC_COMMAND_CCODE), c.code) << c.text;
  }
  EXPECT_EQ(wire_.Texts(), std::vector<std::string>{});
  EXPECT_EQ(ListItems(), Padded({}));
}

TEST_F(CommandWindowTest, UnitModeNamesEveryUnitAndSelectsByUnitNumber) {
  wire_.Reply("*IDN?\n", {"DI ZIDOZERI,ZRV-200"});
  OpenWindow();
  Click(IDC_COMMAND_USE_UNITS);
  EXPECT_TRUE(TheCommandWindowRun().unit_mode);
  EXPECT_EQ(Text(IDC_COMMAND_TARGET4), "Unit 4");
  EXPECT_TRUE(Enabled(IDC_COMMAND_TARGET8));
  EXPECT_EQ(Text(IDC_COMMAND_TARGET3), "Unit 3");
  EXPECT_TRUE(Checked(IDC_COMMAND_TARGET3));

  wire_.Clear();
  Click(IDC_COMMAND_TARGET6);
  SendCommand("*IDN?");
  EXPECT_EQ(wire_.Texts(), (std::vector<std::string>{"UNIT6\r", "*IDN?\n"}));
  EXPECT_EQ(Text(IDC_COMMAND_RESPONSE), "DI ZIDOZERI,ZRV-200");

  // Back to blocks: the labels again, the history as it was this session.
  // The block addressed before is addressed afresh: unit 6 has the line.
  Click(IDC_COMMAND_USE_UNITS);
  EXPECT_EQ(Text(IDC_COMMAND_TARGET2), "2A");
  EXPECT_FALSE(Enabled(IDC_COMMAND_TARGET6));
  EXPECT_EQ(ListItems(), Padded({"*IDN?"}));
  wire_.Clear();
  Click(IDC_COMMAND_TARGET3);
  SendCommand("*IDN?");
  EXPECT_EQ(wire_.Texts(), (std::vector<std::string>{"UNIT2\r", "BLOCK B\n", "*IDN?\n"}));
}

TEST_F(CommandWindowTest, AutoGetStringSendsCommandsWithoutReplyUnread) {
  OpenWindow();
  Click(IDC_COMMAND_AUTO_GET);
  EXPECT_TRUE(TheCommandWindowRun().auto_get);
  wire_.Clear();
  SendCommand("CANCEL");
  EXPECT_EQ(Text(IDC_COMMAND_RESPONSE), "CANCEL No Resp");
  EXPECT_EQ(Text(IDC_COMMAND_ERROR), "No Errors");
  EXPECT_EQ(ListItems(), Padded({"CANCEL"}));

  // A query is still read, and so is every command while the syntax check
  // is off (the recorder has no reply for either: both fail).
  SendCommand("STATUS?");
  EXPECT_EQ(Text(IDC_COMMAND_CCODE), "10");
  TheSettings().CheckSyntax = 0;
  SendCommand("CANCEL");
  EXPECT_EQ(Text(IDC_COMMAND_CCODE), "10");
}

TEST_F(CommandWindowTest, KillStatusStopsThePollUnderTheLinkLock) {
  OpenWindow();
  wire_.Clear();
  Click(IDC_COMMAND_KILL_STATUS);
  EXPECT_TRUE(ThePollState().KillStatus);
  ASSERT_EQ(wire_.Events().size(), 2u);
  EXPECT_EQ(wire_.Events()[0].text, "<lock>");
  Click(IDC_COMMAND_KILL_STATUS);
  EXPECT_FALSE(ThePollState().KillStatus);
}

TEST_F(CommandWindowTest, TheSyntaxBoxOnlyShowsTheSetting) {
  OpenWindow();
  Click(IDC_COMMAND_CHECK_SYNTAX);
  EXPECT_TRUE(Checked(IDC_COMMAND_CHECK_SYNTAX));
  EXPECT_EQ(TheSettings().CheckSyntax, 1);
}

TEST_F(CommandWindowTest, ANewCommandPushesTheOldestOfTwentyFiveOut) {
  std::string file;
  for (int n = 1; n <= 25; ++n) {
    file += "CMD" + std::to_string(n) + "\r\n";
  }
  WriteDriveFile(kHistoryPath, file);
  wire_.Reply("*IDN?\n", {"ENGINE"});
  OpenWindow();
  ASSERT_EQ(ListItems().size(), 25u);
  SendCommand("*IDN?");
  const std::vector<std::string> items = ListItems();
  ASSERT_EQ(items.size(), 25u);
  EXPECT_EQ(items.front(), "*IDN?");
  EXPECT_EQ(items.back(), "CMD24");
  // Escape saves as Close does.
  ASSERT_TRUE(Driver().Input().PressKey(Control(IDC_COMMAND_COMMAND), platform::ui::key::kEscape));
  ASSERT_TRUE(Pump([] { return !ModelessWindowHandle(ModelessWindow::kCommand); }));
  const std::optional<std::string> saved = ReadDriveFile(kHistoryPath);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->rfind("*IDN?\r\nCMD1\r\nCMD2\r\n", 0), 0u);
  EXPECT_EQ(ParseCommandHistory(*saved), items);
}

TEST_F(CommandWindowTest, ClearAsksFirstAndLeavesTheDefaultCommand) {
  WriteDriveFile(kHistoryPath, "STATUS?\r\n*IDN?\r\n");
  OpenWindow();
  Capture().Answer(IDNO);
  Click(IDC_COMMAND_CLEAR);
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "Are You Sure You Want to Clear all Commands from the Commands List?"});
  EXPECT_EQ(ListItems(), Padded({"STATUS?", "*IDN?"}));
  Capture().Answer(IDYES);
  Click(IDC_COMMAND_CLEAR);
  EXPECT_EQ(ListItems(), Padded({"BLOCKTEMP?"}));
}

TEST_F(CommandWindowTest, DelRemovesTheChosenEntryAndAnEmptyListSavesTheDefault) {
  WriteDriveFile(kHistoryPath, "STATUS?\r\n*IDN?\r\n");
  OpenWindow();
  const WindowHandle combo = Control(IDC_COMMAND_COMMAND);
  ASSERT_TRUE(Driver().Input().SelectItem(combo, 1));
  ASSERT_TRUE(Driver().WaitIdle());
  EXPECT_EQ(Text(IDC_COMMAND_COMMAND), "*IDN?");
  Click(IDC_COMMAND_DEL);
  EXPECT_EQ(ListItems(), Padded({"STATUS?"}));
  EXPECT_EQ(Text(IDC_COMMAND_COMMAND), "");
  // A blank line chosen removes nothing.
  ASSERT_TRUE(Driver().Input().SelectItem(combo, 3));
  ASSERT_TRUE(Driver().WaitIdle());
  Click(IDC_COMMAND_DEL);
  EXPECT_EQ(ListItems(), Padded({"STATUS?"}));

  ASSERT_TRUE(Driver().Input().SelectItem(combo, 0));
  ASSERT_TRUE(Driver().WaitIdle());
  Click(IDC_COMMAND_DEL);
  CloseWith(IDC_COMMAND_CLOSE);
  EXPECT_EQ(ReadDriveFile(kHistoryPath), "BLOCKTEMP?\r\n");
}

TEST_F(CommandWindowTest, EditCommandTypesOnTheKeypadWithoutTheExcludedKeys) {
  OpenWindow();
  Type(IDC_COMMAND_COMMAND, "BLOCK");
  Press(IDC_COMMAND_EDIT);
  const WindowHandle keypad = WaitForWindow("Edit KeyPad");
  ASSERT_TRUE(keypad);
  EXPECT_EQ(Text(IDC_EDITKEYPAD_TEXT, keypad), "BLOCK");
  for (const std::int32_t id : {IDC_KEY_TILDE, IDC_KEY_BACKSLASH, IDC_KEY_COLON}) {
    EXPECT_FALSE(Shown(id, keypad)) << id;
  }
  EXPECT_TRUE(Shown(IDC_KEY_QUESTION, keypad));
  Click(IDC_KEY_X, keypad);
  Click(IDC_KEY_QUESTION, keypad);
  Press(IDOK, keypad);
  ASSERT_TRUE(Pump([this] { return Text(IDC_COMMAND_COMMAND) == "BLOCKX?"; }));

  // With a keyboard the keypad is not offered.
  TheSettings().KeyBoard = 1;
  Click(IDC_COMMAND_EDIT);
  EXPECT_FALSE(System().FindWindow("", "Edit KeyPad"));
}

}  // namespace
}  // namespace calvex
