/*
 * Tests the engine command layer against the recording wire of the link test fixture. Pure
 * builders of command text are checked by table first. Then each call's sent texts, parsed
 * replies, lock events and waits are compared with what the wire recorded. Fixture tests set
 * canned replies with wire_.Reply, clear the record with wire_.Clear, and reset addressed_block so
 * the next exchange starts with its unit selection. Taking and freeing the link lock appear in the
 * record as "<lock>" and "<free>" events beside the texts. LockErrors staying zero shows nothing
 * was freed that was not taken.
 */
#include "frontend/link/CommandFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "frontend/link/BlockSelection.h"
#include "frontend/link/LinkServices.h"
#include "frontend/link/LinkTestFixture_test.h"
#include "frontend/link/ReplyParsing.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/MessageLoop.h"

namespace calvex {
namespace {

namespace ui = platform::ui;
using Texts = std::vector<std::string>;

// The expected texts pin down the builders' rules. ProgramNameOf drops folders, cuts at the first
// dot ("A.B.PRG" gives "A") and keeps 14 characters. RunTimeQueryText maps 0 to 4 onto PTIME,
// ETIME, HTIME, RTIME, STIME and gives "" outside. VolumeSettingText sends values up to 498 as
// they are, but from 499 sends hundredths with one decimal cut, not rounded (1299 gives 12.9).
// IncubateText rounds to one decimal (94.96 gives 95.0). The RUN texts differ in spacing after the
// commas.
TEST(CommandTexts, Builders) {
  struct Case {
    std::string got;
    std::string want;
  } cases[] = {
      {QuotedName("PCR1"), "\"PCR1\""},
      {ProgramNameOf("PCR1.PRG"), "PCR1"},
      {ProgramNameOf("A.B.PRG"), "A"},
      {ProgramNameOf("ABCDEFGHIJKLMNOPQ.PRG"), "ABCDEFGHIJKLMN"},  // 14 characters
      {ProgramNameOf("NOEXT"), "NOEXT"},
      {ProgramNameOf("SUB\\PCR2.PRG"), "PCR2"},  // folders are not part of the name
      {ProgramNameOf("C:\\MAIN\\X.Y\\PCR3.PRG"), "PCR3"},
      {RunTimeQueryText(0), "PTIME?\n"},
      {RunTimeQueryText(1), "ETIME?\n"},
      {RunTimeQueryText(2), "HTIME?\n"},
      {RunTimeQueryText(3), "RTIME?\n"},
      {RunTimeQueryText(4), "STIME?\n"},
      {RunTimeQueryText(5), ""},
      {RunTimeQueryText(-1), ""},
      {SensorQueryText(2), "SENSOR? 2\n"},
      {GradientCalcText(27, 55, 65), "GRADCALC? 27,55,65\n"},
      {BlockIdText(5), "BLOCKID 5\n"},
      {VolumeSettingText(50), "VOLUME 50\n"},
      {VolumeSettingText(498), "VOLUME 498\n"},
      {VolumeSettingText(499), "VOLUME 4.9\n"},
      {VolumeSettingText(900), "VOLUME 9.0\n"},
      {VolumeSettingText(1299), "VOLUME 12.9\n"},
      {VolumeSettingText(-5), "VOLUME -5\n"},
      {IncubateText(37.0F, false), "INCUBATE 37.0\n"},
      {IncubateText(4.0F, true), "INCUBATEHOT 4.0\n"},
      {IncubateText(-5.0F, false), "INCUBATE -5.0\n"},
      {IncubateText(94.96F, false), "INCUBATE 95.0\n"},
      {RunWithArgumentsText("PCR1", "TEST", "ON"), "RUN \"PCR1\",TEST,ON\n"},
      {RunProgramText("PCR1", true), "RUN \"PCR1\", TEST, ON\n"},
      {RunProgramText("PCR1", false), "RUN \"PCR1\", TEST, OFF\n"},
      {ProgramListingText("PCR1"), "PROGRAM? \"PCR1\"\n"},
  };
  // Each builder ran while the array was built, so the loop only compares the stored results.
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want);
  }
}

