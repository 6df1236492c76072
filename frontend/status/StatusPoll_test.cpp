/*
 * Tests for the status poll: PollOneBlock, PollStep and PollTimerTick run against a scripted
 * status reader and the recording wire of the LinkTest fixture, and each test then checks block
 * state, posted window messages, beeps and drive files. ScriptedRead takes replies from the shared
 * g_replies deque, so a test queues a reply before the poll call that reads it. A full exchange
 * takes two poll calls: the first sends the query and sets ReplyAwaited, and the second reads the
 * reply and clears it. StatusReply and WithField build semicolon-separated replies whose field
 * numbers match the slots the poll fills. The fixture creates the windows the poll posts to and
 * registers them, so TakePosted and EventCodes can inspect what was sent.
 */
#include "frontend/status/StatusPoll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/link/CommandFunctions.h"
#include "frontend/link/LinkTestFixture_test.h"
#include "frontend/logs/DebugLog.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/state/DebugFile.h"
#include "frontend/status/PollServices.h"
#include "frontend/status/StatusReset.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/Messages.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

namespace ui = platform::ui;
using Texts = std::vector<std::string>;

// Replies the stand-in status read gives, one per read; none left is a
// failed read.
std::deque<std::string> g_replies;
// Counts every call to ScriptedRead, failed ones included; the fixture constructor sets it back to
// zero.
int g_reads = 0;

// Returns 0 for a usable read and 10 for a failed one. Example: with max_length 10 and a queued
// reply of 10 characters, 10 < 10 is false, so the call returns 10 even though the reply was
// copied out.
int ScriptedRead(std::string& reply, int max_length) {
  ++g_reads;
  // Cleared first so a failed read never leaves an earlier reply in the caller's buffer.
  reply.clear();
  if (g_replies.empty()) {
    return 10;
  }
  reply = g_replies.front();
  g_replies.pop_front();
  return static_cast<int>(reply.size()) < max_length ? 0 : 10;
}

// A status reply of 25 fields with the register, the condition codes, the
// beep request and the step text given.
std::string StatusReply(int bsr, const std::string& codes = "0:", int beep = 0,
                        const std::string& step = "HOLD 95.0") {
  // Index equals the 1-based field number. Element 0 is never joined, so the reply has fields 1 to
  // 25. Field 14 is the register, 24 the beep request and 25 the condition codes, which is what
  // WithField(…, 14, …) relies on.
  std::vector<std::string> f(26, "x");
  f[2] = "94.9";
  f[3] = "-99.0";
  f[4] = "94.5";
  f[5] = "105.0";
  f[7] = step;
  f[8] = "30";
  f[9] = "12";
  f[10] = "4";
  f[11] = "1234.5";
  f[12] = "20";
  f[13] = "3600";
  f[14] = std::to_string(bsr);
  f[17] = "s1";
  f[18] = "s2";
  f[19] = "s3";
  f[24] = std::to_string(beep);
  f[25] = codes;
  // Starting at f[1] gives 25 fields joined by 24 semicolons; every field not set above stays "x".
  std::string reply = f[1];
  for (int i = 2; i <= 25; ++i) {
    reply += ";" + f[static_cast<std::size_t>(i)];
  }
  return reply;
}

// The reply with field n (1 based) replaced.
std::string WithField(const std::string& reply, int n, const std::string& value) {
  // Skips n-1 semicolons. Example: for n = 2 on "x;94.9;-99.0…", start becomes 2 and end 6, so
  // "94.9" is the part replaced.
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) {
    start = reply.find(';', start) + 1;
  }
  // For the last field find returns npos, and min clamps it to the end of the string.
  const std::size_t end = std::min(reply.find(';', start), reply.size());
  return reply.substr(0, start) + value + reply.substr(end);
}

// The parts of a drained message that the tests compare. For block events, wparam is the block and
// lparam the event code.
struct Posted {
  ui::WindowHandle window;
  ui::MessageId id;
  std::uint64_t wparam;
  std::int64_t lparam;
};

// The LinkTest base provides wire_ (the recorded link traffic) and clock_ (the time source that
// timers and beeps follow).
class StatusPollTest : public testing::LinkTest<ResetStatusFloor> {
 protected:
  StatusPollTest() {
    // The reply queue and read count are globals, so they are cleared here to keep one test's
    // leftovers out of the next.
    g_replies.clear();
    g_reads = 0;
    // From here on every status read the poll makes goes through ScriptedRead, until a test passes
    // nullptr.
    SetStatusReader(ScriptedRead);
    ThePollState().PollingEnabled = true;
    ui::WindowSystem& ws = ui::System();
    // Every message is passed to default handling, so posted messages stay on the queue until
    // TakePosted or Peek drains them.
    ws.RegisterClass("POLLTEST", [](const ui::Message& m) { return ui::System().DefaultProc(m); });
    frame_ = MakeWindow("Calvex");
    main_status_ = MakeWindow("Main");
    error_log_ = MakeWindow("Error Log");
    alert_log_ = MakeWindow("Alert Log");
    cycler_log_ = MakeWindow("Cycler Log");
    // Registered here so the poll's messages land on handles the tests know.
    SetMainStatusWindow(main_status_);
    SetModelessWindow(ModelessWindow::kErrorLog, error_log_);
    SetModelessWindow(ModelessWindow::kAlertLog, alert_log_);
    SetModelessWindow(ModelessWindow::kCyclerLog, cycler_log_);
  }

  static ui::WindowHandle MakeWindow(const std::string& caption) {
    ui::WindowParams params;
    params.class_name = "POLLTEST";
    params.caption = caption;
    params.rect = {0, 0, 200, 100};
    return ui::System().CreateWindow(params);
  }

  // Every message posted so far, taken off the queue.
  std::vector<Posted> TakePosted() {
    std::vector<Posted> posted;
    ui::Message m;
    // Peek removes each message; user messages, commands and init-dialog messages are kept, and
    // anything else is dropped while draining.
    while (ui::System().Peek(m)) {
      if (m.id >= ui::msg::kFirstUserMessage || m.id == ui::msg::kCommand ||
          m.id == ui::msg::kInitDialog) {
        posted.push_back({m.window, m.id, m.wparam, m.lparam});
      }
    }
    return posted;
  }
  // The block event codes posted to one window.
  std::vector<std::int64_t> EventCodes(const std::vector<Posted>& posted, ui::WindowHandle window,
                                       int block) {
    std::vector<std::int64_t> codes;
    for (const Posted& p : posted) {
      // Keeps only block event messages for the given window and block, and keeps their order.
      if (p.window == window && p.id == kBlockEventMessage &&
          p.wparam == static_cast<std::uint64_t>(block)) {
        codes.push_back(p.lparam);
      }
    }
    return codes;
  }
  // The snapshot gives a running total, so tests compare the difference before and after.
  static std::uint64_t Beeps() { return ui::System().TakeSnapshot().beeps; }

