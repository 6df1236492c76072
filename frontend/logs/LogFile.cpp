#include "frontend/logs/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frontend/shell/Folders.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/CheckedRecord.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/HostFiles.h"

namespace calvex {

namespace {

// What the record is written as before it takes the file's place.
constexpr const char* kNewSuffix = ".new";

bool IsLogKind(int kind) {
  return kind >= 0 && kind < kLogKinds;
}

// What a log's file holds, as far as loading and storing are concerned.
enum class LogFileContent : std::uint8_t {
  kLog,         // a sound record: history that must not be lost
  kNone,        // no file
  kDamaged,     // not a record that can be read as a log
  kUnreadable,  // there, but it could not be read: nothing is known of it
};

LogFileContent ReadLogFile(const std::string& drive_path, std::vector<LogLine>& lines) {
  // Bytes after the record are not part of it.
  std::string bytes;
  switch (
      platform::paths::ReadHostFile(platform::paths::HostPath(drive_path), bytes, kLogFileSize)) {
    case platform::paths::HostRead::kMissing:
      return LogFileContent::kNone;
    case platform::paths::HostRead::kFailed:
      return LogFileContent::kUnreadable;
    case platform::paths::HostRead::kRead:
      break;
  }
  return DecodeLogRecord(std::span<const std::uint8_t>(
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                         lines)
             ? LogFileContent::kLog
             : LogFileContent::kDamaged;
}

// A log that has not been read from its file in this run is stored only
// where no history can be lost: when there is no file yet (the first run of
// an installation) or only one that is no log.
bool MayStoreOver(const EventLog& log, const std::string& drive_path) {
  if (log.InStepWithFile()) {
    return true;
  }
  std::vector<LogLine> lines;
  const LogFileContent content = ReadLogFile(drive_path, lines);
  return content == LogFileContent::kNone || content == LogFileContent::kDamaged;
}

int DeleteLogFile(const std::string& drive_path) {
  const std::string host = platform::paths::HostPath(drive_path);
  if (std::remove(host.c_str()) != 0 && errno != ENOENT) {
    return kLogFileFailed;
  }
  return kLogStored;
}

int WriteLogFile(const std::string& drive_path, LogRecord& record) {
  const std::string beside = drive_path + kNewSuffix;
  const std::string beside_host = platform::paths::HostPath(beside);
  // A half-written record left by an earlier crash must not survive under
  // the new one: the record writer never shortens a file.
  std::remove(beside_host.c_str());
  if (WriteCheckedRecord(beside, record) != kRecordOk) {
    std::remove(beside_host.c_str());
    return kLogFileFailed;
  }
  const std::string host = platform::paths::HostPath(drive_path);
  if (std::rename(beside_host.c_str(), host.c_str()) != 0) {
    std::remove(beside_host.c_str());
    return kLogFileFailed;
  }
  platform::paths::SyncFolderOf(host);
  return kLogStored;
}

}  // namespace

const char* LogFileName(LogKind kind) {
  switch (kind) {
    case LogKind::kError:
      return "ErrorLog.txt";
    case LogKind::kAlert:
      return "AlertLog.txt";
    case LogKind::kCycler:
      return "CycLog.txt";
  }
  return "";
}

std::string LogFilePath(LogKind kind, std::string_view data_folder) {
  std::string folder(data_folder.empty() ? std::string_view(DataFolder()) : data_folder);
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
    folder.pop_back();
  }
  if (folder.empty()) {
    return {};
  }
  return folder + "\\" + LogFileName(kind);
}

int EncodeLogRecord(const std::vector<LogLine>& lines, LogRecord& record) {
  if (lines.size() > kLogLinesMax) {
    return kLogTooManyLines;
  }
  for (const LogLine& line : lines) {
    if (line.text.size() >= kLogFileSlotSize) {
      return kLogLineTooLong;
    }
  }
  record.fill(0);
  PutU32(record, kLogFileCountAt, static_cast<std::uint32_t>(lines.size()));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    record[kLogFileCodesAt + i] = lines[i].code;
    PutText(record, kLogFileTextsAt + i * kLogFileSlotSize, kLogFileSlotSize, lines[i].text);
  }
  SealRecord(record);
  return kLogStored;
}

