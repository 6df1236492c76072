/*
 * Drives the run history end to end against a real database on a temporary drive. Records go in
 * through the public calls, and statuses go through the same reply cutter the poll uses.
 * Everything is read back over a second, read-only HistoryDatabase connection after a flush. The
 * fixture gives blocks 1 and 2 the same program, folder and user. The cases cover a full run, an
 * engine-held program, a run found going after a restart, an unusable database and a write held up
 * by another connection's lock.
 */
#include "frontend/history/RunHistory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/history/HistoryDatabase.h"
#include "frontend/logs/LogsReset.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "platform/paths/ScopedTempDrive.h"

namespace calvex {
namespace {

using history::RunSource;

// This is the reset passed to the FreshStateTest base. It closes the history, forgets the followed
// runs and resets the logs' floor, so no test inherits another's writer or block records.
void ResetHistoryTest() {
  ResetRunHistory();
  ResetLogsFloor();
}

// A status reply with the fields the history keeps; the rest empty.
std::string Reply(double block_temp, int step, int cycle, int elapsed_s, int bsr,
                  const std::string& codes = "") {
  // The assertions below tie these indices to what the history keeps: 1 is the block temperature,
  // 3 the sample temperature one degree lower, 6 the step text, 9 the step number, 10 the elapsed
  // seconds and 24 the condition codes. For example, Reply(94.5, 1, 1, 10, 96) gives a sample
  // temperature of 93.5.
  std::vector<std::string> fields(25U);
  fields[1] = std::to_string(block_temp);
  fields[2] = "-99.9";
  fields[3] = std::to_string(block_temp - 1.0);
  fields[4] = "100.0";
  fields[6] = "TEMP 95.0";
  fields[8] = std::to_string(cycle);
  fields[9] = std::to_string(step);
  fields[10] = std::to_string(elapsed_s);
  fields[12] = "30";
  fields[13] = std::to_string(bsr);
  fields[24] = codes;
  // Every field, the last included, is followed by ';'.
  std::string reply;
  for (const std::string& field : fields) {
    reply += field + ";";
  }
  return reply;
}

class RunHistoryTest : public testing::FreshStateTest<ResetHistoryTest> {
 protected:
  // Block 1 gets StartTime 1700000001 and RunNumber 11, the values the first test expects on its
  // record.
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    ChooseFolders(TheSettings());
    for (const int block : {1, 2}) {
      BlockInfo& info = Block(block);
      info.Present = 1;
      CopyToField(info.Label, "Blk" + std::to_string(block));
      CopyToField(info.ProgramName, "PCR.PRG");
      CopyToField(info.FolderPath, "C:\\MAIN");
      CopyToField(info.UserName, "ANNA");
      info.StartTime = 1700000000 + block;
      info.RunNumber = 10 + block;
    }
  }

  // The reply is cut into the block's status texts before RecordStatusRead, because the history
  // reads its sample from those texts.
  static void Status(int block, const std::string& reply) {
    CutStatusReply(reply, StatusTexts(block));
    RecordStatusRead(block);
  }

  // The flush is needed so that everything the writer has queued is in the file before the second
  // connection reads it.
  static std::vector<history::RunRow> Runs() {
    FlushRunHistory();
    history::HistoryDatabase db;
    EXPECT_TRUE(db.Open(RunHistoryPath(), history::OpenMode::kReadOnly)) << db.Error();
    return db.ListRuns({});
  }