  // One whole exchange with block n: query sent, reply consumed.
  void Exchange(int n, const std::string& reply) {
    g_replies.push_back(reply);
    ASSERT_EQ(PollOneBlock(n - 1), 0);
    ASSERT_TRUE(ThePollState().ReplyAwaited);
    // Its result is not checked, so Exchange also works with replies the poll rejects.
    PollOneBlock(n - 1);
    ASSERT_FALSE(ThePollState().ReplyAwaited);
  }

  ui::WindowHandle frame_;
  ui::WindowHandle main_status_;
  ui::WindowHandle error_log_;
  ui::WindowHandle alert_log_;
  ui::WindowHandle cycler_log_;
};

// Expected order: each present block from the highest down, then wrapping back to the top. With
// {2, 5, 7} that gives 7, 5, 2, 7….
TEST_F(StatusPollTest, BlocksAreServedFromEightDownSkippingAbsentOnes) {
  struct Case {
    std::vector<int> present;
    std::vector<int> want;  // blocks queried, in order
  } cases[] = {
      {{1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1, 8, 7}},
      {{2, 5, 7}, {7, 5, 2, 7, 5, 2, 7}},
      {{1}, {1, 1, 1}},
      {{8}, {8, 8}},
  };
  for (const Case& c : cases) {
    // The block table, poll state, link address and wire are all cleared, so each case starts
    // polling from scratch.
    ResetBlockTable();
    ResetPollState();
    ThePollState().PollingEnabled = true;
    TheLinkAddress() = LinkAddress{};
    wire_.Clear();
    for (const int n : c.present) {
      // The port equals the block number, so the port read from TheLinkAddress names the block
      // that was queried.
      AddBlock(n, n, kSingleBlock);
    }
    std::vector<int> queried;
    // Capped at 40 steps, so a poll that stops querying ends the case instead of looping.
    for (int step = 0; step < 40 && queried.size() < c.want.size(); ++step) {
      const bool awaited = ThePollState().ReplyAwaited;
      // A fresh reply every step, so any step that reads finds one; steps that only send leave it
      // unread.
      g_replies.assign({StatusReply(0)});
      PollStep();
      // A new query shows as ReplyAwaited turning from false to true during this step.
      if (!awaited && ThePollState().ReplyAwaited) {
        queried.push_back(TheLinkAddress().port);
      }
    }
    EXPECT_EQ(queried, c.want) << "present " << c.present.size();
  }
}

TEST_F(StatusPollTest, NothingIsPolledWhileStoppedOrWhileAUserHoldsTheLink) {
  AddBlock(8, 8, kSingleBlock);
  struct Case {
    const char* what;
    // Each case sets one condition after the reset; any one of them must keep the step from
    // sending or awaiting.
    void (*set)(PollState&);
  } cases[] = {
      {"polling off", [](PollState& p) { p.PollingEnabled = false; }},
      {"kill status", [](PollState& p) { p.KillStatus = true; }},
      {"reconfiguring", [](PollState& p) { p.ReconfigRequest = true; }},
      {"user holds link", [](PollState& p) { p.LinkOwner = kLinkUser; }},
  };
  for (const Case& c : cases) {
    ResetPollState();
    ThePollState().PollingEnabled = true;
    wire_.Clear();
    c.set(ThePollState());
    PollStep();
    EXPECT_TRUE(wire_.Texts().empty()) << c.what;
    EXPECT_FALSE(ThePollState().ReplyAwaited) << c.what;
  }
  // The service "Block Temp" window's switch alone is enough.
  ResetPollState();
  // Only BlockTempPolling is set after this reset, and the step still sends a query.
  ThePollState().BlockTempPolling = true;
  PollStep();
  EXPECT_TRUE(ThePollState().ReplyAwaited);
}

TEST_F(StatusPollTest, QueryTextsOnEmbeddedAndDesktopPCs) {
  struct Case {
    int desktop;
    std::uint8_t position;
    Texts want;
  } cases[] = {
      {0, kSingleBlock, {"UNIT3\r", "STATUS?\n"}},
      {0, kBlockA, {"UNIT3\r", "BLOCK A;STATUS?\n"}},
      {0, kBlockB, {"UNIT3\r", "BLOCK B;STATUS?\n"}},
      {1, kSingleBlock, {"UNIT3\r\n", "STATUS?\n"}},
      {1, kBlockA, {"UNIT3\r\n", "BLOCK A\n", "STATUS?\n"}},
      {1, kBlockB, {"UNIT3\r\n", "BLOCK B\n", "STATUS?\n"}},
  };
  for (const Case& c : cases) {
    ResetPollState();
    // A cleared link address makes the first query include the unit text ("UNIT3").
    TheLinkAddress() = LinkAddress{};
    TheSettings().UsingDeskTopPC = c.desktop;
    AddBlock(2, 3, c.position);
    wire_.Clear();
    // Index 1 is block 2, which AddBlock put on port 3.
    EXPECT_EQ(PollOneBlock(1), 0);
    EXPECT_EQ(wire_.Texts(), c.want) << c.desktop << " " << int{c.position};
    EXPECT_EQ(LastStatusQuery(), c.want.back());
    EXPECT_EQ(ThePollState().LinkOwner, kLinkPoll);
    EXPECT_TRUE(ThePollState().ReplyAwaited);
    // The reply frees the link; the next query to the same block needs no
    // unit text.
    g_replies.assign({StatusReply(0)});
    // The queued reply is read here, which returns the link to kLinkFree.
    EXPECT_EQ(PollOneBlock(1), 0);
    EXPECT_EQ(ThePollState().LinkOwner, kLinkFree);
    wire_.Clear();
    PollOneBlock(1);
    // The unit text is not sent again. On a desktop PC with A/B blocks, the separate "BLOCK A\n"
    // is repeated, so two texts remain. Otherwise only the last text remains: the plain query, or
    // on the embedded PC the combined "BLOCK A;STATUS?\n".
    EXPECT_EQ(wire_.Texts(),
              Texts(c.want.end() - (c.desktop != 0 && c.position != 0 ? 2 : 1), c.want.end()));
  }
}

