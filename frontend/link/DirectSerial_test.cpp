// The direct serial layer against a test pty: open with its line settings,
// flush, writes in pieces, line reads with their limits, the timed line
// read with its counters, the consecutive error count and the restart.
// Pauses and bounds run on a test clock; the pty's own read time-outs are
// real and short.

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "frontend/link/CommRequest.h"
#include "frontend/link/DirectSerial.h"
#include "frontend/link/LinkCounters.h"
#include "frontend/link/LinkReset.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "platform/clock/TestClock.h"
#include "platform/serial/TestPty.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace {

// Each test starts with COM1 opened on a fresh pty, zeroed link totals, and a request for port 1
// with a 100-byte limit.
class DirectSerialTest : public testing::FreshStateTest<ResetLinkFloor> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Ok());
    setenv("CALVEX_COM1", pty_.SlaveName().c_str(), 1);
    TheLinkCounterTotals() = LinkCounterTotals{};
    request_ = CommRequest{};
    request_.Port = 1;
    request_.Length = 100;
    ASSERT_EQ(DirectOpen(1), 0);
  }
  void TearDown() override { DirectCloseAll(); }

  // The port opened the same pty slave, so this counts the bytes the port has not yet read.
  int PendingInput() const {
    int pending = 0;
    ::ioctl(pty_.Slave(), FIONREAD, &pending);
    return pending;
  }

  // Sleeps move this clock forward instead of blocking, so pauses cost no real time and can be
  // measured exactly, as the 200 ms check below does.
  platform::TestClock clock_{platform::TestClock::Sleeps::kAutoAdvance};
  platform::ScopedClock clock_scope_{clock_};
  // A window system is installed because DirectReadLine peeks at the message queue during long
  // reads.
  platform::ui::WindowSystem system_;
  platform::ui::ScopedWindowSystem system_scope_{system_};
  calvex_test::TestPty pty_;
  CommRequest request_{};
};

TEST_F(DirectSerialTest, OnlyTheFirstTwoPortsOpenAndTheLineIs9600N81) {
  // Ports 0 and 3 are outside the direct range; opening port 1 again returns 0 and keeps the
  // existing settings.
  EXPECT_EQ(DirectOpen(3), 10);
  EXPECT_EQ(DirectOpen(0), 10);
  EXPECT_EQ(DirectOpen(1), 0);  // already open: kept
  EXPECT_GE(PortTable()[1].load(), 0);
  const termios line = pty_.SlaveAttributes();
  EXPECT_EQ(cfgetospeed(&line), B9600);
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(DirectClose(1), 0);
  EXPECT_FALSE(DirectIsOpen(1));
  EXPECT_EQ(PortTable()[1].load(), -1);
  // Once the port is closed, flush and write both refuse with 10.
  EXPECT_EQ(DirectFlush(1), 10);
  EXPECT_EQ(DirectWrite(1, "x"), 10);
}

TEST_F(DirectSerialTest, FlushDiscardsEverythingPending) {
  ASSERT_TRUE(pty_.Send(std::string(100, 'z')));
  ASSERT_TRUE(pty_.AwaitPendingInput(100));
  EXPECT_EQ(DirectFlush(1), 0);
  EXPECT_EQ(PendingInput(), 0);
}

TEST_F(DirectSerialTest, LongTextGoesOutInPiecesOfFiftyWithPauses) {
  std::string text;
  for (int i = 0; i < 120; ++i) {
    text += static_cast<char>('a' + i % 26);
  }
  ASSERT_TRUE(pty_.Send("stale input"));
  ASSERT_TRUE(pty_.AwaitPendingInput(11));
  EXPECT_EQ(DirectWrite(1, text), 0);
  EXPECT_EQ(pty_.Receive(120), text);
  EXPECT_EQ(clock_.NowMs(), 2 * kDirectWritePauseMs);  // three pieces, two pauses
  EXPECT_EQ(PendingInput(), 0);                        // input flushed first
}

