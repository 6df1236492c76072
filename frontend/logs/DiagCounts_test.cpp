#include "frontend/logs/DiagCounts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "frontend/link/CommRequest.h"
#include "frontend/link/CommWindow.h"
#include "frontend/link/LinkCounters.h"
#include "frontend/logs/LogsReset.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/DebugFile.h"
#include "frontend/state/PollState.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;
namespace fs = std::filesystem;

// The service menu's command as the test sends it to the GUI thread.
constexpr std::int32_t kOpenCountsCommand = 1114;

// Blocks 2, 5 and 7 present, each with counters of its own; the
// communications window runs and keeps the link counters; the window is
// opened from a stand-in for the service menu on the GUI thread, which
// runs the main message loop.
class DiagCountsTest : public testing::FreshStateTest<ResetLogsFloor> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    ChooseFolders(TheSettings());
    RestartDebugFile();
    for (const int block : {2, 5, 7}) {
      BlockInfo& info = Block(block);
      info.Present = 1;
      // Base is 10 times the block, so block 2 shows Repeat 21 up to Comm Restarts 27, and its
      // link TOut1 is 28.
      const auto base = static_cast<std::uint32_t>(10 * block);
      info.RepeatCount = base + 1;
      info.StatusErrors = base + 2;
      info.GetLinkErrors = base + 3;
      info.FreeLinkErrors = base + 4;
      info.ErrorCount = base + 5;
      info.AbortCount = base + 6;
      info.LinkRestarts = base + 7;
      info.FailStreak = 1;  // one failed read: the next would take the block out
      info.DebugLogFlag = 1;
      // TOut1 is set only in the link counters, so a "TOut 1" of 28 on screen proves the fetch
      // took place.
      CountersOfUnit(block).TOut1 = static_cast<std::int32_t>(base + 8);
    }
    // Unit 4 must still hold 3 after the reset.
    CountersOfUnit(4).TOut1 = 3;  // a unit without a present block
    TheLinkCounterTotals().TimeoutTotal = 26;
    // The expectations' Restarts 9 and Low Point 4 come from these totals.
    TheDiagnosticTotals() = DiagnosticTotals{0, 9, 4};
    ASSERT_NE(AllocateCommRequest(), nullptr);
    ASSERT_TRUE(StartCommThread());

    // The lambda runs on the GUI thread; main_ and menu_ are atomic because that thread writes
    // them and the test thread reads them.
    driver_.Start([this] {
      const ui::WindowHandle main = OpenTestMainWindow("Main");
      main_ = main.value;
      menu_ = OpenTestMenuStandIn(kOpenCountsCommand, [main](const ui::Message&) {
                OpenDiagCounts(main);
              }).value;
      RunMainMessageLoop();
    });
    // The window handles are only read after the GUI thread has gone idle.
    ASSERT_TRUE(driver_.WaitIdle());
  }
  void TearDown() override {
    // The thread is ended before its request is freed, the reverse of SetUp.
    EndCommThread();
    FreeCommRequest();
  }

  void ChooseDiagCounts() {
    driver_.System().Post(ui::WindowHandle{menu_.load()}, ui::msg::kCommand,
                          ui::MakeCommand(kOpenCountsCommand), 0);
    ASSERT_TRUE(driver_.WaitIdle());
  }
  std::string Line(std::int32_t id) { return driver_.System().DialogItemText(counts_, id); }
  std::string Caption() { return driver_.System().Caption(counts_); }

  platform::paths::ScopedTempDrive drive_{"diagcounts", {"C:\\DATFILES"}};
  ui::TestDriver driver_;
  std::atomic<std::uint64_t> main_{0};
  std::atomic<std::uint64_t> menu_{0};
  ui::WindowHandle counts_;
};

