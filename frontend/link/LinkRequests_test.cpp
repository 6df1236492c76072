// The request functions without an instrument: running without a cycler,
// the request table that other entries are installed in, the failure
// accounting of counted reads, the link lock with its debug file, and
// requests whose caller stops waiting before the communications window has
// done them. Waits and pauses run on a test clock.

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/link/CommRequest.h"
#include "frontend/link/CommWindow.h"
#include "frontend/link/DirectSerial.h"
#include "frontend/link/LinkCounters.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/link/LinkReset.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/DebugFile.h"
#include "frontend/state/PollState.h"
#include "platform/clock/TestClock.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/serial/TestPty.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

class LinkRequestTest : public testing::FreshStateTest<ResetLinkFloor> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    RestartDebugFile();
    ASSERT_NE(AllocateCommRequest(), nullptr);
  }
  void TearDown() override {
    EndCommThread();
    FreeCommRequest();
  }

  std::string ReadFile(const std::string& name) const {
    std::ifstream in(dir_ + "/DATFILES/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Blocks 1 and 2: the two blocks of unit 1; block 3: unit 2 alone.
  static void ThreeBlocks() {
    const struct {
      int block, position, partner;
    } blocks[] = {{1, kBlockA, 2}, {2, kBlockB, 1}, {3, kSingleBlock, 0}};
    for (const auto& b : blocks) {
      Block(b.block).Present = 1;
      Block(b.block).Position = static_cast<std::uint8_t>(b.position);
      Block(b.block).Partner = static_cast<std::uint8_t>(b.partner);
    }
  }

  platform::paths::ScopedTempDrive drive_{"requests", {"C:\\DATFILES"}};
  const std::string dir_{drive_.Root()};
  platform::TestClock clock_{platform::TestClock::Sleeps::kAutoAdvance};
  platform::ScopedClock clock_scope_{clock_};
  ui::WindowSystem system_;
  ui::ScopedWindowSystem system_scope_{system_};
};

TEST_F(LinkRequestTest, WithoutACyclerEveryRequestReturnsAtOnce) {
  TheSettings().NoCycler = 1;
  std::string reply = "old";
  int semicolons = 5;
  LinkCounterValues values;
  EXPECT_EQ(OpenLinkOfPort(1), 0);
  EXPECT_EQ(CloseLinkOfPort(1), 0);
  EXPECT_EQ(SendText("STATUS?\n"), -4);
  EXPECT_EQ(ReadReply(reply, 100), -4);
  EXPECT_EQ(CountedRead(reply, 100), 10);
  EXPECT_EQ(Exchange("STATUS?\n", reply, 100), 10);
  bool ended = true;
  EXPECT_EQ(ReadLine(reply, 100, semicolons, ended), -4);
  EXPECT_FALSE(ended);
  EXPECT_EQ(FlushInput(), -4);
  EXPECT_EQ(GetCounters(1, values), -4);
  EXPECT_EQ(reply, "");
  EXPECT_EQ(clock_.NowMs(), 0u);  // no pause, no wait
  // A counted read that could not talk never counts towards a removal.
  EXPECT_EQ(ThePollState().ConsecutiveFailures, 0u);
  EXPECT_EQ(ThePollState().LinkTimeout, 0);
}

TEST_F(LinkRequestTest, WithoutTheWindowRequestsFailWithoutWaiting) {
  std::string reply;
  EXPECT_EQ(OpenLinkOfPort(2), -4);
  EXPECT_EQ(PortTable()[2].load(), -1);
  EXPECT_EQ(SendText("STATUS?\n"), -4);
  EXPECT_EQ(ReadReply(reply, 100), -4);
  EXPECT_EQ(clock_.NowMs(), 0u);
  // The counted read keeps its pause before the read.
  EXPECT_EQ(CountedRead(reply, 100), 10);
  EXPECT_EQ(clock_.NowMs(), kReplyPauseMs);
}

// What the entries of an installed table saw: their function pointers
// carry no state of their own.
struct InstalledLog {
  std::vector<std::string> sent;
  int reads = 0;
};
InstalledLog g_seen;

int InstalledSend(const std::string& text) {
  g_seen.sent.push_back(text);
  return 0;
}
int InstalledRead(std::string& reply, int /*max_length*/) {
  ++g_seen.reads;
  reply = "OK";
  return 0;
}
int InstalledAccounting(int read_result) {
  return read_result == 0 ? 7 : 8;
}

// A table installed over the real one takes the calls of the request
// functions; the real entries it leaves empty keep working, through it;
// nested tables cover one another, and each one's going brings back the
// one below.
TEST_F(LinkRequestTest, AnInstalledTableTakesTheRequestsUntilItGoes) {
  g_seen = {};
  std::string reply;
  {
    ScopedLinkRequests wire{{.SendText = InstalledSend, .ReadReply = InstalledRead}};
    // The real exchange: the send, the pause, the read and the accounting.
    EXPECT_EQ(Exchange("LID?\n", reply, 80), 0);
    EXPECT_EQ(reply, "OK");
    EXPECT_EQ(g_seen.sent, (std::vector<std::string>{"LID?\n"}));
    EXPECT_EQ(g_seen.reads, 1);
    EXPECT_EQ(clock_.NowMs(), kReplyPauseMs);
    {
      ScopedLinkRequests accounting{{.AccountCountedRead = InstalledAccounting}};
      EXPECT_EQ(CountedRead(reply, 80), 7);
      EXPECT_EQ(g_seen.reads, 2);  // the read of the table below
    }
    EXPECT_EQ(CountedRead(reply, 80), 0);
    EXPECT_EQ(g_seen.reads, 3);
  }
  // The real entries again: without the window a send fails.
  EXPECT_EQ(SendText("LID?\n"), -4);
  EXPECT_EQ(g_seen.sent.size(), 1u);
}

TEST_F(LinkRequestTest, FailedReadsRemoveADirectlyAddressedBlockOnlyAsTheRulesSay) {
  struct Case {
    const char* name;
    int block;  // the addressed block
    bool discovery_done;
    bool only_block_three;  // blocks 1 and 2 are gone before the reads
    int failures;
    bool removed;  // the block (and its partner) went
  };
  const Case cases[] = {
      {"one failure only counts", 1, true, false, 1, false},
      {"a second failure removes block A and its partner", 1, true, false, 2, true},
      {"a single block goes alone", 3, true, false, 2, true},
      {"block B never goes by its own reads", 2, true, false, 3, false},
      {"the last direct engine is never given up", 3, true, true, 3, false},
      {"nothing goes while discovery runs", 1, false, false, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPollState();
    ResetBlockTable();
    std::filesystem::remove(dir_ + "/DATFILES/RECONFIG.TXT");
    ThreeBlocks();
    if (c.only_block_three) {
      Block(1).Present = 0;
      Block(2).Present = 0;
    }
    ThePollState().DiscoveryDone = c.discovery_done;
    TheLinkAddress().addressed_block = c.block;
    for (int i = 0; i < c.failures; ++i) {
      EXPECT_EQ(AccountCountedRead(-1), 10);
    }
    EXPECT_EQ(ThePollState().ConsecutiveFailures, static_cast<std::uint32_t>(c.failures));
    EXPECT_EQ(Block(c.block).Present, c.removed ? 0 : 1);
    const int partner = Block(c.block).Partner;
    if (partner != 0 && !c.only_block_three) {
      EXPECT_EQ(Block(partner).Present, c.removed ? 0 : 1);
    }
    EXPECT_EQ(ThePollState().LinkTimeout, c.removed ? 1 : 0);
    EXPECT_EQ(ReadFile("RECONFIG.TXT"), c.removed ? "RECONFIG" : "");
  }
}

TEST_F(LinkRequestTest, ARemovalKeepsTheLastThousandReconfigurationEntries) {
  // A link that has failed for months.
  std::string entries;
  for (int i = 0; i < 1000; ++i) {
    entries += "RECONFIG";
  }
  std::ofstream(dir_ + "/DATFILES/RECONFIG.TXT", std::ios::binary) << entries;
  ThreeBlocks();
  ThePollState().DiscoveryDone = true;
  TheLinkAddress().addressed_block = 3;
  EXPECT_EQ(AccountCountedRead(-1), 10);
  EXPECT_EQ(AccountCountedRead(-1), 10);
  ASSERT_EQ(Block(3).Present, 0);
  EXPECT_EQ(ReadFile("RECONFIG.TXT"), entries);
}

TEST_F(LinkRequestTest, GoodReadEndsTheStreakAndPendingTimeOutsFailEveryRead) {
  ThreeBlocks();
  ThePollState().DiscoveryDone = true;
  TheLinkAddress().addressed_block = 3;
  EXPECT_EQ(AccountCountedRead(-1), 10);
  EXPECT_EQ(AccountCountedRead(0), 0);
  EXPECT_EQ(ThePollState().ConsecutiveFailures, 0u);
  EXPECT_EQ(Block(3).FailStreak, 0u);
  EXPECT_EQ(AccountCountedRead(-5), 10);
  EXPECT_EQ(Block(3).Present, 1);  // the streak started again

  // Discovery that finishes after a streak began: the next failure removes.
  ResetPollState();
  TheLinkAddress().addressed_block = 1;
  EXPECT_EQ(AccountCountedRead(-1), 10);
  EXPECT_EQ(AccountCountedRead(-1), 10);
  ThePollState().DiscoveryDone = true;
  EXPECT_EQ(AccountCountedRead(-1), 10);
  EXPECT_EQ(Block(1).Present, 0);

  for (const bool reconfig : {false, true}) {
    ResetPollState();
    ThePollState().LinkTimeout = reconfig ? 0 : 2;
    ThePollState().ReconfigRequest = reconfig;
    EXPECT_EQ(AccountCountedRead(0), 10);
    EXPECT_EQ(ThePollState().ConsecutiveFailures, 0u);
  }
}

// A frame window whose poll tick consumes the awaited reply, or not.
class LinkLockTest : public LinkRequestTest {
 protected:
  void SetUp() override {
    LinkRequestTest::SetUp();
    SetDebugFilePath("C:\\DATFILES\\Debug.dbg");
    system_.RegisterClass("TestFrame", [this](const ui::Message& m) -> std::int64_t {
      if (m.id == ui::msg::kTimer && m.wparam == 1) {
        ++ticks_;
        if (tick_frees_link_) {
          ThePollState().LinkOwner = kLinkFree;
          ThePollState().ReplyAwaited = false;
        }
        return 0;
      }
      return system_.DefaultProc(m);
    });
    ui::WindowParams params;
    params.class_name = "TestFrame";
    params.caption = "Calvex";
    SetMainWindow(system_.CreateWindow(params));
  }

  int ticks_ = 0;
  bool tick_frees_link_ = true;
};

TEST_F(LinkLockTest, UserTakesTheLinkAndLetsThePollFinishFirst) {
  EXPECT_TRUE(GetLinkLock());
  EXPECT_EQ(ThePollState().LinkOwner, kLinkUser);
  EXPECT_EQ(FreeLinkLock(), 0);
  EXPECT_EQ(ThePollState().LinkOwner, kLinkFree);
  EXPECT_EQ(ticks_, 0);

  ThePollState().LinkOwner = kLinkPoll;
  ThePollState().ReplyAwaited = true;
  EXPECT_TRUE(GetLinkLock());
  EXPECT_EQ(ticks_, 1);
  EXPECT_EQ(clock_.NowMs(), kLinkLockWaitMs);
  EXPECT_EQ(ThePollState().LinkOwner, kLinkUser);
  EXPECT_FALSE(ThePollState().LinkWaiting);
  EXPECT_EQ(ReadFile("Debug.dbg"), "");
}

TEST_F(LinkLockTest, LockErrorsGoToTheDebugFileAndTheBlocksCounters) {
  // What an earlier run left is gone with the first entry of this one.
  std::ofstream(dir_ + "/DATFILES/Debug.dbg") << "old run\r\n";
  TheLinkAddress().addressed_block = 4;
  tick_frees_link_ = false;
  ThePollState().LinkOwner = kLinkPoll;
  EXPECT_FALSE(GetLinkLock());
  EXPECT_EQ(ThePollState().LinkOwner, kLinkFree);
  EXPECT_FALSE(ThePollState().LinkWaiting);
  EXPECT_EQ(Block(4).GetLinkErrors, 1u);
  EXPECT_EQ(FreeLinkLock(), 10);
  EXPECT_EQ(Block(4).FreeLinkErrors, 1u);
  EXPECT_EQ(ReadFile("Debug.dbg"), "GetComm Error\r\nFreeComm Error\r\n");
  EXPECT_EQ(DeleteDebugFile(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/DATFILES/Debug.dbg"));
}

// The communications window under the test clock, with a direct port on a
// test pty (whose line, when it never ends, keeps a line read busy until
// the test moves the clock on).
class CommWindowClockTest : public testing::FreshStateTest<ResetLinkFloor> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Ok());
    setenv("CALVEX_COM1", pty_.SlaveName().c_str(), 1);
    request_ = AllocateCommRequest();
    ASSERT_NE(request_, nullptr);
    ASSERT_TRUE(StartCommThread());
    window_ = CommWindowHandle();
  }
  void TearDown() override {
    EndCommThread();
    FreeCommRequest();
  }

  // Sends on another thread, as a caller that waits wait_ms of the clock,
  // and returns once that caller is waiting (the window's own thread waits
  // on the clock too, but without a deadline).
  std::future<bool> SendAsync(int code, std::uint32_t wait_ms) {
    const std::uint64_t deadline = clock_.NowMs() + wait_ms;
    std::future<bool> sent = std::async(std::launch::async, [this, code, wait_ms] {
      return SendCommRequest(code, *request_, wait_ms);
    });
    const auto watchdog = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Seen once is enough: a waiter that wakes for nothing leaves the clock's
    // list for a moment before it waits again with the same deadline.
    bool waiting = false;
    while (!(waiting = clock_.NextDeadline() == deadline) &&
           std::chrono::steady_clock::now() < watchdog) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(waiting);
    return sent;
  }

  // Waits (in real time, bounded) until the port's side of the pty holds
  // exactly `bytes` unread bytes.
  bool WaitPending(int bytes) const {
    const auto watchdog = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      int pending = -1;
      ::ioctl(pty_.Slave(), FIONREAD, &pending);
      if (pending == bytes) {
        return true;
      }
      if (std::chrono::steady_clock::now() >= watchdog) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  platform::TestClock clock_;
  platform::ScopedClock clock_scope_{clock_};
  ui::WindowSystem system_;
  ui::ScopedWindowSystem system_scope_{system_};
  calvex_test::TestPty pty_;
  CommRequest* request_ = nullptr;
  ui::WindowHandle window_;
};

TEST_F(CommWindowClockTest, LateAnswersNeverLandInTheNextRequest) {
  ASSERT_TRUE(pty_.Send("ab"));  // a line without its end
  ASSERT_TRUE(WaitPending(2));
  request_->Port = 1;
  request_->Length = 100;
  request_->Result = 12345;
  std::strcpy(request_->Reply, "marker");

  // A: a line read that outlasts its caller's wait. The window has taken
  // the request once the line's bytes are gone from the port.
  std::future<bool> read = SendAsync(kReadLine, 100);
  ASSERT_TRUE(WaitPending(0));
  clock_.Advance(100);
  EXPECT_FALSE(read.get());
  // B: a reply read that its caller gives up before the window gets to it.
  std::future<bool> reply = SendAsync(kReadReply, 100);
  clock_.Advance(100);
  EXPECT_FALSE(reply.get());
  // C: the counters, waited for properly.
  CountersOfUnit(3).TOut1 = 42;
  request_->Unit = 3;
  std::future<bool> counters = SendAsync(kGetCounters, kRequestWaitMs);
  clock_.Advance(kDirectLineBoundMs);  // A's line read gives up
  ASSERT_TRUE(counters.get());
  EXPECT_EQ(LoadDone(*request_), 1);
  EXPECT_EQ(request_->Result, 0);
  EXPECT_EQ(request_->Length, 42);
  // Neither A's cut line nor B's empty reply reached the record.
  EXPECT_STREQ(request_->Reply, "marker");
}

// The remote host's lines through the line read (2005): two lines that
// arrive in one piece are read one after the other, a line that arrives in
// two parts is read whole, an empty line is told from silence; a line that
// was hung up is opened again by its name for the next read, so a host that
// comes back (a new pseudo-terminal at the same name) is read again.
TEST_F(CommWindowClockTest, HostLinesComeWholeAndAHungUpLineIsOpenedAgain) {
  TheLinkAddress().port = 1;
  struct Read {
    int result;
    std::string line;
    int semicolons;
    bool ended;
  };
  auto read_line = [] {
    Read read{};
    read.result = ReadLine(read.line, 200, read.semicolons, read.ended);
    return read;
  };
  ASSERT_TRUE(pty_.Send("DISPLAY 9\nSETBLOCK 1\n\nA;B\n"));
  const Read expected[] = {
      {9, "DISPLAY 9", 0, true}, {10, "SETBLOCK 1", 0, true}, {0, "", 0, true},
      {3, "A;B", 1, true},       {0, "", 0, false},  // nothing more: silence
  };
  for (const Read& want : expected) {
    const Read got = read_line();
    EXPECT_EQ(got.result, want.result) << want.line;
    EXPECT_EQ(got.line, want.line);
    EXPECT_EQ(got.semicolons, want.semicolons) << want.line;
    EXPECT_EQ(got.ended, want.ended) << want.line;
  }

  ASSERT_TRUE(pty_.Send("SETB"));
  std::future<Read> split = std::async(std::launch::async, read_line);
  ASSERT_TRUE(WaitPending(0));  // the read has begun with the first part
  ASSERT_TRUE(pty_.Send("LOCK 2\n"));
  const Read whole = split.get();
  EXPECT_EQ(whole.result, 10);
  EXPECT_EQ(whole.line, "SETBLOCK 2");

  pty_.CloseMaster();
  EXPECT_EQ(read_line().result, -1);
  calvex_test::TestPty again;
  ASSERT_TRUE(again.Ok());
  setenv("CALVEX_COM1", again.SlaveName().c_str(), 1);
  ASSERT_TRUE(again.Send("BLOCKCOUNT?\n"));
  const Read back = read_line();
  EXPECT_EQ(back.result, 11);
  EXPECT_EQ(back.line, "BLOCKCOUNT?");
  EXPECT_EQ(WriteLine("4,1,1,2,1\r\n"), 0);
  EXPECT_EQ(again.Receive(11), "4,1,1,2,1\r\n");
}

TEST_F(CommWindowClockTest, CountsMoveEverySecondToTheNextUnitInUseAndReset) {
  CountersOfUnit(2).InUse = 1;
  CountersOfUnit(2).TOut1 = 6;
  CountersOfUnit(5).InUse = 1;
  CountersOfUnit(5).Aborts = 3;
  TheLinkCounterTotals().TimeoutTotal = 8;
  system_.Post(window_, ui::msg::kCommand, ui::MakeCommand(IDC_OPEN_COMM_DEBUG), 0);
  ASSERT_TRUE(system_.WaitUntilIdle(window_, std::chrono::seconds(20)));
  ui::WindowHandle counts = system_.FindWindow("", "Diagnostic Status Block #2");
  ASSERT_TRUE(counts);
  EXPECT_EQ(system_.DialogItemText(counts, IDC_REPEATCOUNTS_TOUT1), "TOut 1  6");
  EXPECT_EQ(system_.DialogItemText(counts, IDC_REPEATCOUNTS_TOT_TOUT), "Tot TOout  8");
  const struct {
    std::uint64_t at_ms;
    int unit;
  } ticks[] = {{999, 2}, {1000, 5}, {2000, 2}};
  for (const auto& tick : ticks) {
    clock_.AdvanceTo(tick.at_ms);
    ASSERT_TRUE(system_.WaitUntilIdle(window_, std::chrono::seconds(20)));
    EXPECT_EQ(system_.Caption(counts), "Diagnostic Status Block #" + std::to_string(tick.unit))
        << tick.at_ms;
  }
  system_.Post(counts, ui::msg::kCommand, ui::MakeCommand(IDC_REPEATCOUNTS_RESET), 0);
  ASSERT_TRUE(system_.WaitUntilIdle(window_, std::chrono::seconds(20)));
  EXPECT_EQ(system_.DialogItemText(counts, IDC_REPEATCOUNTS_TOUT1), "TOut 1  0");
  EXPECT_EQ(CountersOfUnit(5).Aborts, 0);
  EXPECT_EQ(TheLinkCounterTotals().TimeoutTotal, 0);
  // Closing the communications window takes the counts with it.
  EndCommThread();
  EXPECT_FALSE(system_.IsWindow(counts));
}

}  // namespace
}  // namespace calvex
