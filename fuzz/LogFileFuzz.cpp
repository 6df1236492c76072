// Feeds arbitrary bytes to the log file reader, from memory and as the
// file "ErrorLog.txt" of a drive of its own. A record that is accepted
// holds at most 60 lines of fewer than 50 characters each, and writing its
// lines again gives a record that reads back the same; the file loader
// agrees with the memory reader, puts the file's lines under a line logged
// before it, and leaves the log alone when it refuses.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "frontend/logs/EventLog.h"
#include "frontend/logs/LogFile.h"
#include "frontend/state/CheckedRecord.h"
#include "fuzz/FuzzDrive.h"

namespace {

using namespace calvex;

void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

std::filesystem::path FuzzDataFolder() {
  static const calvex::fuzzing::FuzzDrive drive("log");
  return drive.DataFolder();
}

bool CheckRecord(std::span<const std::uint8_t> bytes, std::vector<LogLine>& lines) {
  if (!DecodeLogRecord(bytes, lines)) {
    return false;
  }
  Require(bytes.size() == kLogFileSize && VerifyRecord(bytes));
  Require(lines.size() <= kLogLinesMax);
  for (const LogLine& line : lines) {
    Require(line.text.size() < kLogFileSlotSize);
  }
  LogRecord again{};
  Require(EncodeLogRecord(lines, again) == kLogStored);
  std::vector<LogLine> reread;
  Require(DecodeLogRecord(again, reread) && reread == lines);
  return true;
}

void CheckLoad(std::span<const std::uint8_t> bytes) {
  {
    std::ofstream out(FuzzDataFolder() / "ErrorLog.txt", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  ResetLogs();
  TheLog(LogKind::kError).Add("before", 1);
  const int result = LoadLog(LogKind::kError, "C:\\DATFILES");
  std::vector<LogLine> lines;
  const bool sound =
      bytes.size() >= kLogFileSize && DecodeLogRecord(bytes.first(kLogFileSize), lines);
  Require((result == kLogStored) == sound);
  if (sound) {
    // A line logged before the first load stays on top of the file's lines.
    std::vector<LogLine> expected{{"before", 1}};
    for (LogLine& line : lines) {
      if (expected.size() < kLogLinesMax) {
        line.text.resize(std::min(line.text.size(), kLogLineChars));
        expected.push_back(line);
      }
    }
    Require(TheLog(LogKind::kError).Lines() == expected);
  } else {
    Require(TheLog(LogKind::kError).Lines() == std::vector<LogLine>{{"before", 1}});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  std::vector<LogLine> lines;
  CheckRecord(bytes, lines);
  if (size >= kLogFileSize) {
    CheckRecord(bytes.first(kLogFileSize), lines);
  }
  // Going through a file is slow; sizes far from a record's add nothing that
  // the reader's size check does not already decide.
  if (size + 1 >= kLogFileSize && size <= kLogFileSize + 8) {
    CheckLoad(bytes);
  }
  ResetLogs();
  return 0;
}