// Within one vessel index, a higher matching bit overrides a lower one: with index 0, 1|4 names
// "Thin" over "Plate", and 128 beats 16. Bits that name nothing for the index, an index of 3, or a
// negative index give "".
TEST(CommandTexts, VesselNameLastMatchingBitWins) {
  struct Case {
    int index;
    std::uint32_t bits;
    const char* want;
  } cases[] = {
      {0, 1, "Plate"},          {0, 1 | 4, "Thin"},
      {0, 1 | 4 | 16, "Singl"}, {0, 1 | 128 | 16, "384-A"},
      {0, 2 | 8, ""},  // tube bits do not name a plate vessel
      {1, 2, "Tubes"},          {1, 2 | 8 | 32, "Doubl"},
      {1, 8 | 1, "Thick"},      {2, 64, "Mass"},
      {2, 0xFF & ~64u, ""},     {3, 0xFF, ""},
      {-1, 0xFF, ""},
  };
  // The index and bits are streamed so a failing case can be told apart from the others.
  for (const Case& c : cases) {
    EXPECT_EQ(VesselName(c.index, c.bits), c.want) << c.index << " " << c.bits;
  }
}

// Three blocks are set up. Block 1 is alone on unit 1 and needs only "UNIT1\r". Blocks 2 and 3
// share unit 2 and are told apart by "BLOCK A" and "BLOCK B", as the expected texts below show. A
// block number above 3 counts as too high.
class CommandFunctionsTest : public testing::LinkTest<> {
 protected:
  CommandFunctionsTest() {
    AddBlock(1, 1, 0);
    AddBlock(2, 2, 1);
    AddBlock(3, 2, 2);
    // With nothing addressed, the first exchange of each test sends its unit selection.
    TheLinkAddress().addressed_block = 0;
  }
};