TEST_F(StatusPollTest, ReplyIsCutIntoItsSlots) {
  AddBlock(1, 1, kSingleBlock);
  TheSettings().NoGradientDisplay = 0;
  // Register 96 and codes "12:9:xx": the codes slot keeps "12:9:", dropping the text after the
  // last colon, and the GRAD step sets GradientStep.
  Exchange(1, StatusReply(96, "12:9:xx", 0, "GRAD 60.0 70.0"));
  const StatusText& text = StatusTexts(1);
  EXPECT_EQ(FieldView(text.BlockTempText), "94.9");
  EXPECT_EQ(FieldView(text.ProbeTempText), "-99.0");
  EXPECT_EQ(FieldView(text.SampleTempText), "94.5");
  EXPECT_EQ(FieldView(text.LidTempText), "105.0");
  EXPECT_EQ(FieldView(text.StepText), "GRAD 60.0 70.0");
  EXPECT_EQ(FieldView(text.TotalCyclesText), "30");
  EXPECT_EQ(FieldView(text.CycleText), "12");
  EXPECT_EQ(FieldView(text.StepNumberText), "4");
  EXPECT_EQ(FieldView(text.ElapsedText), "1234.5");
  EXPECT_EQ(FieldView(text.StepTimeText), "20");
  EXPECT_EQ(FieldView(text.TimeLeftText), "3600");
  EXPECT_EQ(FieldView(text.StatusRegisterText), "96");
  EXPECT_EQ(FieldView(text.Sensor1Text), "s1");
  EXPECT_EQ(FieldView(text.Sensor2Text), "s2");
  EXPECT_EQ(FieldView(text.Sensor3Text), "s3");
  EXPECT_EQ(FieldView(text.ConditionCodesText), "12:9:");
  // StatusBits is the register field parsed as a number.
  EXPECT_EQ(Block(1).StatusBits, 96);
  EXPECT_EQ(Block(1).GradientStep, 1);
  // One usable reply has been counted.
  EXPECT_EQ(ThePollState().StatusReplies, 1U);
}

TEST_F(StatusPollTest, GradientStepNeedsTheWordAndTheDisplay) {
  AddBlock(1, 1, kSingleBlock);
  struct Case {
    const char* step;
    int hidden;
    int want;
  } cases[] = {
      {"GRAD 60.0", 0, 1}, {"GRAD", 0, 1},      {"GRADIENT 1", 0, 0},
      {"HOLD 95", 0, 0},   {"GRAD 60.0", 1, 0}, {"", 0, 0},
  };
  for (const Case& c : cases) {
    TheSettings().NoGradientDisplay = c.hidden;
    Exchange(1, StatusReply(0, "0:", 0, c.step));
    EXPECT_EQ(Block(1).GradientStep, c.want) << c.step << " " << c.hidden;
  }
}

TEST_F(StatusPollTest, ShortReplyEmptiesMissingSlots) {
  AddBlock(1, 1, kSingleBlock);
  ScopedMessageCapture capture;
  Exchange(1, StatusReply(64));
  // Seven fields only. The step text is 19 characters, under the 20 limit. Slots past field 7 are
  // emptied, so the empty register leaves StatusBits at 0 and no message box appears.
  Exchange(1, "x;25.0;x;x;x;x;HOLD 12345678901234");
  const StatusText& text = StatusTexts(1);
  EXPECT_EQ(FieldView(text.BlockTempText), "25.0");
  EXPECT_EQ(FieldView(text.StepText), "HOLD 12345678901234");
  EXPECT_EQ(FieldView(text.StatusRegisterText), "");
  EXPECT_EQ(FieldView(text.Sensor3Text), "");
  EXPECT_EQ(Block(1).StatusBits, 0);
  EXPECT_TRUE(capture.Messages().empty());
}

// A reply the poll cannot use is a failed read: it is counted, written to
// the debug file, and leaves the block as it was; no box ever stops the
// poll, and nothing is done to the block on its account.
// While the debug log is open, the replies of the blocks the main status
// window has flagged are shown there, newest at the top; unflagged blocks'
// replies are not.
TEST_F(StatusPollTest, FlaggedBlocksRepliesGoToTheOpenDebugLog) {
  // Only block 1 is flagged. Block 2's reply and the reply read before the log was opened must not
  // appear.
  AddBlock(1, 1, kSingleBlock);
  AddBlock(2, 2, kSingleBlock);
  const std::string first = StatusReply(64);
  const std::string second = WithField(StatusReply(64), 2, "61.5");
  Block(1).DebugLogFlag = 1;
  Exchange(1, first);  // not open yet: nothing kept
  const ui::WindowHandle log = OpenDebugLog(frame_);
  ASSERT_TRUE(log);
  Exchange(1, second);
  Exchange(2, StatusReply(0));
  // Dispatching the queued messages lets the open debug log dialog add its entries to the list.
  ui::Message m;
  while (ui::System().Peek(m)) {
    ui::System().Dispatch(m);
  }
  const ui::WindowHandle list = ui::System().DialogItem(log, IDC_DEBUG_LOG_LIST);
  ASSERT_EQ(ui::System().ItemCount(list), 1);
  EXPECT_EQ(ui::System().ItemText(list, 0), "Blk 1: " + second);
  CloseDebugLog();
}

