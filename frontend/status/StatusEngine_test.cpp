#include "frontend/status/StatusEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/link/LinkRequests.h"
#include "frontend/link/WireRecorder.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/status/StatusReset.h"
#include "platform/clock/Clock.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

// The command the test sends to its stand-in for the frame's Block Status
// entry: the block is the command's notification code.
constexpr std::int32_t kBlockStatusCommand = 1058;

// Status replies as an engine gives them, cut into the block's texts as the
// poll does. Fields: 2 block, 3 probe, 4 sample, 5 lid, 7 step, 8 loop
// cycles, 9 cycle, 10 step number, 11 elapsed, 13 left, 14 register, 25
// condition codes.
const char* const kHoldReply =
    "S;72.0;-50.0;71.5;105.0;x;HOLD 72.0;30;4;3;125;60;35;64;x;x;x;x;x;x;x;x;x;0;0:";
const char* const kRampReply =
    "S;94.9;-50.0;93.2;105.0;x;RAMP 95.0;30;5;1;190;0;600;64;x;x;x;x;x;x;x;x;x;0;8:12:";

// Blocks 3 and 5 present; the window is opened from a stand-in for the
// frame's entry on the GUI thread, which runs the main message loop; the
// wire recorder stands in for the link.
class StatusEngineTest : public testing::FreshStateTest<ResetStatusFloor> {
 protected:
  void SetUp() override {
    for (const int block : {3, 5}) {
      Block(block).Present = 1;
    }
    CutStatusReply(kHoldReply, StatusTexts(3));
    driver_.Start([this] {
      const ui::WindowHandle main = OpenTestMainWindow("Main");
      main_ = main.value;
      menu_ = OpenTestMenuStandIn(kBlockStatusCommand, [main](const ui::Message& m) {
                OpenStatusEngine(main, static_cast<int>(m.lparam));
              }).value;
      RunMainMessageLoop();
    });
    ASSERT_TRUE(driver_.WaitIdle());
  }

  void ChooseBlockStatus(int block) {
    driver_.System().Post(ui::WindowHandle{menu_.load()}, ui::msg::kCommand,
                          ui::MakeCommand(kBlockStatusCommand), block);
    ASSERT_TRUE(driver_.WaitIdle());
  }
  void OpenOn(int block) {
    ChooseBlockStatus(block);
    window_ = driver_.WaitForWindow("Block Status - " + std::to_string(block));
    ASSERT_TRUE(window_);
  }
  std::string Line(std::int32_t id) { return driver_.System().DialogItemText(window_, id); }
  std::vector<testing::WireEvent> Frees() {
    std::vector<testing::WireEvent> frees;
    for (const testing::WireEvent& event : wire_.Events()) {
      if (event.text == "<free>") {
        frees.push_back(event);
      }
    }
    return frees;
  }

  testing::WireRecorder wire_;
  ui::TestDriver driver_;
  std::atomic<std::uint64_t> main_{0};
  std::atomic<std::uint64_t> menu_{0};
  ui::WindowHandle window_;
};

TEST_F(StatusEngineTest, OpensOnTheBlockWithPollingOnAndItsStatusTexts) {
  ASSERT_FALSE(ThePollState().PollingEnabled);
  OpenOn(3);
  EXPECT_EQ(ModelessWindowHandle(ModelessWindow::kBlockStatus), window_);
  EXPECT_EQ(StatusEngineShownBlock(), 3);
  EXPECT_TRUE(ThePollState().PollingEnabled);
  EXPECT_TRUE(driver_.System().IsVisible(window_));
  const struct {
    std::int32_t id;
    const char* text;
  } lines[] = {
      {IDC_STATUSENGINE_STATE, "Active"},     {IDC_STATUSENGINE_BLOCK_TEMP, "72.0"},
      {IDC_STATUSENGINE_SAMPLE_TEMP, "71.5"}, {IDC_STATUSENGINE_PROBE_TEMP, "-50.0"},
      {IDC_STATUSENGINE_LID_TEMP, "105.0"},   {IDC_STATUSENGINE_STEP, "HOLD 72.0"},
      {IDC_STATUSENGINE_STEP_NUMBER, "3"},    {IDC_STATUSENGINE_CYCLE, "4 of 30"},
      {IDC_STATUSENGINE_ELAPSED, "125"},      {IDC_STATUSENGINE_TIME_LEFT, "35"},
      {IDC_STATUSENGINE_REGISTER, "64"},      {IDC_STATUSENGINE_CCODES, "0:"},
  };
  for (const auto& line : lines) {
    EXPECT_EQ(Line(line.id), line.text) << line.id;
  }
}

TEST_F(StatusEngineTest, ABlockNotYetAnsweredShowsEmptyLines) {
  OpenOn(5);
  for (const std::int32_t id : {IDC_STATUSENGINE_BLOCK_TEMP, IDC_STATUSENGINE_CYCLE,
                                IDC_STATUSENGINE_REGISTER, IDC_STATUSENGINE_CCODES}) {
    EXPECT_EQ(Line(id), "") << id;
  }
  EXPECT_EQ(Line(IDC_STATUSENGINE_STATE), "Inactive");
}

