#pragma once
// Test support: drive C: in a fresh temporary folder, and the file helpers
// that tests of file-handling procedures use on it.

#include <optional>
#include <string>
#include <string_view>

namespace calvex {

// Makes a new temporary folder and points $CALVEX_DRIVE at it; on
// destruction removes the folder and unsets the variable.
class TempDrive {
 public:
  explicit TempDrive(std::string_view tag = "drive");
  ~TempDrive();
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  const std::string& Root() const { return root_; }
  bool Valid() const { return !root_.empty(); }

 private:
  std::string root_;
};

// The host path of a drive path on the current drive.
std::string HostOf(const std::string& drive_path);
// Writes bytes as the whole file (created or replaced, its folders made).
void WriteDriveFile(const std::string& drive_path, std::string_view bytes);
// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadDriveFile(const std::string& drive_path);
bool DriveFileExists(const std::string& drive_path);

}  // namespace calvex