// An empty reply list makes the exchange fail with result 10. "1234567890" is too long and also
// fails. "+45.4" is accepted as a reply but leaves the value 0. ReadRunTime uses the same index
// order as RunTimeQueryText, so 1 asks ETIME? and 4 asks STIME?. The volume reply "9.00" is read
// in hundredths as 900.
TEST_F(CommandFunctionsTest, QueriesAndTheirReplies) {
  struct Case {
    const char* what;
    std::string query;
    std::vector<std::string> replies;  // empty: the exchange fails
    std::function<int(double&)> call;
    int want_result;
    double want_value;
  } cases[] = {
      {"block temperature",
       "BLOCKTEMP?\n",
       {"45.4"},
       [](double& v) { return ReadBlockTemperature(1, v); },
       0,
       45.4},
      {"block temperature failed",
       "BLOCKTEMP?\n",
       {},
       [](double& v) { return ReadBlockTemperature(1, v); },
       10,
       0.0},
      {"block temperature too long",
       "BLOCKTEMP?\n",
       {"1234567890"},
       [](double& v) { return ReadBlockTemperature(1, v); },
       10,
       0.0},
      {"block temperature garbage",
       "BLOCKTEMP?\n",
       {"+45.4"},
       [](double& v) { return ReadBlockTemperature(1, v); },
       0,
       0.0},
      {"elapsed time", "ETIME?\n", {"7.8"}, [](double& v) { return ReadRunTime(1, 1, v); }, 0, 7.8},
      {"step time", "STIME?\n", {"12.0"}, [](double& v) { return ReadRunTime(1, 4, v); }, 0, 12.0},
      {"sensor", "SENSOR? 3\n", {"22.5"}, [](double& v) { return ReadSensor(1, 3, v); }, 0, 22.5},
      {"status register",
       "BSR?\n",
       {"98"},
       [](double& v) {
         // The int results are widened into the shared double so every case fits the one
         // signature.
         int value = 0;
         const int r = ReadStatusRegister(1, value);
         v = value;
         return r;
       },
       0,
       98},
      {"lid state",
       "LID?\n",
       {"OPENING"},
       [](double& v) {
         int state = 0;
         const int r = ReadLidState(1, state);
         v = state;
         return r;
       },
       0,
       kLidOpening},
      {"lid state failed reads unknown",
       "LID?\n",
       {},
       [](double& v) {
         int state = 0;
         const int r = ReadLidState(1, state);
         v = state;
         return r;
       },
       10,
       kLidUnknown},
      {"lid type",
       "LIDTYPE?\n",
       {"2"},
       [](double& v) {
         int type = 0;
         const int r = ReadLidType(1, type);
         v = type;
         return r;
       },
       0,
       2},
      {"volume in grams",
       "Volume?\n",
       {"9.00"},
       [](double& v) {
         int volume = 0;
         const int r = ReadVolume(1, volume);
         v = volume;
         return r;
       },
       0,
       900},
  };
  // Replies, the record and the addressing are reset per case so each expects exactly "UNIT1\r"
  // and its query.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wire_.Reply(c.query, c.replies);
    wire_.Clear();
    TheLinkAddress().addressed_block = 0;
    // Starting at -1 proves each call writes its output, including 0 on failure.
    double value = -1.0;
    EXPECT_EQ(c.call(value), c.want_result);
    EXPECT_DOUBLE_EQ(value, c.want_value);
    EXPECT_EQ(wire_.Texts(), (Texts{"UNIT1\r", c.query}));
    // Every query takes the link lock and frees it.
    const auto events = wire_.Events();
    EXPECT_EQ(events.front().text, "<lock>");
    EXPECT_EQ(events.back().text, "<free>");
    EXPECT_EQ(wire_.LockErrors(), 0);
  }
}

// A 19-character reply is too long and, like a failed exchange, gives kNoTypeCode rather than an
// error result.
TEST_F(CommandFunctionsTest, TypeCode) {
  wire_.Reply("ALPHAID?\n", {"27"});
  EXPECT_EQ(ReadTypeCode(1), 27);
  EXPECT_EQ(wire_.Texts(), (Texts{"UNIT1\r", "ALPHAID?\n"}));
  wire_.Reply("ALPHAID?\n", {std::string(19, '1')});  // too long for the reply
  EXPECT_EQ(ReadTypeCode(1), kNoTypeCode);
  wire_.Reply("ALPHAID?\n", {});
  EXPECT_EQ(ReadTypeCode(1), kNoTypeCode);
}

// Bad arguments are rejected before the lock is taken: an empty event list means no lock, no free
// and no text. Index 7 is out of range for the run times and still zeroes the output.
TEST_F(CommandFunctionsTest, ImpossibleArguments) {
  double value = 5.0;
  EXPECT_EQ(ReadRunTime(1, 7, value), kRefused);
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(ReadBlockTemperature(9, value), kBlockNumberTooHigh);
  EXPECT_EQ(ReadTypeCode(9), kNoTypeCode);
  EXPECT_EQ(PauseBlock(9), kBlockNumberTooHigh);
  EXPECT_EQ(CancelBlock(9, LinkLock::kTake), kBlockNumberTooHigh);
  EXPECT_TRUE(wire_.Events().empty());
}

