// Stop, Pause, Resume, Skip and the bonnet lid against the recorder that
// stands in for the link: what each sends, what it asks and reports, what
// it leaves in the block table, the log events and the main window hooks,
// and the command debounce between them.

#include "frontend/status/RunCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/link/LinkTestFixture_test.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/RunTestSupport_test.h"
#include "frontend/status/StatusPoll.h"
#include "frontend/status/StatusReset.h"
#include "platform/ui/Messages.h"

namespace calvex {
namespace {
namespace ui = platform::ui;
using testing::EventLogs;

// Four blocks whose labels are "1-96" to "4-96", so messages read "Block 2-96". Block 2 is
// selected, which is the block Skip and the lid commands act on.
class RunCommandTest : public testing::LinkTest<ResetStatusFloor> {
 protected:
  RunCommandTest() {
    EventLogs::Clear();
    for (int n = 1; n <= 4; ++n) {
      AddBlock(n, n, 0);
      CopyToField(Block(n).Label, std::to_string(n) + "-96");
    }
    TheBlockSelection().SelectedBlock = 2;
  }

  // Only the text of each captured message is kept, in the order the messages were shown.
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const ShownMessage& shown : capture_.Messages()) {
      texts.push_back(shown.text);
    }
    return texts;
  }
  // Tests compare the count before and after a command: one more beep and nothing sent means the
  // debounce refused it.
  static std::uint64_t Beeps() { return ui::System().TakeSnapshot().beeps; }
  // Every matching send is returned, so its size counts how many times a command went out.
  std::vector<std::string> Sent(const std::string& text) const {
    std::vector<std::string> found;
    for (const std::string& t : wire_.Texts()) {
      if (t == text) {
        found.push_back(t);
      }
    }
    return found;
  }
  // Posted events reach the log only after Deliver, so it runs before the codes are read.
  std::vector<std::int64_t> Cycler(int block) {
    EventLogs::Deliver();
    return EventLogs::Codes(ModelessWindow::kCyclerLog, block);
  }

  ScopedMessageCapture capture_;
  testing::RecordingHooks hooks_;
  EventLogs logs_;
};

// ---- Stop ----

TEST_F(RunCommandTest, StopAsksCancelsAndMarksTheBlockCanceled) {
  SetRegister(2, 96);
  Block(2).ProgramRun = 1;
  wire_.Reply("BSR?\n", {"0"});
  EXPECT_EQ(StopBlockCommand(2, StopSource::kUser), 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Are you sure you want to STOP this Program?"});
  EXPECT_EQ(Sent("CANCEL\n").size(), 1U);
  EXPECT_EQ(Block(2).EndState, kEndCanceled);
  EXPECT_EQ(Block(2).ProgramRun, 0);
  EXPECT_EQ(Cycler(2), std::vector<std::int64_t>{kEventCanceled});
  // The order is part of the check: HoldDisplay's two calls come first, then the two marks, then
  // the refresh flag and the refresh.
  EXPECT_EQ(hooks_.Calls(), (std::vector<std::string>{"disable buttons", "hold 3", "repeat 2 off",
                                                      "pause 2 off", "refresh flag", "refresh"}));
}

TEST_F(RunCommandTest, StopEndsAtTheQuestionUnlessYes) {
  // Both No and Cancel from the three-way question end the Stop; each pass restores the poll state
  // and the register first.
  for (const int answer : {ui::id::kNo, ui::id::kCancel}) {
    ResetStatusPoll();
    SetRegister(2, 96);
    capture_.Answer(answer);
    EXPECT_EQ(StopBlockCommand(2, StopSource::kUser), 0) << answer;
    EXPECT_TRUE(wire_.Texts().empty()) << answer;
    EXPECT_EQ(Block(2).EndState, kEndNone);
  }
}

// A run that has just finished: confirmed, then nothing happens.
TEST_F(RunCommandTest, StopOfABlockThatIsNotBusyDoesNothingAfterTheQuestion) {
  // Register 0 means the block is not busy. The question is still shown, since it comes before the
  // busy check, but nothing is sent and no hook is called.
  SetRegister(2, 0);
  Block(2).EndState = kEndCompleted;
  EXPECT_EQ(StopBlockCommand(2, StopSource::kUser), 0);
  EXPECT_EQ(Messages().size(), 1U);
  EXPECT_TRUE(wire_.Texts().empty());
  EXPECT_EQ(Block(2).EndState, kEndCompleted);
  EXPECT_TRUE(hooks_.Calls().empty());
}

// The graph window has asked already; the poll's Stop after a fault is not
// held back by a command just before it.
TEST_F(RunCommandTest, StopsFromTheGraphWindowAndThePollAreNotAsked) {
  SetRegister(2, 96);
  SetRegister(3, 192);
  wire_.Reply("BSR?\n", {"0"});
  EXPECT_EQ(StopBlockCommand(2, StopSource::kGraphWindow), 1);
  const std::uint64_t beeps = Beeps();
  // This comes right after an accepted Stop, inside the debounce window. The unchanged beep count
  // shows the poll's Stop skips the debounce.
  EXPECT_EQ(StopBlockCommand(3, StopSource::kStatusPoll), 1);
  EXPECT_EQ(Beeps(), beeps);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Block(2).EndState, kEndCanceled);
  EXPECT_EQ(Block(3).EndState, kEndCanceled);
  EXPECT_EQ(Sent("CANCEL\n").size(), 2U);
}

