/*
 * Checks the block table through its public functions: start-up and reset values, the spare record
 * behind out-of-range numbers, field copies that stay within their width, the register and probe
 * questions, alert clearing, block counts, display states, the run serial number and the cutting
 * of status replies into slots, plus one check of ResetPollState. The BlockTableTest cases change
 * the global tables and depend on starting from start-up values: the serial number test expects 0
 * before its first take, and the alert test expects block 3's flags still set. The StatusReplyCut
 * cases use their own StatusText and touch no table.
 */
#include "frontend/state/BlockTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/state/PollState.h"
#include "frontend/state/StateReset.h"

namespace calvex {
namespace {

class BlockTableTest : public testing::FreshStateTest<ResetStateFloor> {
 protected:
  // Makes block n present with the given register text.
  static void SetRegister(int n, const char* text, bool present = true) {
    // Writes straight into the global entry. Present is set apart from the text, so an absent
    // block can still carry a register.
    Block(n).Present = present ? 1 : 0;
    CopyToField(StatusTexts(n).StatusRegisterText, text);
  }
};

TEST_F(BlockTableTest, StartUpValuesOfEveryBlock) {
  // Disturb everything first, so that the reset has something to undo.
  for (BlockInfo& block : BlockTable()) {
    block.Present = 1;
    block.RepliesSinceStart = 0;
    block.EndState = 3;
    block.LidOn = 1;
    CopyToField(block.ProgramName, "OLD.PRG");
    CopyToField(block.UserName, "BOB");
    block.IncubateTemp = 50.0F;
    std::fill(std::begin(block.AlertShown), std::end(block.AlertShown), std::uint8_t{0});
    block.ErrorCount = 4;
    block.LinkRestarts = 2;
  }
  CopyToField(StatusTexts(4).StepText, "HOLD");
  TheBlockSelection().SelectedBlock = 6;
  TheDiagnosticTotals().RestartCount = 9;
  ResetBlockTable();

  for (int n = 1; n <= kMaxBlocks; ++n) {
    SCOPED_TRACE(n);
    const BlockInfo& block = Block(n);
    EXPECT_EQ(block.Present, 0);
    EXPECT_EQ(block.RepeatMode, 0);
    EXPECT_EQ(block.RepeatIssued, 0);
    EXPECT_EQ(block.Position, 0);
    // Held: only a run command of this session makes a fault an early one.
    EXPECT_EQ(block.RepliesSinceStart, kRepliesHeld);
    EXPECT_EQ(block.Aborted, 0);
    EXPECT_EQ(block.LidOn, 0);
    EXPECT_EQ(block.RunPhase, 0);
    EXPECT_EQ(block.EndState, 0);
    EXPECT_EQ(block.IncubateLid, 0);
    EXPECT_EQ(block.LidPresent, 0);
    EXPECT_EQ(FieldView(block.ProgramName), "");
    EXPECT_EQ(FieldView(block.FolderPath), "");
    EXPECT_EQ(FieldView(block.UserName), "GUEST");
    EXPECT_EQ(block.UserIndex, 0);
    EXPECT_EQ(block.SendLidCommand, 1);
    EXPECT_EQ(block.LocalProgram, 1);
    EXPECT_EQ(block.IncubateTemp, -100.0F);
    EXPECT_EQ(block.StartTime, 0);
    EXPECT_EQ(block.VesselIndex, 0);
    // Covers all 24 flags, entry 0 and alarm 23 included.
    for (int code = 0; code < kAlertFlags; ++code) {
      EXPECT_EQ(block.AlertShown[code], 1) << "alarm code " << code;
    }
    for (const std::uint32_t counter :
         {block.RepeatCount, block.FailStreak, block.Timeouts1, block.Timeouts2, block.Timeouts3,
          block.StatusErrors, block.GetLinkErrors, block.FreeLinkErrors, block.ErrorCount,
          block.AbortCount, block.LinkRestarts}) {
      EXPECT_EQ(counter, 0U);
    }
    EXPECT_EQ(block.DebugLogFlag, 0);
  }
  // Entry 0 stands for no block and holds nothing.
  EXPECT_EQ(FieldView(Block(0).UserName), "");
  EXPECT_EQ(Block(0).IncubateTemp, 0.0F);
  EXPECT_EQ(FieldView(StatusTexts(4).StepText), "");
  EXPECT_EQ(TheBlockSelection().SelectedBlock, 1);
  EXPECT_EQ(TheDiagnosticTotals().RestartCount, 0U);
}

TEST_F(BlockTableTest, NumbersOutsideTheTableNeitherReadNorChangeIt) {
  // A negative number, the first number past the table, and a far one.
  for (const int n : {-1, 9, 100}) {
    SCOPED_TRACE(n);
    // Each write lands in the spare record, which the next Block or StatusTexts call clears, so
    // the reads below see zero and empty text.
    Block(n).Present = 1;
    CopyToField(Block(n).ProgramName, "STALE");
    CopyToField(StatusTexts(n).StatusRegisterText, "64");
    EXPECT_EQ(Block(n).Present, 0);
    EXPECT_EQ(FieldView(Block(n).ProgramName), "");
    EXPECT_EQ(FieldView(StatusTexts(n).StatusRegisterText), "");
    // IsBusy refuses the number before it reads any register.
    EXPECT_FALSE(IsBusy(n));
  }
  // No write reached blocks 1 to 8.
  EXPECT_EQ(CountPresentBlocks(), 0);
  // Entry 0 is in the table, but has no status text.
  CopyToField(StatusTexts(0).StatusRegisterText, "64");
  EXPECT_EQ(FieldView(StatusTexts(0).StatusRegisterText), "");
}

TEST_F(BlockTableTest, FieldCopiesAreCutToTheirWidth) {
  // The guard follows the field directly, as two char arrays need no padding, so any write past
  // the field's 12 bytes would change it.
  struct Guarded {
    char field[kUserNameSize];
    char guard[8];
  };
  struct Case {
    std::string text;
    std::string kept;
  };
  // The cases straddle the 11-character limit of a 12-byte field: 11 characters are kept whole, 12
  // lose their last one, and 200 are cut to 11.
  const std::vector<Case> cases = {
      {"", ""},
      {"ANNA", "ANNA"},
      {"ELEVENCHARS", "ELEVENCHARS"},
      {"TWELVE-CHARS", "TWELVE-CHAR"},
      {std::string(200, 'x'), std::string(11, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Guarded g;
    // 0x7F fills both the field and the guard, so afterwards only the bytes that CopyToField wrote
    // differ.
    std::memset(&g, 0x7F, sizeof g);
    CopyToField(g.field, c.text);
    EXPECT_EQ(FieldView(g.field), c.kept);
    EXPECT_EQ(std::string(g.guard, sizeof g.guard), std::string(sizeof g.guard, '\x7F'));
  }
  // A field without a terminator is read no further than its width.
  char full[4] = {'A', 'B', 'C', 'D'};
  EXPECT_EQ(FieldView(full), "ABCD");
}

TEST_F(BlockTableTest, RegisterQuestions) {
  struct Case {
    const char* text;
    bool present;
    bool busy;
    bool incubating;
  };
  // "66" is 64+2, busy but not incubating. "80" is 64+16, and "127" holds both 64 and 16. "129" is
  // busy only by being 128 or more, with bit 16 clear. "4294967295" has every bit set, and
  // "99999999999" is capped to that value. " 64" and "+16" test the skipping of blanks and the
  // sign, and "-64" reads 0. In the absent cases, Present wins over any register.
  const Case cases[] = {
      {"0", true, false, false},         {"2", true, false, false},
      {"32", true, false, false},        {"64", true, true, false},
      {"66", true, true, false},         {"16", true, true, true},
      {"80", true, true, true},          {"127", true, true, true},
      {"128", true, true, false},        {"129", true, true, false},
      {"256", true, true, false},        {"4294967295", true, true, true},
      {"99999999999", true, true, true}, {" 64", true, true, false},
      {"+16", true, true, true},         {"", true, false, false},
      {"abc", true, false, false},       {"-64", true, false, false},
      {"64", false, false, false},       {"16", false, false, false},
      {"255", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.present ? " present" : " absent"));
    SetRegister(3, c.text, c.present);
    EXPECT_EQ(IsBusy(3), c.busy);
    EXPECT_EQ(IsIncubating(3), c.incubating);
  }
  // Only the block asked about counts.
  SetRegister(3, "64");
  // Block 2 and entry 0 keep empty registers, and IsBusy refuses 0 as a block number.
  EXPECT_FALSE(IsBusy(2));
  EXPECT_FALSE(IsBusy(0));
}

TEST_F(BlockTableTest, ProbeIsPresentFromMinusTenUp) {
  struct Case {
    const char* text;
    bool probe;
  };
  // "-10.0" and "-10" sit exactly on the limit and count. "-10.1" is just below it. "nan" parses
  // but fails the comparison, and "-" and "" do not parse at all.
  const Case cases[] = {
      {"-10.0", true}, {"-10", true},  {"-9.9", true},   {"25.3", true},
      {" 4.0", true},  {"+3", true},   {"-10.1", false}, {"-200.0", false},
      {"", false},     {"abc", false}, {"nan", false},   {"-", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CopyToField(StatusTexts(5).ProbeTempText, c.text);
    EXPECT_EQ(HasProbe(5), c.probe);
  }
  // 9 is no block number, so no text is read.
  EXPECT_FALSE(HasProbe(9));
}

TEST_F(BlockTableTest, ClearAlertsClearsOneBlocksAlertsAndAbort) {
  Block(2).Aborted = 1;
  Block(3).Aborted = 1;
  // Only block 2 is cleared; block 3 keeps its start-up flags and its abort.
  ClearAlerts(2);
  for (int code = 0; code < kAlertFlags; ++code) {
    EXPECT_EQ(Block(2).AlertShown[code], 0) << code;
    EXPECT_EQ(Block(3).AlertShown[code], 1) << code;
  }
  EXPECT_EQ(Block(2).Aborted, 0);
  EXPECT_EQ(Block(3).Aborted, 1);
  // Both numbers are refused, so nothing changes. Entry 0's flags are already zero from the reset.
  ClearAlerts(0);
  ClearAlerts(9);
  EXPECT_EQ(Block(0).AlertShown[1], 0);
}

TEST_F(BlockTableTest, CountsOfPresentAndDirectlyAddressedBlocks) {
  // Bay 1: blocks 1 (A) and 2 (B); bay 2: block 3 alone; block 4 lost.
  Block(1).Present = 1;
  Block(1).Position = kBlockA;
  Block(2).Present = 1;
  Block(2).Position = kBlockB;
  Block(3).Present = 1;
  Block(3).Position = kSingleBlock;
  // A Position alone does not count, because block 4 is not present.
  Block(4).Position = kSingleBlock;
  Block(0).Present = 1;  // never a block
  EXPECT_EQ(CountPresentBlocks(), 3);
  // The direct count takes single and A blocks, here blocks 1 and 3; block 2 at position B is left
  // out.
  EXPECT_EQ(CountDirectBlocks(), 2);
  Block(1).Present = 0;
  EXPECT_EQ(CountPresentBlocks(), 2);
  // Only block 3 is still counted as direct.
  EXPECT_EQ(CountDirectBlocks(), 1);
}

TEST_F(BlockTableTest, DisplayStateInOrderOfPriority) {
  struct Case {
    bool present;
    int aborted;
    const char* reg;
    int end_state;
    BlockState state;
    const char* text;
  };
  // The rows follow DisplayState's priority. Aborted beats bit 64 and any EndState. "66" (64+2) is
  // paused, and "96" (64+32) is active whatever EndState says. "2" without bit 64 leaves EndState
  // in charge. EndState 4 and 5 fall to Inactive. An absent block shows nothing, even with bit 64
  // set.
  const Case cases[] = {
      {true, 1, "64", 0, BlockState::kAborted, "Aborted"},
      {true, 1, "0", 1, BlockState::kAborted, "Aborted"},
      {true, 0, "66", 0, BlockState::kPaused, "Paused"},
      {true, 0, "96", 3, BlockState::kActive, "Active"},
      {true, 0, "2", 1, BlockState::kCompleted, "Completed"},
      {true, 0, "0", 0, BlockState::kInactive, "Inactive"},
      {true, 0, "0", 1, BlockState::kCompleted, "Completed"},
      {true, 0, "0", 2, BlockState::kCanceled, "Canceled"},
      {true, 0, "0", 3, BlockState::kCompletedWithErrors, "Completed"},
      {true, 0, "0", 4, BlockState::kInactive, "Inactive"},
      {true, 0, "0", 5, BlockState::kInactive, "Inactive"},
      {false, 0, "64", 0, BlockState::kNotPresent, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reg) + " end " + std::to_string(c.end_state));
    SetRegister(6, c.reg, c.present);
    Block(6).Aborted = static_cast<std::uint8_t>(c.aborted);
    Block(6).EndState = static_cast<std::uint8_t>(c.end_state);
    EXPECT_EQ(DisplayState(6), c.state);
    EXPECT_STREQ(DisplayStateText(DisplayState(6)), c.text);
  }
}

// A reply of the given number of fields, each naming its own number.
std::string NumberedReply(int fields) {
  // NumberedReply(3) is "f1;f2;f3", so the content of each slot names the field it came from.
  std::string reply;
  for (int f = 1; f <= fields; ++f) {
    reply += (f > 1 ? ";" : "") + std::string("f") + std::to_string(f);
  }
  return reply;
}

TEST_F(BlockTableTest, RunSerialNumberRunsFromOneTo255AndRoundAgain) {
  EXPECT_EQ(RunSerialNumber(), 0);  // no run since start-up: "000" in the logs
  EXPECT_EQ(TakeRunSerialNumber(), 1);
  // Takes the 254 numbers from 2 to 255.
  for (int n = 2; n <= 255; ++n) {
    TakeRunSerialNumber();
  }
  EXPECT_EQ(RunSerialNumber(), 255);
  EXPECT_EQ(TakeRunSerialNumber(), 1);  // never 0 once runs have started
  ResetRunSerialNumber();               // "Clear Logs"
  EXPECT_EQ(TakeRunSerialNumber(), 1);
}

TEST(StatusReplyCut, EveryUsedFieldGoesToItsSlot) {
  ScopedMessageCapture messages;
  StatusText text;
  // With all 25 fields present, every slot, the beep field and the condition codes are filled.
  const StatusCut cut = CutStatusReply(NumberedReply(25), text);
  EXPECT_EQ(cut.fields, 25);
  EXPECT_FALSE(cut.too_long);
  EXPECT_EQ(FieldView(cut.AlarmBeepText), "f24");
  struct Slot {
    const char* value;
    const char* expected;
  };
  // Listed in reply field order, which differs from the struct's order, where SampleTempText comes
  // before ProbeTempText.
  const Slot slots[] = {
      {text.BlockTempText, "f2"},  {text.ProbeTempText, "f3"},
      {text.SampleTempText, "f4"}, {text.LidTempText, "f5"},
      {text.StepText, "f7"},       {text.TotalCyclesText, "f8"},
      {text.CycleText, "f9"},      {text.StepNumberText, "f10"},
      {text.ElapsedText, "f11"},   {text.StepTimeText, "f12"},
      {text.TimeLeftText, "f13"},  {text.StatusRegisterText, "f14"},
      {text.Sensor1Text, "f17"},   {text.Sensor2Text, "f18"},
      {text.Sensor3Text, "f19"},   {text.ConditionCodesText, "f25"},  // no ":" to cut after
  };
  for (const Slot& slot : slots) {
    EXPECT_STREQ(slot.value, slot.expected);
  }
  // Cutting a clean reply posts no message.
  EXPECT_TRUE(messages.Messages().empty());
}

TEST(StatusReplyCut, RealisticRepliesAndTheirEdges) {
  struct Case {
    std::string name;
    std::string reply;
    int fields;
    std::string block_temp;
    std::string step;
    std::string bsr;
    std::string codes;
    std::string alarm;
  };
  // The "full" reply has 25 fields: 1 to 19 filled, 20 to 23 empty, 24 the beep "2" and 25 the
  // codes "8:12:". "fewer than 25 fields" counts 10, leaving the register and the codes empty.
  // "more than 25 fields" stores nothing from fields 26 to 30. "trailing separator" counts a
  // third, empty field after "a;b;".
  const std::vector<Case> cases = {
      {"full",
       "S;95.0;-200.0;94.8;105.0;x;GRAD 60.0 70.0;30;2;3;125.5;10;3600;64;0;0;1;2;3;"
       ";;;;2;8:12:",
       25, "95.0", "GRAD 60.0 70.0", "64", "8:12:", "2"},
      {"codes with a tail", NumberedReply(24) + ";0:26:junk", 25, "f2", "f7", "f14",
       "0:26:", "f24"},
      {"fewer than 25 fields", "S;37.0;;37.1;;x;HOLD;1;1;1", 10, "37.0", "HOLD", "", "", ""},
      {"one field", "garbage", 1, "", "", "", "", ""},
      {"empty", "", 1, "", "", "", "", ""},
      {"more than 25 fields", NumberedReply(30), 30, "f2", "f7", "f14", "f25", "f24"},
      {"trailing separator", "a;b;", 3, "b", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatusText text;
    // Pre-filled so each case shows that the cut clears slots its reply does not fill; the "one
    // field" case, for example, ends with an empty step.
    CopyToField(text.StepText, "left over");
    const StatusCut cut = CutStatusReply(c.reply, text);
    EXPECT_EQ(cut.fields, c.fields);
    EXPECT_EQ(FieldView(text.BlockTempText), c.block_temp);
    EXPECT_EQ(FieldView(text.StepText), c.step);
    EXPECT_EQ(FieldView(text.StatusRegisterText), c.bsr);
    EXPECT_EQ(FieldView(text.ConditionCodesText), c.codes);
    EXPECT_EQ(FieldView(cut.AlarmBeepText), c.alarm);
  }
}

TEST(StatusReplyCut, LongFieldsAreCutAndMarked) {
  ScopedMessageCapture messages;
  StatusText text;
  const std::string long_step = "RAMP 1.0 TO 95.0 AT 3.0 PER SECOND";  // 34 characters
  std::string reply = NumberedReply(25);
  reply.replace(reply.find("f7"), 2, long_step);
  // The first 20 characters are "1:2:3:4:5:6:7:8:9:10", and cutting after the last ":" then leaves
  // 18.
  reply.replace(reply.find("f25"), 3, "1:2:3:4:5:6:7:8:9:10:11:");  // 24 characters
  const StatusCut cut = CutStatusReply(reply, text);
  EXPECT_TRUE(cut.too_long);
  // The 34-character step keeps its first 20 characters.
  EXPECT_EQ(FieldView(text.StepText), long_step.substr(0, 20));
  // Cut to 20, then after its last ":".
  EXPECT_EQ(FieldView(text.ConditionCodesText), "1:2:3:4:5:6:7:8:9:");
  // Fields after the long ones still land in their own slots.
  EXPECT_EQ(FieldView(text.Sensor1Text), "f17");
  // The caller judges a cut reply; cutting shows nothing.
  EXPECT_TRUE(messages.Messages().empty());

  // An unused field may be as long as it likes.
  messages.Clear();
  reply = NumberedReply(25);
  // Field 6 has no slot, so its 300 characters neither set too_long nor shift later fields; field
  // 7 still reads "f7".
  reply.replace(reply.find("f6"), 2, std::string(300, 'z'));
  EXPECT_FALSE(CutStatusReply(reply, text).too_long);
  EXPECT_EQ(FieldView(text.StepText), "f7");
  EXPECT_TRUE(messages.Messages().empty());
}

// Every field changed below is checked again at its start-up value after ResetPollState.
TEST(PollStateTest, ResetGivesTheStartUpState) {
  PollState& state = ThePollState();
  state.NextBlock = 2;
  state.ReplyAwaited = true;
  state.LinkOwner = kLinkPoll;
  state.LinkTimeout = 2;
  state.DiscoveryDone = true;
  state.ConsecutiveFailures = 7;
  ResetPollState();
  EXPECT_EQ(state.NextBlock, kFirstPollIndex);
  EXPECT_FALSE(state.ReplyAwaited);
  EXPECT_EQ(state.LinkOwner, kLinkFree);
  EXPECT_EQ(state.LinkTimeout, 0);
  EXPECT_FALSE(state.DiscoveryDone);
  EXPECT_EQ(state.ConsecutiveFailures, 0U);
}

}  // namespace
}  // namespace calvex
