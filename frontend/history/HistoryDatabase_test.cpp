/*
 * Tests HistoryDatabase on a real file in a temporary folder from ScopedTempDrive. The tests cover
 * round trips of all four record kinds, all-or-nothing batches, the after_ms cut, the list
 * filters, and retention by age, by count and with its exception for a run that may still be
 * going. They also cover Open refusing a file that is not a database, a locked file and a
 * read-only one. Each test opens its own HistoryDatabase on Path(); Start and Sample build records
 * with fixed defaults.
 */
#include "frontend/history/HistoryDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "platform/paths/ScopedTempDrive.h"

namespace calvex::history {
namespace {

class HistoryDatabaseTest : public ::testing::Test {
 protected:
  std::string Path() const { return drive_.Folder() + "/history.db"; }

  // Gives each run the label "Blk<block>", a run number equal to its id and a program text with
  // CRLF lines, so tests can check that text comes back byte for byte.
  static RunStart Start(std::int64_t id, int block, std::int64_t start_time,
                        const std::string& program = "PCR.PRG", const std::string& user = "ANNA") {
    RunStart start;
    start.run_id = id;
    start.block = block;
    start.label = "Blk" + std::to_string(block);
    start.program = program;
    start.program_text = "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 10;\r\nEND\r\n";
    start.user = user;
    start.start_time = start_time;
    start.run_number = static_cast<int>(id);
    return start;
  }

  // Sets only the block temperature among the readings; the others stay empty and are stored as
  // NULL.
  static StatusSample Sample(std::int64_t id, std::int64_t time_ms, double block_temp) {
    StatusSample sample;
    sample.run_id = id;
    sample.time_ms = time_ms;
    sample.block_temp = block_temp;
    sample.step = "TEMP 95.0";
    sample.step_number = 1;
    return sample;
  }

  platform::paths::ScopedTempDrive drive_{"history"};
};

// Writes one ended run and one without an end, then reads both through a separate read-only
// connection after the writer has closed.
TEST_F(HistoryDatabaseTest, KeepsRunsSamplesEventsAndEndsAsWritten) {
  HistoryDatabase db;
  ASSERT_TRUE(db.Open(Path(), OpenMode::kWrite)) << db.Error();
  StatusSample without_probe = Sample(1, 1000, 25.5);
  without_probe.elapsed_s = 3.0;
  ASSERT_TRUE(db.Write({Start(1, 2, 100), without_probe, Sample(1, 2000, 60.0),
                        RunEvent{1, 2500, 2, "cycler", 0, "001 Blk2 PCR ANNA"},
                        RunEnd{1, 1, "0:", 3000}}));
  ASSERT_TRUE(db.Write({Start(2, 3, 200, "")}));
  db.Close();

  HistoryDatabase reader;
  ASSERT_TRUE(reader.Open(Path(), OpenMode::kReadOnly)) << reader.Error();
  EXPECT_EQ(reader.LastRunId(), 2);
  const std::optional<RunRow> run = reader.Run(1);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->start.label, "Blk2");
  EXPECT_EQ(run->start.program_text, Start(1, 2, 100).program_text);
  EXPECT_EQ(run->end_state, 1);
  EXPECT_EQ(run->end_codes, "0:");
  EXPECT_EQ(run->samples, 2);
  const std::vector<StatusSample> samples = reader.Samples(1);
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0].elapsed_s, 3.0);
  // probe_temp was never set, so it comes back as nullopt rather than 0.
  EXPECT_FALSE(samples[0].probe_temp.has_value());
  EXPECT_EQ(samples[1].block_temp, 60.0);
  ASSERT_EQ(reader.Events(1).size(), 1u);
  EXPECT_EQ(reader.Events(1)[0].text, "001 Blk2 PCR ANNA");
  const std::vector<RunRow> unfinished = reader.UnfinishedRuns();
  ASSERT_EQ(unfinished.size(), 1u);
  // Run 1 has a RunEnd, so only run 2 counts as unfinished.
  EXPECT_EQ(unfinished[0].start.run_id, 2);
}

TEST_F(HistoryDatabaseTest, ABatchIsWrittenWholeOrNotAtAll) {
  HistoryDatabase db;
  ASSERT_TRUE(db.Open(Path(), OpenMode::kWrite)) << db.Error();
  ASSERT_TRUE(db.Write({Start(1, 1, 100)}));
  // The second run reuses id 1: the whole batch goes, its samples too.
  EXPECT_FALSE(db.Write({Sample(1, 1000, 30.0), Start(1, 1, 100)}));
  EXPECT_FALSE(db.Error().empty());
  // The rolled-back sample is gone; the next write of the same sample succeeding shows the
  // connection is still usable and nothing was left behind.
  EXPECT_TRUE(db.Samples(1).empty());
  EXPECT_TRUE(db.Write({Sample(1, 1000, 30.0)}));
  EXPECT_EQ(db.Samples(1).size(), 1u);
}

