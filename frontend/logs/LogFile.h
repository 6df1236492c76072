#pragma once
// The log files: the error log in "ErrorLog.txt" and the cycler log in
// "CycLog.txt" in the data folder ("AlertLog.txt" is the alert log's name,
// though the alert log is never stored). Each file is one checked record of
// 3068 bytes (little-endian):
//
//    0     1  check byte            1     3  zero
//    4     4  number of lines n (0 to 60)
//    8    60  line codes: byte i is the code of line i (0 is the top line)
//   68  3000  60 slots of 50 bytes: slot i holds line i, zero-terminated,
//             the rest of the slot zero
//
// A file is written beside the old one and then put in its place, so that
// a crash while writing leaves the old file or the new one, never neither.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/logs/EventLog.h"

namespace calvex {

inline constexpr std::size_t kLogFileSize = 3068;
inline constexpr std::size_t kLogFileCountAt = 4;
inline constexpr std::size_t kLogFileCodesAt = 8;
inline constexpr std::size_t kLogFileTextsAt = 68;
inline constexpr std::size_t kLogFileSlotSize = 50;
using LogRecord = std::array<std::uint8_t, kLogFileSize>;

// Results of storing a log.
inline constexpr int kLogStored = 0;
inline constexpr int kLogTooManyLines = 1;  // "Save Log Err1"
inline constexpr int kLogLineTooLong = 2;   // "Save Log Err2"
inline constexpr int kLogInvalidType = 3;   // "Invalid Log Type"
inline constexpr int kLogFileFailed = 9999;

// "ErrorLog.txt", "AlertLog.txt", "CycLog.txt".
const char* LogFileName(LogKind kind);
// The file's drive path in the data folder (the one chosen at start-up
// when empty); "" when there is no folder.
std::string LogFilePath(LogKind kind, std::string_view data_folder = {});

// The sealed record of lines (top first). kLogTooManyLines for more than 60
// lines and kLogLineTooLong for a line of 50 characters or more, and the
// record is then not made.
int EncodeLogRecord(const std::vector<LogLine>& lines, LogRecord& record);
// The lines of a record of exactly 3068 bytes, top first. False, with lines
// untouched, when the size, the check byte or the line count is wrong or a
// slot has no terminator.
bool DecodeLogRecord(std::span<const std::uint8_t> bytes, std::vector<LogLine>& lines);

// Stores the log of a kind (given as its number, as the windows name their
// lists): an empty log deletes the file; otherwise the record is written.
// Shows "Save Log Err1", "Save Log Err2" or "Invalid Log Type" for those
// conditions and writes nothing; a file that cannot be written is not
// reported (kLogFileFailed). The log's changed mark is cleared once stored.
//
// A log that has not been loaded from its file in this run is never stored
// over a file that holds a sound log, nor over one that could not be read:
// that file is the history of earlier runs, which the log does not hold.
// The store is then refused (kLogFileFailed) and the log stays changed.
// Without a file (a new installation) the store makes it.
int StoreLog(int kind, std::string_view data_folder = {});

// Reads the log of a kind from its file, the top line first. The first load
// of a run puts the file's lines under any the log was given before it; a
// later one replaces the log by the file. A missing, short or damaged file
// leaves the log as it was (kLogFileFailed), and may then be stored over.
int LoadLog(LogKind kind, std::string_view data_folder = {});

// Each only when SaveLogs is on. A block event's lines reach the file as
// they are made: the error or the cycler log is stored if it changed (the
// alert log has no file). The whole record is rewritten beside the file
// and renamed over it, some 3 KB and a sync each time, which suits events:
// a few at a time, far apart.
void StoreLogOfEvent(LogKind kind);
// What the main status window calls: stores the error and the cycler log if
// they changed (every 61st tick of its timer; normally the events have
// stored them already); stores both (at exit). Loading them when it opens
// is LoadLogsAtOpen (LogWindows.h), which also shows them.
void StoreChangedLogs();
void StoreLogsAtExit();

}  // namespace calvex