TEST_F(DiagCountsTest, ShowsTheFirstPresentBlockWithItsLinkCountersFetched) {
  ChooseDiagCounts();
  // Block 1 is absent, so the window opens on block 2.
  counts_ = driver_.WaitForWindow("Diagnostic Status Block #2");
  ASSERT_TRUE(counts_);
  EXPECT_EQ(ModelessWindowHandle(ModelessWindow::kDiagCounts), counts_);
  // Each line is the label, two blanks and the value; 26 shows as 0x1A and 1048576 as 0x100000.
  const struct {
    std::int32_t id;
    const char* text;
  } lines[] = {
      {IDC_REPEATCOUNTS_REPEAT, "Repeat #  21"},
      {IDC_REPEATCOUNTS_STAT_ERR, "Stat Err  22"},
      {IDC_REPEATCOUNTS_G_COM_ERR, "G Com Err  23"},
      {IDC_REPEATCOUNTS_F_COM_ERR, "F Com Err  24"},
      {IDC_REPEATCOUNTS_TOUT1, "TOut 1  28"},  // from the communications window
      {IDC_REPEATCOUNTS_TOUT2, "TOut 2  0"},
      {IDC_REPEATCOUNTS_TOUT3, "TOut 3  0"},
      {IDC_REPEATCOUNTS_ERRORS, "Error Log Tot Errors  25"},
      {IDC_REPEATCOUNTS_ABORTS, "Aborts  26"},
      {IDC_REPEATCOUNTS_COMM_RESTARTS, "Comm Restarts  27"},
      {IDC_REPEATCOUNTS_RESTARTS, "Restarts  9"},
      {IDC_REPEATCOUNTS_LOW_POINT, "Low Point Last  4"},
      {IDC_REPEATCOUNTS_TOT_TOUT, "Tot TOout  0x1A"},
      {IDC_REPEATCOUNTS_GLOBAL_MEMORY, "Global Memory  0x100000"},
  };
  for (const auto& line : lines) {
    EXPECT_EQ(Line(line.id), line.text);
  }
  // The three lines without a value must be hidden, while the window itself shows.
  for (const std::int32_t id :
       {IDC_REPEATCOUNTS_TOT_ABORTS, IDC_REPEATCOUNTS_CONSECUTIVE, IDC_REPEATCOUNTS_LAST_RESULT}) {
    EXPECT_FALSE(driver_.System().IsVisible(driver_.ControlOf(counts_, id))) << id;
  }
  EXPECT_TRUE(driver_.System().IsVisible(counts_));
}

TEST_F(DiagCountsTest, EveryThreeSecondsTheNextPresentBlockFetchedAfresh) {
  ChooseDiagCounts();
  counts_ = driver_.WaitForWindow("Diagnostic Status Block #2");
  ASSERT_TRUE(counts_);
  // The advances add up: after 2999 ms still block 2, 1 ms more gives 5, 2999 and 1 more give 7,
  // and 3000 more wrap past the absent 8 and 1 back to 2.
  const struct {
    std::uint64_t advance_ms;
    int block;
    const char* tout1;
  } steps[] = {
      {2999, 2, "TOut 1  28"}, {1, 5, "TOut 1  58"},      {2999, 5, "TOut 1  58"},
      {1, 7, "TOut 1  78"},    {3000, 2, "TOut 1  1234"},  // the link's count rose meanwhile
  };
  for (const auto& step : steps) {
    // The link count rises just before the last step, so block 2's second showing must fetch
    // afresh.
    if (step.block == 2 && step.advance_ms == 3000) {
      CountersOfUnit(2).TOut1 = 1234;
    }
    ASSERT_TRUE(driver_.Advance(step.advance_ms));
    EXPECT_EQ(Caption(), "Diagnostic Status Block #" + std::to_string(step.block))
        << driver_.Clock().NowMs();
    EXPECT_EQ(Line(IDC_REPEATCOUNTS_TOUT1), step.tout1) << driver_.Clock().NowMs();
  }
}

