/*
 * Keeps one block's diagnostic counters and the three global totals in a 64-byte sealed record on
 * disk, and reads them back. Saving first brings the block's counters up to date, then encodes and
 * writes them. While polling runs, the link counters are fetched first. While polling is stopped
 * for a reconfiguration, the file's own content is taken over instead. Loading decodes the file
 * and applies it to the block table and totals, then sends the link counters back unless polling
 * is stopped. The "All" forms loop over blocks 1 to kMaxBlocks, and the overloads without a folder
 * use DataFolder().
 */
#include "frontend/logs/DiagnosticsFile.h"

#include <cstdio>

#include "frontend/link/LinkRequests.h"
#include "frontend/state/CheckedRecord.h"
#include "frontend/shell/Folders.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"

namespace calvex {

namespace {

// Bytes that every record holds as zero.
struct ZeroArea {
  std::size_t offset;
  std::size_t size;
};
// Byte ranges 1–3, 37–39 and 60–63: the gaps after the check byte, after the one-byte DebugLogFlag
// at 36, and after LinkRestarts at 56. A sound file must hold zero in each.
constexpr ZeroArea kZeroAreas[] = {{1, 3}, {37, 3}, {60, 4}};

// No bounds check; DecodeDiagnosticsRecord has already required 64 bytes, and the last area ends
// exactly there (60 + 4).
bool AreaIsZero(std::span<const std::uint8_t> bytes, const ZeroArea& area) {
  for (std::size_t i = 0; i < area.size; ++i) {
    if (bytes[area.offset + i] != 0) {
      return false;
    }
  }
  return true;
}

bool StoppedForReconfiguration() {
  return ThePollState().ReconfigRequest;
}

// A link time-out takes the failed blocks out of the table before their
// counters are saved; saving then covers every block.
bool LinkTimeoutPending() {
  // Either flag widens SaveAllDiagnostics from present blocks to every block 1 to 8.
  const PollState& poll = ThePollState();
  return poll.LinkTimeout != 0 || poll.ReconfigRequest;
}

// Reads and decodes the file; false when it is missing or unsound.
bool ReadDiagnosticsFile(const std::string& path, DiagnosticsContent& content) {
  DiagnosticsRecord record{};
  // Any result other than kRecordOk, or a record that fails decoding, gives false with content
  // untouched.
  return ReadCheckedRecord(path, record) == kRecordOk && DecodeDiagnosticsRecord(record, content);
}

// While the link is stopped for a reconfiguration, the counters the file
// holds are taken over, except for those that only memory knows to be
// newer: the restart count, the low point and the block's link restarts.
void TakeFileCountersKeepingRestarts(int block, const std::string& path) {
  // The three values are taken before ApplyDiagnostics overwrites them and put back afterwards.
  // When the file is unsound nothing is applied, so the write that follows saves memory as it
  // stands.
  DiagnosticTotals& totals = TheDiagnosticTotals();
  const std::uint32_t restarts = totals.RestartCount;
  const std::uint32_t low_point = totals.LowPoint;
  const std::uint32_t link_restarts = Block(block).LinkRestarts;
  DiagnosticsContent content;
  if (ReadDiagnosticsFile(path, content)) {
    ApplyDiagnostics(block, content);
  }
  totals.RestartCount = restarts;
  totals.LowPoint = low_point;
  Block(block).LinkRestarts = link_restarts;
}

}  // namespace

std::string DiagnosticsFileName(int block) {
  if (!IsBlockNumber(block)) {
    return {};
  }
  char name[16];
  // Block 8 gives "\Diag08.dat", 11 characters plus the terminator, within the 16-byte buffer. The
  // leading backslash is the separator that DiagnosticsFilePath relies on.
  std::snprintf(name, sizeof name, "\\Diag%02d.dat", block);
  return name;
}

std::string DiagnosticsFilePath(std::string_view data_folder, int block) {
  // One separator between folder and name, whether or not the folder ends
  // with one.
  while (!data_folder.empty() && (data_folder.back() == '\\' || data_folder.back() == '/')) {
    data_folder.remove_suffix(1);
  }
  // A folder made only of separators is empty after trimming and is refused like "".
  if (data_folder.empty() || !IsBlockNumber(block)) {
    return {};
  }
  // "C:\KQR\DATFILES\" with block 8 trims to "C:\KQR\DATFILES", then gains "\Diag08.dat".
  return std::string(data_folder) + DiagnosticsFileName(block);
}

DiagnosticsRecord EncodeDiagnosticsRecord(int block) {
  // Value-initialised, so the check byte and every zero area start at 0.
  DiagnosticsRecord record{};
  // Block(n) of a bad number is an empty record, so nothing of the table
  // goes into the file.
  const BlockInfo& info = Block(IsBlockNumber(block) ? block : -1);
  const DiagnosticTotals& totals = TheDiagnosticTotals();
  PutU32(record, kDiagRepeatCountAt, info.RepeatCount);
  PutU32(record, kDiagTimeoutTotalAt, totals.TimeoutTotal);
  PutU32(record, kDiagTimeouts1At, info.Timeouts1);
  PutU32(record, kDiagTimeouts2At, info.Timeouts2);
  PutU32(record, kDiagTimeouts3At, info.Timeouts3);
  PutU32(record, kDiagStatusErrorsAt, info.StatusErrors);
  PutU32(record, kDiagGetLinkErrorsAt, info.GetLinkErrors);
  PutU32(record, kDiagFreeLinkErrorsAt, info.FreeLinkErrors);
  // The flag is one byte; bytes 37–39 stay zero.
  record[kDiagDebugLogFlagAt] = info.DebugLogFlag;
  PutU32(record, kDiagErrorCountAt, info.ErrorCount);
  PutU32(record, kDiagAbortCountAt, info.AbortCount);
  PutU32(record, kDiagRestartCountAt, totals.RestartCount);
  PutU32(record, kDiagLowPointAt, totals.LowPoint);
  PutU32(record, kDiagLinkRestartsAt, info.LinkRestarts);
  // Sealing comes after every field, since a byte changed later would make VerifyRecord reject the
  // file.
  SealRecord(record);
  return record;
}

bool DecodeDiagnosticsRecord(std::span<const std::uint8_t> bytes, DiagnosticsContent& content) {
  // The size and check byte are tested before the zero areas, so AreaIsZero never reads past the
  // end.
  if (bytes.size() != kDiagnosticsFileSize || !VerifyRecord(bytes)) {
    return false;
  }
  for (const ZeroArea& area : kZeroAreas) {
    if (!AreaIsZero(bytes, area)) {
      return false;
    }
  }
  // Fields go into a local copy and content is assigned only on success, so a rejected record
  // leaves the caller's content as it was.
  DiagnosticsContent read;
  read.RepeatCount = GetU32(bytes, kDiagRepeatCountAt);
  read.TimeoutTotal = GetU32(bytes, kDiagTimeoutTotalAt);
  read.Timeouts1 = GetU32(bytes, kDiagTimeouts1At);
  read.Timeouts2 = GetU32(bytes, kDiagTimeouts2At);
  read.Timeouts3 = GetU32(bytes, kDiagTimeouts3At);
  read.StatusErrors = GetU32(bytes, kDiagStatusErrorsAt);
  read.GetLinkErrors = GetU32(bytes, kDiagGetLinkErrorsAt);
  read.FreeLinkErrors = GetU32(bytes, kDiagFreeLinkErrorsAt);
  read.DebugLogFlag = bytes[kDiagDebugLogFlagAt];
  read.ErrorCount = GetU32(bytes, kDiagErrorCountAt);
  read.AbortCount = GetU32(bytes, kDiagAbortCountAt);
  read.RestartCount = GetU32(bytes, kDiagRestartCountAt);
  read.LowPoint = GetU32(bytes, kDiagLowPointAt);
  read.LinkRestarts = GetU32(bytes, kDiagLinkRestartsAt);
  content = read;
  return true;
}

void ApplyDiagnostics(int block, const DiagnosticsContent& content) {
  if (!IsBlockNumber(block)) {
    return;
  }
  // The per-block fields go into the block table; TimeoutTotal, RestartCount and LowPoint go into
  // the shared totals. Fields not held in the file, such as FailStreak, are left untouched.
  BlockInfo& info = Block(block);
  info.RepeatCount = content.RepeatCount;
  info.Timeouts1 = content.Timeouts1;
  info.Timeouts2 = content.Timeouts2;
  info.Timeouts3 = content.Timeouts3;
  info.StatusErrors = content.StatusErrors;
  info.GetLinkErrors = content.GetLinkErrors;
  info.FreeLinkErrors = content.FreeLinkErrors;
  info.DebugLogFlag = content.DebugLogFlag;
  info.ErrorCount = content.ErrorCount;
  info.AbortCount = content.AbortCount;
  info.LinkRestarts = content.LinkRestarts;
  DiagnosticTotals& totals = TheDiagnosticTotals();
  totals.TimeoutTotal = content.TimeoutTotal;
  totals.RestartCount = content.RestartCount;
  totals.LowPoint = content.LowPoint;
}

int SaveDiagnostics(int block, std::string_view data_folder) {
  const std::string path = DiagnosticsFilePath(data_folder, block);
  // Checked before any counters are fetched or taken over, so a bad number or empty folder changes
  // nothing in memory.
  if (path.empty()) {
    return kRecordFailed;
  }
  if (StoppedForReconfiguration()) {
    TakeFileCountersKeepingRestarts(block, path);
  } else {
    // Without an answer the counters in memory are the best there are.
    FetchLinkCounters(block);
  }
  // Encoding follows either branch, so the file reflects whichever source updated memory.
  DiagnosticsRecord record = EncodeDiagnosticsRecord(block);
  // The write's result code is returned as it is.
  return WriteCheckedRecord(path, record);
}

int LoadDiagnostics(int block, std::string_view data_folder) {
  const std::string path = DiagnosticsFilePath(data_folder, block);
  DiagnosticsContent content;
  // On failure nothing is applied and nothing is sent.
  if (path.empty() || !ReadDiagnosticsFile(path, content)) {
    return kRecordFailed;
  }
  // Applied before sending, so the link receives the file's values.
  ApplyDiagnostics(block, content);
  if (!StoppedForReconfiguration()) {
    SendLinkCounters(block);
  }
  return kRecordOk;
}

int SaveAllDiagnostics(std::string_view data_folder) {
  // Evaluated once, before any block is saved.
  const bool every_block = LinkTimeoutPending();
  int result = kRecordOk;
  for (int block = 1; block <= kMaxBlocks; ++block) {
    // Short-circuit: SaveDiagnostics runs only for selected blocks. A failure marks the result but
    // does not end the loop.
    if ((every_block || Block(block).Present != 0) &&
        SaveDiagnostics(block, data_folder) != kRecordOk) {
      result = kRecordFailed;
    }
  }
  return result;
}

int LoadAllDiagnostics(std::string_view data_folder) {
  int result = kRecordOk;
  for (int block = 1; block <= kMaxBlocks; ++block) {
    // Blocks not present are skipped without touching their counters or checking their files.
    if (Block(block).Present != 0 && LoadDiagnostics(block, data_folder) != kRecordOk) {
      result = kRecordFailed;
    }
  }
  return result;
}

int SaveDiagnostics(int block) {
  return SaveDiagnostics(block, DataFolder());
}

int LoadDiagnostics(int block) {
  return LoadDiagnostics(block, DataFolder());
}

int SaveAllDiagnostics() {
  return SaveAllDiagnostics(DataFolder());
}

int LoadAllDiagnostics() {
  return LoadAllDiagnostics(DataFolder());
}

}  // namespace calvex