// Blocks 1 and 3 are marked as repeating before each case, so every case starts from the same
// state.
TEST_F(CommandFunctionsTest, CommandsSendTheirTexts) {
  struct Case {
    const char* what;
    std::function<int()> call;
    Texts want;
  } cases[] = {
      {"pause", [] { return PauseBlock(3); }, {"UNIT2\r", "BLOCK B\n", "PAUSE\n"}},
      {"resume", [] { return ResumeBlock(1); }, {"UNIT1\r", "RESUME\n"}},
      {"proceed", [] { return ProceedBlock(1); }, {"UNIT1\r", "Proceed\n"}},
      {"open lid", [] { return OpenLid(1); }, {"UNIT1\r", "LID OPEN\n"}},
      {"close lid", [] { return CloseLid(2); }, {"UNIT2\r", "BLOCK A\n", "LID CLOSE\n"}},
      {"volume", [] { return SendVolume(1, 900); }, {"UNIT1\r", "VOLUME 9.0\n"}},
      {"test mode", [] { return SendTestMode(1); }, {"UNIT1\r", "TESTMODE 8001\n"}},
      {"incubate",
       [] { return StartIncubate(1, 37.0F, false, LinkLock::kTake); },
       {"UNIT1\r", "INCUBATE 37.0\n"}},
      {"hot incubate",
       [] { return StartIncubate(1, 95.5F, true, LinkLock::kTake); },
       {"UNIT1\r", "HOTLID \"TRACKING\", 10, 30\n", "INCUBATEHOT 95.5\n"}},
      {"run with arguments",
       [] { return RunWithArguments(1, "PCR1", "TEST", "ON"); },
       {"UNIT1\r", "RUN \"PCR1\",TEST,ON\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Block(1).RepeatMode = 1;
    Block(3).RepeatMode = 1;
    TheLinkAddress().addressed_block = 0;
    wire_.Clear();
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(wire_.Texts(), c.want);
    EXPECT_EQ(wire_.LockErrors(), 0);
  }
}

// Pause, resume and proceed each clear the block's repeat mode, whatever their exchange returns.
TEST_F(CommandFunctionsTest, RunCommandsClearRepeatMode) {
  for (const auto& call : std::vector<std::function<int()>>{[] { return PauseBlock(1); },
                                                            [] { return ResumeBlock(1); },
                                                            [] { return ProceedBlock(1); }}) {
    Block(1).RepeatMode = 1;
    call();
    EXPECT_EQ(Block(1).RepeatMode, 0);
  }
}

// A started incubation marks the block and restarts its reply count from 5 to 0.
TEST_F(CommandFunctionsTest, IncubateMarksTheBlock) {
  Block(1).RepliesSinceStart = 5;
  wire_.FailSends(false);
  StartIncubate(1, 40.0F, false, LinkLock::kTake);
  EXPECT_EQ(Block(1).IsIncubate, 1);
  EXPECT_EQ(Block(1).RepliesSinceStart, 0);

  // Without take_lock the caller's hold is used and left alone.
  ThePollState().LinkOwner = kLinkUser;
  wire_.Clear();
  StartIncubate(1, 40.0F, false, LinkLock::kHeldByCaller);
  for (const auto& event : wire_.Events()) {
    EXPECT_NE(event.text, "<lock>");
    EXPECT_NE(event.text, "<free>");
  }
  EXPECT_EQ(ThePollState().LinkOwner, kLinkUser);
}

// Queries have no lock argument. They see the caller's hold, so only the two texts are recorded
// and the owner is unchanged.
TEST_F(CommandFunctionsTest, ACallerThatHoldsTheLockKeepsIt) {
  ThePollState().LinkOwner = kLinkUser;
  double value = 0;
  wire_.Reply("BLOCKTEMP?\n", {"20.0"});
  ReadBlockTemperature(1, value);
  EXPECT_EQ(wire_.Texts(), (Texts{"UNIT1\r", "BLOCKTEMP?\n"}));
  EXPECT_EQ(wire_.Events().size(), 2u);
  EXPECT_EQ(ThePollState().LinkOwner, kLinkUser);
}

// Every kind of call must give kExchangeFailed when the lock cannot be taken, before sending
// anything. Incubation must not mark the block, and the query's output must still be zeroed.
TEST_F(CommandFunctionsTest, NothingIsSentWithoutTheLock) {
  wire_.FailLock(true);
  wire_.Reply("BLOCKTEMP?\n", {"20.0"});
  wire_.Reply("BSR?\n", {"0"});
  double value = 1.0;
  struct Case {
    const char* what;
    std::function<int()> call;
  } cases[] = {
      {"query", [&value] { return ReadBlockTemperature(1, value); }},
      {"command", [] { return PauseBlock(1); }},
      {"incubate", [] { return StartIncubate(1, 37.0F, true, LinkLock::kTake); }},
      {"gradient",
       [] {
         std::string reply;
         return GradientCalculation(1, 27, 55, 65, reply, 122);
       }},
      {"bay identification", [] { return IdentifyBay(1, 3); }},
      {"cancel", [] { return CancelBlock(1, LinkLock::kTake); }},
      {"cancel all", [] { return CancelAllBlocks(); }},
  };
  SetRegister(1, 96);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), kExchangeFailed);
    EXPECT_TRUE(wire_.Texts().empty());
    EXPECT_EQ(wire_.LockErrors(), 0);  // nothing freed that was not taken
  }
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(Block(1).IsIncubate, 0);
}

