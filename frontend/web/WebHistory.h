#pragma once
// The web view's reading of the run history: a read-only connection of its
// own to the data folder's database, opened when a request first needs it,
// on the server's threads only and one at a time. The front end's writer
// goes on beside it (WAL). A database that is missing or cannot be read
// gives empty answers with the reason, and is tried again at the next
// request, never in a loop.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frontend/history/HistoryDatabase.h"

namespace calvex::web {

enum class WebHistoryState : std::uint8_t {
  kOff,          // the configuration keeps no history
  kUnavailable,  // the database cannot be opened or read
  kOpen,
};

// Runs at most listed at once, newest first.
inline constexpr int kMaxListedRuns = 500;

class WebHistory {
 public:
  // path: the database's host path; "" when the history is off.
  explicit WebHistory(std::string path);

  struct Runs {
    WebHistoryState state = WebHistoryState::kOff;
    std::string message;  // why there is nothing, for the page
    std::vector<history::RunRow> runs;
  };
  // The newest runs that pass the filter (at most kMaxListedRuns).
  Runs ListRuns(history::RunFilter filter);

  struct RunDetail {
    history::RunRow run;
    std::vector<history::RunEvent> events;
  };
  std::optional<RunDetail> Run(std::int64_t run_id);

  struct Samples {
    WebHistoryState state = WebHistoryState::kOff;
    std::string message;
    std::optional<history::RunRow> run;  // nothing: no such run
    std::vector<history::StatusSample> samples;
  };
  // The run's samples taken after after_ms (all without it).
  Samples RunSamples(std::int64_t run_id, std::optional<std::int64_t> after_ms);
  // The same for the newest run of the block (going or ended).
  Samples LatestSamples(int block, std::optional<std::int64_t> after_ms);

  const std::string& Path() const { return path_; }

 private:
  // With the mutex held: opens the database if it is not open yet. The
  // state, and in message why it is not open.
  WebHistoryState Ready(std::string& message);
  Samples SamplesOf(const std::optional<history::RunRow>& run,
                    std::optional<std::int64_t> after_ms, WebHistoryState state,
                    std::string message);

  const std::string path_;
  std::mutex mutex_;
  history::HistoryDatabase db_;
};

// The page's words for a history that is off or cannot be read.
std::string WebHistoryMessage(WebHistoryState state, const std::string& error);

}  // namespace calvex::web
