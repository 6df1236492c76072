#pragma once
// The status poll: one "STATUS?" exchange at a time, the blocks in turn
// (8, 7, ..., 1 and again), driven by the frame window's timer 1. Each tick
// sends one query or consumes one reply, so user commands interleave with
// the poll through the link lock. The decoded reply keeps the status text
// table current, and the poll follows what it sees: a run that started or
// ended, an engine fault early or late in a run, alarms, beeps. All of it
// runs on the GUI thread.

#include <cstdint>
#include <string>

#include "frontend/state/BayCheck.h"
#include "frontend/state/PollState.h"
#include "platform/ui/Types.h"

namespace calvex {

// The poll timer of the frame window is kPollTimer, kPollPeriodMs.
// A status reply is read with at most this many characters.
inline constexpr int kStatusReplyLength = 200;
// Alarm beeps closer together than this are one beep.
inline constexpr std::uint32_t kAlarmBeepGapMs = 1500;
// The repeat check runs on every 52nd poll tick.
inline constexpr int kRepeatCheckTicks = 52;
// The bay-change sequence asks the windows to rebuild their block lists on
// this tick and ends on the next.
inline constexpr int kBayChangeRebuildTick = 8;

// Debounce intervals of user commands that act on blocks.
inline constexpr std::uint32_t kCommandDebounceMs = 3000;
inline constexpr std::uint32_t kFileCommandDebounceMs = 6000;  // moving and deleting programs

// Block events (message 1537, block number, event code) the poll posts.
inline constexpr std::int64_t kEventRunStarted = 0;   // to the cycler log
inline constexpr std::int64_t kEventRunEnded = -1;    // time stamp line in the error log
inline constexpr std::int64_t kEventAborted = -3;     // "Program Aborted" in the error log
inline constexpr std::int64_t kEventBayChanged = -8;  // to the cycler log
inline constexpr std::int64_t kAlertBayChanged = 30;  // to the alert log

// Commands posted by the poll timer.
inline constexpr std::int32_t kAlertTimeoutCommand = 1876;       // to the alert window
inline constexpr std::int32_t kReconfigureCommand = 1714;        // to the main status window
inline constexpr std::int32_t kBlockListsRebuiltCommand = 2114;  // to the main status window
inline constexpr std::int32_t kLogWindowsCreatedCommand = 1042;  // to the frame window

// The per-block Stop of the main status window (Command > Stop > Block n)
// is command kStopBlockCommandBase + n. Posted with lparam
// kStopConfirmedByPoll it is carried out without asking.
inline constexpr std::int32_t kStopBlockCommandBase = 1300;
inline constexpr std::int64_t kStopConfirmedByPoll = 2;

// One tick of the poll timer: kills timer 1, reconfigures after a link
// time-out (and then returns with the timer left dead), steps the
// bay-change sequence, creates the log windows once, polls (twice when a
// query can follow the reply just consumed), runs the repeat check on every
// 52nd tick and sets timer 1 again.
void PollTimerTick(platform::ui::WindowHandle frame);

// Sends the next status query or decodes the awaited reply.
void PollStep();

// The two-phase exchange with block index 0 to 7 (block 1 to 8): sends the
// query when no reply is awaited, else reads and decodes the reply. 0, or
// the result of the failed read.
int PollOneBlock(int index);

// The status query last sent, for the service windows.
const std::string& LastStatusQuery();

// Whether a user command that acts on blocks may go ahead: always while a
// service AutoRun sequence runs; with an interval, only when at least that
// long has passed since the last accepted command (else a beep and false);
// with 0, marks now as the last accepted command.
bool CommandDebounce(std::uint32_t interval_ms);
// The service AutoRun sequence is running; a link time-out ends it.
void SetAutoRunActive(bool active);
bool AutoRunActive();

// The frame window's block event with a block number as event code: a bay
// was lost or found. Logs it to the alert and cycler logs and starts the
// bay-change sequence. False when it was ignored (no block number, or no
// block present).
bool HandleBayChange(std::int64_t block);

// The windows that the poll reaches above itself (the log windows, the
// graph window) are its services, PollServices.h.

// ---- What a test puts in place of the reading ----

// Reads the status reply: the read of the link's counted read, without its
// accounting (PausedRead by default). The poll judges the reply and then
// counts the read as the link counts its counted reads: a reply it cannot
// use (a stored field over 20 characters, a register that is no number) is
// a failed read, written to the debug file and never shown in a box.
using StatusReader = int (*)(std::string& reply, int max_length);
void SetStatusReader(StatusReader reader);

// Puts the poll's own module state back (the last query, the debounce, the
// beep memory, the AutoRun switch and the status reader); for start-up and
// tests.
void ResetStatusPoll();

}  // namespace calvex
