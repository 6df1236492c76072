#pragma once
// The run history as the front end keeps it: every run or incubation on a
// block, the statuses the poll read while it ran, the events the logs
// recorded for it and its end, in an SQLite database in the data folder
// ("history.db"). The calls below are made on the GUI thread and only
// queue records for the writer thread, so they never hold up the poll.
// While the history is not open (configured off, or a database that
// cannot be used) every call does nothing.
//
// A run that the start-up finds still going on its engine (after a kill, a
// power cut or a restart of the link) continues its own unfinished record
// when the block file names the same program and user, and the samples
// show the gap.

#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/history/HistoryRecords.h"
#include "frontend/logs/EventLog.h"

namespace calvex {

inline constexpr char kHistoryFileName[] = "history.db";

enum class HistoryOpenResult : std::uint8_t { kOpened, kConfiguredOff, kFailed };

// Opens the history of the data folder (RunHistory 1 in the configuration,
// the default), removes the runs beyond the configured retention
// (HistoryKeepDays, HistoryKeepRuns; 0 keeps all) and starts the writer. A
// database that cannot be used is reported (standard error, the debug file
// and one line in the error log) and the front end runs on without it.
HistoryOpenResult OpenRunHistory();
// Writes what is queued and closes the database.
void CloseRunHistory();
bool RunHistoryOpen();
// Waits until everything queued has been written.
void FlushRunHistory();
// The host path of the database of the data folder.
std::string RunHistoryPath();

// A run or an incubation was started on the block from source; the block
// table holds its program, user, start time and run number.
void RecordRunStart(int block, history::RunSource source);
// The same for a run of a program the engine holds, which the block table
// does not name: the record takes the program's name and the engine's
// listing of it as its text.
void RecordEngineRunStart(int block, history::RunSource source, std::string_view program,
                          std::string_view listing);
// The poll read a status of the block (the status text table holds it).
// Follows a run it finds going without a record, and ends the record when
// the poll has seen the run end.
void RecordStatusRead(int block);
// A log recorded an event of the block as text.
void RecordLogEvent(LogKind kind, int block, std::int64_t code, std::string_view text);

// Records dropped because the writer's queue was full.
std::uint64_t RunHistoryDropped();

// Closes the history and forgets the runs it follows (tests, start-up).
void ResetRunHistory();

}  // namespace calvex
