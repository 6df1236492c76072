#include "frontend/history/RunHistory.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/history/HistoryDatabase.h"
#include "frontend/history/HistoryWriter.h"
#include "frontend/link/ProgramDownload.h"
#include "frontend/logs/LogWindows.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/DebugFile.h"
#include "platform/paths/DrivePaths.h"

namespace calvex {

namespace {

using history::RunSource;

struct BlockRecord {
  bool open = false;
  std::int64_t latest = 0;  // the block's last run: events after its end still belong to it
};

struct HistoryState {
  std::unique_ptr<history::HistoryWriter> writer;
  std::int64_t last_id = 0;
  BlockRecord blocks[kBlockTableSize];
  // Runs the database holds without an end, as the history was opened.
  std::vector<history::RunRow> unfinished;
};

HistoryState& State() {
  static HistoryState state;
  return state;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The problem goes where someone will see it without anyone having to
// answer a box: standard error (the headless program's messages), the
// debug file, and one line in the error log.
void ReportProblem(const std::string& short_text, const std::string& detail) {
  std::fprintf(stderr, "calvex: %s: %s\n", short_text.c_str(), detail.c_str());
  WriteDebugEntry(short_text + ": " + detail);
  TheLog(LogKind::kError).Add(short_text, 0);
  RefreshLogWindow(LogKind::kError);
}

void Add(history::HistoryRecord record) {
  if (State().writer) {
    State().writer->Add(std::move(record));
  }
}

std::optional<double> Number(const char* field, std::size_t size) {
  return StatusSlotNumber(FieldView(field, size));
}
template <std::size_t N>
std::optional<double> Number(const char (&field)[N]) {
  return Number(field, N);
}

int Whole(std::string_view text) {
  const std::optional<double> value = StatusSlotNumber(text);
  return value ? static_cast<int>(*value) : 0;
}

// The text the run started with: what was downloaded to the block, or,
// for a run found going, its file as it is now.
std::string ProgramText(const BlockInfo& info, int block, RunSource source) {
  if (info.IsIncubate != 0 || FieldView(info.ProgramName).empty()) {
    return {};
  }
  if (source != RunSource::kFoundRunning) {
    return DownloadedProgramText(block);
  }
  const std::string path = platform::paths::HostPath(std::string(FieldView(info.FolderPath)) +
                                                     "\\" + std::string(FieldView(info.ProgramName)));
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

history::RunStart StartOf(int block, RunSource source, std::int64_t id) {
  const BlockInfo& info = Block(block);
  history::RunStart start;
  start.run_id = id;
  start.block = block;
  start.label = std::string(FieldView(info.Label));
  start.unit = info.Unit;
  start.incubate = info.IsIncubate != 0;
  start.incubate_temp = static_cast<double>(info.IncubateTemp);
  start.program = start.incubate ? std::string() : std::string(FieldView(info.ProgramName));
  start.folder = std::string(FieldView(info.FolderPath));
  start.program_text = ProgramText(info, block, source);
  start.user = std::string(FieldView(info.UserName));
  start.control_mode = info.ControlMode;
  // A run picked up after a restart has no start time of its own.
  start.start_time = info.StartTime != 0 ? static_cast<std::int64_t>(info.StartTime)
                                         : static_cast<std::int64_t>(std::time(nullptr));
  start.run_number = info.RunNumber;
  start.source = source;
  return start;
}

// A run the database holds unfinished for the block ended while nobody
// watched: it gets an end without a state, so that the list does not show
// it going on for ever.
void CloseUnfinished(int block) {
  auto& unfinished = State().unfinished;
  for (auto it = unfinished.begin(); it != unfinished.end();) {
    if (it->start.block == block) {
      Add(history::RunEnd{it->start.run_id, -1, "", NowMs()});
      it = unfinished.erase(it);
    } else {
      ++it;
    }
  }
}

void OpenRecord(history::RunStart start) {
  HistoryState& state = State();
  BlockRecord& record = state.blocks[start.block];
  if (record.open) {
    // A new start on a block whose last run the poll never saw end.
    Add(history::RunEnd{record.latest, Block(start.block).EndState, "", NowMs()});
  }
  CloseUnfinished(start.block);
  record.open = true;
  record.latest = ++state.last_id;
  start.run_id = record.latest;
  Add(std::move(start));
}

void OpenRecord(int block, RunSource source) {
  OpenRecord(StartOf(block, source, 0));
}

// The poll found a run going that no record follows: the same run as an
// unfinished record continues it; any other is a new record.
void FollowRun(int block) {
  HistoryState& state = State();
  const BlockInfo& info = Block(block);
  for (auto it = state.unfinished.begin(); it != state.unfinished.end(); ++it) {
    // The block file, all a restart has, names the program and the user.
    const bool incubate = info.IsIncubate != 0;
    if (it->start.block == block && it->start.incubate == incubate &&
        (incubate || it->start.program == FieldView(info.ProgramName)) &&
        it->start.user == FieldView(info.UserName)) {
      BlockRecord& record = state.blocks[block];
      record.open = true;
      record.latest = it->start.run_id;
      state.unfinished.erase(it);
      Add(history::RunEvent{record.latest, NowMs(), block, "history", 0,
                            "record continued: the run was found going after a restart"});
      CloseUnfinished(block);
      return;
    }
  }
  OpenRecord(block, RunSource::kFoundRunning);
}

void ReportWriteFailure() {
  if (!State().writer) {
    return;
  }
  const std::string failure = State().writer->TakeFailure();
  if (!failure.empty()) {
    ReportProblem("Run history write failed", failure);
  }
}

}  // namespace

std::string RunHistoryPath() {
  return platform::paths::HostPath(DataFolder() + "\\" + kHistoryFileName);
}

HistoryOpenResult OpenRunHistory() {
  CloseRunHistory();
  const Settings& settings = TheSettings();
  if (settings.RunHistory == 0) {
    return HistoryOpenResult::kConfiguredOff;
  }
  auto database = std::make_unique<history::HistoryDatabase>();
  const std::string path = RunHistoryPath();
  if (!database->Open(path, history::OpenMode::kWrite)) {
    ReportProblem("Run history off", database->Error());
    return HistoryOpenResult::kFailed;
  }
  if (settings.HistoryKeepDays > 0 || settings.HistoryKeepRuns > 0) {
    if (database->Prune(settings.HistoryKeepDays, settings.HistoryKeepRuns, std::time(nullptr)) <
        0) {
      ReportProblem("Run history retention failed", database->Error());
    }
  }
  HistoryState& state = State();
  state.last_id = database->LastRunId();
  state.unfinished = database->UnfinishedRuns();
  for (BlockRecord& record : state.blocks) {
    record = BlockRecord{};
  }
  state.writer = std::make_unique<history::HistoryWriter>(std::move(database));
  return HistoryOpenResult::kOpened;
}

void CloseRunHistory() {
  HistoryState& state = State();
  if (state.writer) {
    state.writer->Flush();
    ReportWriteFailure();
  }
  state.writer.reset();
}

bool RunHistoryOpen() {
  return State().writer != nullptr;
}

void FlushRunHistory() {
  if (State().writer) {
    State().writer->Flush();
  }
}

std::uint64_t RunHistoryDropped() {
  return State().writer ? State().writer->Dropped() : 0;
}

void RecordRunStart(int block, RunSource source) {
  if (!RunHistoryOpen() || !IsBlockNumber(block)) {
    return;
  }
  OpenRecord(block, source);
}

void RecordEngineRunStart(int block, RunSource source, std::string_view program,
                          std::string_view listing) {
  if (!RunHistoryOpen() || !IsBlockNumber(block)) {
    return;
  }
  history::RunStart start = StartOf(block, source, 0);
  start.program = std::string(program);
  // No folder of the library holds it, and such a run takes no run number
  // (the block's is its previous run's); the engine lists its steps
  // separated by ';', a step a line as in a program file.
  start.folder.clear();
  start.run_number = 0;
  start.program_text.clear();
  for (const char c : listing) {
    if (c == ';') {
      start.program_text += "\r\n";
    } else {
      start.program_text += c;
    }
  }
  if (!start.program_text.empty()) {
    start.program_text += "\r\n";
  }
  OpenRecord(std::move(start));
}

void RecordStatusRead(int block) {
  if (!RunHistoryOpen() || !IsBlockNumber(block)) {
    return;
  }
  ReportWriteFailure();
  HistoryState& state = State();
  BlockRecord& record = state.blocks[block];
  const BlockInfo& info = Block(block);
  if (!record.open) {
    if (info.RunPhase == kRunNotWatched) {
      CloseUnfinished(block);
      return;
    }
    FollowRun(block);
  }
  const StatusText& text = StatusTexts(block);
  history::StatusSample sample;
  sample.run_id = record.latest;
  sample.time_ms = NowMs();
  sample.block = block;
  sample.elapsed_s = Number(text.ElapsedText);
  sample.block_temp = Number(text.BlockTempText);
  sample.sample_temp = Number(text.SampleTempText);
  sample.probe_temp = Number(text.ProbeTempText);
  sample.lid_temp = Number(text.LidTempText);
  sample.step = std::string(FieldView(text.StepText));
  sample.step_number = Whole(FieldView(text.StepNumberText));
  sample.cycle = Whole(FieldView(text.CycleText));
  sample.time_left_s = Number(text.TimeLeftText);
  sample.status_register = StatusRegister(block);
  Add(std::move(sample));
  if (info.RunPhase == kRunNotWatched) {
    Add(history::RunEnd{record.latest, info.EndState,
                        std::string(FieldView(text.ConditionCodesText)), NowMs()});
    record.open = false;
  }
}

void RecordLogEvent(LogKind kind, int block, std::int64_t code, std::string_view text) {
  if (!RunHistoryOpen() || !IsBlockNumber(block)) {
    return;
  }
  const std::int64_t run = State().blocks[block].latest;
  if (run == 0) {
    return;
  }
  const char* log = kind == LogKind::kError ? "error" : kind == LogKind::kAlert ? "alert" : "cycler";
  Add(history::RunEvent{run, NowMs(), block, log, code, std::string(text)});
}

void ResetRunHistory() {
  State().writer.reset();
  State().last_id = 0;
  State().unfinished.clear();
  for (BlockRecord& record : State().blocks) {
    record = BlockRecord{};
  }
}

}  // namespace calvex