TEST_F(DirectSerialTest, ReadLineStopsAtTheLineFeedOrTheLimit) {
  struct Case {
    const char* wire;
    int length;
    int result;
    const char* reply;
    int semicolons;
  };
  // "OK\r\n" keeps its carriage return (3 bytes), and a lone line feed gives 0, just as silence
  // does. Length 5 caps the line at 4 bytes, so "abcdefgh" gives -2 with "abcd".
  const Case cases[] = {
      {"ab;c;d\n", 100, 6, "ab;c;d", 2}, {"OK\r\n", 100, 3, "OK\r", 0}, {"\n", 100, 0, "", 0},
      {"abcdefgh\n", 5, -2, "abcd", 0},  {"", 100, 0, "", 0},  // nothing at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wire);
    DirectFlush(1);
    ASSERT_TRUE(pty_.Send(c.wire));
    ASSERT_TRUE(pty_.AwaitPendingInput(static_cast<int>(std::string(c.wire).size())));
    // The reply is seeded with "old" to show that every outcome rewrites it, the silent case
    // included.
    char reply[kCommReplySize] = "old";
    int semicolons = -1;
    EXPECT_EQ(DirectReadLine(1, c.length, reply, sizeof reply, semicolons), c.result);
    EXPECT_STREQ(reply, c.reply);
    EXPECT_EQ(semicolons, c.semicolons);
  }
}

// The clock stands still unless the test moves it; the read runs on its
// own thread meanwhile.
class DirectSerialBoundTest : public DirectSerialTest {
 protected:
  // A second clock, scoped after the fixture's, that moves only when the test advances it.
  platform::TestClock manual_;
  platform::ScopedClock manual_scope_{manual_};
};