TEST_F(DiagCountsTest, OneInstanceThatTheMenuFocusesAndCloseForgets) {
  ChooseDiagCounts();
  counts_ = driver_.WaitForWindow("Diagnostic Status Block #2");
  ASSERT_TRUE(counts_);
  // After one tick the window shows block 5, which tells it apart from a new one that would open
  // on 2.
  ASSERT_TRUE(driver_.Advance(3000));
  ui::WindowSystem& ws = driver_.System();
  ws.SetFocus(ui::WindowHandle{main_.load()});
  ASSERT_TRUE(driver_.WaitIdle());
  // The focus leaves the counts window first, so the second menu command must bring it back.
  ASSERT_FALSE(ws.IsDescendantOf(ws.FocusOfThreadOf(counts_), counts_));
  ChooseDiagCounts();
  const ui::WindowHandle focus = ws.FocusOfThreadOf(counts_);
  EXPECT_TRUE(focus == counts_ || ws.IsDescendantOf(focus, counts_));
  const ui::Snapshot snapshot = driver_.Observe().Take();
  int open = 0;
  for (const ui::WindowSnapshot& window : snapshot.windows) {
    // Counts the windows whose caption starts with the counts caption.
    open += window.caption.rfind("Diagnostic Status Block #", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(open, 1);
  EXPECT_EQ(Caption(), "Diagnostic Status Block #5");  // the open one, not a new one

  // Cancel goes through Close, which stops the timer before destroying the window.
  ASSERT_TRUE(driver_.Input().Click(driver_.ControlOf(counts_, IDCANCEL)));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_FALSE(driver_.System().IsWindow(counts_));
  EXPECT_FALSE(ModelessWindowHandle(ModelessWindow::kDiagCounts));
  // No timer of a closed window keeps ticking; it opens afresh on block 2.
  ASSERT_TRUE(driver_.Advance(6000));
  ChooseDiagCounts();
  counts_ = driver_.WaitForWindow("Diagnostic Status Block #2");
  EXPECT_TRUE(counts_);
}

TEST_F(DiagCountsTest, ResetCountersClearsCountersLinkCountersAndDebugFiles) {
  // The files exist before the reset, so their deletion can be seen.
  WriteDriveFile(DebugFilePath(), "GetComm Error\r\n");
  WriteDriveFile(CommDebugFilePath(), "trace\r\n");
  ChooseDiagCounts();
  counts_ = driver_.WaitForWindow("Diagnostic Status Block #2");
  ASSERT_TRUE(counts_);
  ASSERT_TRUE(driver_.Input().Click(driver_.ControlOf(counts_, IDC_REPEATCOUNTS_RESET)));
  ASSERT_TRUE(driver_.WaitIdle());

  for (const int block : {2, 5, 7}) {
    SCOPED_TRACE(block);
    const BlockInfo& info = Block(block);
    // Every counter that is reset is summed; the unsigned sum is 0 only when each one is.
    EXPECT_EQ(info.RepeatCount + info.StatusErrors + info.GetLinkErrors + info.FreeLinkErrors +
                  info.Timeouts1 + info.Timeouts2 + info.Timeouts3 + info.ErrorCount +
                  info.AbortCount + info.LinkRestarts + info.FailStreak,
              0u);
    // DebugLogFlag survives the reset.
    EXPECT_EQ(info.DebugLogFlag, 1);
    EXPECT_EQ(CountersOfUnit(block).TOut1, 0);
  }
  EXPECT_EQ(CountersOfUnit(4).TOut1, 3);  // no present block: not sent
  EXPECT_EQ(TheLinkCounterTotals().TimeoutTotal, 0);
  EXPECT_EQ(TheDiagnosticTotals().RestartCount, 0u);
  EXPECT_EQ(TheDiagnosticTotals().TimeoutTotal, 0u);
  // LowPoint is not part of the reset.
  EXPECT_EQ(TheDiagnosticTotals().LowPoint, 4u);
  EXPECT_FALSE(DriveFileExists(DebugFilePath()));
  EXPECT_FALSE(DriveFileExists(CommDebugFilePath()));

  // Redrawn at once, on the same block.
  EXPECT_EQ(Caption(), "Diagnostic Status Block #2");
  // The redraw does not fetch, so the zeros show at once.
  EXPECT_EQ(Line(IDC_REPEATCOUNTS_REPEAT), "Repeat #  0");
  EXPECT_EQ(Line(IDC_REPEATCOUNTS_TOUT1), "TOut 1  0");
  EXPECT_EQ(Line(IDC_REPEATCOUNTS_RESTARTS), "Restarts  0");
  EXPECT_EQ(Line(IDC_REPEATCOUNTS_LOW_POINT), "Low Point Last  4");
  EXPECT_EQ(Line(IDC_REPEATCOUNTS_TOT_TOUT), "Tot TOout  0x0");
}

}  // namespace
}  // namespace calvex