// The refusal is decided from the register stored by SetRegister, since a refused call leaves the
// wire empty. Of the tested values, 0 and 128 are allowed and 96, 98, 2 and 80 are refused.
TEST_F(CommandFunctionsTest, RunWithArgumentsRefusedWhileRunningOrPaused) {
  struct Case {
    int status_register;
    int want;
  } cases[] = {{0, 0}, {96, kRefused}, {98, kRefused}, {2, kRefused}, {80, kRefused}, {128, 0}};
  for (const Case& c : cases) {
    SetRegister(1, c.status_register);
    wire_.Clear();
    EXPECT_EQ(RunWithArguments(1, "PCR1", "TEST", "OFF"), c.want) << c.status_register;
    EXPECT_EQ(wire_.Texts().empty(), c.want == kRefused) << c.status_register;
  }
}

// A failed or too long first reply leads to exactly one more ask. If both fail the result is 10
// and the caller's "old" reply is emptied.
TEST_F(CommandFunctionsTest, GradientCalculationAsksOnceMoreOnFailure) {
  struct Case {
    std::vector<std::string> replies;
    int want_result;
    std::string want_reply;
    size_t asks;
  } cases[] = {
      {{"27,7500,8500"}, 0, "27,7500,8500", 1},
      {{std::string(200, '7'), "27,1"}, 0, "27,1", 2},  // the first is too long
      {{}, 10, "", 2},
  };
  for (const Case& c : cases) {
    wire_.Reply("GRADCALC? 27,55,65\n", c.replies);
    wire_.Clear();
    TheLinkAddress().addressed_block = 0;
    std::string reply = "old";
    EXPECT_EQ(GradientCalculation(1, 27, 55, 65, reply, 122), c.want_result);
    EXPECT_EQ(reply, c.want_reply);
    const Texts texts = wire_.Texts();
    EXPECT_EQ(static_cast<size_t>(std::count(texts.begin(), texts.end(), "GRADCALC? 27,55,65\n")),
              c.asks);
  }
  // The reply must be shorter than the caller's maximum minus one.
  wire_.Reply("GRADCALC? 27,55,65\n", {std::string(120, '1')});
  std::string reply;
  EXPECT_EQ(GradientCalculation(1, 27, 55, 65, reply, 122), 0);
  wire_.Reply("GRADCALC? 27,55,65\n", {std::string(121, '1')});
  EXPECT_EQ(GradientCalculation(1, 27, 55, 65, reply, 122), 10);
}