TEST_F(DirectSerialBoundTest, LineCutOffInTheMiddleEndsAfterTheBound) {
  ASSERT_TRUE(pty_.Send("abc"));
  char reply[kCommReplySize] = {};
  int semicolons = 0;
  std::future<int> read = std::async(
      std::launch::async, [&] { return DirectReadLine(1, 100, reply, sizeof reply, semicolons); });
  // The pty's 100 ms read time-outs are real, but the line bound runs on the manual clock, so the
  // read is still waiting.
  EXPECT_EQ(read.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  manual_.Advance(kDirectLineBoundMs - 1);
  EXPECT_EQ(read.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // The bound reached in full returns -3, with the bytes seen so far kept in reply.
  manual_.Advance(1);
  EXPECT_EQ(read.get(), -3);
  EXPECT_STREQ(reply, "abc");
}

TEST_F(DirectSerialBoundTest, TimedReadCountsEachKindOfFailure) {
  request_.Unit = 2;
  request_.ReadTimeout = 500;
  // A length of 5 caps each line at 4 bytes.
  request_.Length = 5;
  struct Case {
    const char* wire;
    int result;
    const char* reply;
  };
  const Case cases[] = {
      {"OK\r\n", 0, "OK"},
      {"\r\n", -5, ""},
      {"abcdefg\r\n", -2, "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wire);
    ASSERT_TRUE(pty_.Send(c.wire));
    ASSERT_TRUE(pty_.AwaitPendingInput(static_cast<int>(std::string(c.wire).size())));
    std::future<int> read =
        std::async(std::launch::async, [&] { return DirectTimedReadLine(request_); });
    // A line too long pauses 100 ms before it flushes.
    while (read.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
      // Advancing releases the 100 ms pause that the too-long case takes before it flushes.
      manual_.AdvanceToNextDeadline();
    }
    EXPECT_EQ(read.get(), c.result);
    EXPECT_STREQ(request_.Reply, c.reply);
  }
  // The flush after the -2 case took "efg\r\n", the rest of that line.
  EXPECT_EQ(PendingInput(), 0);  // the rest of the long line was flushed
  EXPECT_EQ(CountersOfUnit(2).TOut2, 1);

  // Silence: the time runs out.
  std::future<int> read =
      std::async(std::launch::async, [&] { return DirectTimedReadLine(request_); });
  EXPECT_EQ(read.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  // Moving the clock by the whole 500 ms read timeout hits the deadline, so the silent read
  // returns -3 and raises both TOut3 and the time-out total.
  manual_.Advance(500);
  EXPECT_EQ(read.get(), -3);
  EXPECT_EQ(CountersOfUnit(2).TOut3, 1);
  EXPECT_EQ(TheLinkCounterTotals().TimeoutTotal, 1);
  EXPECT_EQ(CountersOfUnit(2).TOut1, 0);
  // Position below 2: results do not go through the error count.
  EXPECT_EQ(TheLinkCounterTotals().ConsecutiveErrors, 0);
}

TEST_F(DirectSerialTest, FifthConsecutiveErrorAbortsTheUnitsLink) {
  struct Case {
    const char* name;
    int probing;
    bool notify;
    bool flag;
  };
  const Case cases[] = {
      {"raised", 0, true, true},
      {"not while probing", 1, true, false},
      {"not without a notify window", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLinkCounters();
    TheLinkCounterTotals() = LinkCounterTotals{};
    SetLinkAbortFlag(0);
    request_.Unit = 3;
    request_.Probing = c.probing;
    // A handle of 77 stands for a notify window; 0 leaves the request without one.
    SetNotifyWindow(request_, platform::ui::WindowHandle{c.notify ? 77u : 0u});
    // Four errors in a row stay below kDirectErrorsToAbort, so no abort is counted yet.
    for (int i = 0; i < 4; ++i) {
      CountDirectResult(request_, -3);
    }
    EXPECT_EQ(TheLinkCounterTotals().ConsecutiveErrors, 4);
    EXPECT_EQ(CountersOfUnit(3).Aborts, 0);
    // The fifth error aborts the unit's link and restarts the count, but the flag rises only for a
    // request that is not probing and has a notify window.
    CountDirectResult(request_, -1);
    EXPECT_EQ(TheLinkCounterTotals().ConsecutiveErrors, 0);
    EXPECT_EQ(TheLinkCounterTotals().LastResult, -1);
    EXPECT_EQ(CountersOfUnit(3).Aborts, 1);
    EXPECT_EQ(TheLinkCounterTotals().AbortTotal, 1);
    EXPECT_EQ(LinkAbortFlag(), c.flag ? 1 : 0);
  }
  // A good read in between starts the count again.
  TheLinkCounterTotals() = LinkCounterTotals{};
  ResetLinkCounters();
  for (const int result : {-1, -1, -1, 0, -1, -1, -1, -1}) {
    CountDirectResult(request_, result);
  }
  EXPECT_EQ(CountersOfUnit(3).Aborts, 0);
  EXPECT_EQ(TheLinkCounterTotals().ConsecutiveErrors, 4);
}

TEST_F(DirectSerialTest, RestartReopensSelectsTheUnitAndMarksTheRequest) {
  Block(5).Present = 1;
  Block(5).Unit = 3;
  request_.Unit = 5;
  for (const int desktop : {0, 1}) {
    SCOPED_TRACE(desktop);
    TheSettings().UsingDeskTopPC = desktop;
    request_.Restarted = 0;
    const std::uint64_t before = clock_.NowMs();
    EXPECT_EQ(DirectRestart(request_), 0);
    EXPECT_EQ(request_.Restarted, 1);
    EXPECT_TRUE(DirectIsOpen(1));
    // The selection "UNIT3\r", plus "\n" on a desktop PC, is followed by the two single line
    // feeds.
    const std::string expected = desktop != 0 ? "UNIT3\r\n\n\n" : "UNIT3\r\n\n";
    EXPECT_EQ(pty_.Receive(expected.size()), expected);
    // The auto-advancing clock records the 50 ms restart pause.
    EXPECT_GE(clock_.NowMs() - before, 50u);
  }
}

// Bytes as they may come down the line: the collector never writes past
// its buffer and always leaves it terminated.
TEST(LineCollectorTest, KeepsToItsBufferWhateverTheLengthAsked) {
  // With a 4-byte buffer the limit is at most 3: lengths -3, 0 and 1 give a limit of 0, so the
  // first Add is refused, 2 gives 1, and 8 and 5000 give 3.
  for (const int length : {-3, 0, 1, 2, 8, 5000}) {
    SCOPED_TRACE(length);
    char buffer[6];
    std::memset(buffer, 'X', sizeof buffer);
    LineCollector line(buffer, 4, length);
    LineCollector::Step step = LineCollector::Step::kMore;
    for (int i = 0; i < 10 && step == LineCollector::Step::kMore; ++i) {
      step = line.Add(static_cast<std::uint8_t>('a' + i));
    }
    EXPECT_EQ(step, LineCollector::Step::kFull);
    EXPECT_LE(line.Count(), 3u);
    EXPECT_EQ(buffer[line.Count()], '\0');
    // The two bytes past the 4 the collector was given must stay as the 'X' they were filled with.
    EXPECT_EQ(buffer[4], 'X');
    EXPECT_EQ(buffer[5], 'X');
  }
}

}  // namespace
}  // namespace calvex
