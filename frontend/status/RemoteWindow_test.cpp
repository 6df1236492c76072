#include "frontend/status/RemoteWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/link/Discovery.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/link/WireRecorder.h"
#include "frontend/shell/DialogTest.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/DebugFile.h"
#include "frontend/state/PollState.h"
#include "frontend/status/RemoteInterpreter.h"
#include "frontend/status/StatusPoll.h"
#include "frontend/status/StatusReset.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

// Blocks 1 (unit 2, single) and 2 and 3 (unit 3, blocks A and B) on a
// drive of the test's own; the wire recorder is the engines and the host.
class RemoteWindowTest
    : public testing::DialogTestOn<testing::FreshStateTest<ResetStatusFloor>> {
 protected:
  void SetUp() override {
    DialogTestOn::SetUp();
    ASSERT_TRUE(drive_.Valid());
    ChooseFolders(TheSettings());
    std::filesystem::create_directories(platform::paths::HostPath(DataFolder()));
    const std::uint8_t units[] = {2, 3, 3};
    const std::uint8_t positions[] = {0, 1, 2};
    for (int block = 1; block <= 3; ++block) {
      Block(block).Present = 1;
      Block(block).Unit = units[block - 1];
      Block(block).Position = positions[block - 1];
    }
    TheDiscoveryState().BlocksFound = 3;
    ThePollState().PollingEnabled = true;
    ThePollState().DiscoveryDone = true;
    TheSettings().CheckSyntax = 1;
    wire_.Reply("BSR?\n", {"0"});
  }

  void OpenRemote() {
    Open(
        [](WindowHandle owner) {
          RunRemoteWindow(owner);
          return std::string("closed");
        },
        "Remote Mode");
  }

  // The log as shown, newest first.
  std::vector<std::string> LogLines() {
    const WindowHandle list = Control(IDC_REMOTE_LOG);
    std::vector<std::string> lines;
    for (int i = 0; i < System().ItemCount(list); ++i) {
      lines.push_back(System().ItemText(list, i));
    }
    return lines;
  }
  // Sends the host's lines and lets the window take them all.
  void HostSends(std::vector<std::string> lines, std::size_t writes_expected) {
    wire_.HostSends(std::move(lines));
    ASSERT_TRUE(Pump([&] { return wire_.HostWrites().size() >= writes_expected; }));
    // Some more ticks: the lines without replies are taken too.
    Driver().Advance(20 * kRemotePeriodMs);
    ASSERT_TRUE(Driver().WaitIdle());
  }
  bool Sent(const std::string& text) {
    const std::vector<std::string> texts = wire_.Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  platform::paths::ScopedTempDrive drive_{"remote"};
  // The program's own request functions, before the recorder stands in.
  const LinkRequestTable real_requests_ = TheLinkRequests();
  testing::WireRecorder wire_;
};

TEST_F(RemoteWindowTest, OpeningSuspendsPollingAndClosingPutsEverythingBack) {
  OpenRemote();
  EXPECT_FALSE(ThePollState().PollingEnabled);
  EXPECT_FALSE(ThePollState().DiscoveryDone);
  EXPECT_EQ(TheSettings().CheckSyntax, 0);
  EXPECT_FALSE(Checked(IDC_REMOTE_SYNTAX_CHECKING));
  EXPECT_EQ(TheBlockSelection().ViewCode, kViewRemote);
  Click(IDC_REMOTE_SYNTAX_CHECKING);
  EXPECT_EQ(TheSettings().CheckSyntax, 1);

  Press(IDC_REMOTE_EXIT);
  EXPECT_EQ(Result(), "closed");
  EXPECT_TRUE(Messages().empty());  // nothing active: nothing asked
  EXPECT_TRUE(ThePollState().PollingEnabled);
  EXPECT_TRUE(ThePollState().DiscoveryDone);
  EXPECT_EQ(TheSettings().CheckSyntax, 1);
  EXPECT_EQ(TheBlockSelection().ViewCode, kViewMain);
  EXPECT_FALSE(TheRemoteSession().window);
}

// The poll is held off while the window is open: a run the host started
// there leaves it counted as seen, so that the poll follows it to its end
// rather than logging it as one that never began; other blocks keep theirs.
TEST_F(RemoteWindowTest, ClosingCountsTheHostsRunsAsSeen) {
  OpenRemote();
  Block(1).RunPhase = kRunStarted;
  Block(2).RunPhase = kRunNotWatched;
  Press(IDC_REMOTE_EXIT);
  EXPECT_EQ(Result(), "closed");
  EXPECT_EQ(Block(1).RunPhase, kRunReported);
  EXPECT_EQ(Block(2).RunPhase, kRunNotWatched);
}

TEST_F(RemoteWindowTest, AnswersTheHostAndLogsEachExchange) {
  wire_.Reply("BLOCKTEMP?\n", {"72.5"});
  wire_.Reply("BLOCKTEMP?;LIDTEMP?\n", {"72.5;105.0"});
  OpenRemote();
  HostSends({"BLOCKTEMP?", "BLOCKCOUNT?", "BLOCKTEMP?;LIDTEMP?", "PAUSE", "\r", "SETBLOCK 3 B"},
            4);
  EXPECT_TRUE(Sent("\r\n"));  // a bare line end goes to the engine, unlogged at level 5
  EXPECT_EQ(wire_.HostWrites(),
            (std::vector<std::string>{"72.5\r\n", "2,1,2\r\n", "72.5;105.0\r\n",
                                      "Block Selected = 3B\r\n"}));
  EXPECT_TRUE(Sent("PAUSE\n"));
  EXPECT_EQ(TheRemoteSession().target_block, 3);
  const std::vector<std::string> log = LogLines();
  // Newest first.
  const std::vector<std::string> expected = {
      "Msg# 5 -  SETBLOCK 3 B",     "Msg# 5 Resp - Block Selected = 3B",
      "Msg# 4 -  PAUSE",            "Msg# 4 Resp - None",
      "Msg# 3 -  BLOCKTEMP?;LIDTEMP?", "Msg# 3 Resp - 72.5;105.0",
      "Msg# 2 -  BLOCKCOUNT?",      "Msg# 2 Resp - 2,1,2",
      "Msg# 1 -  BLOCKTEMP?",       "Msg# 1 Resp - 72.5",
  };
  EXPECT_EQ(log, expected);
}

TEST_F(RemoteWindowTest, RefusedLinesGoNowhere) {
  OpenRemote();
  Click(IDC_REMOTE_SYNTAX_CHECKING);
  HostSends({"DISPLAY 9"}, 0);  // unknown words are class 9
  const std::string too_long(kRemoteLineMax + 40, 'X');
  // The long line's rest ("TAIL") arrives as the next line and is dropped
  // with it.
  HostSends({"NOSUCHWORD 1", too_long, "TAIL", "SETBLOCK 3", "BLOCKCOUNT?"}, 1);
  EXPECT_EQ(wire_.HostWrites(), std::vector<std::string>{"2,1,2\r\n"});
  EXPECT_FALSE(Sent("NOSUCHWORD 1\n"));
  EXPECT_FALSE(Sent("TAIL\n"));
  const std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[2], "Msg# 4 -  SETBLOCK 3  !!! Syntax Error !!!");
  EXPECT_EQ(log[3], "Msg# 4 Resp - None");
  EXPECT_EQ(log[4].substr(0, 12), "Msg# 3 -  XX");
  EXPECT_NE(log[4].find("  !!! Syntax Error !!!"), std::string::npos);
  EXPECT_EQ(log[6], "Msg# 2 -  NOSUCHWORD 1  !!! Syntax Error !!!");
}