TEST_F(StatusEngineTest, RedrawsTheNewStatusTextsEvery500Ms) {
  OpenOn(3);
  // New texts arrive between redraws; each shows at the next 500 ms tick
  // and not before.
  const struct {
    std::uint64_t advance_ms;
    const char* reply;  // cut into the block's texts before the advance
    const char* block_temp;
    const char* cycle;
    const char* codes;
  } steps[] = {
      {499, kRampReply, "72.0", "4 of 30", "0:"},
      {1, nullptr, "94.9", "5 of 30", "8:12:"},
      {499, kHoldReply, "94.9", "5 of 30", "8:12:"},
      {1, nullptr, "72.0", "4 of 30", "0:"},
  };
  for (const auto& step : steps) {
    if (step.reply != nullptr) {
      CutStatusReply(step.reply, StatusTexts(3));
    }
    ASSERT_TRUE(driver_.Advance(step.advance_ms));
    const std::uint64_t now = driver_.Clock().NowMs();
    EXPECT_EQ(Line(IDC_STATUSENGINE_BLOCK_TEMP), step.block_temp) << now;
    EXPECT_EQ(Line(IDC_STATUSENGINE_CYCLE), step.cycle) << now;
    EXPECT_EQ(Line(IDC_STATUSENGINE_CCODES), step.codes) << now;
  }
}

TEST_F(StatusEngineTest, ClosingSwitchesPollingOffAndFreesTheLockAfter150Ms) {
  OpenOn(3);
  ASSERT_TRUE(GetLinkLock());  // the link is held when the window closes
  const std::uint64_t closed_at = driver_.Clock().NowMs();
  ASSERT_TRUE(driver_.Input().Click(driver_.ControlOf(window_, IDCANCEL)));
  ASSERT_TRUE(driver_.WaitSettled());
  EXPECT_FALSE(ThePollState().PollingEnabled);
  EXPECT_TRUE(Frees().empty());
  ASSERT_TRUE(driver_.Advance(149));
  EXPECT_TRUE(Frees().empty());
  EXPECT_EQ(ThePollState().LinkOwner, kLinkUser);
  ASSERT_TRUE(driver_.Advance(1));
  ASSERT_TRUE(driver_.WaitIdle());
  const std::vector<testing::WireEvent> frees = Frees();
  ASSERT_EQ(frees.size(), 1u);
  EXPECT_EQ(frees[0].time_ms, closed_at + kStatusEngineCloseWaitMs);
  EXPECT_EQ(ThePollState().LinkOwner, kLinkFree);
  EXPECT_EQ(wire_.LockErrors(), 0);
  EXPECT_FALSE(driver_.System().IsWindow(window_));
  EXPECT_FALSE(ModelessWindowHandle(ModelessWindow::kBlockStatus));
  EXPECT_EQ(StatusEngineShownBlock(), 0);
}

TEST_F(StatusEngineTest, ClosingWithTheLinkFreeReleasesNothing) {
  OpenOn(3);
  ASSERT_TRUE(driver_.Input().Click(driver_.ControlOf(window_, IDCANCEL)));
  ASSERT_TRUE(driver_.Advance(kStatusEngineCloseWaitMs));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_FALSE(driver_.System().IsWindow(window_));
  EXPECT_TRUE(Frees().empty());
  EXPECT_EQ(wire_.LockErrors(), 0);
  // No timer of the closed window redraws or switches polling back on.
  ASSERT_TRUE(driver_.Advance(2000));
  EXPECT_FALSE(ThePollState().PollingEnabled);
}

// The real release frees the link whoever holds it; the recorder's frees a
// foreground hold only. This stand-in frees as the real one does and notes
// when, so that a status query left unanswered is seen let go.
std::atomic<std::uint64_t> g_freed_at{0};
int FreeAsTheLinkDoes() {
  g_freed_at = platform::CurrentClock().NowMs();
  ThePollState().LinkOwner = kLinkFree;
  return 0;
}

TEST_F(StatusEngineTest, ClosingLetsGoOfAQueryThePollLeftUnanswered) {
  ScopedLinkRequests frees{{.FreeLinkLock = FreeAsTheLinkDoes}};
  g_freed_at = 0;
  OpenOn(3);
  ASSERT_TRUE(driver_.Advance(1000));
  ThePollState().LinkOwner = kLinkPoll;  // a status query sent, its reply awaited
  ThePollState().ReplyAwaited = true;
  const std::uint64_t closed_at = driver_.Clock().NowMs();
  ASSERT_TRUE(driver_.Input().Click(driver_.ControlOf(window_, IDCANCEL)));
  ASSERT_TRUE(driver_.Advance(kStatusEngineCloseWaitMs));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(g_freed_at.load(), closed_at + kStatusEngineCloseWaitMs);
  EXPECT_EQ(ThePollState().LinkOwner, kLinkFree);
  EXPECT_FALSE(driver_.System().IsWindow(window_));
}

TEST_F(StatusEngineTest, ChoosingAgainFocusesTheOpenWindowOnTheNewBlock) {
  OpenOn(3);
  ui::WindowSystem& ws = driver_.System();
  ws.SetFocus(ui::WindowHandle{main_.load()});
  ASSERT_TRUE(driver_.WaitIdle());
  ASSERT_FALSE(ws.IsDescendantOf(ws.FocusOfThreadOf(window_), window_));
  CutStatusReply(kRampReply, StatusTexts(5));
  ChooseBlockStatus(5);
  const ui::WindowHandle focus = ws.FocusOfThreadOf(window_);
  EXPECT_TRUE(focus == window_ || ws.IsDescendantOf(focus, window_));
  int open = 0;
  for (const ui::WindowSnapshot& window : driver_.Observe().Take().windows) {
    open += window.caption.rfind("Block Status - ", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(open, 1);
  EXPECT_EQ(ws.Caption(window_), "Block Status - 5");
  EXPECT_EQ(StatusEngineShownBlock(), 5);
  EXPECT_EQ(Line(IDC_STATUSENGINE_BLOCK_TEMP), "94.9");
  // The redraw keeps to the new block.
  CutStatusReply(kHoldReply, StatusTexts(5));
  ASSERT_TRUE(driver_.Advance(kStatusEnginePeriodMs));
  EXPECT_EQ(Line(IDC_STATUSENGINE_BLOCK_TEMP), "72.0");
}

}  // namespace
}  // namespace calvex
