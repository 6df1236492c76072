/*
 * Maps drive paths to host paths through the platform's path mapping, then writes, reads or checks
 * whole files at the host location.
 */
#include "frontend/shell/DriveTesting.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/paths/DrivePaths.h"

namespace calvex {
namespace fs = std::filesystem;

std::string HostOf(const std::string& drive_path) {
  return platform::paths::HostPath(drive_path);
}

void WriteDriveFile(const std::string& drive_path, std::string_view bytes) {
  const std::filesystem::path host = HostOf(drive_path);
  std::error_code error;
  // Errors go into error and are not thrown; if the folders already exist, the write still
  // proceeds.
  std::filesystem::create_directories(host.parent_path(), error);
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::string> ReadDriveFile(const std::string& drive_path) {
  std::FILE* file = std::fopen(HostOf(drive_path).c_str(), "rb");
  if (file == nullptr) {
    return std::nullopt;
  }
  std::string bytes;
  char buffer[4096];
  std::size_t n = 0;
  // The file is read in 4096-byte chunks until fread returns 0; a 10000-byte file takes chunks of
  // 4096, 4096 and 1808.
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.append(buffer, n);
  }
  std::fclose(file);
  return bytes;
}

bool DriveFileExists(const std::string& drive_path) {
  std::error_code error;
  // With the error_code overload, a failed check returns false instead of throwing.
  return fs::exists(HostOf(drive_path), error);
}

}  // namespace calvex
