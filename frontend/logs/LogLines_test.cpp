/*
 * Checks, with a fixed message table, a fixed local time and three prepared blocks, the text and
 * code of every event in each log. It then checks what LogBlockEvent does to the logs themselves:
 * the cut to 49 characters, the error log's stamp rule, the limit of 60 lines with the newest on
 * top, and the changed flag. Each test starts from fresh state with the logs floor reset, so the
 * logs begin empty.
 */
#include "frontend/logs/LogLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/logs/EventLog.h"
#include "frontend/logs/LogsReset.h"
#include "frontend/logs/MessageTable.h"
#include "frontend/logs/TimeStamp.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/state/BlockTable.h"

namespace calvex {
namespace {

// Must equal the text TimeStampNow makes of StampTime, because the stamped lines that
// LogBlockEvent writes are compared with it.
constexpr char kStamp[] = "Sun Dec 06 2026  12:00:01 PM";

std::tm StampTime() {
  std::tm local{};
  // As std::tm defines them, tm_year counts years from 1900 and tm_mon counts months from 0.
  local.tm_year = 126;
  local.tm_mon = 11;
  local.tm_mday = 6;
  local.tm_wday = 0;
  local.tm_hour = 12;
  local.tm_sec = 1;
  return local;
}

std::vector<std::string> Table() {
  // Sixteen texts for codes 0 to 15; the expectations below show codes past the table, such as 26
  // or 300, as "Unknown Error Code N".
  std::vector<std::string> texts(16, "Text");
  texts[0] = "Run Completed";
  texts[12] = "Over Temp";
  texts[13] = "Lid Fault";
  texts[14] = std::string(49, 'w');  // the longest text shown
  return texts;
}

// Block 3 is run 7 of "PCR1.PRG" on label "1A" by JOHN; block 5 has never
// run and has no program; block 6 has a long label.
class LogLinesTest : public testing::FreshStateTest<ResetLogsFloor> {
 protected:
  void SetUp() override {
    SetMessageTable(Table());
    SetLocalTimeSource(StampTime);
    BlockInfo& three = Block(3);
    three.Present = 1;
    three.RunNumber = 7;
    CopyToField(three.Label, "1A");
    CopyToField(three.ProgramName, "PCR1.PRG");
    CopyToField(three.UserName, "JOHN");
    // Block 5 keeps the fresh state's run number, which the expectations show as "000".
    Block(5).Present = 1;
    CopyToField(Block(5).Label, "2");
    Block(6).RunNumber = 255;
    CopyToField(Block(6).Label, "Bay 1 A");
    CopyToField(Block(6).ProgramName, "LONGPROGRAMNAME");
  }
};

// One event and the lines expected from it, in the order they are added, so the top line comes
// last.
struct EventCase {
  int block;
  std::int64_t code;
  std::vector<LogLine> lines;
};

TEST_F(LogLinesTest, ErrorLogLines) {
  // Codes 0 and above become one entry; of the negative events, only -1 to -4 write to the error
  // log, and -4 writes two lines, both with code 92.
  const std::vector<EventCase> cases = {
      {3, 12, {{"007 1A    012 Over Temp   ", 12}}},
      {3, 0, {{"007 1A    000 Run Completed   ", 0}}},
      {3, 26, {{"007 1A    026 Unknown Error Code 26   ", 26}}},
      {5, 13, {{"000 2     013 Lid Fault   ", 13}}},   // never ran: run 000
      {6, 12, {{"255 Bay 1 A012 Over Temp   ", 12}}},  // a label is padded, never cut
      {3, -1, {{"007  Sun Dec 06 2026  12:00:01 PM", 0}}},
      {3, -2, {{"007   03  091   Failed to Execute       ", 91}}},
      {3, -3, {{"007 1A     Program Aborted       ", 90}}},
      {3, -4, {{"007  Sun Dec 06 2026  12:00:01 PM", 92}, {"   Power Failure Occurred", 92}}},
      {3, -5, {}},
      {3, -8, {}},
  };
  for (const EventCase& c : cases) {
    EXPECT_EQ(ErrorLogEventLines(c.block, c.code, kStamp), c.lines) << c.block << " " << c.code;
  }
}

TEST_F(LogLinesTest, AlertLogLines) {
  // Every code here, negative or past 255, is an entry: 300 stores byte 255, and -8 stores 0 while
  // its text shows "-08".
  const std::vector<EventCase> cases = {
      {3, 12, {{"007 1A    012 Over Temp   ", 12}}},
      {3, 9, {{"007 1A    009 Text   ", 9}}},
      {5, 30, {{"000 2     030 Unknown Error Code 30   ", 30}}},
      {3, 300, {{"007 1A    300 Unknown Error Code 300   ", 255}}},
      {3, -8, {{"007 1A    -08 Unknown Error Code -8   ", 0}}},
  };
  for (const EventCase& c : cases) {
    EXPECT_EQ(AlertLogEventLines(c.block, c.code), c.lines) << c.block << " " << c.code;
  }
}

TEST_F(LogLinesTest, CyclerLogLines) {
  const LogLine stamp{"007  Sun Dec 06 2026  12:00:01 PM", 0};
  // Each cycler event writes the stamp below its run line, and in these cases both lines carry
  // code 0; -2 and unknown codes such as -9 write nothing.
  const std::vector<EventCase> cases = {
      {3, 0, {stamp, {"007 1A     PCR1     JOHN     ", 0}}},
      {5, 0, {{"000  Sun Dec 06 2026  12:00:01 PM", 0}, {"000 2      None     GUEST    ", 0}}},
      {6,
       0,
       {{"255  Sun Dec 06 2026  12:00:01 PM", 0}, {"255 Bay 1 ALONGPROGRAMNAMEGUEST    ", 0}}},
      {3, -1, {stamp, {"007 1A     Incubate   JOHN     ", 0}}},
      {3, -3, {stamp, {"007 1A     Canceled   JOHN     ", 0}}},
      {3, -4, {stamp, {"007 1A     Resumed    JOHN     ", 0}}},
      {3, -5, {stamp, {"007 1A     Paused     JOHN     ", 0}}},
      {3, -6, {stamp, {"007 1A     Aborted    JOHN     ", 0}}},
      {3, -7, {stamp, {"007 1A     Power Lid Error JOHN     ", 0}}},
      {3, -8, {stamp, {"007 1A    Engine Com Error JOHN     ", 0}}},
      {3, -2, {}},
      {3, -9, {}},
  };
  for (const EventCase& c : cases) {
    EXPECT_EQ(CyclerLogEventLines(c.block, c.code, kStamp), c.lines) << c.block << " " << c.code;
  }
}

TEST_F(LogLinesTest, ProgramNameEndsAtItsFirstDot) {
  CopyToField(Block(3).ProgramName, "A.B.PRG");
  EXPECT_EQ(CyclerLogEventLines(3, 0, kStamp).back().text, "007 1A     A        JOHN     ");
  CopyToField(Block(3).ProgramName, ".PRG");
  EXPECT_EQ(CyclerLogEventLines(3, 0, kStamp).back().text, "007 1A     None     JOHN     ");
}

// Each log line as the log keeps it: top first.
std::vector<LogLine> Logged(LogKind kind) {
  return TheLog(kind).Lines();
}

// The 14-character prefix plus the 49-character text plus 3 blanks make 66 characters, and both
// the error log and the alert log keep only the first 49.
TEST_F(LogLinesTest, LinesAreCutTo49Characters) {
  EXPECT_EQ(LogBlockEvent(LogKind::kError, 3, 14), 1);
  const std::string full = "007 1A    014 " + std::string(49, 'w') + "   ";
  EXPECT_EQ(Logged(LogKind::kError).front().text, full.substr(0, 49));
  EXPECT_EQ(LogBlockEvent(LogKind::kAlert, 3, 14), 1);
  EXPECT_EQ(Logged(LogKind::kAlert).front().text, full.substr(0, 49));
}

TEST_F(LogLinesTest, AnEntryGivesItsCodeToTheTimeStampAboveWhichItIsWritten) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> events;
    std::vector<std::uint8_t> codes;  // top first
  };
  // Event lists are oldest first and codes are top first. In the first case, 12 follows the stamp
  // and gives it code 12; 26 then follows 12, not a stamp, so nothing else changes.
  const std::vector<Case> cases = {
      {"end of run with errors", {-1, 12, 26}, {26, 12, 12}},
      {"end of run without errors", {-1, 0}, {0, 0}},
      {"end of run with no codes", {-1}, {0}},
      {"failed start", {-1, -2}, {91, 91}},
      {"aborted after a stamp", {-1, -3}, {90, 90}},
      {"two stamps, the nearer one takes it", {-1, -1, 5}, {5, 5, 0}},
      {"an entry keeps its code", {12, -3}, {90, 12}},
      {"power failure brings its own stamp", {-4, 12}, {12, 92, 92}},
      {"a failed start is no stamp", {-1, -2, 12}, {12, 91, 91}},
  };
  for (const Case& c : cases) {
    // Each case starts from reset logs.
    ResetLogs();
    for (const std::int64_t event : c.events) {
      LogBlockEvent(LogKind::kError, 3, event);
    }
    std::vector<std::uint8_t> codes;
    for (const LogLine& line : Logged(LogKind::kError)) {
      codes.push_back(line.code);
    }
    EXPECT_EQ(codes, c.codes) << c.name;
  }
}

