#include "frontend/shell/DriveTesting.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/paths/DrivePaths.h"

namespace calvex {
namespace fs = std::filesystem;

TempDrive::TempDrive(std::string_view tag) {
  std::string pattern = (fs::temp_directory_path() / ("calvex-" + std::string(tag) + "-XXXXXX"));
  if (::mkdtemp(pattern.data()) == nullptr) {
    return;
  }
  root_ = pattern;
  ::setenv("CALVEX_DRIVE", root_.c_str(), 1);
}

TempDrive::~TempDrive() {
  if (root_.empty()) {
    return;
  }
  std::error_code error;
  fs::remove_all(root_, error);
  ::unsetenv("CALVEX_DRIVE");
}

std::string HostOf(const std::string& drive_path) {
  return platform::paths::HostPath(drive_path);
}

void WriteDriveFile(const std::string& drive_path, std::string_view bytes) {
  const std::filesystem::path host = HostOf(drive_path);
  std::error_code error;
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
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.append(buffer, n);
  }
  std::fclose(file);
  return bytes;
}

bool DriveFileExists(const std::string& drive_path) {
  std::error_code error;
  return fs::exists(HostOf(drive_path), error);
}

}  // namespace calvex
