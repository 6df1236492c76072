// Feeds arbitrary bytes to the readers of the diagnostics file and the alive
// time stamp, from memory and from a file on a drive of its own. A record
// that is accepted must be exactly the record that writing its content
// gives back; a refused file must change nothing.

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

#include "frontend/logs/AliveStamp.h"
#include "frontend/logs/DiagnosticsFile.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "fuzz/FuzzDrive.h"

namespace {

using namespace calvex;

std::filesystem::path FuzzDataFolder() {
  static const calvex::fuzzing::FuzzDrive drive("data");
  // Loading a diagnostics file sends its link counters back; with no
  // instrument that ends at once.
  TheSettings().NoCycler = 1;
  return drive.DataFolder();
}

void WriteFile(const char* name, std::span<const std::uint8_t> bytes) {
  std::ofstream out(FuzzDataFolder() / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

void CheckDiagnosticsRecord(std::span<const std::uint8_t> bytes) {
  DiagnosticsContent content;
  if (!DecodeDiagnosticsRecord(bytes, content)) {
    return;
  }
  ResetBlockTable();
  ApplyDiagnostics(4, content);
  if (!SameBytes(EncodeDiagnosticsRecord(4), bytes)) {
    std::abort();  // the record does not come back as it was read
  }
}

void CheckDiagnosticsLoad(std::span<const std::uint8_t> bytes) {
  WriteFile("Diag06.dat", bytes);
  ResetBlockTable();
  const DiagnosticsRecord before = EncodeDiagnosticsRecord(6);
  const int result = LoadDiagnostics(6, "C:\\DATFILES");
  DiagnosticsContent content;
  const bool sound = bytes.size() >= kDiagnosticsFileSize &&
                     DecodeDiagnosticsRecord(bytes.first(kDiagnosticsFileSize), content);
  if ((result == 0) != sound) {
    std::abort();  // the file and the memory reader disagree
  }
  if (result != 0 && EncodeDiagnosticsRecord(6) != before) {
    std::abort();  // a refused file changed the counters
  }
}

void CheckAliveStamp(std::span<const std::uint8_t> bytes) {
  std::string time = "unchanged";
  std::string date = "unchanged";
  if (!DecodeAliveStamp(bytes, time, date)) {
    if (time != "unchanged" || date != "unchanged") {
      std::abort();
    }
    return;
  }
  if (time.size() >= kAliveTextSize || date.size() >= kAliveTextSize ||
      !SameBytes(EncodeAliveStamp(time, date), bytes)) {
    std::abort();
  }
}

void CheckAliveStampRead(std::span<const std::uint8_t> bytes) {
  WriteFile("TimDat.txt", bytes);
  std::string time;
  std::string date;
  const int result = ReadAliveStamp("C:\\DATFILES", time, date);
  std::string expected_time;
  std::string expected_date;
  const bool sound = bytes.size() >= kAliveStampSize &&
                     DecodeAliveStamp(bytes.first(kAliveStampSize), expected_time, expected_date);
  if ((result == 0) != sound) {
    std::abort();
  }
  if (sound ? (time != expected_time || date != expected_date)
            : (time != kNoTimeText || date != kNoDateText)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  FuzzDataFolder();
  CheckDiagnosticsRecord(bytes);
  CheckAliveStamp(bytes);
  if (size >= kDiagnosticsFileSize) {
    CheckDiagnosticsRecord(bytes.first(kDiagnosticsFileSize));
  }
  if (size >= kAliveStampSize) {
    CheckAliveStamp(bytes.first(kAliveStampSize));
  }
  // Going through a file is slow; sizes far from a record's add nothing that
  // the readers' size checks do not already decide.
  if (size + 1 >= kDiagnosticsFileSize && size <= kDiagnosticsFileSize + 8) {
    CheckDiagnosticsLoad(bytes);
  }
  if (size + 1 >= kAliveStampSize && size <= kAliveStampSize + 8) {
    CheckAliveStampRead(bytes);
  }
  ResetBlockTable();
  return 0;
}