TEST_F(RunCommandTest, ASecondStopWithinThreeSecondsOnlyBeeps) {
  SetRegister(2, 96);
  SetRegister(3, 96);
  wire_.Reply("BSR?\n", {"0"});
  ASSERT_EQ(StopBlockCommand(2, StopSource::kUser), 1);
  capture_.Clear();
  wire_.Clear();
  const std::uint64_t beeps = Beeps();
  EXPECT_EQ(StopBlockCommand(3, StopSource::kUser), 0);
  EXPECT_EQ(Beeps(), beeps + 1);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(wire_.Texts().empty());
  EXPECT_EQ(Block(3).EndState, kEndNone);
  // Advancing exactly kCommandDebounceMs is enough for the next Stop to be accepted.
  clock_.Advance(kCommandDebounceMs);
  EXPECT_EQ(StopBlockCommand(3, StopSource::kUser), 1);
}

TEST_F(RunCommandTest, StopAllCancelsEveryBusyBlockAndClearsTheMarks) {
  SetRegister(1, 96);
  // Registers 96 and 16 both count as busy for Stop All, so two CANCELs go out. Block 2, whose
  // register was never set, is left with kEndNone.
  SetRegister(3, 16);
  wire_.Reply("BSR?\n", {"0"});
  EXPECT_EQ(StopAllCommand(), 1);
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Are you sure you want to STOP all of the Programs?"});
  EXPECT_EQ(Sent("CANCEL\n").size(), 2U);
  EXPECT_EQ(Block(1).EndState, kEndCanceled);
  EXPECT_EQ(Block(3).EndState, kEndCanceled);
  EXPECT_EQ(Block(2).EndState, kEndNone);
  EXPECT_TRUE(hooks_.Called("repeat all off"));
  for (int n = 1; n <= kMaxBlocks; ++n) {
    EXPECT_TRUE(hooks_.Called("repeat " + std::to_string(n) + " off")) << n;
    EXPECT_TRUE(hooks_.Called("pause " + std::to_string(n) + " off")) << n;
  }
  // Stop All does not hold the display, so "hold 3" must be absent.
  EXPECT_FALSE(hooks_.Called("hold 3"));
}

TEST_F(RunCommandTest, StopAllAnsweredNoSendsNothing) {
  SetRegister(1, 96);
  capture_.Answer(ui::id::kNo);
  EXPECT_EQ(StopAllCommand(), 0);
  EXPECT_TRUE(wire_.Texts().empty());
}

// ---- Pause and Resume ----

