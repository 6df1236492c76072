#include "frontend/logs/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frontend/logs/CheckedRecord.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "platform/paths/DrivePaths.h"

namespace calvex {

namespace {

// What the record is written as before it takes the file's place.
constexpr const char* kNewSuffix = ".new";

bool IsLogKind(int kind) {
  return kind >= 0 && kind < kLogKinds;
}

// Makes the directory entry of a renamed file durable.
void SyncFolderOf(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : host_path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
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
  SyncFolderOf(host);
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
  int result = kLogFileFailed;
  if (log.Empty()) {
    result = path.empty() ? kLogFileFailed : DeleteLogFile(path);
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
    result = path.empty() ? kLogFileFailed : WriteLogFile(path, record);
  }
  // A log that could not be stored stays marked, so the next round tries
  // again.
  if (result == kLogStored) {
    log.MarkStored();
  }
  return result;
}

int LoadLog(LogKind kind, std::string_view data_folder) {
  const std::string path = LogFilePath(kind, data_folder);
  if (path.empty()) {
    return kLogFileFailed;
  }
  LogRecord record{};
  std::vector<LogLine> lines;
  if (ReadCheckedRecord(path, record) != kRecordOk || !DecodeLogRecord(record, lines)) {
    return kLogFileFailed;
  }
  TheLog(kind).Replace(std::move(lines));
  return kLogStored;
}

void StoreChangedLogs() {
  if (TheSettings().SaveLogs == 0) {
    return;
  }
  for (const LogKind kind : {LogKind::kError, LogKind::kCycler}) {
    if (TheLog(kind).Changed()) {
      StoreLog(static_cast<int>(kind));
    }
  }
}

void StoreLogsAtExit() {
  if (TheSettings().SaveLogs == 0) {
    return;
  }
  StoreLog(static_cast<int>(LogKind::kError));
  StoreLog(static_cast<int>(LogKind::kCycler));
}

}  // namespace calvex