// The clock advances by the waits. That is 15 ms after the unit selection plus 600 ms for each of
// the 5 flashes: 15 + 3000 = 3015.
TEST_F(CommandFunctionsTest, BayIdentificationWaits600MsPerFlash) {
  TheSettings().UsingDeskTopPC = 1;
  SelectBlock(1);
  wire_.Clear();
  const std::uint64_t start = Now();
  EXPECT_EQ(IdentifyBay(2, 5), 0);
  EXPECT_EQ(wire_.Texts(), (Texts{"UNIT2\r", "BLOCKID 5\n"}));
  EXPECT_EQ(Now() - start, 15u + 5u * 600u);
  // The unit selection left no block addressed.
  wire_.Clear();
  // After the bay identification, selecting block 1 again sends its unit text "UNIT1\r\n".
  SelectBlock(1);
  EXPECT_EQ(wire_.Texts(), (Texts{"UNIT1\r\n"}));
  EXPECT_EQ(IdentifyBay(9, 1), kBlockNumberTooHigh);
}

// Block 1 with vessel index 1 and bits 2|8 gets "Thick", the name VesselName gives for the highest
// matching bit 8.
TEST_F(CommandFunctionsTest, VesselSelection) {
  Block(1).VesselIndex = 1;
  EXPECT_EQ(SendVesselSelection(1, 2 | 8), 0);
  EXPECT_EQ(wire_.Texts(), (Texts{"UNIT1\r", "VESSEL \"Thick\"\n"}));

  // Capture collects the message shown when block 3's index 2 finds no name for bits 1|2. Nothing
  // reaches the wire then, not even the lock.
  ScopedMessageCapture capture;
  wire_.Clear();
  Block(3).VesselIndex = 2;
  EXPECT_EQ(SendVesselSelection(3, 1 | 2), kRefused);
  EXPECT_TRUE(wire_.Events().empty());
  EXPECT_EQ(capture.LastText(), "Program Number 3 Invalid Vessel Type");
}

// The stored name "LONGPROGRAMNAME1.PRG" is cut to 14 characters. LidOn chooses ON or OFF in the
// RUN text. The rerun resets the end state, starts the run phase and asks the services to refresh
// block 3.
TEST_F(CommandFunctionsTest, Rerun) {
  BlockInfo& info = Block(3);
  CopyToField(info.ProgramName, "LONGPROGRAMNAME1.PRG");
  info.LidOn = 1;
  info.EndState = kEndCompleted;
  // The counter is static so the captureless lambda can write to it.
  static int marked = 0;
  TheLinkServices().MarkBlockForRefresh = [](int block) { marked = block; };
  EXPECT_EQ(RerunProgram(3), 0);
  EXPECT_EQ(wire_.Texts(), (Texts{"UNIT2\r", "BLOCK B\n", "RUN \"LONGPROGRAMNAM\", TEST, ON\n"}));
  EXPECT_EQ(info.ProgramRun, 1);
  EXPECT_EQ(info.EndState, kEndNone);
  EXPECT_EQ(info.RunPhase, kRunStarted);
  EXPECT_EQ(marked, 3);

  info.LidOn = 0;
  wire_.Clear();
  // Block 3 is still addressed from the first rerun, so only the RUN text is sent.
  RerunProgram(3);
  EXPECT_EQ(wire_.Texts(), (Texts{"RUN \"LONGPROGRAMNAM\", TEST, OFF\n"}));

  // Without a program name there is nothing to rerun.
  CopyToField(Block(1).ProgramName, "");
  EXPECT_EQ(RerunProgram(1), kRefused);
}

// The reply pointer may be left out; the exchange still succeeds.
TEST_F(CommandFunctionsTest, ProgramListing) {
  wire_.Reply("PROGRAM? \"PCR1\"\n", {"\"PCR1\",BLOCK,6"});
  std::string reply;
  EXPECT_EQ(ReadProgramListing(1, "PCR1", &reply), 0);
  EXPECT_EQ(reply, "\"PCR1\",BLOCK,6");
  EXPECT_EQ(ReadProgramListing(1, "PCR1"), 0);
}