  static bool ErrorLogHas(const std::string& text) {
    for (const LogLine& line : TheLog(LogKind::kError).Lines()) {
      if (line.text.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  platform::paths::ScopedTempDrive drive_{"history", {"C:\\DATFILES", "C:\\MAIN"}};
};

// The single run asserted below shows that block 2's status, read before any run, made no record.
TEST_F(RunHistoryTest, ARunIsRecordedFromItsStartThroughItsSamplesAndEventsToItsEnd) {
  ASSERT_EQ(OpenRunHistory(), HistoryOpenResult::kOpened);
  // Statuses of a block with no run are no one's.
  Status(2, Reply(22.0, 0, 0, 0, 0));
  Block(1).RunPhase = kRunStarted;
  RecordRunStart(1, RunSource::kRunDialog);
  RecordLogEvent(LogKind::kCycler, 1, 0, "011 | 011 Blk1 PCR ANNA");
  Status(1, Reply(40.0, 1, 1, 5, 96));
  Block(1).RunPhase = kRunReported;
  Status(1, Reply(94.5, 1, 1, 10, 96));
  Block(1).RunPhase = kRunNotWatched;
  Block(1).EndState = kEndWithErrors;
  // This status adds the third sample and then, with the phase not watched, the end with
  // kEndWithErrors and codes "12:".
  Status(1, Reply(94.0, 2, 1, 20, 0, "12:"));
  // The end's events come after the poll saw the end; they still belong to it.
  RecordLogEvent(LogKind::kError, 1, 12, "011 Blk1 012 Over Temperature");
  // With the record closed and the phase still not watched, this status adds nothing, so the count
  // stays at three samples. The error event before it still joins the run, because the block keeps
  // its latest run id after the end.
  Status(1, Reply(30.0, 0, 0, 0, 0));

  const std::vector<history::RunRow> runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  const history::RunRow& run = runs[0];
  EXPECT_EQ(run.start.block, 1);
  EXPECT_EQ(run.start.label, "Blk1");
  EXPECT_EQ(run.start.program, "PCR.PRG");
  EXPECT_EQ(run.start.user, "ANNA");
  EXPECT_EQ(run.start.start_time, 1700000001);
  EXPECT_EQ(run.start.run_number, 11);
  EXPECT_EQ(run.start.source, RunSource::kRunDialog);
  EXPECT_EQ(run.samples, 3);
  EXPECT_EQ(run.end_state, kEndWithErrors);
  EXPECT_EQ(run.end_codes, "12:");

  history::HistoryDatabase db;
  ASSERT_TRUE(db.Open(RunHistoryPath(), history::OpenMode::kReadOnly));
  const std::vector<history::StatusSample> samples = db.Samples(run.start.run_id);
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_DOUBLE_EQ(*samples[1].block_temp, 94.5);
  EXPECT_DOUBLE_EQ(*samples[1].sample_temp, 93.5);
  EXPECT_DOUBLE_EQ(*samples[1].elapsed_s, 10.0);
  EXPECT_EQ(samples[1].step, "TEMP 95.0");
  EXPECT_EQ(samples[1].status_register, 96u);
  EXPECT_EQ(samples[2].step_number, 2);
  const std::vector<history::RunEvent> events = db.Events(run.start.run_id);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].log, "cycler");
  EXPECT_EQ(events[1].code, 12);
}

// A remote host's run of a program the engine holds: the block table names
// no program (and may still hold the folder and run number of the block's
// last run), so the record takes the name and the engine's listing.
TEST_F(RunHistoryTest, ARunOfAProgramTheEngineHoldsIsRecordedByItsName) {
  ASSERT_EQ(OpenRunHistory(), HistoryOpenResult::kOpened);
  CopyToField(Block(1).ProgramName, "");
  Block(1).RunPhase = kRunStarted;
  // Each ';' in the listing becomes CRLF, and a final CRLF is added. The folder and run number are
  // cleared, which gives the values asserted below.
  RecordEngineRunStart(1, RunSource::kRemote, "P1", "METHOD BLOCK;TEMP 95.0, 10;END");
  Status(1, Reply(40.0, 1, 1, 5, 96));

  const std::vector<history::RunRow> runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].start.program, "P1");
  EXPECT_EQ(runs[0].start.folder, "");
  EXPECT_EQ(runs[0].start.run_number, 0);
  EXPECT_EQ(runs[0].start.program_text, "METHOD BLOCK\r\nTEMP 95.0, 10\r\nEND\r\n");
  EXPECT_EQ(runs[0].start.source, RunSource::kRemote);
  EXPECT_EQ(runs[0].samples, 1);
}