// A line cut at the read's limit is refused with what follows of it; when
// all that follows is its line end, the next line is the host's next
// command and is answered.
TEST_F(RemoteWindowTest, TheLineAfterALineCutAtItsEndIsAnswered) {
  OpenRemote();
  HostSends({std::string(kRemoteLineMax, 'X'), "", "BLOCKCOUNT?"}, 1);
  EXPECT_EQ(wire_.HostWrites(), std::vector<std::string>{"2,1,2\r\n"});
  const std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "Msg# 2 -  BLOCKCOUNT?");
  EXPECT_NE(log[2].find("  !!! Syntax Error !!!"), std::string::npos);
}

// Opening while the status poll waits for its reply: the poll reads it
// (the link is taken before polling goes off), so the link is not forced
// from it and no reply is left over for its next query.
TEST_F(RemoteWindowTest, OpeningLetsThePollFinishItsExchange) {
  SetDebugFilePath("C:\\DATFILES\\Debug.dbg");
  const LinkRequestTable lock_functions{.GetLinkLock = real_requests_.GetLinkLock,
                                        .FreeLinkLock = real_requests_.FreeLinkLock};
  ScopedLinkRequests real_lock(lock_functions);
  wire_.Reply("STATUS?\n", {"1;22.00"});
  Open(
      [](WindowHandle owner) {
        ui::WindowSystem& ws = ui::System();
        ws.RegisterClass("REMOTETESTFRAME", [&ws](const ui::Message& m) -> std::int64_t {
          if (m.id == ui::msg::kTimer && m.wparam == kPollTimer) {
            PollTimerTick(m.window);
            return 0;
          }
          return ws.DefaultProc(m);
        });
        ui::WindowParams params;
        params.class_name = "REMOTETESTFRAME";
        params.caption = "Frame";
        const WindowHandle frame = ws.CreateWindow(params);
        SetMainWindow(frame);
        // One tick sends block 1's query; its reply is awaited.
        PollTimerTick(frame);
        ws.KillTimer(frame, kPollTimer);
        if (ThePollState().LinkOwner != kLinkPoll || !ThePollState().ReplyAwaited) {
          return std::string("the poll did not send");
        }
        RunRemoteWindow(owner);
        return std::string("closed");
      },
      "Remote Mode");
  EXPECT_EQ(ThePollState().LinkOwner, kLinkFree);
  EXPECT_FALSE(ThePollState().ReplyAwaited);
  EXPECT_FALSE(ThePollState().PollingEnabled);
  std::ifstream debug(platform::paths::HostPath(DebugFilePath()));
  std::stringstream entries;
  entries << debug.rdbuf();
  EXPECT_EQ(entries.str().find("GetComm Error"), std::string::npos) << entries.str();
  Press(IDC_REMOTE_EXIT);
  EXPECT_EQ(Result(), "closed");
}

