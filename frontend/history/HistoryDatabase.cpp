/*
 * Keeps the run history in one SQLite file. Open connects and, for writing, turns on WAL
 * journaling and foreign keys, creates the three tables and checks that a write lock can be taken.
 * Write turns a batch of HistoryRecord variants into inserts, plus an update for each RunEnd,
 * inside one BEGIN IMMEDIATE transaction that is rolled back at the first failure. The run queries
 * share kRunColumns and ReadRun, so every run read back carries its sample count. Prune deletes
 * runs, and their samples and events follow through ON DELETE CASCADE. Errors gather in error_
 * through Fail.
 */
#include "frontend/history/HistoryDatabase.h"

#include <sqlite3.h>

#include <type_traits>
#include <utility>

namespace calvex::history {

namespace {

// A writer waits this long for a lock another connection holds (the report
// tool reading) before the write fails; the poll never waits for it.
constexpr int kBusyTimeoutMs = 2000;

// Runs as one multi-statement string through Exec. IF NOT EXISTS makes reopening an existing file
// harmless. The cascades take effect only because Open turns foreign_keys on first. The (run_id,
// time_ms) indexes serve the per-run queries, which filter and sort on those columns.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS runs ("
    " id INTEGER PRIMARY KEY, block INTEGER NOT NULL, label TEXT, unit INTEGER,"
    " incubate INTEGER NOT NULL, incubate_temp REAL, program TEXT, folder TEXT,"
    " program_text TEXT, user TEXT, control_mode INTEGER, start_time INTEGER NOT NULL,"
    " run_number INTEGER, source TEXT, end_state INTEGER, end_codes TEXT, end_time_ms INTEGER);"
    "CREATE TABLE IF NOT EXISTS samples ("
    " run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE, time_ms INTEGER NOT NULL,"
    " block INTEGER, elapsed_s REAL, block_temp REAL, sample_temp REAL, probe_temp REAL,"
    " lid_temp REAL, step TEXT, step_number INTEGER, cycle INTEGER, time_left_s REAL,"
    " status_register INTEGER);"
    "CREATE INDEX IF NOT EXISTS samples_run ON samples(run_id, time_ms);"
    "CREATE TABLE IF NOT EXISTS events ("
    " run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE, time_ms INTEGER NOT NULL,"
    " block INTEGER, log TEXT, code INTEGER, text TEXT);"
    "CREATE INDEX IF NOT EXISTS events_run ON events(run_id, time_ms);";

// Owns one prepared statement and finalizes it on destruction; copying is deleted so two objects
// never finalize the same handle. A failed prepare leaves stmt_ null, so callers check Valid
// before binding or stepping.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      stmt_ = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Valid() const { return stmt_ != nullptr; }
  sqlite3_stmt* Get() const { return stmt_; }