TEST_F(RunCommandTest, PauseButtonPausesResumesOrSaysNothingRuns) {
  struct Case {
    const char* what;
    const char* bsr;
    const char* want_sent;  // "" for none
    std::uint8_t want_end;
    std::vector<std::int64_t> want_events;
    const char* want_item;  // the Pause/Resume menu mark, "" for none
    std::vector<std::string> want_messages;
  };
  // An empty bsr gives the BSR? query no reply; this is the "register unreadable" case.
  const std::vector<Case> cases = {
      {"running", "96", "PAUSE\n", kEndPaused, {kEventPaused}, "pause 2 on", {}},
      {"paused", "98", "RESUME\n", kEndResumed, {kEventResumed}, "pause 2 off", {}},
      {"incubating", "80", "", kEndNone, {}, "", {"No Program Running for Block 2-96"}},
      {"register unreadable", "", "", kEndNone, {}, "", {"No Program Running for Block 2-96"}},
  };
  for (const Case& c : cases) {
    ResetStatusPoll();
    Block(2).EndState = kEndNone;
    // A repeat series set in every case shows whether that case ends it.
    Block(2).RepeatCount = 7;
    Block(2).RepeatMode = 1;
    EventLogs::Clear();
    hooks_.Clear();
    capture_.Clear();
    wire_.Clear();
    if (*c.bsr != '\0') {
      wire_.Reply("BSR?\n", {c.bsr});
    } else {
      wire_.Reply("BSR?\n", {});
    }
    PauseResumeBlockCommand(2);
    EXPECT_EQ(Sent(c.want_sent).size(), *c.want_sent != '\0' ? 1U : 0U) << c.what;
    // Together with the check above, this shows that exactly the expected command went out, or
    // none at all.
    EXPECT_EQ(Sent("PAUSE\n").size() + Sent("RESUME\n").size(), *c.want_sent != '\0' ? 1U : 0U)
        << c.what;
    EXPECT_EQ(Block(2).EndState, c.want_end) << c.what;
    EXPECT_EQ(Cycler(2), c.want_events) << c.what;
    EXPECT_EQ(Messages(), c.want_messages) << c.what;
    if (*c.want_item != '\0') {
      EXPECT_TRUE(hooks_.Called(c.want_item)) << c.what;
    }
    // These three hooks are expected in every case, including the message-only ones, because the
    // display is held before the register is read.
    EXPECT_TRUE(hooks_.Called("hold 3")) << c.what;
    EXPECT_TRUE(hooks_.Called("disable buttons")) << c.what;
    EXPECT_TRUE(hooks_.Called("refresh")) << c.what;
  }
}

// Pausing ends the repeat series of the block; resuming does not touch it.
TEST_F(RunCommandTest, PauseEndsTheRepeatSeries) {
  Block(2).RepeatCount = 7;
  Block(2).RepeatMode = 1;
  wire_.Reply("BSR?\n", {"96"});
  PauseResumeBlockCommand(2);
  EXPECT_EQ(Block(2).RepeatCount, 0U);
  // RepeatMode also drops to 0, although the command only clears the mark and RepeatCount
  // directly.
  EXPECT_EQ(Block(2).RepeatMode, 0);
  EXPECT_TRUE(hooks_.Called("repeat 2 off"));
}

TEST_F(RunCommandTest, PauseWithinThreeSecondsOfAStopOnlyBeeps) {
  SetRegister(2, 96);
  wire_.Reply("BSR?\n", {"0"});
  // The graph window's Stop still moves the debounce mark, so a pause on another block right after
  // it only beeps.
  ASSERT_EQ(StopBlockCommand(2, StopSource::kGraphWindow), 1);
  wire_.Clear();
  const std::uint64_t beeps = Beeps();
  EXPECT_EQ(PauseResumeBlockCommand(3), 0);
  EXPECT_EQ(Beeps(), beeps + 1);
  EXPECT_TRUE(wire_.Texts().empty());
}

