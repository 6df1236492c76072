#pragma once
// What a block event (block number, event code) writes into each log.
// Positive codes and 0 are the engine's condition codes; 0 and the
// negative codes are the front end's own events:
//
//   event  error log                         cycler log
//    0     the code's entry (run completed)  program run started
//   -1     a time stamp line                 instant incubate started
//   -2     "Failed to Execute", code 91      -
//   -3     "Program Aborted", code 90        canceled
//   -4     time stamp, "Power Failure        resumed
//          Occurred", code 92
//   -5     -                                 paused
//   -6     -                                 aborted
//   -7     -                                 start refused ("Power Lid Error")
//   -8     -                                 bay lost or found ("Engine Com Error")
//
// The alert log writes every event as a condition code entry. Each line
// starts with the block's run number (%03d; 000 for a block that never
// ran); labels are padded with blanks to 6 characters (7 in the cycler
// log's run lines); texts come from the message table. Events a log has no
// line for are not logged there.

#include <cstdint>
#include <string_view>
#include <vector>

#include "frontend/logs/EventLog.h"

namespace calvex {

// Front-end codes whose descriptions the error log's own entries open.
inline constexpr std::uint8_t kCodeProgramAborted = 90;
inline constexpr std::uint8_t kCodeFailedToExecute = 91;
inline constexpr std::uint8_t kCodePowerFailure = 92;

// Front-end events of the logs.
inline constexpr std::int64_t kLogEventStarted = 0;
inline constexpr std::int64_t kLogEventStamp = -1;  // error log; incubate in the cycler log
inline constexpr std::int64_t kLogEventFailedToExecute = -2;
inline constexpr std::int64_t kLogEventAborted = -3;       // error log; canceled in the cycler log
inline constexpr std::int64_t kLogEventPowerFailure = -4;  // error log; resumed in the cycler log
inline constexpr std::int64_t kLogEventPaused = -5;
inline constexpr std::int64_t kLogEventCyclerAborted = -6;
inline constexpr std::int64_t kLogEventPowerLidError = -7;
inline constexpr std::int64_t kLogEventEngineComError = -8;

// The lines an event adds to a log, in the order they are added (the last
// one ends on top), not yet cut to the line width. stamp is the time stamp
// text for the lines that carry one.
std::vector<LogLine> ErrorLogEventLines(int block, std::int64_t code, std::string_view stamp);
std::vector<LogLine> AlertLogEventLines(int block, std::int64_t code);
std::vector<LogLine> CyclerLogEventLines(int block, std::int64_t code, std::string_view stamp);

// Adds the event's lines to the log of that kind, stamped with the local
// time now. In the error log, an entry that follows a time stamp gives
// its code to the stamp, so that both lines open the same description.
// Returns the number of lines added.
int LogBlockEvent(LogKind kind, int block, std::int64_t code);

}  // namespace calvex
