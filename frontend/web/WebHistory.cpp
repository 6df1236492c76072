/*
 * Gives the web server's request threads a view of the run history through one read-only
 * HistoryDatabase connection guarded by a mutex. Each public method takes the lock, then calls
 * Ready, which opens the database on first need, and only then queries it. A missing path yields
 * the off state, and a failed open yields unavailable with the database's error text. Since db_
 * stays closed after a failure, the next request simply tries to open it again. Sample answers for
 * a single run and for a block's latest run are both assembled in SamplesOf, which relies on the
 * lock already being held.
 */
#include "frontend/web/WebHistory.h"

#include <utility>

namespace calvex::web {

WebHistory::WebHistory(std::string path) : path_(std::move(path)) {}

// Gives the page's text for off and unavailable; the open state returns an empty message.
std::string WebHistoryMessage(WebHistoryState state, const std::string& error) {
  switch (state) {
    case WebHistoryState::kOff:
      return "The run history is off (RunHistory 0 in calvex.ini).";
    case WebHistoryState::kUnavailable:
      return "The run history cannot be read: " + error;
    case WebHistoryState::kOpen:
      break;
  }
  return "";
}

// Once db_ is open it is reused without reopening. A failed open leaves it closed, so each later
// call retries the open once.
WebHistoryState WebHistory::Ready(std::string& message) {
  if (path_.empty()) {
    message = WebHistoryMessage(WebHistoryState::kOff, "");
    return WebHistoryState::kOff;
  }
  // Read-only: SQLite neither creates a missing file nor writes this one.
  if (!db_.IsOpen() && !db_.Open(path_, history::OpenMode::kReadOnly)) {
    message = WebHistoryMessage(WebHistoryState::kUnavailable, db_.Error());
    return WebHistoryState::kUnavailable;
  }
  return WebHistoryState::kOpen;
}

WebHistory::Runs WebHistory::ListRuns(history::RunFilter filter) {
  Runs answer;
  const std::lock_guard lock(mutex_);
  answer.state = Ready(answer.message);
  if (answer.state == WebHistoryState::kOpen) {
    // The caller's ordering and limit are always overridden: newest first, capped at
    // kMaxListedRuns.
    filter.newest_first = true;
    filter.limit = kMaxListedRuns;
    answer.runs = db_.ListRuns(filter);
  }
  return answer;
}

std::optional<WebHistory::RunDetail> WebHistory::Run(std::int64_t run_id) {
  const std::lock_guard lock(mutex_);
  std::string message;
  // A history that is off or unreadable gives nullopt here, exactly like a run id that does not
  // exist, so callers cannot tell the two apart.
  if (Ready(message) != WebHistoryState::kOpen) {
    return std::nullopt;
  }
  std::optional<history::RunRow> run = db_.Run(run_id);
  if (!run) {
    return std::nullopt;
  }
  return RunDetail{std::move(*run), db_.Events(run_id)};
}

// Called only with mutex_ held. With no run it returns the given state and message with empty
// samples, and it reads samples by the run's own id.
WebHistory::Samples WebHistory::SamplesOf(const std::optional<history::RunRow>& run,
                                          std::optional<std::int64_t> after_ms,
                                          WebHistoryState state, std::string message) {
  Samples answer;
  answer.state = state;
  answer.message = std::move(message);
  answer.run = run;
  if (run) {
    answer.samples = db_.Samples(run->start.run_id, after_ms);
  }
  return answer;
}

WebHistory::Samples WebHistory::RunSamples(std::int64_t run_id,
                                           std::optional<std::int64_t> after_ms) {
  const std::lock_guard lock(mutex_);
  std::string message;
  const WebHistoryState state = Ready(message);
  if (state != WebHistoryState::kOpen) {
    return SamplesOf(std::nullopt, after_ms, state, std::move(message));
  }
  // An unknown id reaches SamplesOf as nullopt, so the answer is open with no run and no samples.
  return SamplesOf(db_.Run(run_id), after_ms, state, std::move(message));
}

WebHistory::Samples WebHistory::LatestSamples(int block, std::optional<std::int64_t> after_ms) {
  const std::lock_guard lock(mutex_);
  std::string message;
  const WebHistoryState state = Ready(message);
  if (state != WebHistoryState::kOpen) {
    return SamplesOf(std::nullopt, after_ms, state, std::move(message));
  }
  history::RunFilter filter;
  filter.block = block;
  filter.newest_first = true;
  // Picks the single newest run of the block, whether still going or ended. A block with no runs
  // gives no run.
  filter.limit = 1;
  std::vector<history::RunRow> runs = db_.ListRuns(filter);
  return SamplesOf(runs.empty() ? std::nullopt : std::optional(std::move(runs.front())), after_ms,
                   state, std::move(message));
}

}  // namespace calvex::web