TEST_F(HistoryDatabaseTest, SamplesAfterATimeAreOnlyTheLaterOnes) {
  HistoryDatabase db;
  ASSERT_TRUE(db.Open(Path(), OpenMode::kWrite)) << db.Error();
  ASSERT_TRUE(db.Write({Start(1, 1, 100), Sample(1, 1000, 30.0), Sample(1, 2000, 31.0),
                        Sample(1, 3000, 32.0)}));
  const struct {
    std::optional<std::int64_t> after_ms;
    std::size_t count;
  } cases[] = {{std::nullopt, 3}, {0, 3}, {1000, 2}, {2999, 1}, {3000, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(db.Samples(1, c.after_ms).size(), c.count) << c.after_ms.value_or(-1);
  }
}

TEST_F(HistoryDatabaseTest, ListFiltersByBlockProgramUserAndDate) {
  HistoryDatabase db;
  ASSERT_TRUE(db.Open(Path(), OpenMode::kWrite)) << db.Error();
  // Run 3's user is lowercase, so the user case checks the NOCASE match and MELT.PRG checks the
  // program part filter.
  ASSERT_TRUE(db.Write({Start(1, 1, 1000, "PCR.PRG", "ANNA"), Start(2, 2, 2000, "PCR.PRG", "BEN"),
                        Start(3, 1, 3000, "MELT.PRG", "anna")}));
  struct Case {
    const char* what;
    RunFilter filter;
    std::vector<std::int64_t> ids;
  };
  // Builds a filter from the default by applying one setter lambda to it.
  const auto with = [](auto set) {
    RunFilter filter;
    set(filter);
    return filter;
  };
  const Case cases[] = {
      {"all", {}, {1, 2, 3}},
      {"block 1", with([](RunFilter& f) { f.block = 1; }), {1, 3}},
      {"program part, any case", with([](RunFilter& f) { f.program = "pcr"; }), {1, 2}},
      {"user, any case", with([](RunFilter& f) { f.user = "ANNA"; }), {1, 3}},
      {"from", with([](RunFilter& f) { f.from_time = 2000; }), {2, 3}},
      {"before", with([](RunFilter& f) { f.to_time = 2000; }), {1}},
      {"none", with([](RunFilter& f) { f.block = 8; }), {}},
      {"newest first", with([](RunFilter& f) { f.newest_first = true; }), {3, 2, 1}},
      {"the newest of block 1",
       with([](RunFilter& f) {
         f.block = 1;
         f.newest_first = true;
         f.limit = 1;
       }),
       {3}},
      {"the oldest two", with([](RunFilter& f) { f.limit = 2; }), {1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<std::int64_t> ids;
    for (const RunRow& row : db.ListRuns(c.filter)) {
      ids.push_back(row.start.run_id);
    }
    EXPECT_EQ(ids, c.ids) << c.what;
  }
}

TEST_F(HistoryDatabaseTest, RetentionRemovesOldRunsWithTheirSamplesAndEvents) {
  constexpr std::int64_t kDay = 86400;
  const std::int64_t now = 100 * kDay;
  struct Case {
    int keep_days;
    int keep_runs;
    std::vector<std::int64_t> kept;
  };
  // All four runs are on block 1 and have no end, so run 4 is always protected. With 10 days the
  // cutoff is day 90, which removes runs 1 (day 60) and 2 (day 80); with 30 days and 3 runs, age
  // removes only run 1.
  const Case cases[] = {
      {0, 0, {1, 2, 3, 4}}, {10, 0, {3, 4}}, {0, 1, {4}}, {30, 3, {2, 3, 4}}, {10, 1, {4}},
  };
  for (const Case& c : cases) {
    // Each case starts from a new file; the -wal and -shm files are removed at the end so none of
    // them carries into the next case.
    std::remove(Path().c_str());
    HistoryDatabase db;
    ASSERT_TRUE(db.Open(Path(), OpenMode::kWrite)) << db.Error();
    ASSERT_TRUE(db.Write({Start(1, 1, now - 40 * kDay), Sample(1, 1, 20.0),
                          RunEvent{1, 1, 1, "error", 12, "x"}, Start(2, 1, now - 20 * kDay),
                          Start(3, 1, now - 5 * kDay), Start(4, 1, now)}));
    const int removed = db.Prune(c.keep_days, c.keep_runs, now);
    std::vector<std::int64_t> kept;
    for (const RunRow& row : db.ListRuns({})) {
      kept.push_back(row.start.run_id);
    }
    EXPECT_EQ(kept, c.kept) << c.keep_days << " days, " << c.keep_runs << " runs";
    EXPECT_EQ(removed, 4 - static_cast<int>(c.kept.size()));
    // Run 1's samples and events are checked only where run 1 was removed, so they must have gone
    // with it through the cascade.
    if (c.kept.front() != 1) {
      EXPECT_TRUE(db.Samples(1).empty());
      EXPECT_TRUE(db.Events(1).empty());
    }
    db.Close();
    std::remove((Path() + "-wal").c_str());
    std::remove((Path() + "-shm").c_str());
  }
}

TEST_F(HistoryDatabaseTest, AFileThatIsNoDatabaseIsRefusedWithItsReason) {
  // 4096 bytes that form no SQLite header; Open fails at its first read, and SQLite's own message
  // gives the reason.
  std::ofstream(Path(), std::ios::binary) << std::string(4096, 'x');
  HistoryDatabase db;
  EXPECT_FALSE(db.Open(Path(), OpenMode::kWrite));
  EXPECT_NE(db.Error().find("not a database"), std::string::npos) << db.Error();
  EXPECT_FALSE(db.IsOpen());
}

TEST_F(HistoryDatabaseTest, ADatabaseLockedByAnotherProgramIsRefused) {
  {
    HistoryDatabase db;
    ASSERT_TRUE(db.Open(Path(), OpenMode::kWrite)) << db.Error();
  }
  // A second, plain connection holds an exclusive transaction, so the write check in Open fails
  // once the busy timeout runs out.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(Path().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  HistoryDatabase db;
  EXPECT_FALSE(db.Open(Path(), OpenMode::kWrite));
  EXPECT_NE(db.Error().find("locked"), std::string::npos) << db.Error();
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Once the lock is released, the same object opens, so a failed Open leaves it usable.
  EXPECT_TRUE(db.Open(Path(), OpenMode::kWrite)) << db.Error();
}

// A block's newest run without an end may still be going (a long
// incubation, a run calvex will find going at start-up): retention keeps it
// however old it is, where an older run of the same block without an end,
// and any ended run, go by the limits.
TEST_F(HistoryDatabaseTest, RetentionKeepsARunThatMayStillBeGoing) {
  constexpr std::int64_t kDay = 86400;
  const std::int64_t now = 100 * kDay;
  HistoryDatabase db;
  ASSERT_TRUE(db.Open(Path(), OpenMode::kWrite)) << db.Error();
  ASSERT_TRUE(db.Write({Start(1, 2, now - 50 * kDay), Start(2, 3, now - 45 * kDay),
                        RunEnd{2, 1, "0:", (now - 45 * kDay) * 1000 + 60000},
                        Start(3, 2, now - 40 * kDay), Start(4, 1, now)}));
  EXPECT_EQ(db.Prune(10, 1, now), 2);
  std::vector<std::int64_t> kept;
  for (const RunRow& row : db.ListRuns({})) {
    kept.push_back(row.start.run_id);
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::int64_t>{3, 4}));
}

// Opens the database for writing as a user for whom the file is read-only:
// this one, or, when this one writes read-only files (root), a child that
// has given up root for the unprivileged "nobody". The child's verdict is
// its exit code: 0 refused with the right message, 1 opened, 2 refused
// with another message, 3 could not give up root.
int OpenReadOnlyFileForWriting(const std::string& path, std::string& error) {
  // A user without write access can try the open directly, with no child process.
  if (::access(path.c_str(), W_OK) != 0) {
    HistoryDatabase db;
    const bool opened = db.Open(path, OpenMode::kWrite);
    error = db.Error();
    return opened ? 1 : (error.find("read-only") != std::string::npos ? 0 : 2);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // The group is given up before the user, because once root is dropped the process can no
    // longer change its group.
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(3);
    }
    HistoryDatabase db;
    if (db.Open(path, OpenMode::kWrite)) {
      ::_exit(1);
    }
    ::_exit(db.Error().find("read-only") != std::string::npos ? 0 : 2);
  }
  int status = 0;
  // Gives -1 when fork fails or the child does not exit normally, which fails the test's check for
  // 0.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return -1;
  }
  error = "(in the child that gave up root)";
  return WEXITSTATUS(status);
}

TEST_F(HistoryDatabaseTest, AReadOnlyFileIsRefused) {
  {
    HistoryDatabase db;
    ASSERT_TRUE(db.Open(Path(), OpenMode::kWrite)) << db.Error();
  }
  ASSERT_EQ(::chmod(Path().c_str(), 0444), 0);
  // The folder stays open to every user, so that the file is refused for
  // being read-only, not for being out of reach.
  ASSERT_EQ(::chmod(drive_.Folder().c_str(), 0777), 0);
  std::string error;
  const int verdict = OpenReadOnlyFileForWriting(Path(), error);
  // Exit code 3 means the child could not drop root, so the refusal cannot be tested.
  if (verdict == 3) {
    GTEST_SKIP() << "this user writes read-only files and cannot give up root";
  }
  EXPECT_EQ(verdict, 0) << error;
}

}  // namespace
}  // namespace calvex::history
