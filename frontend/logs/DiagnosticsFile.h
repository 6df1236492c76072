#pragma once
// The diagnostics files "\Diag%02d.dat" (01 to 08) in the data folder: the
// diagnostic counters of one block and the three global totals, kept from
// one run of the program to the next when SaveDiagnostics is on. Each is one
// 64-byte checked record.
//
// Record layout (little-endian):
//   0   1  check byte          1   3  zero
//   4   4  RepeatCount         8   4  total link time-outs ("Tot TOout", global)
//  12   4  Timeouts1          16   4  Timeouts2
//  20   4  Timeouts3          24   4  StatusErrors
//  28   4  GetLinkErrors      32   4  FreeLinkErrors
//  36   1  DebugLogFlag       37   3  zero
//  40   4  ErrorCount         44   4  AbortCount
//  48   4  restart count ("Restarts", global)
//  52   4  low point ("Low Point Last", global)
//  56   4  LinkRestarts       60   4  zero
//
// The data folder is a drive path such as "C:\DATFILES"; without one the
// folder chosen at start-up (DataFolder()) is used.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace calvex {

inline constexpr std::size_t kDiagnosticsFileSize = 64;
using DiagnosticsRecord = std::array<std::uint8_t, kDiagnosticsFileSize>;

// Offsets of the record's parts.
inline constexpr std::size_t kDiagRepeatCountAt = 4;
inline constexpr std::size_t kDiagTimeoutTotalAt = 8;
inline constexpr std::size_t kDiagTimeouts1At = 12;
inline constexpr std::size_t kDiagTimeouts2At = 16;
inline constexpr std::size_t kDiagTimeouts3At = 20;
inline constexpr std::size_t kDiagStatusErrorsAt = 24;
inline constexpr std::size_t kDiagGetLinkErrorsAt = 28;
inline constexpr std::size_t kDiagFreeLinkErrorsAt = 32;
inline constexpr std::size_t kDiagDebugLogFlagAt = 36;
inline constexpr std::size_t kDiagErrorCountAt = 40;
inline constexpr std::size_t kDiagAbortCountAt = 44;
inline constexpr std::size_t kDiagRestartCountAt = 48;
inline constexpr std::size_t kDiagLowPointAt = 52;
inline constexpr std::size_t kDiagLinkRestartsAt = 56;

// What one diagnostics file holds.
struct DiagnosticsContent {
  std::uint32_t RepeatCount = 0;
  std::uint32_t TimeoutTotal = 0;
  std::uint32_t Timeouts1 = 0;
  std::uint32_t Timeouts2 = 0;
  std::uint32_t Timeouts3 = 0;
  std::uint32_t StatusErrors = 0;
  std::uint32_t GetLinkErrors = 0;
  std::uint32_t FreeLinkErrors = 0;
  std::uint8_t DebugLogFlag = 0;
  std::uint32_t ErrorCount = 0;
  std::uint32_t AbortCount = 0;
  std::uint32_t RestartCount = 0;
  std::uint32_t LowPoint = 0;
  std::uint32_t LinkRestarts = 0;
};

// "\Diag03.dat" for block 3; "" for a number outside 1 to 8.
std::string DiagnosticsFileName(int block);
// The file's drive path in the data folder; "" when the number is outside
// 1 to 8 or the folder is empty.
std::string DiagnosticsFilePath(std::string_view data_folder, int block);

// The record of block n's counters and the global totals as they are in
// memory, sealed. A number outside 1 to 8 gives the record of a block
// that holds nothing.
DiagnosticsRecord EncodeDiagnosticsRecord(int block);

// Reads a record of exactly kDiagnosticsFileSize bytes. False, leaving
// content as it was, when the size or the check byte is wrong or a byte
// that is always zero is not.
bool DecodeDiagnosticsRecord(std::span<const std::uint8_t> bytes, DiagnosticsContent& content);

// Puts what a diagnostics file holds into block n's counters (1 to 8) and
// the global totals; nothing for any other n.
void ApplyDiagnostics(int block, const DiagnosticsContent& content);

// Brings block n's counters up to date and writes its file. While polling
// runs, the link counters are fetched from the communications window
// first. While polling is stopped for a reconfiguration the link cannot be
// asked: the file's content is loaded instead (when it is sound) and only
// the restart count, the low point and the block's LinkRestarts keep their
// values from memory. 0, or 9999 for a bad number, an empty folder or a
// failed write.
int SaveDiagnostics(int block, std::string_view data_folder);

// Reads block n's file and, when it is sound, restores the block's
// counters and the global totals from it and, unless polling is stopped
// for a reconfiguration, sends the block's link counters back to the
// communications window. 0, or 9999 (nothing restored) for a bad number,
// an empty folder, a missing, short or damaged file.
int LoadDiagnostics(int block, std::string_view data_folder);

// Saves every present block, or every block 1 to 8 while a link time-out
// is pending (the failed blocks are no longer present then). 0, or 9999
// when any save failed; the others are still made.
int SaveAllDiagnostics(std::string_view data_folder);
// Loads every present block. 0, or 9999 when any load failed.
int LoadAllDiagnostics(std::string_view data_folder);

// The same in the data folder chosen at start-up.
int SaveDiagnostics(int block);
int LoadDiagnostics(int block);
int SaveAllDiagnostics();
int LoadAllDiagnostics();

}  // namespace calvex
