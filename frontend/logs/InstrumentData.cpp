/*
 * Copies the built-in demonstration data into the installation's folders where they hold none of
 * their own. InstallDemonstrationData decides up front whether the message table and the
 * description files are wanted. It then walks the shipped files, sending "Errors/" entries to the
 * errors folder and only the table file to the data folder. Each file is written with WriteWhole.
 */
#include "frontend/logs/InstrumentData.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "frontend/logs/MessageTable.h"
#include "frontend/shell/Folders.h"
#include "platform/paths/DrivePaths.h"

namespace calvex {

namespace {

constexpr std::string_view kErrorsPrefix = "Errors/";

bool WriteWhole(const std::filesystem::path& host_path, std::string_view bytes) {
  std::FILE* file = std::fopen(host_path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  // A short write or a failed close removes the file, so no truncated file stays behind; an error
  // from that remove is ignored.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::error_code error;
    std::filesystem::remove(host_path, error);
    return false;
  }
  return true;
}

bool HoldsAnyFile(const std::filesystem::path& folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    // Only a regular file counts, so an errors folder holding just subfolders still gets the
    // demonstration descriptions.
    if (it->is_regular_file(error)) {
      return true;
    }
  }
  return false;
}

}  // namespace

int InstallDemonstrationData() {
  const std::filesystem::path data = platform::paths::HostPath(DataFolder());
  const std::filesystem::path errors = platform::paths::HostPath(ErrorTextFolder());
  std::error_code error;
  // Errors here are ignored: a folder that cannot be made surfaces later as a failed fopen and a
  // result of 1.
  std::filesystem::create_directories(data, error);
  std::filesystem::create_directories(errors, error);
  // Found whatever the case of its name, as the program reads it.
  const std::filesystem::path table =
      platform::paths::HostPath(DataFolder() + "\\" + kMessageTableFile);
  // Both decisions are taken before the loop, so files the loop writes itself never turn off later
  // ones of the same group.
  const bool table_wanted = !std::filesystem::exists(table, error);
  const bool descriptions_wanted = !HoldsAnyFile(errors);
  int result = 0;
  for (const ShippedDataFile& file : ShippedInstrumentData()) {
    const std::string_view name = file.name;
    std::filesystem::path target;
    if (name.starts_with(kErrorsPrefix)) {
      if (!descriptions_wanted) {
        continue;
      }
      target = errors / name.substr(kErrorsPrefix.size());
    } else {
      if (!table_wanted || name != kMessageTableFile) {
        continue;
      }
      target = table;
    }
    if (!WriteWhole(target, file.bytes)) {
      // A failed file does not stop the loop; the remaining files are still tried and the result
      // stays 1.
      result = 1;
    }
  }
  return result;
}

}  // namespace calvex