TEST_F(LogLinesTest, TheStampRuleBelongsToTheErrorLogOnly) {
  // The cycler stamp keeps code 0 even though a run start follows it, because the stamp rule
  // applies only to the error log.
  LogBlockEvent(LogKind::kCycler, 3, -1);
  LogBlockEvent(LogKind::kCycler, 3, 0);
  for (const LogLine& line : Logged(LogKind::kCycler)) {
    EXPECT_EQ(line.code, 0);
  }
  LogBlockEvent(LogKind::kAlert, 3, 12);
  LogBlockEvent(LogKind::kAlert, 3, 13);
  ASSERT_EQ(Logged(LogKind::kAlert).size(), 2U);
  // In the alert log, the older line at index 1 keeps its own code when another entry follows it.
  EXPECT_EQ(Logged(LogKind::kAlert)[1].code, 12);
}

TEST_F(LogLinesTest, SixtyLinesNewestOnTop) {
  // Sixty lines fill the log exactly, and run numbers 1 to 60 make each line's position visible in
  // its first three characters.
  for (int run = 1; run <= 60; ++run) {
    Block(3).RunNumber = run;
    LogBlockEvent(LogKind::kError, 3, 12);
  }
  ASSERT_EQ(Logged(LogKind::kError).size(), 60U);
  EXPECT_EQ(Logged(LogKind::kError).front().text.substr(0, 3), "060");
  EXPECT_EQ(Logged(LogKind::kError).back().text.substr(0, 3), "001");
  // The 61st line pushes the oldest out.
  Block(3).RunNumber = 61;
  LogBlockEvent(LogKind::kError, 3, 13);
  ASSERT_EQ(Logged(LogKind::kError).size(), 60U);
  EXPECT_EQ(Logged(LogKind::kError).front(), (LogLine{"061 1A    013 Lid Fault   ", 13}));
  EXPECT_EQ(Logged(LogKind::kError).back().text.substr(0, 3), "002");
  // A two-line event at the limit pushes two out.
  Block(3).RunNumber = 7;
  // The cycler log gets 2 + 30 × 2 = 62 lines, so the run start and its stamp drop out; index 59
  // is then the first pause's stamp, and index 58 is its pause line.
  LogBlockEvent(LogKind::kCycler, 3, 0);
  for (int i = 0; i < 30; ++i) {
    LogBlockEvent(LogKind::kCycler, 3, -5);
  }
  ASSERT_EQ(Logged(LogKind::kCycler).size(), 60U);
  EXPECT_EQ(Logged(LogKind::kCycler).back().text, "007  Sun Dec 06 2026  12:00:01 PM");
  EXPECT_EQ(Logged(LogKind::kCycler)[58].text, "007 1A     Paused     JOHN     ");
}

TEST_F(LogLinesTest, AddingAndClearingMarkTheLogChanged) {
  EXPECT_FALSE(TheLog(LogKind::kError).Changed());
  // An event with no error log line adds nothing, returns 0 and leaves the log unchanged.
  EXPECT_EQ(LogBlockEvent(LogKind::kError, 3, -5), 0);
  EXPECT_FALSE(TheLog(LogKind::kError).Changed());
  LogBlockEvent(LogKind::kError, 3, 12);
  EXPECT_TRUE(TheLog(LogKind::kError).Changed());
  // Clearing the log after it was marked stored still counts as a change.
  TheLog(LogKind::kError).MarkStored();
  TheLog(LogKind::kError).Clear();
  EXPECT_TRUE(TheLog(LogKind::kError).Changed());
  EXPECT_TRUE(TheLog(LogKind::kError).Empty());
}

}  // namespace
}  // namespace calvex