bool DecodeLogRecord(std::span<const std::uint8_t> bytes, std::vector<LogLine>& lines) {
  if (bytes.size() != kLogFileSize || !VerifyRecord(bytes)) {
    return false;
  }
  const std::uint32_t count = GetU32(bytes, kLogFileCountAt);
  if (count > kLogLinesMax) {
    return false;
  }
  std::vector<LogLine> read;
  read.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t slot = kLogFileTextsAt + i * kLogFileSlotSize;
    if (std::memchr(bytes.data() + slot, 0, kLogFileSlotSize) == nullptr) {
      return false;
    }
    read.push_back(
        {std::string(GetText(bytes, slot, kLogFileSlotSize)), bytes[kLogFileCodesAt + i]});
  }
  lines = std::move(read);
  return true;
}

int StoreLog(int kind, std::string_view data_folder) {
  if (!IsLogKind(kind)) {
    PlainMessage("Invalid Log Type");
    return kLogInvalidType;
  }
  const LogKind which = static_cast<LogKind>(kind);
  EventLog& log = TheLog(which);
  const std::string path = LogFilePath(which, data_folder);
  if (path.empty()) {
    return kLogFileFailed;
  }
  if (!MayStoreOver(log, path)) {
    return kLogFileFailed;  // the log stays changed: nothing of it is stored
  }
  int result = kLogFileFailed;
  if (log.Empty()) {
    result = DeleteLogFile(path);
  } else {
    LogRecord record{};
    const int encoded = EncodeLogRecord(log.Lines(), record);
    if (encoded == kLogTooManyLines) {
      PlainMessage("Save Log Err1");
      return encoded;
    }
    if (encoded == kLogLineTooLong) {
      PlainMessage("Save Log Err2");
      return encoded;
    }
    result = WriteLogFile(path, record);
  }
  // A log that could not be stored stays marked, so the next round tries
  // again.
  if (result == kLogStored) {
    log.MarkStored();
    log.MarkInStepWithFile();
  }
  return result;
}

int LoadLog(LogKind kind, std::string_view data_folder) {
  const std::string path = LogFilePath(kind, data_folder);
  if (path.empty()) {
    return kLogFileFailed;
  }
  EventLog& log = TheLog(kind);
  std::vector<LogLine> lines;
  switch (ReadLogFile(path, lines)) {
    case LogFileContent::kLog:
      // Lines logged before the first load are newer than the file's.
      if (log.InStepWithFile()) {
        log.Replace(std::move(lines));
      } else {
        log.PutUnder(std::move(lines));
      }
      log.MarkInStepWithFile();
      return kLogStored;
    case LogFileContent::kNone:
    case LogFileContent::kDamaged:
      // Nothing there to keep: the next store may write the file.
      log.MarkInStepWithFile();
      return kLogFileFailed;
    case LogFileContent::kUnreadable:
      break;
  }
  return kLogFileFailed;
}

void StoreLogOfEvent(LogKind kind) {
  if (TheSettings().SaveLogs == 0 || kind == LogKind::kAlert || !TheLog(kind).Changed()) {
    return;
  }
  StoreLog(static_cast<int>(kind));
}

void StoreChangedLogs() {
  StoreLogOfEvent(LogKind::kError);
  StoreLogOfEvent(LogKind::kCycler);
}

void StoreLogsAtExit() {
  if (TheSettings().SaveLogs == 0) {
    return;
  }
  StoreLog(static_cast<int>(LogKind::kError));
  StoreLog(static_cast<int>(LogKind::kCycler));
}

}  // namespace calvex