// 499 characters is the longest engine log reply accepted. At 500 the read fails and the reply is
// emptied.
TEST_F(CommandFunctionsTest, EngineLogsReadUpTo499Characters) {
  wire_.Reply("ERRORLOG?\n", {"CODE=26,RUN=1,STEP=1,TIME=14"});
  std::string reply;
  EXPECT_EQ(ReadEngineErrorLog(1, reply), 0);
  EXPECT_EQ(reply, "CODE=26,RUN=1,STEP=1,TIME=14");
  wire_.Reply("TALLY?\n", {std::string(499, 'T')});
  EXPECT_EQ(ReadEngineTallies(1, reply), 0);
  EXPECT_EQ(reply, std::string(499, 'T'));
  wire_.Reply("TALLY?\n", {std::string(500, 'T')});
  EXPECT_EQ(ReadEngineTallies(1, reply), kExchangeFailed);
  EXPECT_EQ(reply, "");
}

// Each round sends CANCEL and then reads BSR?, so both counts equal the rounds. Register 0 ends at
// once. "96", "80", "2" take three rounds, and "128" followed by "0" takes two. A register of 64
// on every read is cut off after six rounds, and a failed read ends after one. The result is 0 in
// each case and repeat mode is always cleared.
TEST_F(CommandFunctionsTest, CancelOneBlock) {
  struct Case {
    const char* what;
    std::vector<std::string> registers;
    int rounds;
  } cases[] = {
      {"stops at once", {"0"}, 1},
      {"stops when no busy bit is left", {"96", "80", "2"}, 3},
      {"fault keeps it going", {"128", "0"}, 2},
      {"at most six rounds", {"64"}, 6},
      {"a failed read stops", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wire_.Reply("BSR?\n", c.registers);
    wire_.Clear();
    Block(1).RepeatMode = 1;
    EXPECT_EQ(CancelBlock(1, LinkLock::kTake), 0);
    const Texts texts = wire_.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "CANCEL\n"), c.rounds);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "BSR?\n"), c.rounds);
    EXPECT_EQ(Block(1).RepeatMode, 0);
    EXPECT_EQ(wire_.LockErrors(), 0);
  }
}

// Traced: the unit selection waits 15 ms, CANCEL goes at 15, the read at 15 + 500 = 515, then 100
// ms later CANCEL at 615, and the next read at 615 + 500 = 1115, which returns 0 and ends.
TEST_F(CommandFunctionsTest, CancelOneBlockTiming) {
  wire_.Reply("BSR?\n", {"96", "0"});
  const std::uint64_t start = Now();
  CancelBlock(1, LinkLock::kTake);
  std::vector<std::uint64_t> cancels;
  std::vector<std::uint64_t> reads;
  for (const auto& event : wire_.Events()) {
    if (event.text == "CANCEL\n") {
      cancels.push_back(event.time_ms - start);
    } else if (event.text == "BSR?\n") {
      reads.push_back(event.time_ms - start);
    }
  }
  // UNIT 15 ms, CANCEL, 500 ms, BSR? and its 100 ms pause, CANCEL again.
  EXPECT_EQ(cancels, (std::vector<std::uint64_t>{15, 615}));
  EXPECT_EQ(reads, (std::vector<std::uint64_t>{515, 1115}));
}

// With kTake the lock is taken twice, once around the CANCEL and once around the register read.
// With kHeldByCaller there are no lock events, and the owner is left as the caller set it.
TEST_F(CommandFunctionsTest, CancelOneBlockLocksOnlyWhenAsked) {
  wire_.Reply("BSR?\n", {"0"});
  CancelBlock(1, LinkLock::kTake);
  auto events = wire_.Events();
  EXPECT_EQ(
      std::count_if(events.begin(), events.end(), [](const auto& e) { return e.text == "<lock>"; }),
      2);  // around the send and around the read
  ThePollState().LinkOwner = kLinkUser;
  wire_.Clear();
  CancelBlock(1, LinkLock::kHeldByCaller);
  events = wire_.Events();
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const auto& e) { return e.text == "<lock>" || e.text == "<free>"; }),
            0);
  EXPECT_EQ(ThePollState().LinkOwner, kLinkUser);
}