  void Bind(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
  // An int goes through the 64-bit call, which widens it without loss.
  void Bind(int index, int value) { sqlite3_bind_int64(stmt_, index, value); }
  void Bind(int index, double value) { sqlite3_bind_double(stmt_, index, value); }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string, such as the source name
  // in Write, may be bound.
  void Bind(int index, const std::string& value) {
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
  }
  // An empty optional binds SQL NULL, so a reading the engine did not give stays NULL and Real
  // reads it back as nullopt.
  void Bind(int index, const std::optional<double>& value) {
    if (value) {
      Bind(index, *value);
    } else {
      sqlite3_bind_null(stmt_, index);
    }
  }
  // Steps once: true while a row is there.
  bool Row() { return sqlite3_step(stmt_) == SQLITE_ROW; }
  // Used for statements run once per record. It steps once, then resets and clears the bindings so
  // the same statement can be bound again for the next record; any parameter left unbound next
  // time is NULL rather than the old value. Only SQLITE_DONE counts as success, so a constraint
  // error such as a duplicate run id returns false.
  bool Done() {
    const int result = sqlite3_step(stmt_);
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    return result == SQLITE_DONE;
  }

  // A NULL column reads as 0 here; ReadRun checks IsNull first where an absent value must stay
  // absent.
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::optional<double> Real(int column) const {
    if (IsNull(column)) {
      return std::nullopt;
    }
    return sqlite3_column_double(stmt_, column);
  }
  // A NULL text column gives an empty string; the length comes from sqlite3_column_bytes, so
  // embedded zero bytes are kept.
  std::string Text(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr) {
      return {};
    }
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// ReadRun reads these columns by position, so their order must match it; the correlated subquery
// is column 17, the run's sample count. The trailing space lets a WHERE clause be appended
// directly.
constexpr const char* kRunColumns =
    "SELECT id, block, label, unit, incubate, incubate_temp, program, folder, program_text, "
    "user, control_mode, start_time, run_number, source, end_state, end_codes, end_time_ms, "
    "(SELECT COUNT(*) FROM samples WHERE samples.run_id = runs.id) FROM runs ";

// Walks the enumerators from 0 through kFoundRunning, so it relies on them being consecutive with
// kFoundRunning last; a stored name that matches none reads back as kRunDialog.
RunSource SourceFromName(const std::string& name) {
  for (int i = 0; i <= static_cast<int>(RunSource::kFoundRunning); ++i) {
    const auto source = static_cast<RunSource>(i);
    if (name == RunSourceName(source)) {
      return source;
    }
  }
  return RunSource::kRunDialog;
}

// Column indices follow kRunColumns. end_state and end_time_ms stay empty when NULL, which is how
// a run without a RunEnd shows it has no end; a NULL incubate_temp becomes 0.0.
RunRow ReadRun(const Statement& s) {
  RunRow row;
  RunStart& r = row.start;
  r.run_id = s.Int(0);
  r.block = static_cast<int>(s.Int(1));
  r.label = s.Text(2);
  r.unit = static_cast<int>(s.Int(3));
  r.incubate = s.Int(4) != 0;
  r.incubate_temp = s.Real(5).value_or(0.0);
  r.program = s.Text(6);
  r.folder = s.Text(7);
  r.program_text = s.Text(8);
  r.user = s.Text(9);
  r.control_mode = static_cast<int>(s.Int(10));
  r.start_time = s.Int(11);
  r.run_number = static_cast<int>(s.Int(12));
  r.source = SourceFromName(s.Text(13));
  if (!s.IsNull(14)) {
    row.end_state = static_cast<int>(s.Int(14));
  }
  row.end_codes = s.Text(15);
  if (!s.IsNull(16)) {
    row.end_time_ms = s.Int(16);
  }
  row.samples = s.Int(17);
  return row;
}

}  // namespace

// These strings are what Write stores in runs.source and what SourceFromName matches back, so
// renaming one makes older rows with the old name read back as kRunDialog.
const char* RunSourceName(RunSource source) {
  switch (source) {
    case RunSource::kRunDialog:
      return "run dialog";
    case RunSource::kInstant:
      return "instant";
    case RunSource::kAutoRun:
      return "autorun";
    case RunSource::kRemote:
      return "remote";
    case RunSource::kRepeat:
      return "repeat";
    case RunSource::kFrameRun:
      return "frame run";
    case RunSource::kFoundRunning:
      return "found running";
  }
  return "";
}

HistoryDatabase::~HistoryDatabase() {
  Close();
}

// Appends SQLite's message for the open connection, so it has to be called before Close; it
// returns false so callers can write return Fail(...).
bool HistoryDatabase::Fail(const std::string& what) {
  error_ = what;
  if (db_ != nullptr) {
    error_ += ": ";
    error_ += sqlite3_errmsg(db_);
  }
  return false;
}

// Runs one or more statements with no result callback; on failure the error stays in the
// connection for Fail to pick up.
bool HistoryDatabase::Exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Close comes first so that calling Open again drops the previous connection. NOMUTEX leaves calls
// unserialized by SQLite, which fits one thread at a time.
bool HistoryDatabase::Open(const std::string& path, OpenMode mode) {
  Close();
  error_.clear();
  const int flags = mode == OpenMode::kWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                             : SQLITE_OPEN_READONLY;
  // sqlite3_open_v2 can hand back a handle even when it fails, so Fail reads its message and Close
  // then releases it.
  if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    Fail("cannot open " + path);
    Close();
    return false;
  }
  // A locked file makes statements wait up to kBusyTimeoutMs instead of failing at once.
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Reading the schema is the first touch of the file: a file that is no
  // database says so here.
  if (!Exec("SELECT count(*) FROM sqlite_master")) {
    Fail(path);
    Close();
    return false;
  }
  if (mode == OpenMode::kReadOnly) {
    return true;
  }
  // A file the OS lets this user only read still opens with READWRITE, but read-only;
  // sqlite3_db_readonly reveals that before any write is tried.
  if (sqlite3_db_readonly(db_, "main") == 1) {
    error_ = path + ": the file is read-only";
    Close();
    return false;
  }
  // NORMAL in WAL mode: a commit survives the program being killed; only
  // a power cut may take the last transactions, never the file's order.
  if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=NORMAL") ||
      !Exec("PRAGMA foreign_keys=ON") || !Exec(kSchema)) {
    Fail(path);
    Close();
    return false;
  }
  // Some failures (a lock held by another program) show only when writing.
  if (!Exec("BEGIN IMMEDIATE") || !Exec("COMMIT")) {
    // Fail runs before ROLLBACK so the message is that of the failed BEGIN or COMMIT; the ROLLBACK
    // covers a BEGIN that worked followed by a COMMIT that did not.
    Fail(path);
    Exec("ROLLBACK");
    Close();
    return false;
  }
  return true;
}