TEST_F(RunHistoryTest, ARunFoundGoingAfterARestartContinuesItsRecord) {
  ASSERT_EQ(OpenRunHistory(), HistoryOpenResult::kOpened);
  for (const int block : {1, 2}) {
    Block(block).RunPhase = kRunStarted;
    RecordRunStart(block, RunSource::kInstant);
    Status(block, Reply(50.0, 1, 1, 5, 96));
  }
  // Killed: no end is written. The start-up finds block 1 still running
  // (its block file gives the same start), block 2 idle, and block 3
  // running a run the history never saw.
  CloseRunHistory();
  // The close flushed but wrote no end, so the reopened history loads both records as unfinished.
  ASSERT_EQ(OpenRunHistory(), HistoryOpenResult::kOpened);
  Block(1).RunPhase = kRunReported;
  Block(2).RunPhase = kRunNotWatched;
  BlockInfo& third = Block(3);
  third.Present = 1;
  third.RunPhase = kRunReported;
  third.StartTime = 1700000003;
  // Block 1's unfinished record matches on block, program and user, so it is continued. That adds
  // a second sample and one "history" event, and no end.
  Status(1, Reply(60.0, 1, 1, 50, 96));
  // Block 2 is not watched, so its unfinished record gets an end with state -1.
  Status(2, Reply(22.0, 0, 0, 0, 0));
  // Block 3 has no unfinished record, so it opens a new one with source kFoundRunning.
  Status(3, Reply(70.0, 1, 1, 8, 96));

  const std::vector<history::RunRow> runs = Runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].start.block, 1);
  EXPECT_EQ(runs[0].samples, 2);
  EXPECT_FALSE(runs[0].end_state.has_value());
  EXPECT_EQ(runs[1].start.block, 2);
  EXPECT_EQ(runs[1].end_state, -1) << "ended while nobody watched";
  EXPECT_EQ(runs[2].start.block, 3);
  EXPECT_EQ(runs[2].start.source, RunSource::kFoundRunning);
  history::HistoryDatabase db;
  ASSERT_TRUE(db.Open(RunHistoryPath(), history::OpenMode::kReadOnly));
  const std::vector<history::RunEvent> events = db.Events(runs[0].start.run_id);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].log, "history");
}

TEST_F(RunHistoryTest, AHistoryThatCannotBeUsedIsReportedAndTheFrontEndGoesOnWithout) {
  struct Case {
    const char* what;
    int configured;
    bool corrupt;
    HistoryOpenResult result;
  };
  const Case cases[] = {
      {"configured off", 0, false, HistoryOpenResult::kConfiguredOff},
      {"no database", 1, true, HistoryOpenResult::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TheSettings().RunHistory = c.configured;
    std::filesystem::remove(RunHistoryPath());
    if (c.corrupt) {
      // 2048 '#' bytes make a file the database cannot open.
      std::ofstream(RunHistoryPath(), std::ios::binary) << std::string(2048, '#');
    }
    EXPECT_EQ(OpenRunHistory(), c.result);
    EXPECT_FALSE(RunHistoryOpen());
    EXPECT_EQ(ErrorLogHas("Run history off"), c.corrupt);
    Block(1).RunPhase = kRunStarted;
    RecordRunStart(1, RunSource::kRunDialog);
    Status(1, Reply(40.0, 1, 1, 5, 96));
    // In the off case, the file removed above is never recreated. In the failed case, the bad file
    // is left in place. In neither case do the record calls write anything.
    EXPECT_EQ(std::filesystem::exists(RunHistoryPath()), c.corrupt);
    TheLog(LogKind::kError).Clear();
  }
}

TEST_F(RunHistoryTest, AFailedWriteIsReportedOnceAndTheRunGoesOn) {
  ASSERT_EQ(OpenRunHistory(), HistoryOpenResult::kOpened);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(RunHistoryPath().c_str(), &other), SQLITE_OK);
  // Holding an exclusive transaction on a second connection makes every write by the writer fail
  // while it lasts.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  Block(1).RunPhase = kRunStarted;
  // The start's write fails at the flush. The first status then takes and reports that failure.
  // Later failures keep the same text, and TakeFailure gives "" for them, so the status at 795
  // reports nothing.
  RecordRunStart(1, RunSource::kRunDialog);
  FlushRunHistory();
  Status(1, Reply(40.0, 1, 1, 5, 96));
  FlushRunHistory();
  Status(1, Reply(41.0, 1, 1, 6, 96));
  std::size_t reports = 0;
  for (const LogLine& line : TheLog(LogKind::kError).Lines()) {
    reports += line.text.find("Run history write failed") != std::string::npos ? 1U : 0U;
  }
  EXPECT_EQ(reports, 1u);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The lock gone, the history takes records again.
  Status(1, Reply(42.0, 1, 1, 7, 96));
  FlushRunHistory();
  // Once the lock is released, the history stays open and keeps taking records.
  EXPECT_TRUE(RunHistoryOpen());
}

}  // namespace
}  // namespace calvex