TEST_F(RemoteWindowTest, DisplayLevelDecidesWhatIsLogged) {
  OpenRemote();
  HostSends({"BLOCKCOUNT?", "DISPLAY 9", "UNIT2\r", "BLOCK A"}, 1);
  // DISPLAY emptied the log; at level 9 selections are logged too.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Msg# 4 -  BLOCK A", "Msg# 4 Resp - None",
                                                  "Msg# 3 -  UNIT2", "Msg# 3 Resp - None"}));
  HostSends({"DISPLAY 0", "BLOCKCOUNT?"}, 2);
  EXPECT_TRUE(LogLines().empty());
  // At most 100 lines, the oldest go; unlogged exchanges take no number.
  HostSends({"DISPLAY 5"}, 2);
  HostSends(std::vector<std::string>(60, "BLOCKCOUNT?"), 62);
  const std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 100u);
  EXPECT_EQ(log.front(), "Msg# 64 -  BLOCKCOUNT?");
  EXPECT_EQ(log.back(), "Msg# 15 Resp - 2,1,2");
}

TEST_F(RemoteWindowTest, AMissingProgramFileIsNotedInTheLog) {
  OpenRemote();
  HostSends({"RUN NOPE", "BLOCKCOUNT?"}, 1);
  const std::vector<std::string> log = LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "NOPE File Not Found"), log.end());
}

TEST_F(RemoteWindowTest, AutoRemoteIsWrittenToTheConfiguration) {
  const std::string config = platform::paths::HostPath("C:\\calvex.ini");
  std::ofstream(config) << "KeyBoard 0\nStartInRemote 0\nServiceMenus 0\n";
  SetConfigFilePath("C:\\calvex.ini");
  OpenRemote();
  EXPECT_FALSE(Checked(IDC_REMOTE_AUTO_REMOTE));
  Click(IDC_REMOTE_AUTO_REMOTE);
  EXPECT_EQ(TheSettings().StartInRemote, 1);
  std::stringstream text;
  text << std::ifstream(config).rdbuf();
  EXPECT_EQ(text.str(), "KeyBoard 0\nStartInRemote 1\nServiceMenus 0\n");
  Click(IDC_REMOTE_AUTO_REMOTE);
  std::stringstream again;
  again << std::ifstream(config).rdbuf();
  EXPECT_EQ(again.str(), "KeyBoard 0\nStartInRemote 0\nServiceMenus 0\n");
}

TEST_F(RemoteWindowTest, ClosingWithAnActiveBlockAsksAndCancels) {
  wire_.Reply("BSR?\n", {"64"});
  OpenRemote();
  Capture().Answer(platform::ui::id::kNo);
  Press(IDC_REMOTE_EXIT);
  ASSERT_TRUE(Pump([this] { return !Messages().empty(); }));
  ASSERT_TRUE(Pump([this] { return Driver().WaitIdle(); }));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], kRemoteExitQuestion);
  EXPECT_EQ(Capture().Messages()[0].caption, "Confirm");
  EXPECT_TRUE(DialogOpen());
  EXPECT_FALSE(Sent("CANCEL\n"));

  wire_.Reply("BSR?\n", {"64", "0"});
  Capture().Answer(platform::ui::id::kYes);
  ASSERT_TRUE(Driver().Input().PressKey(Dialog(), platform::ui::key::kEscape));
  EXPECT_EQ(Result(), "closed");
  EXPECT_TRUE(Sent("CANCEL\n"));
  EXPECT_TRUE(ThePollState().PollingEnabled);
}

TEST_F(RemoteWindowTest, ServiceMenusCloseWithoutAsking) {
  wire_.Reply("BSR?\n", {"64"});
  TheSettings().ServiceMenus = 1;
  OpenRemote();
  Press(IDC_REMOTE_EXIT);
  EXPECT_EQ(Result(), "closed");
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(Sent("CANCEL\n"));
}

}  // namespace
}  // namespace calvex