TEST_F(CommandFunctionsTest, CancelAll) {
  // Blocks 1 and 3 run; block 2 is idle; block 4 is not present but its
  // old status says busy.
  SetRegister(1, 96);
  SetRegister(3, 80);
  SetRegister(4, 96);
  Block(1).ProgramRun = 1;
  Block(3).ProgramRun = 1;
  Block(2).RepeatMode = 1;
  // A window of a test class stands in as the cycler log, so the messages posted for canceled
  // blocks can be read back from the queue.
  ui::WindowSystem& ws = ui::System();
  ws.RegisterClass("CYCLER_TEST", [](const ui::Message& m) { return ui::System().DefaultProc(m); });
  ui::WindowParams params;
  params.class_name = "CYCLER_TEST";
  const ui::WindowHandle cycler_log = ws.CreateWindow(params);
  SetModelessWindow(ModelessWindow::kCyclerLog, cycler_log);
  // Block 3 needs one more round.
  wire_.Reply("BSR?\n", {"0", "0", "64", "0", "0", "0"});

  // The first CANCELs go only to blocks 1 and 3, whose stored registers are nonzero. Block 4 is
  // never addressed. Each round then reads every present block. The replies run 0, 0, 64 in round
  // one, so block 3 gets one more CANCEL, and all zeros in round two stop the loop.
  CancelAllBlocks();
  // The log window is cleared so later tests do not post to it.
  ClearModelessWindow(ModelessWindow::kCyclerLog);

  EXPECT_EQ(wire_.Texts(), (Texts{"UNIT1\r", "CANCEL\n", "UNIT2\r", "BLOCK B\n", "CANCEL\n",
                                  // round 1: every present block's register
                                  "UNIT1\r", "BSR?\n", "UNIT2\r", "BLOCK A\n", "BSR?\n", "UNIT2\r",
                                  "BLOCK B\n", "BSR?\n", "CANCEL\n",
                                  // round 2: none left
                                  "UNIT1\r", "BSR?\n", "UNIT2\r", "BLOCK A\n", "BSR?\n", "UNIT2\r",
                                  "BLOCK B\n", "BSR?\n"}));
  // Only the canceled blocks get kEndCanceled and lose ProgramRun. The idle block 2 keeps kEndNone
  // but still has its repeat mode cleared.
  EXPECT_EQ(Block(1).EndState, kEndCanceled);
  EXPECT_EQ(Block(3).EndState, kEndCanceled);
  EXPECT_EQ(Block(2).EndState, kEndNone);
  EXPECT_EQ(Block(1).ProgramRun, 0);
  EXPECT_EQ(Block(3).ProgramRun, 0);
  EXPECT_EQ(Block(2).RepeatMode, 0);
  const auto events = wire_.Events();
  // The whole cancel runs under one lock, taken first and freed last.
  EXPECT_EQ(events.front().text, "<lock>");
  EXPECT_EQ(events.back().text, "<free>");
  EXPECT_EQ(wire_.LockErrors(), 0);

  std::vector<std::pair<std::uint64_t, std::int64_t>> posted;
  ui::Message message;
  // Other queued messages are drained; only block events are kept, as pairs of block number and
  // lparam.
  while (ws.Peek(message)) {
    if (message.id == kBlockEventMessage) {
      EXPECT_EQ(message.window, cycler_log);
      posted.emplace_back(message.wparam, message.lparam);
    }
  }
  EXPECT_EQ(posted, (std::vector<std::pair<std::uint64_t, std::int64_t>>{{1, -3}, {3, -3}}));
}

}  // namespace
}  // namespace calvex