// Blocks 1 and 3 run, 2 and 4 are idle: two pauses, two messages.
TEST_F(RunCommandTest, PauseAllPausesTheRunningBlocksAndNamesEachIdleOne) {
  // Replies come in block order 1 to 4. Here 16 counts as not running, so block 4 is named,
  // although Stop All treated the same value as busy.
  wire_.Reply("BSR?\n", {"96", "0", "96", "16"});
  Block(1).RepeatCount = 3;
  EXPECT_EQ(PauseAllCommand(), 2);
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"Are you sure you want to PAUSE all of the Programs?",
                                      "Can't Pause Block 2-96. Not Running Program",
                                      "Can't Pause Block 4-96. Not Running Program"}));
  EXPECT_EQ(Sent("PAUSE\n").size(), 2U);
  EXPECT_EQ(Block(1).EndState, kEndPaused);
  EXPECT_EQ(Block(3).EndState, kEndPaused);
  EXPECT_EQ(Block(2).EndState, kEndNone);
  EXPECT_EQ(Cycler(1), std::vector<std::int64_t>{kEventPaused});
  EXPECT_TRUE(Cycler(2).empty());
  // Block 1's repeat count was 3 and is cleared as well.
  EXPECT_EQ(Block(1).RepeatCount, 0U);
  EXPECT_TRUE(hooks_.Called("pause 1 on"));
  EXPECT_TRUE(hooks_.Called("pause 3 on"));
  EXPECT_FALSE(hooks_.Called("pause 2 on"));
}

TEST_F(RunCommandTest, ResumeAllResumesThePausedBlocksOnly) {
  // Only blocks 1 and 4, with register 98, are resumed. Blocks 2 and 3 are named as not paused;
  // block 1's Pause mark is turned off.
  wire_.Reply("BSR?\n", {"98", "96", "0", "98"});
  EXPECT_EQ(ResumeAllCommand(), 2);
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"Are you sure you want to RESUME all of the Programs?",
                                      "Can't Resume Block 2-96. Not Paused",
                                      "Can't Resume Block 3-96. Not Paused"}));
  EXPECT_EQ(Sent("RESUME\n").size(), 2U);
  EXPECT_EQ(Block(4).EndState, kEndResumed);
  EXPECT_EQ(Cycler(4), std::vector<std::int64_t>{kEventResumed});
  EXPECT_TRUE(hooks_.Called("pause 1 off"));
}

TEST_F(RunCommandTest, PauseAllAndResumeAllAnsweredNoDoNothing) {
  capture_.Answer(ui::id::kNo);
  EXPECT_EQ(PauseAllCommand(), 0);
  // The clock is moved on so the debounce does not refuse Resume All right after Pause All.
  clock_.Advance(kCommandDebounceMs);
  capture_.Answer(ui::id::kNo);
  EXPECT_EQ(ResumeAllCommand(), 0);
  EXPECT_TRUE(wire_.Texts().empty());
}

// ---- Skip ----

TEST_F(RunCommandTest, SkipAsksThenProceedsOnTheSelectedBlock) {
  EXPECT_EQ(SkipCommand(Confirmed::kNo), 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Are you sure you want to SKIP this STEP?"});
  // "UNIT2\r" selects block 2's unit before the Proceed goes to the engine.
  EXPECT_EQ(wire_.Texts(), (std::vector<std::string>{"UNIT2\r", "Proceed\n"}));
  EXPECT_TRUE(hooks_.Called("hold 3"));
  EXPECT_TRUE(hooks_.Called("refresh"));
}

TEST_F(RunCommandTest, SkipFromTheGraphWindowIsNotAskedAndNoSendsNothing) {
  EXPECT_EQ(SkipCommand(Confirmed::kYes), 1);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Sent("Proceed\n").size(), 1U);
  // The graph window's Skip moved the debounce mark, so the clock must pass it before the next
  // Skip is asked.
  clock_.Advance(kCommandDebounceMs);
  wire_.Clear();
  capture_.Answer(ui::id::kNo);
  EXPECT_EQ(SkipCommand(Confirmed::kNo), 0);
  EXPECT_TRUE(wire_.Texts().empty());
}

// ---- The bonnet lid ----

TEST_F(RunCommandTest, LidCommandsGoOnlyToABlockWithAPowerBonnet) {
  // Block 2 starts with no bonnet, so kRefused comes back and nothing is sent. Once it has a
  // bonnet, both lid commands go out back to back, since no debounce applies to them.
  EXPECT_EQ(OpenLidCommand(), kRefused);
  EXPECT_TRUE(wire_.Texts().empty());
  Block(2).BonnetType = 2;
  EXPECT_EQ(OpenLidCommand(), 0);
  EXPECT_EQ(CloseLidCommand(), 0);
  EXPECT_EQ(wire_.Texts(), (std::vector<std::string>{"UNIT2\r", "LID OPEN\n", "LID CLOSE\n"}));
}

}  // namespace
}  // namespace calvex