// sqlite3_close_v2 lets the close go ahead even if statements are still unfinalized, freeing the
// connection once they are.
void HistoryDatabase::Close() {
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

// BEGIN IMMEDIATE takes the write lock at the start, waiting up to the busy timeout. Each of the
// four statements is prepared once per batch and reused for every record. With foreign keys on, a
// sample, event or end whose run row does not exist yet fails the batch, so a RunStart must
// precede its run's other records.
bool HistoryDatabase::Write(const std::vector<HistoryRecord>& records) {
  if (db_ == nullptr) {
    return Fail("the history is not open");
  }
  if (!Exec("BEGIN IMMEDIATE")) {
    return Fail("write");
  }
  Statement run(db_,
                "INSERT INTO runs (id, block, label, unit, incubate, incubate_temp, program, "
                "folder, program_text, user, control_mode, start_time, run_number, source) "
                "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  Statement sample(db_,
                   "INSERT INTO samples (run_id, time_ms, block, elapsed_s, block_temp, "
                   "sample_temp, probe_temp, lid_temp, step, step_number, cycle, time_left_s, "
                   "status_register) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
  Statement event(db_,
                  "INSERT INTO events (run_id, time_ms, block, log, code, text) "
                  "VALUES (?,?,?,?,?,?)");
  Statement end(db_, "UPDATE runs SET end_state = ?, end_codes = ?, end_time_ms = ? WHERE id = ?");
  // A failed prepare leaves good false, so the loop writes nothing and the transaction is rolled
  // back.
  bool good = run.Valid() && sample.Valid() && event.Valid() && end.Valid();
  for (const HistoryRecord& record : records) {
    // The first failing record stops the batch; later records are not tried.
    if (!good) {
      break;
    }
    if (const auto* r = std::get_if<RunStart>(&record)) {
      run.Bind(1, r->run_id);
      run.Bind(2, r->block);
      run.Bind(3, r->label);
      run.Bind(4, r->unit);
      run.Bind(5, r->incubate ? 1 : 0);
      run.Bind(6, r->incubate_temp);
      run.Bind(7, r->program);
      run.Bind(8, r->folder);
      run.Bind(9, r->program_text);
      run.Bind(10, r->user);
      run.Bind(11, r->control_mode);
      run.Bind(12, r->start_time);
      run.Bind(13, r->run_number);
      run.Bind(14, std::string(RunSourceName(r->source)));
      good = run.Done();
    } else if (const auto* s = std::get_if<StatusSample>(&record)) {
      sample.Bind(1, s->run_id);
      sample.Bind(2, s->time_ms);
      sample.Bind(3, s->block);
      sample.Bind(4, s->elapsed_s);
      sample.Bind(5, s->block_temp);
      sample.Bind(6, s->sample_temp);
      sample.Bind(7, s->probe_temp);
      sample.Bind(8, s->lid_temp);
      sample.Bind(9, s->step);
      sample.Bind(10, s->step_number);
      sample.Bind(11, s->cycle);
      sample.Bind(12, s->time_left_s);
      // The cast selects the 64-bit overload, keeping register values above the int range
      // positive.
      sample.Bind(13, static_cast<std::int64_t>(s->status_register));
      good = sample.Done();
    } else if (const auto* e = std::get_if<RunEvent>(&record)) {
      event.Bind(1, e->run_id);
      event.Bind(2, e->time_ms);
      event.Bind(3, e->block);
      event.Bind(4, e->log);
      event.Bind(5, e->code);
      event.Bind(6, e->text);
      good = event.Done();
    } else if (const auto* n = std::get_if<RunEnd>(&record)) {
      // An update for a run id with no row changes nothing yet still ends with SQLITE_DONE, so it
      // counts as success.
      end.Bind(1, n->end_state);
      end.Bind(2, n->codes);
      end.Bind(3, n->end_time_ms);
      end.Bind(4, n->run_id);
      good = end.Done();
    }
  }
  // An empty batch commits an empty transaction and returns true.
  if (!good || !Exec("COMMIT")) {
    Fail("write");
    Exec("ROLLBACK");
    return false;
  }
  return true;
}

// COALESCE turns the MAX of an empty table into 0; a failed prepare also gives 0.
std::int64_t HistoryDatabase::LastRunId() {
  Statement s(db_, "SELECT COALESCE(MAX(id), 0) FROM runs");
  return s.Valid() && s.Row() ? s.Int(0) : 0;
}

// A NULL end_time_ms means no RunEnd has been written for the run.
std::vector<RunRow> HistoryDatabase::UnfinishedRuns() {
  std::vector<RunRow> rows;
  Statement s(db_, (std::string(kRunColumns) + "WHERE end_time_ms IS NULL ORDER BY id DESC").c_str());
  while (s.Valid() && s.Row()) {
    rows.push_back(ReadRun(s));
  }
  return rows;
}

// Numbered parameters are reused within each clause; one left unbound is NULL, which switches its
// condition off. program and user are always bound, so for them the empty string stands for no
// filter. LIKE is case-insensitive for ASCII in SQLite, so "pcr" matches "PCR.PRG", and % or _
// typed in the filter act as wildcards; the user match is whole but NOCASE, so "ANNA" also finds
// "anna".
std::vector<RunRow> HistoryDatabase::ListRuns(const RunFilter& filter) {
  std::vector<RunRow> rows;
  const std::string sql = std::string(kRunColumns) +
                          "WHERE (?1 IS NULL OR block = ?1)"
                          " AND (?2 = '' OR program LIKE '%' || ?2 || '%')"
                          " AND (?3 = '' OR user = ?3 COLLATE NOCASE)"
                          " AND (?4 IS NULL OR start_time >= ?4)"
                          " AND (?5 IS NULL OR start_time < ?5) ORDER BY id" +
                          (filter.newest_first ? std::string(" DESC") : std::string()) +
                          " LIMIT ?6";
  Statement s(db_, sql.c_str());
  if (!s.Valid()) {
    return rows;
  }
  if (filter.block) {
    s.Bind(1, *filter.block);
  }
  s.Bind(2, filter.program);
  s.Bind(3, filter.user);
  if (filter.from_time) {
    s.Bind(4, *filter.from_time);
  }
  if (filter.to_time) {
    s.Bind(5, *filter.to_time);
  }
  s.Bind(6, filter.limit > 0 ? filter.limit : -1);  // a negative limit is none
  while (s.Row()) {
    rows.push_back(ReadRun(s));
  }
  return rows;
}

// Gives nullopt both for an id with no row and for a failed prepare.
std::optional<RunRow> HistoryDatabase::Run(std::int64_t run_id) {
  Statement s(db_, (std::string(kRunColumns) + "WHERE id = ?").c_str());
  if (!s.Valid()) {
    return std::nullopt;
  }
  s.Bind(1, run_id);
  if (!s.Row()) {
    return std::nullopt;
  }
  return ReadRun(s);
}

// The cut is exclusive: with samples at 1000, 2000 and 3000, after_ms 2999 leaves only 3000, and
// 3000 leaves none. rowid orders samples of equal time_ms as they were inserted.
std::vector<StatusSample> HistoryDatabase::Samples(std::int64_t run_id,
                                                   std::optional<std::int64_t> after_ms) {
  std::vector<StatusSample> samples;
  Statement s(db_,
              "SELECT run_id, time_ms, block, elapsed_s, block_temp, sample_temp, probe_temp, "
              "lid_temp, step, step_number, cycle, time_left_s, status_register FROM samples "
              "WHERE run_id = ?1 AND (?2 IS NULL OR time_ms > ?2) ORDER BY time_ms, rowid");
  if (!s.Valid()) {
    return samples;
  }
  s.Bind(1, run_id);
  if (after_ms) {
    s.Bind(2, *after_ms);
  }
  while (s.Row()) {
    StatusSample sample;
    sample.run_id = s.Int(0);
    sample.time_ms = s.Int(1);
    sample.block = static_cast<int>(s.Int(2));
    sample.elapsed_s = s.Real(3);
    sample.block_temp = s.Real(4);
    sample.sample_temp = s.Real(5);
    sample.probe_temp = s.Real(6);
    sample.lid_temp = s.Real(7);
    sample.step = s.Text(8);
    sample.step_number = static_cast<int>(s.Int(9));
    sample.cycle = static_cast<int>(s.Int(10));
    sample.time_left_s = s.Real(11);
    // Reverses the widening done in Write.
    sample.status_register = static_cast<std::uint32_t>(s.Int(12));
    samples.push_back(std::move(sample));
  }
  return samples;
}

std::vector<RunEvent> HistoryDatabase::Events(std::int64_t run_id) {
  std::vector<RunEvent> events;
  Statement s(db_,
              "SELECT run_id, time_ms, block, log, code, text FROM events WHERE run_id = ? "
              "ORDER BY time_ms, rowid");
  if (!s.Valid()) {
    return events;
  }
  s.Bind(1, run_id);
  while (s.Row()) {
    // The braces fill RunEvent in field order: run_id, time_ms, block, log, code, text.
    events.push_back({s.Int(0), s.Int(1), static_cast<int>(s.Int(2)), s.Text(3), s.Int(4),
                      s.Text(5)});
  }
  return events;
}

// Returns -1 without touching error_ when there is no connection; otherwise a failure sets it
// through Fail.
int HistoryDatabase::Prune(int keep_days, int keep_runs, std::int64_t now_s) {
  if (db_ == nullptr) {
    return -1;
  }
  if (!Exec("BEGIN IMMEDIATE")) {
    Fail("retention");
    return -1;
  }
  // ?1 and ?3 act as switches, so a zero limit drops its condition; age removes runs started
  // before ?2, and count removes runs outside the keep_runs highest ids. A run without an end that
  // has the highest id of its block is never removed. Example at now = 100 days, keep 10 days and
  // 1 run: open run 1 (block 2, day 50), ended run 2 (block 3, day 45), open run 3 (block 2, day
  // 60), run 4 (block 1, day 100); runs 1 and 2 go, and run 3 stays as block 2's newest open run.
  Statement old(db_,
                "DELETE FROM runs WHERE ((?1 > 0 AND start_time < ?2) OR (?3 > 0 AND id NOT IN "
                "(SELECT id FROM runs ORDER BY id DESC LIMIT ?3))) AND NOT (end_time_ms IS NULL "
                "AND id = (SELECT MAX(id) FROM runs AS newer WHERE newer.block = runs.block))");
  bool good = old.Valid();
  if (good) {
    old.Bind(1, keep_days);
    // Widening before the multiplication keeps a large keep_days from overflowing int.
    old.Bind(2, now_s - static_cast<std::int64_t>(keep_days) * 86400);
    old.Bind(3, keep_runs);
    good = old.Done();
  }
  // sqlite3_changes counts only rows the DELETE removed directly from runs, not the samples and
  // events removed by the cascade.
  const int removed = good ? sqlite3_changes(db_) : 0;
  if (!good || !Exec("COMMIT")) {
    Fail("retention");
    Exec("ROLLBACK");
    return -1;
  }
  return removed;
}

}  // namespace calvex::history
