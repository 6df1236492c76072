#pragma once
// What the run history keeps: one row per run, the statuses the poll read
// while it ran, the events the logs recorded for it, and its end. Plain
// values, so that the GUI thread can hand them to the writer thread.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace calvex::history {

// Where a run was started from.
enum class RunSource : std::uint8_t {
  kRunDialog,
  kInstant,
  kAutoRun,
  kRemote,
  kRepeat,
  kFrameRun,
  kFoundRunning,  // a run the poll found going without a record (start-up, restart)
};
const char* RunSourceName(RunSource source);

struct RunStart {
  std::int64_t run_id = 0;
  int block = 0;
  std::string label;
  int unit = 0;
  bool incubate = false;
  double incubate_temp = 0.0;
  std::string program;  // the file name, "" for an incubation
  std::string folder;
  std::string program_text;  // as downloaded
  std::string user;
  int control_mode = 0;
  std::int64_t start_time = 0;  // seconds since the epoch, as the block file keeps it
  int run_number = 0;
  RunSource source = RunSource::kRunDialog;
};

struct StatusSample {
  std::int64_t run_id = 0;
  std::int64_t time_ms = 0;  // wall clock, milliseconds since the epoch
  int block = 0;
  // The engine's own clock of the run, so that simulated or real time lines
  // up with the program alike.
  std::optional<double> elapsed_s;
  std::optional<double> block_temp;
  std::optional<double> sample_temp;
  std::optional<double> probe_temp;
  std::optional<double> lid_temp;
  std::string step;
  int step_number = 0;
  int cycle = 0;
  std::optional<double> time_left_s;
  std::uint32_t status_register = 0;
};

struct RunEvent {
  std::int64_t run_id = 0;
  std::int64_t time_ms = 0;
  int block = 0;
  std::string log;  // "error", "alert", "cycler" or "history"
  std::int64_t code = 0;
  std::string text;
};

struct RunEnd {
  std::int64_t run_id = 0;
  int end_state = 0;
  std::string codes;
  std::int64_t end_time_ms = 0;
};

using HistoryRecord = std::variant<RunStart, StatusSample, RunEvent, RunEnd>;

}  // namespace calvex::history
