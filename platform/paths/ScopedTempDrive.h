#pragma once
// Test support: drive C: in a temporary folder of the test's own, for as
// long as the object lives.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace platform::paths {

// Makes a new temporary folder "calvex-<tag>-XXXXXX" with the drive in its
// subfolder "drive", points $CALVEX_DRIVE at the drive, makes the drive
// folders asked for (drive paths from the root: "C:\DATFILES",
// "C:\KQR\BIN") and makes the drive root the current directory. On
// destruction it leaves the current directory at the drive root, puts
// $CALVEX_DRIVE back as it found it (set or unset) and removes the folder
// with everything in it.
//
// The folder holds the drive rather than being it, so that a test has a
// place off drive C: for what the program never sees as a file of its
// drive: the stand-ins of serial ports and sockets, a drive that is missing.
class ScopedTempDrive {
 public:
  explicit ScopedTempDrive(std::string_view tag = "drive",
                           std::initializer_list<std::string_view> folders = {});
  ~ScopedTempDrive();
  ScopedTempDrive(const ScopedTempDrive&) = delete;
  ScopedTempDrive& operator=(const ScopedTempDrive&) = delete;

  // False when the folder, the drive or one of the folders asked for could
  // not be made; the environment and the current directory are then as
  // they were, and nothing is left in the temporary directory.
  bool Valid() const { return !root_.empty(); }
  // The temporary folder that holds the drive (empty when not Valid).
  const std::string& Folder() const { return folder_; }
  // The host directory that stands for drive C (empty when not Valid).
  const std::string& Root() const { return root_; }
  // The host path of a name in the temporary folder, beside the drive.
  std::string Beside(std::string_view name) const;

 private:
  void RemoveFolder();

  std::string folder_;
  std::string root_;
  std::optional<std::string> previous_drive_;
};

}  // namespace platform::paths