TEST_F(StatusPollTest, UnusableReplyIsAFailedReadAndNeverABox) {
  // A temporary drive with DATFILES, so the debug file that RestartDebugFile starts is written
  // where the test can read it.
  platform::paths::ScopedTempDrive drive("poll");
  ASSERT_TRUE(drive.Valid());
  std::filesystem::create_directories(HostOf("C:\\DATFILES"));
  RestartDebugFile();
  AddBlock(1, 1, kSingleBlock);
  ScopedMessageCapture capture;
  // The wire answers "BSR?\n" with "0" in case the poll sends that query.
  wire_.Reply("BSR?\n", {"0"});
  std::string unused_long = StatusReply(64);
  // Replaces field 6, the first "x" preceded by a semicolon, which no slot stores, so its 60
  // characters must not make the reply unusable.
  unused_long.replace(unused_long.find(";x;"), 3, ";" + std::string(60, 'z') + ";");
  struct Case {
    const char* what;
    std::string reply;
    bool usable;
  } cases[] = {
      {"stored field over 20 characters", StatusReply(64, "0:", 0, "HOLD 12345678901234567890"),
       false},
      {"condition codes over 20 characters", StatusReply(64, "1:2:3:4:5:6:7:8:9:10:11:"), false},
      {"register with a tail", WithField(StatusReply(0), 14, "192#"), false},
      {"register no number", WithField(StatusReply(0), 14, "Q!x"), false},
      {"register a sign alone", WithField(StatusReply(0), 14, "+"), false},
      {"register with blanks and a sign", WithField(StatusReply(64), 14, " +64 "), true},
      {"unused field over 20 characters", unused_long, true},
      {"exactly 20 characters", StatusReply(64, "0:", 0, "HOLD 123456789012345"), true},
      {"fewer fields", "x;25.0;x;x;x;x;HOLD", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A good reply with block temperature 50.0 sets a known state. An unusable reply must leave
    // 50.0; a usable one must replace it.
    Exchange(1, WithField(StatusReply(64), 2, "50.0"));
    BlockInfo& info = Block(1);
    info.RunPhase = kRunReported;
    info.RepliesSinceStart = 0;  // a fault bit would restart the run
    const std::uint32_t errors = info.StatusErrors;
    const std::uint32_t replies = ThePollState().StatusReplies;
    const std::string debug_before = ReadDriveFile("C:\\DATFILES\\Debug.dbg").value_or("");
    TakePosted();
    g_replies.assign({c.reply});
    // This call sends the query; the reply is read by the checked call below, after the wire is
    // cleared.
    PollOneBlock(0);
    wire_.Clear();
    // 0 means the reply was used and 10 that it counted as a failed read.
    EXPECT_EQ(PollOneBlock(0), c.usable ? 0 : 10);
    EXPECT_EQ(ThePollState().LinkOwner, kLinkFree);
    EXPECT_FALSE(ThePollState().ReplyAwaited);
    EXPECT_TRUE(capture.Messages().empty());
    const std::string debug = ReadDriveFile("C:\\DATFILES\\Debug.dbg").value_or("");
    if (c.usable) {
      EXPECT_EQ(info.StatusErrors, errors);
      EXPECT_EQ(ThePollState().StatusReplies, replies + 1);
      EXPECT_NE(FieldView(StatusTexts(1).BlockTempText), "50.0");
      EXPECT_EQ(debug, debug_before);
      continue;
    }
    EXPECT_EQ(info.StatusErrors, errors + 1);
    EXPECT_EQ(ThePollState().StatusReplies, replies);
    EXPECT_EQ(FieldView(StatusTexts(1).BlockTempText), "50.0");
    EXPECT_EQ(FieldView(StatusTexts(1).StatusRegisterText), "64");
    EXPECT_EQ(info.RunPhase, kRunReported);
    EXPECT_EQ(info.AbortCount, 0U);
    // Nothing may be sent or posted about a rejected reply.
    EXPECT_TRUE(wire_.Texts().empty());
    EXPECT_TRUE(TakePosted().empty());
    // One line per rejected reply, with the 1-based block number and the raw reply in quotes,
    // ending in CRLF.
    EXPECT_EQ(debug, debug_before + "Parsing Error: PtD Block 1 \"" + c.reply + "\"\r\n");
  }
}

// Unusable replies go through the same accounting as failed reads: two in a
// row from a directly addressed block take it out and reconfigure; a good
// reply between them ends the streak.
TEST_F(StatusPollTest, TwoUnusableRepliesInARowTakeTheBlockOut) {
  platform::paths::ScopedTempDrive drive("poll");
  ASSERT_TRUE(drive.Valid());
  std::filesystem::create_directories(HostOf(DataFolder()));
  AddBlock(1, 1, kSingleBlock);
  AddBlock(2, 2, kSingleBlock);
  ThePollState().DiscoveryDone = true;
  ScopedMessageCapture capture;
  // Field 3 (the probe temperature slot) is "!!" plus 40 characters, over the 20 limit, so the
  // poll cannot use this reply.
  const std::string garbage = "Gx7;Kd;!!" + std::string(40, 'q') + ";8";
  struct Step {
    std::string reply;
    std::uint32_t streak;
    bool present;
  } steps[] = {
      {garbage, 1, true},
      {StatusReply(0), 0, true},
      {garbage, 1, true},
      {garbage, 2, false},
  };
  for (const Step& step : steps) {
    g_replies.assign({step.reply});
    // Index 1 is block 2: one call sends the query and the next reads the reply.
    PollOneBlock(1);
    PollOneBlock(1);
    // FailStreak is the count of unusable replies in a row. The good second reply puts it back to
    // 0, so only the fourth step reaches 2.
    EXPECT_EQ(Block(2).FailStreak, step.streak);
    EXPECT_EQ(Block(2).Present, step.present ? 1 : 0);
  }
  // The three unusable replies are all counted, including the one before the streak was broken.
  EXPECT_EQ(Block(2).StatusErrors, 3U);
  EXPECT_EQ(Block(1).Present, 1);
  // Taking the block out sets LinkTimeout and writes RECONFIG.TXT, and no message box appears.
  EXPECT_EQ(ThePollState().LinkTimeout, 1);
  EXPECT_EQ(ReadDriveFile(DataFolder() + "\\RECONFIG.TXT").value_or(""), "RECONFIG");
  EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(StatusPollTest, FailedOrEmptyReadKeepsTheLastStatus) {
  AddBlock(1, 1, kSingleBlock);
  Exchange(1, StatusReply(64));
  struct Case {
    bool fail;
    std::uint32_t errors;
    int result;
  } cases[] = {{true, 1, 10}, {false, 1, 0}, {true, 2, 10}};
  for (const Case& c : cases) {
    g_replies.clear();
    if (!c.fail) {
      g_replies.push_back("");
    }
    PollOneBlock(0);
    EXPECT_EQ(PollOneBlock(0), c.result);
    EXPECT_EQ(Block(1).StatusErrors, c.errors);
    EXPECT_FALSE(ThePollState().ReplyAwaited);
    EXPECT_EQ(ThePollState().LinkOwner, kLinkFree);
    EXPECT_EQ(FieldView(StatusTexts(1).StatusRegisterText), "64");
  }
  // Neither the failures nor the empty reply added to StatusReplies.
  EXPECT_EQ(ThePollState().StatusReplies, 1U);
  // Through the link's own counted read too.
  SetStatusReader(nullptr);
  PollOneBlock(0);
  EXPECT_EQ(PollOneBlock(0), 10);
  EXPECT_EQ(Block(1).StatusErrors, 3U);
}

TEST_F(StatusPollTest, StatusToFileAppendsEveryRawReply) {
  platform::paths::ScopedTempDrive drive("poll");
  ASSERT_TRUE(drive.Valid());
  std::filesystem::create_directories(HostOf(DataFolder()));
  AddBlock(1, 1, kSingleBlock);
  ThePollState().StatusToFile = true;
  WriteDriveFile(DataFolder() + "\\Status.txt", "old\r\n");
  // Each raw reply is appended with CRLF after what the file already holds, even replies as short
  // as "a;1".
  Exchange(1, "a;1");
  Exchange(1, "b;2");
  EXPECT_EQ(ReadDriveFile(DataFolder() + "\\Status.txt").value_or(""), "old\r\na;1\r\nb;2\r\n");
}

TEST_F(StatusPollTest, RunIsFollowedFromStartToEnd) {
  AddBlock(1, 1, kSingleBlock);
  struct Case {
    const char* what;
    std::uint8_t end_state;
    std::vector<int> bsrs;
    // 1 is kRunStarted, 2 kRunReported and 0 kRunNotWatched. Bit 64 in the register marks the
    // block active.
    std::vector<int> phases;  // RunPhase after each reply
    std::uint8_t want_end;
  } cases[] = {
      {"completed", kEndNone, {0, 64, 96, 0}, {1, 2, 2, 0}, kEndCompleted},
      {"canceled stays canceled", kEndCanceled, {64, 0}, {2, 0}, kEndCanceled},
      {"paused run ends", kEndPaused, {66, 66, 2}, {2, 2, 0}, kEndCompleted},
      {"not yet active", kEndNone, {0, 0}, {1, 1}, kEndNone},
      {"active late", kEndNone, {0, 0, 0, 0, 64, 0}, {1, 1, 1, 1, 2, 0}, kEndCompleted},
      // The engine never took the program: the block is given up.
      {"never active", kEndNone, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 0}, kEndWithErrors},
  };
  for (const Case& c : cases) {
    // RepliesSinceStart is reset so each case counts its replies from zero.
    Block(1).RunPhase = kRunStarted;
    Block(1).EndState = c.end_state;
    Block(1).RepliesSinceStart = 0;
    for (std::size_t i = 0; i < c.bsrs.size(); ++i) {
      Exchange(1, StatusReply(c.bsrs[i]));
      EXPECT_EQ(Block(1).RunPhase, c.phases[i]) << c.what << " reply " << i;
    }
    EXPECT_EQ(Block(1).EndState, c.want_end) << c.what;
  }
}

// A run command the engine ignored (a download it refused, a program it
// does not hold) must not leave the block looking started for ever: the
// error log says the program failed to execute and the block is free.
TEST_F(StatusPollTest, RunTheEngineNeverStartedIsReported) {
  AddBlock(1, 1, kSingleBlock);
  BlockInfo& info = Block(1);
  info.RunPhase = kRunStarted;
  // A nonzero ProgramRun marks a program in progress; giving up clears it and frees the block.
  info.ProgramRun = 1;
  info.RepliesSinceStart = 0;
  TakePosted();
  for (int reply = 0; reply < 5; ++reply) {
    Exchange(1, StatusReply(0));
  }
  // Two error log events for block 1, -1 then -2, after the fifth idle reply.
  EXPECT_EQ(EventCodes(TakePosted(), error_log_, 1), (std::vector<std::int64_t>{-1, -2}));
  EXPECT_EQ(info.RunPhase, kRunNotWatched);
  EXPECT_EQ(info.ProgramRun, 0);
  EXPECT_FALSE(IsBusy(1));
  // Further idle replies log nothing more.
  for (int reply = 0; reply < 6; ++reply) {
    Exchange(1, StatusReply(0));
  }
  EXPECT_TRUE(EventCodes(TakePosted(), error_log_, 1).empty());
}

TEST_F(StatusPollTest, EndOfRunLogsItsCodes) {
  AddBlock(2, 2, kSingleBlock);
  struct Case {
    const char* codes;
    std::vector<std::int64_t> logged;  // to the error log, in order
    std::uint32_t errors;
    std::uint8_t end_state;
  } cases[] = {
      {"0:", {-1, 0}, 0, kEndCompleted},      {"8:", {-1, 0}, 0, kEndCompleted},
      {"8:12:", {-1, 12}, 1, kEndWithErrors}, {"12:8:", {-1, 12}, 1, kEndWithErrors},
      {"26:", {-1, 26}, 0, kEndWithErrors},   {"5:26:7:", {-1, 5, 26, 7}, 2, kEndWithErrors},
      {"", {-1}, 0, kEndCompleted},
  };
  for (const Case& c : cases) {
    BlockInfo& info = Block(2);
    info.ErrorCount = 0;
    info.EndState = kEndNone;
    info.RunPhase = kRunReported;
    info.DebugLogFlag = 1;
    // Every alert is marked as shown, so the alert logic raises nothing during these exchanges.
    std::fill(std::begin(info.AlertShown), std::end(info.AlertShown), 1);
    TakePosted();
    Exchange(2, StatusReply(0, c.codes));
    const std::vector<Posted> posted = TakePosted();
    EXPECT_EQ(EventCodes(posted, error_log_, 2), c.logged) << c.codes;
    EXPECT_EQ(info.ErrorCount, c.errors) << c.codes;
    EXPECT_EQ(info.EndState, c.end_state) << c.codes;
    EXPECT_EQ(info.RunPhase, kRunNotWatched) << c.codes;
    // The end of a run also clears the block's debug log flag.
    EXPECT_EQ(info.DebugLogFlag, 0) << c.codes;
  }
  // A run the user stopped stays stopped whatever codes it ends with.
  Block(2).EndState = kEndCanceled;
  Block(2).RunPhase = kRunReported;
  Exchange(2, StatusReply(0, "12:"));
  EXPECT_EQ(Block(2).EndState, kEndCanceled);
  EXPECT_EQ(EventCodes(TakePosted(), error_log_, 2), (std::vector<std::int64_t>{-1, 12}));
  // Codes reported while the run goes on are not logged.
  Block(2).RunPhase = kRunReported;
  TakePosted();
  // Register 64 means the run is still active, so its codes are not logged yet.
  Exchange(2, StatusReply(64, "5:"));
  EXPECT_TRUE(EventCodes(TakePosted(), error_log_, 2).empty());
}

TEST_F(StatusPollTest, FaultLateInARunStopsItAndEarlyRestartsItOnce) {
  AddBlock(1, 1, kSingleBlock);
  wire_.Reply("BSR?\n", {"0"});
  struct Case {
    const char* what;
    std::uint8_t replies;  // RepliesSinceStart before the reply
    std::uint8_t incubate;
    std::uint8_t aborted;
    Texts want_sent;  // after the status query
    bool want_stop;
    std::uint8_t want_aborted;
    std::uint32_t want_restarts;
  } cases[] = {
      {"late", 4, 0, 0, {}, true, 1, 0},
      {"late, held", 5, 0, 0, {}, true, 1, 0},
      {"already aborted", 5, 0, 1, {}, false, 1, 0},
      {"early program", 0, 0, 0, {"CANCEL\n", "BSR?\n", "RUN \"PCR\", TEST, ON\n"}, false, 0, 1},
      {"early incubate", 3, 1, 0, {"CANCEL\n", "BSR?\n", "INCUBATE 37.0\n"}, false, 0, 1},
  };
  for (const Case& c : cases) {
    BlockInfo& info = Block(1);
    // Resetting the whole BlockInfo also clears its presence, so the block is added again.
    info = BlockInfo{};
    AddBlock(1, 1, kSingleBlock);
    CopyToField(info.ProgramName, "PCR.PRG");
    info.LidOn = 1;
    info.IncubateTemp = 37.0F;
    info.IsIncubate = c.incubate;
    info.Aborted = c.aborted;
    info.RepliesSinceStart = c.replies;
    info.RunPhase = kRunStarted;
    // Set so the program restart can be seen clearing it.
    info.AlertShown[12] = 1;
    TakePosted();
    // The wire is cleared after the sending call, so wire_.Texts() holds only what the fault
    // handling sent.
    g_replies.assign({StatusReply(128 + 64)});
    PollOneBlock(0);
    wire_.Clear();
    EXPECT_EQ(PollOneBlock(0), 0);
    EXPECT_EQ(wire_.Texts(), c.want_sent) << c.what;
    // The poll already holds the link: the cancel and the restart must not
    // try to take it again.
    for (const testing::WireEvent& event : wire_.Events()) {
      // Wire events starting with "<lock" record attempts to take the link.
      EXPECT_NE(event.text.rfind("<lock", 0), 0U) << c.what;
    }
    EXPECT_EQ(wire_.LockErrors(), 0) << c.what;
    const std::vector<Posted> posted = TakePosted();
    bool stop_posted = false;
    for (const Posted& p : posted) {
      // A late fault is reported to the main status window as a stop command for block 1, marked
      // as confirmed by the poll.
      if (p.window == main_status_ && p.id == ui::msg::kCommand &&
          ui::CommandId(p.wparam) == kStopBlockCommandBase + 1 &&
          p.lparam == kStopConfirmedByPoll) {
        stop_posted = true;
      }
    }
    EXPECT_EQ(stop_posted, c.want_stop) << c.what;
    EXPECT_EQ(EventCodes(posted, error_log_, 1),
              c.want_stop ? std::vector<std::int64_t>{kEventAborted} : std::vector<std::int64_t>{})
        << c.what;
    EXPECT_EQ(info.Aborted, c.want_aborted) << c.what;
    EXPECT_EQ(info.AbortCount, c.want_restarts) << c.what;
    EXPECT_EQ(ThePollState().LinkOwner, kLinkFree) << c.what;
    if (c.want_restarts != 0) {
      // Restarted once: later faults of this run count as late ones.
      EXPECT_EQ(info.RepliesSinceStart, kRepliesHeld) << c.what;
      EXPECT_EQ(info.RunPhase, kRunReported) << c.what;  // the reply itself shows bit 64
      if (c.incubate == 0) {
        EXPECT_EQ(info.ProgramRun, 1) << c.what;
        EXPECT_EQ(info.AlertShown[12], 0) << c.what;
      }
    }
  }
}

// A run found going at start-up (restored from its block file, or without
// one) has not just started: a fault in the very first reply of the session
// stops it as a late fault, and nothing is cancelled and run again.
TEST_F(StatusPollTest, FaultOnARunFoundAtStartUpIsALateFault) {
  for (const bool restored : {true, false}) {
    ResetBlockTable();
    // A fresh table leaves RunPhase and RepliesSinceStart at their defaults, as for a run the
    // session has not started.
    AddBlock(1, 1, kSingleBlock);
    BlockInfo& info = Block(1);
    if (restored) {
      CopyToField(info.ProgramName, "PCR.PRG");
    }
    TakePosted();
    // Register 128 + 96: a fault on an active run in the very first reply.
    g_replies.assign({StatusReply(128 + 96)});
    PollOneBlock(0);
    wire_.Clear();
    EXPECT_EQ(PollOneBlock(0), 0);
    // Nothing is sent: no cancel and no restart.
    EXPECT_EQ(wire_.Texts(), Texts{}) << restored;
    const std::vector<Posted> posted = TakePosted();
    bool stop_posted = false;
    for (const Posted& p : posted) {
      stop_posted = stop_posted || (p.window == main_status_ &&
                                    ui::CommandId(p.wparam) == kStopBlockCommandBase + 1 &&
                                    p.lparam == kStopConfirmedByPoll);
    }
    EXPECT_TRUE(stop_posted) << restored;
    EXPECT_EQ(EventCodes(posted, error_log_, 1), std::vector<std::int64_t>{kEventAborted});
    EXPECT_EQ(info.Aborted, 1) << restored;
    // AbortCount stays 0 because nothing was started again.
    EXPECT_EQ(info.AbortCount, 0U) << restored;
  }
}

TEST_F(StatusPollTest, AlarmBeepsAreSpacedOut) {
  AddBlock(1, 1, kSingleBlock);
  struct Step {
    std::uint64_t advance_ms;
    int request;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::uint64_t want_beeps;
  } cases[] = {
      {"one", {{0, 1}}, 1},
      {"above two beeps twice", {{0, 3}}, 2},
      {"two asks for one", {{0, 2}}, 1},
      {"none", {{0, 0}}, 0},
      {"close together", {{0, 1}, {1000, 1}}, 1},
      {"far apart", {{0, 1}, {1600, 1}}, 2},
      {"quiet reply between", {{0, 1}, {600, 0}, {600, 1}}, 1},
  };
  for (const Case& c : cases) {
    // 10 s moves each case far enough past the previous case's last beep.
    clock_.Advance(10000);  // well away from the last case's beep
    const std::uint64_t before = Beeps();
    for (const Step& s : c.steps) {
      clock_.Advance(s.advance_ms);
      g_replies.assign({StatusReply(0, "0:", s.request)});
      PollOneBlock(0);
      // Query then read, so each step's reply is taken in.
      PollOneBlock(0);
    }
    EXPECT_EQ(Beeps() - before, c.want_beeps) << c.what;
  }

  // A link time-out ends the AutoRun sequence, and it stays ended after
  // the flag is cleared again.
  ResetStatusPoll();
  SetAutoRunActive(true);
  ThePollState().LinkTimeout = 1;
  EXPECT_FALSE(AutoRunActive());
  ThePollState().LinkTimeout = 0;
  EXPECT_FALSE(AutoRunActive());
  // With AutoRun ended, debouncing applies again: the first command passes and an immediate second
  // one with interval kCommandDebounceMs is refused.
  EXPECT_TRUE(CommandDebounce(0));
  EXPECT_FALSE(CommandDebounce(kCommandDebounceMs));
}

TEST_F(StatusPollTest, AlarmsRaiseTheAlertWindowOncePerRun) {
  AddBlock(3, 3, kSingleBlock);
  // ClearAlerts starts a new run's record of raised alerts for block 3.
  ClearAlerts(3);
  ui::WindowSystem& ws = ui::System();
  ws.Show(alert_log_, false);
  ws.MoveWindow(main_status_, {10, 20, 300, 200});
  // "5:12:9:" posts 12 and 9 but not 5. "12:9:" posts nothing because both were already raised.
  // "13:12:" posts only 13.
  Exchange(3, StatusReply(64, "5:12:9:"));
  Exchange(3, StatusReply(64, "12:9:"));
  Exchange(3, StatusReply(64, "13:12:"));
  EXPECT_EQ(EventCodes(TakePosted(), alert_log_, 3), (std::vector<std::int64_t>{12, 9, 13}));
  EXPECT_TRUE(ws.IsVisible(alert_log_));
  // Raising the alert window shows it and gives it the main status window's screen rectangle.
  EXPECT_EQ(ws.ScreenRect(alert_log_), ws.ScreenRect(main_status_));
  // A new run raises them again.
  ClearAlerts(3);
  Exchange(3, StatusReply(64, "12:"));
  EXPECT_EQ(EventCodes(TakePosted(), alert_log_, 3), (std::vector<std::int64_t>{12}));
  // Without an alert window the codes still count as raised.
  ClearModelessWindow(ModelessWindow::kAlertLog);
  ClearAlerts(3);
  Exchange(3, StatusReply(64, "14:"));
  EXPECT_EQ(Block(3).AlertShown[14], 1);
}

TEST_F(StatusPollTest, CommandDebounce) {
  struct Step {
    std::uint64_t advance_ms;
    std::uint32_t interval;
    bool want;
  };
  struct Case {
    const char* what;
    bool auto_run;
    std::vector<Step> steps;
    std::uint64_t want_beeps;
  } cases[] = {
      {"first command", false, {{0, 3000, true}}, 0},
      {"too soon", false, {{0, 0, true}, {2999, 3000, false}}, 1},
      {"long enough", false, {{0, 0, true}, {3000, 3000, true}}, 0},
      {"file commands wait longer",
       false,
       {{0, 0, true}, {5000, 6000, false}, {1000, 6000, true}},
       1},
      {"refusal does not restart the wait",
       false,
       {{0, 0, true}, {2000, 3000, false}, {1000, 3000, true}},
       1},
      {"auto run always accepts", true, {{0, 0, true}, {10, 3000, true}}, 0},
  };
  for (const Case& c : cases) {
    // Each case starts with no accepted command yet, so its first call is always accepted.
    ResetStatusPoll();
    SetAutoRunActive(c.auto_run);
    const std::uint64_t before = Beeps();
    for (const Step& s : c.steps) {
      clock_.Advance(s.advance_ms);
      EXPECT_EQ(CommandDebounce(s.interval), s.want) << c.what;
    }
    EXPECT_EQ(Beeps() - before, c.want_beeps) << c.what;
  }
}

TEST_F(StatusPollTest, CheckBaysReportsConfiguredBaysWithoutABlock) {
  // Bays 1, 2 and 4 are fitted. Blocks 1 and 2 share bay 1 as A and B, and block 3 sits in bay 4,
  // so bay 2 is the only fitted bay without a block.
  TheSettings().BlockFitted[1] = 1;
  TheSettings().BlockFitted[2] = 1;
  TheSettings().BlockFitted[4] = 1;
  AddBlock(1, 1, kBlockA);
  AddBlock(2, 1, kBlockB);
  AddBlock(3, 4, kSingleBlock);
  AddBlock(4, 3, kSingleBlock);  // a bay not configured is not checked
  ScopedMessageCapture capture;
  // true means a fitted bay was found without a block; the report kind decides which message, if
  // any, is shown.
  EXPECT_TRUE(CheckBays(BayReport::kUnavailable));
  EXPECT_EQ(capture.LastText(), "Bay #2 is now unavailable!");
  capture.Clear();
  EXPECT_TRUE(CheckBays(BayReport::kNotFound));
  EXPECT_EQ(capture.LastText(), "Did not find Bay #2");
  capture.Clear();
  EXPECT_TRUE(CheckBays(BayReport::kQuiet));
  EXPECT_TRUE(capture.Messages().empty());
  // With a block in bay 2, no fitted bay is empty: the result is false and no message is shown.
  AddBlock(5, 2, kSingleBlock);
  EXPECT_FALSE(CheckBays(BayReport::kUnavailable));
  EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(StatusPollTest, TimerTickPollsTwiceAndSetsItsTimerAgain) {
  AddBlock(1, 1, kSingleBlock);
  AddBlock(2, 2, kSingleBlock);
  int created = 0;
  // Static because the captureless lambda given to CreateLogWindows cannot capture a local.
  static int* created_count = nullptr;
  created_count = &created;
  ThePollServices().CreateLogWindows = [] { ++*created_count; };
  // NextBlock 1 points at block 2, the 0-based index, so the first tick queries block 2.
  ThePollState().NextBlock = 1;
  PollTimerTick(frame_);  // sends to block 2
  EXPECT_TRUE(ThePollState().ReplyAwaited);
  g_replies.assign({StatusReply(0)});
  wire_.Clear();
  // A single tick takes block 2's reply and then sends block 1's query, leaving a reply awaited.
  PollTimerTick(frame_);  // consumes block 2's reply and queries block 1
  EXPECT_TRUE(ThePollState().ReplyAwaited);
  EXPECT_EQ(TheLinkAddress().port, 1);
  // The log windows are created once over these ticks, and the frame is told once by
  // kLogWindowsCreatedCommand.
  EXPECT_EQ(created, 1);
  int log_commands = 0;
  for (const Posted& p : TakePosted()) {
    if (p.window == frame_ && p.id == ui::msg::kCommand &&
        ui::CommandId(p.wparam) == kLogWindowsCreatedCommand) {
      ++log_commands;
    }
  }
  EXPECT_EQ(log_commands, 1);
  // While a foreground operation waits for the link, the reply alone.
  g_replies.assign({StatusReply(0)});
  // With LinkWaiting set, the tick reads the reply but sends no new query, leaving the link for
  // the waiting operation.
  ThePollState().LinkWaiting = true;
  PollTimerTick(frame_);
  EXPECT_FALSE(ThePollState().ReplyAwaited);
  // The timer is set again: the next tick comes 300 ms later.
  ui::Message m;
  // The tick sets its timer again, so a timer message for the frame is due one poll period later.
  clock_.Advance(kPollPeriodMs);
  ASSERT_TRUE(ui::System().Peek(m));
  EXPECT_EQ(m.id, ui::msg::kTimer);
  EXPECT_EQ(m.window, frame_);
}

TEST_F(StatusPollTest, LinkTimeoutReconfigures) {
  platform::paths::ScopedTempDrive drive("poll");
  ASSERT_TRUE(drive.Valid());
  std::filesystem::create_directories(HostOf(DataFolder()));
  struct Case {
    int desktop;
    int flag;
    bool want_message;
  } cases[] = {{1, 1, true}, {1, 2, false}, {0, 1, false}};
  for (const Case& c : cases) {
    ResetPollState();
    ThePollState().PollingEnabled = true;
    TheSettings().UsingDeskTopPC = c.desktop;
    ThePollState().LinkTimeout = c.flag;
    TheBlockSelection().SelectedBlock = 2;
    Block(2).AbortCount = 0;
    // The poll timer is set so the test can see the tick kill it.
    ui::System().SetTimer(frame_, kPollTimer, kPollPeriodMs);
    TakePosted();
    ScopedMessageCapture capture;
    PollTimerTick(frame_);
    EXPECT_EQ(!capture.Messages().empty(), c.want_message);
    if (c.want_message) {
      EXPECT_EQ(capture.LastText(),
                "Warning!! There has been a communications timeout: The system will now "
                "reconfigure? Hit OK to continue.");
    }
    // The selected block's AbortCount goes up by one, whatever the case.
    EXPECT_EQ(Block(2).AbortCount, 1U);
    EXPECT_TRUE(ThePollState().ReconfigRequest);
    // The tick writes TIMEOUT.TMP and block00.dat to the data folder.
    EXPECT_TRUE(DriveFileExists(DataFolder() + "\\TIMEOUT.TMP"));
    EXPECT_TRUE(DriveFileExists(DataFolder() + "\\block00.dat"));
    bool alert = false;
    bool reconfigure = false;
    for (const Posted& p : TakePosted()) {
      alert |= p.window == alert_log_ && ui::CommandId(p.wparam) == kAlertTimeoutCommand;
      reconfigure |= p.window == main_status_ && ui::CommandId(p.wparam) == kReconfigureCommand;
    }
    EXPECT_TRUE(alert);
    EXPECT_TRUE(reconfigure);
    // No more ticks: the timer is dead.
    clock_.Advance(10 * kPollPeriodMs);
    ui::Message m;
    // No timer message arrives even after ten periods.
    EXPECT_FALSE(ui::System().Peek(m));
  }
}

TEST_F(StatusPollTest, BayChangeIsLoggedAndTheBlockListsRebuilt) {
  // false when no block is present or the bay is out of range (0 and 9 in the next lines); true
  // for bay 2 once a block exists.
  EXPECT_FALSE(HandleBayChange(2));  // no block present
  AddBlock(1, 1, kSingleBlock);
  EXPECT_FALSE(HandleBayChange(0));
  EXPECT_FALSE(HandleBayChange(9));
  EXPECT_TRUE(HandleBayChange(2));
  std::vector<Posted> posted = TakePosted();
  // One bay change is posted to both logs, each with its own code.
  EXPECT_EQ(EventCodes(posted, alert_log_, 2), std::vector<std::int64_t>{kAlertBayChanged});
  EXPECT_EQ(EventCodes(posted, cycler_log_, 2), std::vector<std::int64_t>{kEventBayChanged});
  const ui::WindowHandle status_all = MakeWindow("Status All Blocks");
  // Static so the captureless lambda can return it.
  static ui::WindowHandle graph;
  graph = MakeWindow("Graph");
  ThePollServices().GraphWindow = [] { return graph; };
  // Polling off keeps the ticks from querying, so only the bay change work posts messages.
  ThePollState().PollingEnabled = false;
  int rebuilt_at = 0;
  int graph_at = 0;
  int finished_at = 0;
  for (int tick = 2; tick <= 12; ++tick) {
    PollTimerTick(frame_);
    for (const Posted& p : TakePosted()) {
      if (p.window == status_all && p.id == ui::msg::kInitDialog) {
        // Each window may be rebuilt only once over the eleven ticks.
        EXPECT_EQ(rebuilt_at, 0);
        rebuilt_at = tick;
      }
      if (p.window == graph && p.id == ui::msg::kInitDialog) {
        EXPECT_EQ(graph_at, 0);
        graph_at = tick;
      }
      if (p.window == main_status_ && p.id == ui::msg::kCommand &&
          ui::CommandId(p.wparam) == kBlockListsRebuiltCommand) {
        finished_at = tick;
      }
    }
  }
  // Both lists are rebuilt on the same tick, the main status window is told one tick later, and
  // the change count ends at zero.
  EXPECT_EQ(rebuilt_at, kBayChangeRebuildTick);
  EXPECT_EQ(graph_at, kBayChangeRebuildTick);
  EXPECT_EQ(finished_at, kBayChangeRebuildTick + 1);
  EXPECT_EQ(ThePollState().BayChangeCount, 0);
}

TEST_F(StatusPollTest, RepeatCheckRunsTheProgramAgainOnTheFiftySecondTick) {
  platform::paths::ScopedTempDrive drive("poll");
  ASSERT_TRUE(drive.Valid());
  std::filesystem::create_directories(HostOf(DataFolder()));
  AddBlock(1, 1, kSingleBlock);
  AddBlock(2, 2, kSingleBlock);
  BlockInfo& info = Block(1);
  CopyToField(info.ProgramName, "PCR.PRG");
  // Block 1 qualifies for a repeat: repeat mode, a program run, a completed end and an idle
  // register (0).
  info.RepeatMode = 1;
  info.ProgramRun = 1;
  info.EndState = kEndCompleted;
  SetRegister(1, 0);
  // Block 2 has repeat mode but no program run, so it must never get a RUN.
  Block(2).RepeatMode = 1;  // no program run: never repeated
  ThePollState().PollingEnabled = false;
  // Polling is off, so nothing is sent before tick kRepeatCheckTicks.
  for (int tick = 1; tick < kRepeatCheckTicks; ++tick) {
    PollTimerTick(frame_);
  }
  EXPECT_TRUE(wire_.Texts().empty());
  PollTimerTick(frame_);
  // Only block 1's RUN is sent. Its last word is OFF here, while the fault restart test with LidOn
  // 1 expects ON.
  EXPECT_EQ(wire_.Texts(), Texts{"RUN \"PCR\", TEST, OFF\n"});
  EXPECT_EQ(info.RepeatIssued, 1);
  EXPECT_EQ(info.RepeatCount, 1U);
  // The repeat starts a fresh run: it is watched from kRunStarted with no end state.
  EXPECT_EQ(info.RunPhase, kRunStarted);
  EXPECT_EQ(info.EndState, kEndNone);
  EXPECT_EQ(ThePollState().RepeatTotal, 1U);
  EXPECT_EQ(EventCodes(TakePosted(), cycler_log_, 1), std::vector<std::int64_t>{kEventRunStarted});
  // Not again until the block has been seen active.
  wire_.Clear();
  // RepeatIssued holds back another RUN while the register stays idle.
  for (int tick = 0; tick < kRepeatCheckTicks; ++tick) {
    PollTimerTick(frame_);
  }
  EXPECT_TRUE(wire_.Texts().empty());
  // Register 64 shows the block active, which clears RepeatIssued.
  SetRegister(1, 64);
  for (int tick = 0; tick < kRepeatCheckTicks; ++tick) {
    PollTimerTick(frame_);
  }
  EXPECT_EQ(info.RepeatIssued, 0);
  SetRegister(1, 0);
  // Idle again after being seen active, so the next repeat check runs the program a second time.
  for (int tick = 0; tick < kRepeatCheckTicks; ++tick) {
    PollTimerTick(frame_);
  }
  EXPECT_EQ(info.RepeatCount, 2U);
}

}  // namespace
}  // namespace calvex
