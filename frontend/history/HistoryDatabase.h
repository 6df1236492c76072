#pragma once
// The run history's SQLite database: opening it (WAL, so that a reader such
// as calvex-report never blocks the writer and a kill loses at most the
// transaction under way), writing batches of records in one transaction
// each, the queries of the report tool and the retention. One object is
// used by one thread at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/history/HistoryRecords.h"

struct sqlite3;

namespace calvex::history {

enum class OpenMode : std::uint8_t { kWrite, kReadOnly };

// A run as the list shows it.
struct RunRow {
  RunStart start;
  std::optional<int> end_state;
  std::string end_codes;
  std::optional<std::int64_t> end_time_ms;
  std::int64_t samples = 0;
};

struct RunFilter {
  std::optional<int> block;
  std::string program;  // a part of the program name, any case
  std::string user;     // the whole user name, any case
  std::optional<std::int64_t> from_time;  // start time at or after (seconds)
  std::optional<std::int64_t> to_time;    // start time before (seconds)
  bool newest_first = false;              // else oldest first
  int limit = 0;                          // at most this many runs; 0: all
};

class HistoryDatabase {
 public:
  HistoryDatabase() = default;
  ~HistoryDatabase();
  HistoryDatabase(const HistoryDatabase&) = delete;
  HistoryDatabase& operator=(const HistoryDatabase&) = delete;

  // Opens (for writing: creates) the database and makes sure it can be
  // used as asked: a locked, read-only or damaged file fails here, with
  // the reason in Error(), rather than at the first write.
  bool Open(const std::string& path, OpenMode mode);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  const std::string& Error() const { return error_; }

  // Writes the records in one transaction: all or none.
  bool Write(const std::vector<HistoryRecord>& records);

  // The highest run id so far (0 for none).
  std::int64_t LastRunId();
  // Runs that have no end yet, newest first: the ones a start-up may find
  // still going on their engines.
  std::vector<RunRow> UnfinishedRuns();
  std::vector<RunRow> ListRuns(const RunFilter& filter);
  std::optional<RunRow> Run(std::int64_t run_id);
  // The run's samples in time order; with after_ms, only those taken later.
  std::vector<StatusSample> Samples(std::int64_t run_id,
                                    std::optional<std::int64_t> after_ms = std::nullopt);
  std::vector<RunEvent> Events(std::int64_t run_id);

  // Removes the runs started before now - keep_days (0: no limit by age)
  // and all but the newest keep_runs (0: no limit by count), with their
  // samples and events. The number of runs removed, or -1 on failure.
  int Prune(int keep_days, int keep_runs, std::int64_t now_s);

 private:
  bool Exec(const char* sql);
  bool Fail(const std::string& what);

  sqlite3* db_ = nullptr;
  std::string error_;
};

}  // namespace calvex::history
